#!/usr/bin/env bash
# The media of today's phones and players: a saver whose only item is an
# H.264 .mp4 video plays it (the panel's content moves from one screenshot to
# the next), and Ogg Vorbis and FLAC melodies play through their ends one
# after the other (the trace's melody lines), each from its own temporary file.
source "$(dirname "$0")/lib/show.bash"

command -v gst-launch-1.0 >/dev/null || fail "gst-launch-1.0 missing (scripts/install-deps.sh installs it)"
start_xvfb 1024x768
M="$WORK/m"
mkdir -p "$M"
# 8 s of a bouncing ball, 320x240, no sound track.
gst-launch-1.0 -q videotestsrc num-buffers=120 pattern=ball ! video/x-raw,width=320,height=240,framerate=15/1 \
    ! x264enc ! mp4mux ! filesink location="$M/phone.mp4" || fail "no test video"
# Two tones of 0.7 s.
gst-launch-1.0 -q audiotestsrc num-buffers=30 freq=440 ! audio/x-raw,rate=44100 ! audioconvert ! vorbisenc \
    ! oggmux ! filesink location="$M/a.ogg" || fail "no Ogg melody"
gst-launch-1.0 -q audiotestsrc num-buffers=30 freq=660 ! audio/x-raw,rate=44100 ! audioconvert ! flacenc \
    ! filesink location="$M/b.flac" || fail "no FLAC melody"
cat >"$M/media.json" <<'JSON'
{
  "name": "E2E Phone Media",
  "strings": {"effects": []},
  "header": {
    "DefSeconds": 2, "DefStretch": 2, "DefDisplayOrder": 0, "BackColor1": "#202020", "BackColor2": "#202020",
    "GradientStyle": 0, "DefExitMouseMove": false, "DefExitMouseButton": false, "DefExitKeyboard": false,
    "DefExitESC": true, "DefHideClock": true, "DefHideCalendar": true, "DefDisableRSS": true,
    "DefDisableAutoupdate": true, "DefMute": false, "DefLoop": true, "MuteVideo": true
  },
  "items": [{"file": "phone.mp4"}],
  "melodies": [{"file": "a.ogg"}, {"file": "b.flac"}]
}
JSON
"$GB_PACK" "$M/media.json" "$WORK/media.scr" --engine "$GB_ENGINE" >/dev/null || fail "pack"
"$GB_PACK" --dump "$WORK/media.scr" >"$WORK/dump" || fail "dump"
grep -qx 'item 0: video .mp4, played through GStreamer' "$WORK/dump" || fail "dump: $(cat "$WORK/dump")"
grep -qx 'melody 0: audio .ogg, played through GStreamer' "$WORK/dump" || fail "dump: $(cat "$WORK/dump")"

GB_TRACE=1 "$WORK/media.scr" /S >"$WORK/log" 2>&1 &
SAVER_PID=$!
# The music moves from the Ogg melody to the FLAC one and back: both played to their ends.
for _ in $(seq 300); do
  [ "$(grep -c 'Melody [01]: ' "$WORK/log")" -ge 3 ] && break
  kill -0 "$SAVER_PID" 2>/dev/null || fail "the saver ended early: $(cat "$WORK/log")"
  sleep 0.1
done
[ "$(grep -o 'Melody [01]: .*SSSND\.[a-z]*' "$WORK/log" | head -n3 | sed 's/: .*SSSND//' | tr '\n' ' ')" = \
  "Melody 0.ogg Melody 1.flac Melody 0.ogg " ] || fail "the melodies did not play through: $(cat "$WORK/log")"

# The video panel is 321x241 at (352, 264): its content moves while the
# screen around it stays the background.
panel_of() { convert "$1" -crop 321x241+352+264 +repage "$2"; }
moved=""
for i in $(seq 20); do
  shot "$WORK/a.png"
  sleep 0.4
  shot "$WORK/b.png"
  panel_of "$WORK/a.png" "$WORK/pa.png"
  panel_of "$WORK/b.png" "$WORK/pb.png"
  diff=$(compare -metric AE -fuzz 10% "$WORK/pa.png" "$WORK/pb.png" null: 2>&1 || true)
  if [ "${diff%%.*}" -gt 200 ] 2>/dev/null; then moved=$diff; break; fi
  kill -0 "$SAVER_PID" 2>/dev/null || fail "the saver ended early: $(cat "$WORK/log")"
done
[ -n "$moved" ] || fail "no moving content in the video panel; log: $(cat "$WORK/log")"
echo "pixels changed in the panel: $moved"
[ -n "${GB_SHOTS:-}" ] && cp "$WORK/b.png" "$GB_SHOTS/phone-media.png"
expect_colour "$WORK/b.png" 340 384 back
expect_colour "$WORK/b.png" 690 384 back
kill -TERM "$SAVER_PID"
expect_saver_exit 10
left=$(find "$XDG_RUNTIME_DIR" -name 'SS*' | head -n1)
[ -z "$left" ] || fail "temporary file left: $left"
echo "ok"
