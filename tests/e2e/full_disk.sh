#!/usr/bin/env bash
# A full disk is said as one: building, converting, exporting frames and a
# video, and taking a saver apart onto a small file system each end with
# status 1 and "No space left on device" (or the room it needed), never
# "Unknown error" or "the saver's data is damaged", and leave no part of
# their output there. Needs a tmpfs of its own, so root (as on the CI
# machine); elsewhere it says so and passes.
source "$(dirname "$0")/lib/common.bash"

if [ "$(id -u)" != 0 ]; then
  echo "ok (skipped: mounting a small tmpfs needs root)"
  exit 0
fi
SMALL="$WORK/small"
mkdir -p "$SMALL"
mount -t tmpfs -o size=300k tmpfs "$SMALL" || { echo "ok (skipped: no tmpfs could be mounted)"; exit 0; }
trap 'umount "$SMALL" 2>/dev/null || true; cleanup' EXIT

M="$WORK/m"
mkdir -p "$M"
convert -size 640x480 plasma:red-blue "$M/a.png"
convert -size 640x480 plasma:green-yellow "$M/b.jpg"
cat >"$M/m.json" <<JSON
{"name": "Full Disk", "header": {"DefSeconds": 1}, "items": [{"file": "a.png"}, {"file": "b.jpg"}]}
JSON
"$GB_PACK" "$M/m.json" "$WORK/x.scr" --engine "$GB_ENGINE" >/dev/null || fail "pack"
unset DISPLAY

# Each command: its status must be 1, its message must say why, and the
# small file system must hold nothing afterwards.
expect_full() {  # $1: what, $2: expected message; the command follows
  local what=$1 want=$2 code=0
  shift 2
  "$@" >"$WORK/out" 2>&1 || code=$?
  [ "$code" = 1 ] || fail "$what: status $code: $(cat "$WORK/out")"
  grep -q "$want" "$WORK/out" || fail "$what: $(cat "$WORK/out")"
  ! grep -Eq "Unknown error|damaged" "$WORK/out" || fail "$what: $(cat "$WORK/out")"
  [ -z "$(find "$SMALL" -type f)" ] || fail "$what left: $(find "$SMALL" -type f)"
}
expect_full "build" "cannot write the saver: No space left on device" \
  "$GB_PACK" "$M/m.json" "$SMALL/x.scr" --engine "$GB_ENGINE"
expect_full "convert" "No space left on device" \
  "$GB_PACK" --convert "$WORK/x.scr" "$SMALL/c.scr" --engine "$GB_ENGINE"
expect_full "frames" "frame-00001.png\": No space left on device" \
  "$WORK/x.scr" --export "$SMALL/frames" --size 640x480 --seconds 2
expect_full "unpack" "but the file system of \"$SMALL\" has" \
  "$GB_PACK" --unpack "$WORK/x.scr" "$SMALL/project"
code=0
"$WORK/x.scr" --export-video "$SMALL/v.mp4" --size 640x480 --seconds 4 >"$WORK/out" 2>&1 || code=$?
[ "$code" = 1 ] && grep -q "No space left" "$WORK/out" || fail "video: status $code: $(cat "$WORK/out")"
[ -z "$(find "$SMALL" -type f)" ] || fail "video left: $(find "$SMALL" -type f)"
echo "ok"
