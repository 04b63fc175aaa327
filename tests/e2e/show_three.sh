#!/usr/bin/env bash
# A saver of three pictures (JPEG, PNG with alpha, BMP) and a corrupt item on
# one 1024x768 screen: the pictures come in order at their places, the corrupt
# item costs one slide, only Esc ends the show, and the process exits cleanly;
# each slide is painted once, from shared memory.
source "$(dirname "$0")/lib/show.bash"

start_xvfb 1024x768
# The builder refuses pictures that do not decode; this saver keeps one on purpose.
build_saver three.json "$WORK/three.scr" --no-picture-check
# The trace tells when the show reaches the corrupt item.
GB_TRACE=1 GB_STATS=1 "$WORK/three.scr" /S >"$WORK/log" 2>&1 &
SAVER_PID=$!

# Poll the centre of the screen and note each picture as it comes, and what
# shows right after the show has reported the corrupt item. The count only
# keeps a broken show from polling for ever; a slow machine just takes more.
seq_seen=""
first_red="" first_green="" first_blue="" at_corrupt=""
for i in $(seq 600); do
    reported=""
    [ -z "$at_corrupt" ] && grep -q 'trace: LoadImage: item 1 ' "$WORK/log" && reported=1
    f="$WORK/s$i.png"
    shot "$f"
    c=$(colour_at "$f" 512 384)
    [ -n "$reported" ] && at_corrupt=$c
    case "$c" in
        red) [ -z "$first_red" ] && first_red=$f ;;
        green) [ -z "$first_green" ] && first_green=$f ;;
        blue) [ -z "$first_blue" ] && first_blue=$f ;;
    esac
    [ "${seq_seen##* }" = "$c" ] || seq_seen="$seq_seen $c"
    [ -n "$first_blue" ] && break
    kill -0 "$SAVER_PID" 2>/dev/null || fail "the saver ended early: $(cat "$WORK/log")"
    sleep 0.1
done
echo "sequence:$seq_seen"
[ -n "$first_red" ] && [ -n "$first_green" ] && [ -n "$first_blue" ] || fail "pictures missing:$seq_seen"
case "$seq_seen" in
    *red*green*blue*) ;;
    *) fail "wrong order:$seq_seen" ;;
esac
# Before the first picture the screen is Xvfb's black; after it nothing else may show.
case "${seq_seen#*red}" in *other*) fail "unexpected frame:$seq_seen" ;; esac

# Mode 4 on 1024x768: the JPEG (400x300) at (312,234)-(712,534).
expect_colour "$first_red" 313 235 red
expect_colour "$first_red" 710 532 red
expect_colour "$first_red" 311 384 back
expect_colour "$first_red" 512 535 back
# The PNG (200x200) at (412,284)-(612,484): a green disc, its corners transparent.
expect_colour "$first_green" 512 300 green
expect_colour "$first_green" 414 286 back
expect_colour "$first_green" 610 482 back
# The BMP (120x60) at (452,354)-(572,414).
expect_colour "$first_blue" 453 355 blue
expect_colour "$first_blue" 570 412 blue
expect_colour "$first_blue" 451 384 back
expect_colour "$first_blue" 512 415 back
# The corrupt item's slide passes on the JPEG: when the show has given up on
# it, the JPEG still shows (the next picture waits for its own slide), and the
# sequence above had nothing between the JPEG and the PNG.
[ "$at_corrupt" = red ] || fail "the corrupt item did not cost one slide: after it came ${at_corrupt:-nothing}" \
    "(sequence:$seq_seen); log: $(cat "$WORK/log")"

# Only Esc ends the show (the saver's exit settings: Esc alone).
xdotool mousemove 10 10 key a click 1
sleep 0.7
kill -0 "$SAVER_PID" 2>/dev/null || fail "ended on a key other than Esc"
xdotool key Escape
code=0
wait_exit "$SAVER_PID" 5 || code=$?
[ "$code" = 0 ] || fail "exit after Esc: $code; log: $(cat "$WORK/log")"
SAVER_PID=""
# Still pictures and plain cuts went onto the window from shared memory, each
# slide painted once: only the first exposure is also painted through Qt.
stat() { sed -n "s/^stats:.* $1=\([0-9]*\).*/\1/p" "$WORK/log"; }
slides=$(stat slides) painted=$(stat painted) direct=$(stat direct)
echo "slides $slides, painted $painted, from shared memory $direct"
[ "${direct:-0}" -ge 3 ] || fail "still slides were not put from shared memory: $(grep stats: "$WORK/log")"
[ $((painted - direct)) -le 2 ] || fail "slides painted through Qt: $(grep stats: "$WORK/log")"
[ "$painted" -le $((slides + 2)) ] || fail "more than one paint a slide: $(grep stats: "$WORK/log")"
echo "ok"
