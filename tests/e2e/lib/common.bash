# Shared helpers of the whole-run tests (sourced, not a test itself).
set -euo pipefail

: "${GB_ENGINE:?}" "${GB_PACK:?}" "${GB_TEST_DATA:?}"
WORK=$(mktemp -d)
export XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" XDG_CACHE_HOME="$WORK/cache"
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
XVFB_PID=""
BUSY_PIDS=()
cleanup() {
  [ ${#BUSY_PIDS[@]} -eq 0 ] || kill "${BUSY_PIDS[@]}" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Starts $1 loops that each keep a core busy until the test ends, for tests of
# behaviour on a loaded machine. ctest runs such a test alone (tests/CMakeLists.txt),
# so the load never reaches the tests beside it.
start_busy_loops() {
  for _ in $(seq "$1"); do
    sh -c 'while :; do :; done' &
    BUSY_PIDS+=($!)
  done
}

# Starts an Xvfb of the given size and exports DISPLAY. Xvfb picks a free
# display itself (-displayfd), so tests running side by side never share one;
# -noreset keeps it from resetting (and refusing clients for a moment) each
# time its last client leaves between two runs of a test.
start_xvfb() {
  local size=${1:-1024x768} n
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$WORK/xvfb-display" >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 1 100); do
    n=$(head -n1 "$WORK/xvfb-display" 2>/dev/null || true)
    # The display is announced before it always takes clients: ask it.
    if [ -n "$n" ] && xdpyinfo -display ":$n" >/dev/null 2>&1; then
      export DISPLAY=":$n" QT_QPA_PLATFORM=xcb
      return 0
    fi
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  fail "no Xvfb display could be started"
}

# Waits until a window whose name matches $1 exists; prints its id.
wait_window() {
  local id
  for _ in $(seq 1 300); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "windows on $DISPLAY:" >&2
  xwininfo -root -tree >&2 || true
  return 1
}

# Waits for a process to end within $2 seconds; returns its exit status.
wait_exit() {
  local pid=$1 limit=${2:-20} i
  for i in $(seq 1 $((limit * 10))); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid"; return $?; }
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  fail "process $pid did not end within ${limit}s"
}

# Gives window $1 the focus (there is no window manager) and types key $2.
send_key() {
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  xdotool key "$2"
}

# Runs a configuration dialog (the command in $2...), waits for its window
# named $1 and closes it with Esc, which saves the settings.
close_config_run() {
  local title=$1 pid win
  shift
  "$@" &
  pid=$!
  win=$(wait_window "$title") || fail "no configuration window"
  sleep 0.5
  send_key "$win" Escape
  wait_exit "$pid" 20 || fail "configuration run failed"
}

# Links are recorded instead of opened: a stub xdg-open (also the BROWSER)
# appends each to $WORK/opened.
stub_browser() {
  mkdir -p "$WORK/bin"
  cat >"$WORK/bin/xdg-open" <<STUB
#!/bin/sh
echo "\$*" >>"$WORK/opened"
STUB
  chmod +x "$WORK/bin/xdg-open"
  export PATH="$WORK/bin:$PATH" BROWSER="$WORK/bin/xdg-open"
}

# Builds the saver $1 (named "Broken") whose package claims more items than
# its file can hold.
corrupt_saver() {
  mkdir -p "$WORK/corrupt"
  convert -size 40x30 xc:orange "$WORK/corrupt/a.png"
  echo '{"name": "Broken", "items": [{"file": "a.png"}]}' >"$WORK/corrupt/m.json"
  "$GB_PACK" "$WORK/corrupt/m.json" "$1" >/dev/null
  python3 - "$1" <<'PY'
import struct, sys
p = sys.argv[1]
d = bytearray(open(p, 'rb').read())
h = len(d) - 530
d[h + 8:h + 12] = struct.pack('<i', 0x7fffffff)
open(p, 'wb').write(d)
PY
}
