# Helpers of the whole-run tests of the full-screen show (sourced, not a test
# itself): savers from tests/data/e2e, screenshots and pixel colours.
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"

SAVER_PID=""
stop_saver() { [ -n "$SAVER_PID" ] && kill "$SAVER_PID" 2>/dev/null || true; }
trap 'stop_saver; cleanup' EXIT

# Builds a saver from a manifest of tests/data/e2e (further arguments go to the builder).
build_saver() {
  "$GB_PACK" "$GB_TEST_DATA/e2e/$1" "$2" --engine "$GB_ENGINE" "${@:3}" >/dev/null || fail "pack $1"
}

shot() { import -window root "$1" 2>/dev/null; }

# "r,g,b" of a pixel of a screenshot.
pixel() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}

# Colour name of a pixel: red, green, blue, back (the #202020 background) or other(r,g,b).
colour_at() {
  local rgb r g b
  rgb=$(pixel "$1" "$2" "$3")
  IFS=, read -r r g b <<<"$rgb"
  if [ "$r" -gt 220 ] && [ "$g" -lt 40 ] && [ "$b" -lt 40 ]; then echo red
  elif [ "$g" -gt 220 ] && [ "$r" -lt 40 ] && [ "$b" -lt 40 ]; then echo green
  elif [ "$b" -gt 220 ] && [ "$r" -lt 40 ] && [ "$g" -lt 40 ]; then echo blue
  elif [ "$r" -ge 24 ] && [ "$r" -le 40 ] && [ "$g" -ge 24 ] && [ "$g" -le 40 ] && [ "$b" -ge 24 ] && [ "$b" -le 40 ]; then echo back
  else echo "other($rgb)"
  fi
}

expect_colour() {
  local got
  got=$(colour_at "$1" "$2" "$3")
  [ "$got" = "$4" ] || fail "$1 at ($2,$3): expected $4, got $got"
}

# Waits up to $1 seconds for the saver to end and expects exit status 0.
expect_saver_exit() {
  local code=0
  wait_exit "$SAVER_PID" "$1" || code=$?
  SAVER_PID=""
  [ "$code" = 0 ] || fail "exit status $code; log: $(cat "$WORK/log")"
}

# Screenshots every $4 s, up to $3 times, noting the sequence of colours at
# ($1,$2) in SEEN (the last shot in SHOT) until SEEN matches the pattern $5;
# false when it never does. A saver in SAVER_PID must keep running meanwhile.
watch_colours() {
  local x=$1 y=$2 tries=$3 delay=$4 until=$5 c i
  SEEN=""
  for i in $(seq "$tries"); do
    SHOT="$WORK/w$i.png"
    shot "$SHOT"
    c=$(colour_at "$SHOT" "$x" "$y")
    [ "${SEEN##* }" = "$c" ] || SEEN="$SEEN $c"
    # shellcheck disable=SC2053
    [[ "$SEEN" == $until ]] && return 0
    [ -z "$SAVER_PID" ] || kill -0 "$SAVER_PID" 2>/dev/null || fail "the saver ended early: $(cat "$WORK/log")"
    sleep "$delay"
  done
  return 1
}

# Serves folder $1 over HTTP on 127.0.0.1 only (python3's http.server on a
# free port); sets HTTP_PID and port, logs requests to $WORK/http.log. With
# "counting" as $2 the server is lib/counting_http.py: ETag and
# Last-Modified, 304 answers, and the body bytes of each answer in the log.
HTTP_PID=""
start_http_server() {
  # The log exists before the server's shell opens it, so the port poll
  # below never reads a missing file (under load the fork can lag).
  : >"$WORK/http.log"
  if [ "${2:-}" = counting ]; then
    python3 -u "$(dirname "${BASH_SOURCE[0]}")/counting_http.py" "$1" >"$WORK/http.log" 2>&1 &
  else
    python3 -u -m http.server --bind 127.0.0.1 --directory "$1" 0 >"$WORK/http.log" 2>&1 &
  fi
  HTTP_PID=$!
  trap 'kill "$HTTP_PID" 2>/dev/null || true; stop_saver; cleanup' EXIT
  port=""
  for _ in $(seq 50); do
    port=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$WORK/http.log" | head -n1)
    [ -n "$port" ] && return 0
    sleep 0.1
  done
  fail "the HTTP server did not start: $(cat "$WORK/http.log")"
}
