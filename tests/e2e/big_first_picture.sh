#!/usr/bin/env bash
# A saver whose first item is a big photo, started while two busy loops hold
# both cores: its window is up (showing the desktop) long before the photo is
# decoded, a mouse move or SIGTERM during the decode ends the run at once, and
# left alone the photo comes in.
source "$(dirname "$0")/lib/show.bash"


start_xvfb 1024x768
# Noise leaves the encoder nothing to squeeze, and a progressive photo is read
# in several passes: the entropy decoding, which no reduced scale saves, takes
# a second or more.
convert -size 6000x4000 xc:gray +noise Random -quality 100 -interlace Plane "$WORK/big.jpg"
cp "$GB_TEST_DATA/e2e/red.jpg" "$WORK/red.jpg"
cat >"$WORK/big.json" <<'JSON'
{
  "name": "E2E Big First",
  "strings": {"effects": []},
  "header": {
    "DefSeconds": 30, "DefStretch": 0,
    "BackColor1": "#202020", "BackColor2": "#202020",
    "DefExitMouseMove": true, "DefExitMouseButton": true, "DefExitKeyboard": true, "DefExitESC": true,
    "DefHideClock": true, "DefHideCalendar": true, "DefDisableRSS": true, "DefDisableAutoupdate": true, "DefMute": true
  },
  "items": [{"file": "big.jpg"}, {"file": "red.jpg"}]
}
JSON
"$GB_PACK" "$WORK/big.json" "$WORK/big.scr" --engine "$GB_ENGINE" >/dev/null || fail "pack"

start_busy_loops 2

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# The photo is on screen when the middle of the screen is no longer one colour.
photo_shown() {
  shot "$WORK/p.png"
  local a b c
  a=$(pixel "$WORK/p.png" 512 384)
  b=$(pixel "$WORK/p.png" 515 384)
  c=$(pixel "$WORK/p.png" 512 387)
  [ "$a" != "$b" ] || [ "$a" != "$c" ]
}

# Starts the saver and waits for its window; sets START and UP (ms).
start_saver() {
  START=$(now_ms)
  "$WORK/big.scr" /s >"$WORK/log" 2>&1 &
  SAVER_PID=$!
  UP=""
  for _ in $(seq 400); do
    if xdotool search --onlyvisible --name "E2E Big First" >/dev/null 2>&1; then
      UP=$(now_ms)
      break
    fi
    kill -0 "$SAVER_PID" 2>/dev/null || fail "the saver ended early: $(cat "$WORK/log")"
    sleep 0.025
  done
  [ -n "$UP" ] || fail "no window within 10 s"
  echo "window after $((UP - START)) ms"
}

# Ends within about a second of $1 (ms) with status 0.
expect_prompt_exit() {
  local since=$1 what=$2 code=0
  for _ in $(seq 100); do
    kill -0 "$SAVER_PID" 2>/dev/null || break
    sleep 0.02
  done
  kill -0 "$SAVER_PID" 2>/dev/null && fail "still running 2 s after $what"
  wait "$SAVER_PID" || code=$?
  SAVER_PID=""
  echo "ended $(($(now_ms) - since)) ms after $what"
  [ "$code" = 0 ] || fail "exit status $code after $what; log: $(cat "$WORK/log")"
}

# 1. A mouse move while the photo decodes.
eval "$(xdotool getmouselocation --shell)"
start_saver
photo_shown && fail "the window came up only with the photo ($((UP - START)) ms)"
MOVED=$(now_ms)
xdotool mousemove $((X + 40)) $((Y + 40))
expect_prompt_exit "$MOVED" "the mouse move"
xdotool mousemove "$X" "$Y"

# 2. SIGTERM while the photo decodes: the orderly end, not the 3 s alarm.
start_saver
photo_shown && fail "the window came up only with the photo"
SENT=$(now_ms)
kill -TERM "$SAVER_PID"
expect_prompt_exit "$SENT" "SIGTERM"

# 3. Left alone, the photo comes in.
start_saver
for _ in $(seq 300); do
  photo_shown && break
  kill -0 "$SAVER_PID" 2>/dev/null || fail "the saver ended early: $(cat "$WORK/log")"
  sleep 0.2
done
photo_shown || fail "the photo never showed"
echo "photo after $(($(now_ms) - START)) ms"
ESCAPED=$(now_ms)
send_key "$(xdotool search --onlyvisible --name "E2E Big First" | head -n1)" Escape
expect_prompt_exit "$ESCAPED" "Escape"
echo "big first picture: ok"
