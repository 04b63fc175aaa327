# For the whole-run tests of glimmerbox-flash itself (sourced after
# common.bash): sets $helper, or ends the test as skipped in a build without
# it; a helper without Ruffle beside it fails the test.
helper="$(dirname "$GB_ENGINE")/../flash/helper/glimmerbox-flash"
[ -x "$helper" ] || { echo "skipped: built without glimmerbox-flash (GB_FLASH=OFF)"; exit 0; }
[ -f "$(dirname "$helper")/ruffle/ruffle.js" ] || fail "no Ruffle beside $helper (scripts/install-deps.sh fetches it)"
