# Shared helpers of the whole-run tests: a private scratch folder, an Xvfb of
# its own, screenshots and pixel reads. Sourced by the tests, not run.
set -euo pipefail

: "${GB_ENGINE:?}" "${GB_PACK:?}" "${GB_TEST_DATA:?}"
WORK=$(mktemp -d)
XVFB_PID=""
cleanup() {
    [ -n "${SAVER_PID:-}" ] && kill "$SAVER_PID" 2>/dev/null || true
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Starts Xvfb on a free display of the given size (e.g. 1024x768).
start_xvfb() {
    local size=$1 n
    for n in $(seq 90 140); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
        XVFB_PID=$!
        for _ in $(seq 50); do
            [ -e "/tmp/.X11-unix/X$n" ] && break
            sleep 0.1
        done
        if kill -0 "$XVFB_PID" 2>/dev/null; then
            export DISPLAY=":$n"
            return 0
        fi
    done
    fail "no free X display"
}

# A saver built from a manifest of tests/data/e2e; settings in a private key store.
build_saver() {
    local manifest=$1 out=$2
    "$GB_PACK" "$GB_TEST_DATA/e2e/$manifest" "$out" --engine "$GB_ENGINE" >/dev/null || fail "pack $manifest"
    export XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" XDG_CACHE_HOME="$WORK/cache"
    export XDG_RUNTIME_DIR="$WORK/run"
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
}

shot() { import -window root "$1" 2>/dev/null; }

# "r,g,b" of a pixel of a screenshot.
pixel() {
    convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}

# Colour name of a pixel: red, green, blue, back (the #202020 background) or other.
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

# Waits up to $2 seconds for the saver process to end; prints its exit code.
wait_exit() {
    local i
    for i in $(seq $(($2 * 10))); do
        kill -0 "$1" 2>/dev/null || { wait "$1"; echo $?; return 0; }
        sleep 0.1
    done
    echo running
}
