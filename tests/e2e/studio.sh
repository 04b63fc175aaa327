#!/usr/bin/env bash
# A saver made in Glimmerbox Studio (the studio's own flow test drives its
# window: a folder added, blue moved to the front with a caption and its own
# effect) runs full screen: the pictures come in the new order, the caption
# is on the blue one, and the broken picture was left out.
source "$(dirname "$0")/lib/show.bash"

start_xvfb 800x600
GB_STUDIO_KEEP="$WORK" QT_QPA_PLATFORM=offscreen "$GB_STUDIO_TEST" \
  --gtest_filter='Studio.AnAuthorsFlowFromFolderToSaverAndBack' >"$WORK/studio.log" 2>&1 ||
  fail "studio flow: $(tail -n 30 "$WORK/studio.log")"
[ -x "$WORK/studio.scr" ] || fail "the studio built no saver"

GB_TRACE=1 "$WORK/studio.scr" /s >"$WORK/log" 2>&1 &
SAVER_PID=$!
wait_window "My Screen Saver" >/dev/null || fail "no show window: $(cat "$WORK/log")"
watch_colours 400 300 120 0.2 "* blue*" || fail "no blue first: seen$SEEN"
# The caption, white text at the top left of the blue picture.
shot "$WORK/blue.png"
white=$(convert "$WORK/blue.png" -crop 300x80+0+0 -fuzz 15% -fill black +opaque white -format "%[fx:int(mean*w*h)]" info:)
[ "$white" -gt 40 ] || fail "no caption at the top left of the blue picture ($white white pixels)"
watch_colours 400 300 150 0.2 "* blue*red*green*blue*" || fail "pictures not in the studio's order: seen$SEEN"
kill -TERM "$SAVER_PID"
expect_saver_exit 10
