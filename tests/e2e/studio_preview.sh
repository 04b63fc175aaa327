#!/usr/bin/env bash
# Glimmerbox Studio's live preview in a real X11 window (the studio's own
# test program drives the window): a build the author asks for while the
# preview is being made is never dropped; after a change the old preview
# plays on until the new one, which starts at the selected item.
source "$(dirname "$0")/lib/common.bash"

start_xvfb 1280x800
"$GB_STUDIO_TEST" --gtest_filter='StudioPreview.*' >"$WORK/studio.log" 2>&1 ||
  fail "studio preview: $(tail -n 30 "$WORK/studio.log")"
grep -q '\[  PASSED  \] 2 tests' "$WORK/studio.log" || fail "the tests did not run: $(tail -n 5 "$WORK/studio.log")"
