#!/usr/bin/env bash
# However Glimmerbox Studio ends, its live preview's engine ends with it and
# its temporary folder (the preview's saver) is gone: SIGTERM, SIGINT and
# SIGHUP end it in order, also while it asks a question; after a SIGKILL the engine still ends, and the next
# studio removes the folder left over. An engine that crashes leaves no
# zombie behind, and the studio keeps running.
source "$(dirname "$0")/lib/common.bash"
: "${GB_STUDIO:?}"

start_xvfb 1280x800
export TMPDIR="$WORK/tmp"
mkdir -p "$TMPDIR" "$WORK/pics"
for c in red green blue yellow; do
  convert -size 640x400 "xc:$c" "$WORK/pics/$c.jpg"
done

STUDIO_PID=""
trap '[ -n "$STUDIO_PID" ] && kill -9 "$STUDIO_PID" 2>/dev/null; cleanup' EXIT

# Starts the studio on the pictures and waits for its preview's engine, a
# child process playing the folder's preview saver; sets STUDIO_PID and ENGINE_PID.
start_studio() {
  "$GB_STUDIO" "$WORK/pics" >"$WORK/studio.log" 2>&1 &
  STUDIO_PID=$!
  ENGINE_PID=""
  for _ in $(seq 600); do
    ENGINE_PID=$(pgrep -P "$STUDIO_PID" -f 'preview-[12]\.scr' | head -n1 || true)
    [ -n "$ENGINE_PID" ] && return 0
    kill -0 "$STUDIO_PID" 2>/dev/null || fail "the studio ended early: $(cat "$WORK/studio.log")"
    sleep 0.1
  done
  fail "no preview engine started: $(cat "$WORK/studio.log")"
}

# True when pid $1 ends (or only its zombie is left) within $2 tenths of a second.
gone_within() {
  for _ in $(seq "$2"); do
    [ ! -e "/proc/$1" ] && return 0
    [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ] && return 0
    sleep 0.1
  done
  return 1
}

leftovers() { find "$TMPDIR" -mindepth 1 -maxdepth 1 -name 'Glimmerbox Studio-*'; }

for sig in TERM INT HUP; do
  start_studio
  [ -n "$(leftovers)" ] || fail "SIG$sig: the preview's folder is not where this test looks"
  kill -s "$sig" "$STUDIO_PID"
  wait_exit "$STUDIO_PID" 10 || fail "SIG$sig: the studio's exit status was $?"
  STUDIO_PID=""
  gone_within "$ENGINE_PID" 30 || fail "SIG$sig: the preview engine $ENGINE_PID still runs"
  [ -z "$(leftovers)" ] || fail "SIG$sig left $(leftovers)"
done

# SIGTERM while the studio asks about unsaved changes (Ctrl+Q on the window
# of a folder just added): it ends all the same, without an answer.
start_studio
win=$(wait_window "Glimmerbox Studio") || fail "no studio window"
send_key "$win" ctrl+q
wait_window "Unsaved changes" >/dev/null || fail "the studio did not ask about unsaved changes"
kill -s TERM "$STUDIO_PID"
wait_exit "$STUDIO_PID" 10 || fail "SIGTERM during a question: the studio's exit status was $?"
STUDIO_PID=""
gone_within "$ENGINE_PID" 30 || fail "SIGTERM during a question: the preview engine $ENGINE_PID still runs"
[ -z "$(leftovers)" ] || fail "SIGTERM during a question left $(leftovers)"

# An engine that crashes is reaped; the studio runs on and still ends clean.
start_studio
kill -s SEGV "$ENGINE_PID"
sleep 1
[ ! -e "/proc/$ENGINE_PID" ] || fail "the crashed engine $ENGINE_PID is left as $(awk '{print $3}' "/proc/$ENGINE_PID/stat")"
kill -0 "$STUDIO_PID" 2>/dev/null || fail "the studio ended with its preview's engine"
kill -s TERM "$STUDIO_PID"
wait_exit "$STUDIO_PID" 10 || fail "after a crashed preview, the studio's exit status was $?"
STUDIO_PID=""
[ -z "$(leftovers)" ] || fail "after a crashed preview, $(leftovers) is left"

# A studio killed outright: its engine ends all the same; the folder it could
# not remove goes when the next studio starts, and that studio's own stays.
start_studio
kill -s KILL "$STUDIO_PID"
wait "$STUDIO_PID" 2>/dev/null || true
STUDIO_PID=""
gone_within "$ENGINE_PID" 50 || fail "SIGKILL: the preview engine $ENGINE_PID still runs"
stale=$(leftovers)
[ -n "$stale" ] || fail "SIGKILL: no folder left over to test its removal with"
start_studio
[ ! -e "$stale" ] || fail "the next studio left $stale in place"
[ -n "$(leftovers)" ] || fail "the next studio removed its own folder"
kill -s TERM "$STUDIO_PID"
wait_exit "$STUDIO_PID" 10 || true
STUDIO_PID=""
gone_within "$ENGINE_PID" 30 || fail "the last preview engine $ENGINE_PID still runs"
