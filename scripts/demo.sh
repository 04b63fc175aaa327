#!/usr/bin/env bash
# Builds the engine, makes a demo saver with glimmerbox-pack and runs it:
# on the current display when there is one, else under Xvfb, saving
# screenshots and printing where they are.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/build.sh"
demo="$here/build/demo"
bash "$here/demo/make-media.sh" "$demo"
"$here/build/tools/glimmerbox-pack" "$demo/demo.json" "$demo/Glimmerbox Demo.scr"
saver="$demo/Glimmerbox Demo.scr"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "Running the demo saver full-screen; move the mouse or press a key to end it."
  exec "$saver" /s
fi

shots="$demo/screenshots"
rm -rf "$shots" && mkdir -p "$shots"
display=:77
while [ -e "/tmp/.X11-unix/X${display#:}" ]; do display=":$(( ${display#:} + 1 ))"; done
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY=$display QT_QPA_PLATFORM=xcb
"$saver" /s &
pid=$!
for t in 1 3 5 7 9 11 13 15 17; do
  sleep 2
  import -window root "$shots/frame-$(printf %02d "$t").png" 2>/dev/null || true
done
xdotool key Escape 2>/dev/null || true
sleep 1
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
echo "No display found: ran the demo under Xvfb (1280x800)."
echo "Screenshots: $shots"
ls "$shots"
