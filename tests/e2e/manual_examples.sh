#!/usr/bin/env bash
# The manifests of the manual (docs/manifest.md) and of README.md build as
# they stand from the files that demo/make-media.sh makes, and the savers
# hold what they name.
source "$(dirname "$0")/lib/common.bash"
: "${GB_SOURCE_DIR:?}"

bash "$GB_SOURCE_DIR/demo/make-media.sh" "$WORK/media" >/dev/null
# The first ```json block of a Markdown file.
first_json() { awk '/^```json$/ { on = 1; next } /^```$/ { if (on) exit } on' "$1"; }

first_json "$GB_SOURCE_DIR/docs/manifest.md" >"$WORK/media/manual.json"
first_json "$GB_SOURCE_DIR/README.md" >"$WORK/media/readme.json"
for m in manual readme; do
  [ -s "$WORK/media/$m.json" ] || fail "no example manifest in the $m"
  "$GB_PACK" "$WORK/media/$m.json" "$WORK/$m.scr" --engine "$GB_ENGINE" >"$WORK/out" 2>&1 ||
    fail "the $m's example does not build: $(cat "$WORK/out")"
  "$GB_PACK" --dump "$WORK/$m.scr" >"$WORK/$m.dump" || fail "the $m's saver does not read back"
done
grep -q '^\[items\] 4$' "$WORK/manual.dump" || fail "manual example: not 4 items"
grep -q '^\[melodies\] 1$' "$WORK/manual.dump" || fail "manual example: no melody"
grep -q '^"o:clock:face    "' "$WORK/manual.dump" || fail "manual example: no clock face"
grep -q '^"o:cld:bg        "' "$WORK/manual.dump" || fail "manual example: no calendar"
grep -q '^\[items\] 2$' "$WORK/readme.dump" || fail "README example: not 2 items"
echo "both examples build"
