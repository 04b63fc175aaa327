#!/usr/bin/env bash
# Run modes on the real binary: a file without a package, a corrupt package,
# "/a", a presentation the package forbids, and the configuration dialog
# writing every setting when it closes.
source "$(dirname "$0")/lib/common.bash"

export QT_QPA_PLATFORM=offscreen
message="The screen saver can not run because of one of the following reasons:"

# An engine copy without a package refuses to run with the error message.
cp "$GB_ENGINE" "$WORK/bare.scr"
set +e
"$WORK/bare.scr" /s >"$WORK/out" 2>"$WORK/err"; status=$?
set -e
[ "$status" -ne 0 ] || fail "engine without a package exited 0"
grep -q "$message" "$WORK/err" || fail "no error message for a file without a package"
grep -q "\* The file is corrupted" "$WORK/err" || fail "message lines missing"

# A package whose item count cannot fit in the file.
corrupt_saver "$WORK/broken.scr"
set +e
timeout 20 "$WORK/broken.scr" /s 2>"$WORK/err"; status=$?
set -e
[ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "corrupt package: status $status"
grep -q "$message" "$WORK/err" || fail "no error message for a corrupt package"

# "/a": the desktop locks the screen itself; the run ends at once.
"$GB_PACK" "$WORK/corrupt/m.json" "$WORK/good.scr" >/dev/null
timeout 10 "$WORK/good.scr" /a 1234 || fail "/a did not end cleanly"

# A presentation of a package that does not allow it ends silently.
cp "$WORK/good.scr" "$WORK/Show.EXE"
set +e
timeout 10 "$WORK/Show.EXE" >"$WORK/out" 2>"$WORK/err"; status=$?
set -e
[ "$status" -eq 0 ] || fail "forbidden presentation: status $status"
[ ! -s "$WORK/out" ] || fail "forbidden presentation printed something"

# The configuration dialog writes all twenty values when it is closed.
start_xvfb 1024x768
close_config_run "Broken" "$WORK/good.scr" /c
store="$XDG_CONFIG_HOME/glimmerbox/registry.txt"
[ -f "$store" ] || fail "no settings written"
count=$(grep -c '^"' "$store")
[ "$count" -eq 20 ] || fail "expected 20 values, found $count"
grep -q '^\[Software\\x5cGlimmerbox\\x5cBroken\]' "$store" || fail "settings key missing: $(head -3 "$store")"

# Preview inside a host window: the configuration dialog of a second copy
# serves as the host; the preview window must become its child.
"$WORK/good.scr" /c &
host_pid=$!
host=$(wait_window "Broken") || fail "no host window"
"$WORK/good.scr" /p "$host" &
preview_pid=$!
child=""
for _ in $(seq 1 50); do
  child=$(xwininfo -children -id "$host" 2>/dev/null | grep -c '"Screen Saver"' || true)
  [ "${child:-0}" -ge 1 ] && break
  sleep 0.1
done
[ "${child:-0}" -ge 1 ] || fail "preview did not embed into window $host"
kill "$preview_pid" "$host_pid" 2>/dev/null || true
wait "$preview_pid" "$host_pid" 2>/dev/null || true

# Preview without a host: a window of its own at the designed size.
"$WORK/good.scr" /p &
preview_pid=$!
win=$(wait_window "Screen Saver") || fail "no preview window"
geometry=$(xwininfo -id "$win" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
[ "$geometry" = "577x409" ] || fail "preview window is $geometry"
kill "$preview_pid" 2>/dev/null || true
echo "run modes: ok"
