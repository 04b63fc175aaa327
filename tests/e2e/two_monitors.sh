#!/usr/bin/env bash
# Two monitors: the full-screen run on Qt's offscreen platform with screen
# layouts of two equal and of two unequal screens. Equal screens share the
# first picture, then the pictures alternate and each screen keeps its last
# one; an unequal screen gets frames composed at its own size. Xvfb shows Qt
# one screen only, so this drives the real main window in the app test program.
# Also: exit input at each monitor's window, and a screen at a device pixel
# ratio of 2.
source "$(dirname "$0")/lib/common.bash"

tests=$(dirname "$GB_ENGINE")/../tests/test_app
[ -x "$tests" ] || fail "test_app not built next to the engine ($tests)"
run_layout() {
  local layout=$1 filter=$2 count=$3
  QT_QPA_PLATFORM="offscreen:configfile=$GB_TEST_DATA/e2e/$layout" \
    "$tests" --gtest_filter="$filter" >"$WORK/out" 2>&1 || { cat "$WORK/out"; fail "two-monitor run on $layout"; }
  grep -q "SKIPPED" "$WORK/out" && { cat "$WORK/out"; fail "$layout did not give the screens the test needs"; }
  grep -q "\[  PASSED  \] $count test" "$WORK/out" || { cat "$WORK/out"; fail "two-monitor run on $layout"; }
}
run_layout two-screens.json 'FullScreen.TwoMonitorsAlternate:FullScreen.DisableTwoMonitors*:FullScreen.ExitInputAtEveryMonitorWindow' 3
run_layout two-screens-unequal.json 'FullScreen.MonitorsOfDifferentSizes*' 1
run_layout hidpi-screen.json 'FullScreen.HighDpiFramesAreBuiltAtDevicePixels' 1
echo "two monitors: ok"
