#!/usr/bin/env bash
# Two monitors: the full-screen run on Qt's offscreen platform with a layout of
# two equal screens. The first picture shows on both, then the pictures
# alternate, each screen keeping its last one. Xvfb shows Qt one screen only,
# so this drives the real main window in the app test program.
source "$(dirname "$0")/lib/common.bash"

tests=$(dirname "$GB_ENGINE")/../tests/test_app
[ -x "$tests" ] || fail "test_app not built next to the engine ($tests)"
QT_QPA_PLATFORM="offscreen:configfile=$GB_TEST_DATA/e2e/two-screens.json" \
  "$tests" --gtest_filter='FullScreen.TwoMonitorsAlternate:FullScreen.DisableTwoMonitors*' >"$WORK/out" 2>&1 \
  || { cat "$WORK/out"; fail "two-monitor run"; }
grep -q "SKIPPED" "$WORK/out" && { cat "$WORK/out"; fail "the offscreen layout gave fewer than two screens"; }
grep -q "\[  PASSED  \] 2 tests" "$WORK/out" || { cat "$WORK/out"; fail "two-monitor run"; }
echo "two monitors: ok"
