#!/usr/bin/env bash
# Builds the engine and the builder (nothing else), makes a demo saver with
# glimmerbox-pack and runs it: on the current display when there is one,
# else under Xvfb, saving screenshots and printing where they are.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
say() { echo "demo: $*"; }

say "checking the Debian packages the build needs (scripts/install-deps.sh)"
bash "$here/scripts/install-deps.sh"
say "configuring $here/build"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
jobs=${GB_JOBS:-$(nproc)}
targets=(glimmerbox-engine glimmerbox-pack)
# The estimate: the steps still to do (a dry run), about 20 s of one core
# each for a C++ file with Qt, spread over the cores that the load leaves.
steps=$(ninja -C "$here/build" -n "${targets[@]}" 2>/dev/null | grep -c '^\[' || true)
if [ "${steps:-0}" -gt 0 ]; then
  load=$(cut -d' ' -f1 /proc/loadavg 2>/dev/null || echo 0)
  free=$(awk -v n="$(nproc)" -v j="$jobs" -v l="$load" 'BEGIN { f = n - l; if (f > j) f = j; if (f < 1) f = 1; printf "%d", f }')
  low=$(( steps * 10 / free / 60 ))
  high=$(( (steps * 30 / free + 59) / 60 ))
  if [ "$high" -le 1 ]; then estimate="under a minute"; else estimate="about $low to $high minutes"; fi
  say "building glimmerbox-engine and glimmerbox-pack: $steps steps, $estimate here" \
      "($(nproc) cores, load $load; the tests and benchmarks are left to scripts/test.sh)"
else
  say "glimmerbox-engine and glimmerbox-pack are up to date"
fi
cmake --build "$here/build" -j "$jobs" --target "${targets[@]}"

demo="$here/build/demo"
saver="$demo/Glimmerbox Demo.scr"
say "making the demo pictures in $demo (demo/make-media.sh)"
bash "$here/demo/make-media.sh" "$demo"
say "building the saver from $demo/demo.json"
"$here/build/tools/glimmerbox-pack" "$demo/demo.json" "$saver"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  say "running the demo saver full-screen; move the mouse or press a key to end it"
  exec "$saver" /s
fi

shots="$demo/screenshots"
rm -rf "$shots" && mkdir -p "$shots"
# Xvfb picks a free display itself and writes its number to fd 3.
say "no display found: starting Xvfb (1280x800)"
numfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$numfile" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -f "$numfile"' EXIT
display=""
for _ in $(seq 1 100); do
  n=$(head -n1 "$numfile" 2>/dev/null || true)
  if [ -n "$n" ] && xdpyinfo -display ":$n" >/dev/null 2>&1; then display=":$n"; break; fi
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.1
done
[ -n "$display" ] || { echo "demo: Xvfb did not start" >&2; exit 1; }
export DISPLAY=$display QT_QPA_PLATFORM=xcb
say "running the demo saver on $display, a screenshot every 2 seconds"
"$saver" /s &
pid=$!
for t in 1 3 5 7 9 11 13 15 17; do
  sleep 2
  shot="$shots/frame-$(printf %02d "$t").png"
  import -window root "$shot" 2>/dev/null && say "screenshot $shot" || true
done
xdotool key Escape 2>/dev/null || true
sleep 1
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
say "done. Screenshots: $shots"
ls "$shots"
