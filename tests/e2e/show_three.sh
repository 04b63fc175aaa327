#!/usr/bin/env bash
# A saver of three pictures (JPEG, PNG with alpha, BMP) and a corrupt item on
# one 1024x768 screen: the pictures come in order at their places, the corrupt
# item costs one slide, only Esc ends the show, and the process exits cleanly.
source "$(dirname "$0")/lib/show.bash"

start_xvfb 1024x768
# The builder refuses pictures that do not decode; this saver keeps one on purpose.
build_saver three.json "$WORK/three.scr" --no-picture-check
"$WORK/three.scr" /S >"$WORK/log" 2>&1 &
SAVER_PID=$!

# Poll the centre of the screen and note each picture as it comes.
seq_seen=""
first_red="" first_green="" first_blue="" red_since="" red_until=""
start=$(date +%s.%N)
for i in $(seq 120); do
    f="$WORK/s$i.png"
    shot "$f"
    now=$(date +%s.%N)
    c=$(colour_at "$f" 512 384)
    case "$c" in
        red) [ -z "$first_red" ] && first_red=$f && red_since=$now; red_until=$now ;;
        green) [ -z "$first_green" ] && first_green=$f ;;
        blue) [ -z "$first_blue" ] && first_blue=$f ;;
    esac
    [ "${seq_seen##* }" = "$c" ] || seq_seen="$seq_seen $c"
    [ -n "$first_blue" ] && break
    kill -0 "$SAVER_PID" 2>/dev/null || fail "the saver ended early: $(cat "$WORK/log")"
    sleep 0.25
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
# The corrupt item held the JPEG for a second slide of 2 s.
awk -v a="$red_since" -v b="$red_until" 'BEGIN { exit !(b - a > 2.5) }' || fail "the corrupt item did not cost one slide"

# Only Esc ends the show (the saver's exit settings: Esc alone).
xdotool mousemove 10 10 key a click 1
sleep 0.7
kill -0 "$SAVER_PID" 2>/dev/null || fail "ended on a key other than Esc"
xdotool key Escape
code=0
wait_exit "$SAVER_PID" 5 || code=$?
[ "$code" = 0 ] || fail "exit after Esc: $code; log: $(cat "$WORK/log")"
SAVER_PID=""
echo "ok"
