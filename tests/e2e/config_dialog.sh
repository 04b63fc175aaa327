#!/usr/bin/env bash
# The configuration dialog on the real binary: "/c" opens it with its banner
# and six pages; choices made with synthetic keys and a click are in the key
# store after Close, and the next "/s" run shows the picture by them.
# Screenshots of every page go to $GB_SHOT_DIR when set.
source "$(dirname "$0")/lib/show.bash"

shots=${GB_SHOT_DIR:-$WORK/shots}
mkdir -p "$shots"
start_xvfb 1024x768
build_saver config.json "$WORK/config.scr"
store="$XDG_CONFIG_HOME/glimmerbox/registry.txt"

"$WORK/config.scr" /c >"$WORK/log" 2>&1 &
SAVER_PID=$!
win=$(wait_window "E2E Config") || fail "no configuration window"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$win")"
[ "$WIDTH" -ge 577 ] || fail "dialog narrower than designed: $WIDTH"
# 409 less the hidden link strip (15); the banner area stays.
[ "$HEIGHT" -ge 394 ] || fail "dialog shorter than designed: $HEIGHT"

page_shot() { import -window "$win" "$shots/config-$1.png" 2>/dev/null || fail "no screenshot of $1"; }
key() { xdotool windowfocus --sync "$win" 2>/dev/null || true; xdotool key "$1"; sleep 0.3; }

# General: "&Random" order.
page_shot general
key alt+r
# Position: "&Do not change size".
key ctrl+Tab
key alt+d
page_shot position
# Effects: a click on a name starts its preview (and gives the list the
# focus); then the first effect is ticked from the keyboard.
key ctrl+Tab
xdotool mousemove --window "$win" 120 $((73 + 95)) click 1
sleep 0.6
key Home
key space
page_shot effects
# Sound: "&Repeat playlist" off.
key ctrl+Tab
key alt+r
page_shot sound
# Behavior: "&Mouse Move" on.
key ctrl+Tab
key alt+m
page_shot behavior
key ctrl+Tab
page_shot features

# Close (the default button) writes every setting.
key Return
expect_saver_exit 20
[ -f "$store" ] || fail "no settings written"
value() { sed -n "s/^\"$1\"=//p" "$store"; }
[ "$(value DisplayOrder)" = "dword:00000001" ] || fail "DisplayOrder: $(value DisplayOrder)"
[ "$(value Stretch)" = "dword:00000002" ] || fail "Stretch: $(value Stretch)"
[ "$(value Loop)" = "dword:00000000" ] || fail "Loop: $(value Loop)"
[ "$(value ExitMouseMove)" = "dword:00000001" ] || fail "ExitMouseMove: $(value ExitMouseMove)"
case "$(value Effect)" in
    'str:"\x01"'*) ;;
    *) fail "Effect: $(value Effect)" ;;
esac
[ "$(grep -c '^"' "$store")" -eq 20 ] || fail "not all twenty values: $(cat "$store")"

# The show follows the stored choices: the 400x300 picture keeps its size,
# centred, instead of filling the 4:3 screen as the package's default would.
"$WORK/config.scr" /s >"$WORK/log" 2>&1 &
SAVER_PID=$!
watch_colours 512 384 40 0.25 "* red" || fail "no picture:$SEEN"
sleep 0.3
shot "$WORK/show.png"
expect_colour "$WORK/show.png" 512 384 red
expect_colour "$WORK/show.png" 20 20 back
expect_colour "$WORK/show.png" 1000 740 back
cp "$WORK/show.png" "$shots/config-show.png"
xdotool key Escape
expect_saver_exit 20
echo "ok"
