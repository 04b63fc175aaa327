#!/usr/bin/env bash
# A video export of a saver with a green picture (2 s), a red-then-blue video
# item (2 s) and a melody of 1 s, at 320x240 and 10 fps, cut from item to
# item: GStreamer finds one video and one sound stream of the asked length;
# the frames show the picture, then the video in its centred panel over the
# background; the sound plays its second and is silent after it (no loop),
# and silent all through when the saver is muted; two exports decode to the
# same frames and sound; --rounds 1 lasts the items' times; Ctrl+C half way
# and a missing encoder leave no file; no display is needed.
source "$(dirname "$0")/lib/show.bash"

for tool in gst-launch-1.0 gst-discoverer-1.0 gst-inspect-1.0; do
  command -v "$tool" >/dev/null || fail "$tool missing (scripts/install-deps.sh installs it)"
done
M="$WORK/m"
mkdir -p "$M"
convert -size 32x24 xc:'#00FF00' "$M/green.png"
cp "$GB_TEST_DATA/export/red-blue.avi" "$GB_TEST_DATA/export/melody.wav" "$M/"
saver() {  # $1: name, $2: DefMute
  cat >"$M/$1.json" <<JSON
{
  "name": "E2E Export Video",
  "strings": {"effects": []},
  "header": {
    "DefSeconds": 2, "DefStretch": 1, "BackColor1": "#202020", "BackColor2": "#202020", "GradientStyle": 0,
    "DefHideClock": true, "DefHideCalendar": true, "DefDisableRSS": true, "DefDisableAutoupdate": true,
    "DefMute": $2, "DefLoop": false, "MuteVideo": true
  },
  "items": [{"file": "green.png"}, {"file": "red-blue.avi", "ItemStretch": 2}],
  "melodies": [{"file": "melody.wav"}]
}
JSON
  "$GB_PACK" "$M/$1.json" "$WORK/$1.scr" --engine "$GB_ENGINE" >/dev/null || fail "pack $1"
}
saver show false
saver muted true
# Item sounds and a video's own sound: the picture's sound (1 s) as it comes
# in, a video of 2 s with a tone that is heard (MuteVideo off), no music; and
# a video that cannot be decoded, which costs its slide.
gst-launch-1.0 -q videotestsrc num-buffers=20 pattern=solid-color foreground-color=0xFFFF0000 \
    ! video/x-raw,width=64,height=48,framerate=10/1 ! jpegenc ! avimux name=mux ! filesink location="$M/tone.avi" \
    audiotestsrc num-buffers=20 samplesperbuffer=4410 wave=sine freq=440 ! audio/x-raw,format=S16LE,rate=44100 ! mux. \
  || fail "no video with sound"
cp "$GB_TEST_DATA/export/truncated.avi" "$M/"
cat >"$M/voices.json" <<JSON
{
  "name": "E2E Export Voices",
  "strings": {"effects": []},
  "header": {
    "DefSeconds": 2, "DefStretch": 1, "BackColor1": "#202020", "BackColor2": "#202020", "GradientStyle": 0,
    "DefHideClock": true, "DefHideCalendar": true, "DefDisableRSS": true, "DefDisableAutoupdate": true,
    "DefMute": false, "MuteVideo": false
  },
  "items": [{"file": "green.png", "EnterSoundIndex": 0}, {"file": "tone.avi", "ItemStretch": 2},
            {"file": "truncated.avi"}],
  "sounds": [{"file": "melody.wav"}]
}
JSON
"$GB_PACK" "$M/voices.json" "$WORK/voices.scr" --engine "$GB_ENGINE" >/dev/null || fail "pack voices"
unset DISPLAY QT_QPA_PLATFORM

# Decodes a video into $2/frame-NNNNN.png and 8 kHz mono sound into $2/sound.raw.
# One pass, each stream to its own branch (an unlinked stream can stall the demuxer).
decode() {
  mkdir -p "$2"
  timeout 120 gst-launch-1.0 -q filesrc location="$1" ! decodebin name=d \
    d. ! video/x-raw ! queue ! videoconvert ! pngenc ! multifilesink location="$2/frame-%05d.png" \
    d. ! audio/x-raw ! queue ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,channels=1,rate=8000 ! \
    filesink location="$2/sound.raw" || fail "$1 does not decode"
}
# RMS of the decoded sound from $2 to $3 seconds.
rms() {
  python3 - "$1" "$2" "$3" <<'PY'
import array, math, sys
a = array.array('h'); a.frombytes(open(sys.argv[1], 'rb').read())
part = a[int(float(sys.argv[2]) * 8000):int(float(sys.argv[3]) * 8000)]
print(int(math.sqrt(sum(x * x for x in part) / max(1, len(part)))))
PY
}
# "video audio seconds" as GStreamer's discoverer sees the file.
streams() {
  local info
  info=$(gst-discoverer-1.0 "$1") || fail "discoverer: $1"
  printf '%s %s %s\n' "$(grep -c '^ *video #' <<<"$info")" "$(grep -c '^ *audio #' <<<"$info")" \
    "$(sed -n 's/^ *Duration: \([0-9]*\):\([0-9]*\):\([0-9.]*\)$/\1 \2 \3/p' <<<"$info" | head -n1 |
        awk '{printf "%.3f", $1 * 3600 + $2 * 60 + $3}')"
}
# Expects $1 to hold one video and one sound stream of $2 s: within a frame
# at 10 fps, and the few ms a sound encoder adds to the start.
expect_streams() {
  local v a s
  read -r v a s <<<"$(streams "$1")"
  [ "$v" = 1 ] && [ "$a" = 1 ] || fail "$1: $v video and $a sound streams"
  awk -v s="$s" -v want="$2" 'BEGIN { d = s - want; exit !(d <= 0.15 && d >= -0.1) }' || fail "$1 lasts $s s, not $2"
}

start=$(date +%s.%N)
"$WORK/show.scr" --export-video "$WORK/show.mp4" --size 320x240 --fps 10 --seconds 5 2>"$WORK/log" \
  || fail "export failed: $(cat "$WORK/log")"
echo "export of 5 s took $(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }') s"
grep -q "export: 100%" "$WORK/log" || fail "no progress: $(cat "$WORK/log")"
grep -q "export: 50%" "$WORK/log" || fail "no percentage lines: $(cat "$WORK/log")"
expect_streams "$WORK/show.mp4" 5
decode "$WORK/show.mp4" "$WORK/a"
[ "$(find "$WORK/a" -name 'frame-*.png' | wc -l)" = 50 ] || fail "$(find "$WORK/a" -name 'frame-*.png' | wc -l) frames, not 50"
[ "$(identify -format '%wx%h' "$WORK/a/frame-00000.png")" = 320x240 ] || fail "frame size"
# Frame k is the show at k x 100 ms: the picture for 2 s, then the video's
# 64x48 panel in the middle (128..192 x 96..144) over the background: red in
# its first second, blue in its second.
for k in 00000 00010 00019; do expect_colour "$WORK/a/frame-$k.png" 160 120 green; done
for k in 00021 00025 00029; do
  expect_colour "$WORK/a/frame-$k.png" 160 120 red
  expect_colour "$WORK/a/frame-$k.png" 20 20 back
  expect_colour "$WORK/a/frame-$k.png" 120 120 back
done
for k in 00031 00039; do expect_colour "$WORK/a/frame-$k.png" 160 120 blue; done
expect_colour "$WORK/a/frame-00045.png" 160 120 green
# The melody's second, then silence (it does not loop).
[ "$(rms "$WORK/a/sound.raw" 0.1 0.9)" -gt 1000 ] || fail "no sound while the melody plays"
[ "$(rms "$WORK/a/sound.raw" 1.2 4.9)" -lt 30 ] || fail "sound after the melody's end"

# The muted saver: silent all through, pictures as before.
"$WORK/muted.scr" --export-video "$WORK/muted.mkv" --size 320x240 --fps 10 --seconds 5 2>"$WORK/log" \
  || fail "muted export failed: $(cat "$WORK/log")"
expect_streams "$WORK/muted.mkv" 5
decode "$WORK/muted.mkv" "$WORK/m2"
[ "$(rms "$WORK/m2/sound.raw" 0 4.9)" -lt 30 ] || fail "sound from a muted saver"
expect_colour "$WORK/m2/frame-00025.png" 160 120 red

# The item sound as the picture comes in, silence, the video's tone; the
# broken video shows the background for its slide, then the picture and its
# sound come again.
"$WORK/voices.scr" --export-video "$WORK/voices.mp4" --size 320x240 --fps 10 --seconds 8 2>"$WORK/log" \
  || fail "export with sounds failed: $(cat "$WORK/log")"
expect_streams "$WORK/voices.mp4" 8
decode "$WORK/voices.mp4" "$WORK/v"
[ "$(rms "$WORK/v/sound.raw" 0.1 0.9)" -gt 1000 ] || fail "no item sound"
[ "$(rms "$WORK/v/sound.raw" 1.2 1.9)" -lt 30 ] || fail "sound between the item sound and the video"
[ "$(rms "$WORK/v/sound.raw" 2.2 3.8)" -gt 1000 ] || fail "no sound from the video"
[ "$(rms "$WORK/v/sound.raw" 4.2 5.9)" -lt 30 ] || fail "sound during the broken video's slide"
[ "$(rms "$WORK/v/sound.raw" 6.1 6.9)" -gt 1000 ] || fail "no item sound the second time"
expect_colour "$WORK/v/frame-00030.png" 160 120 red
expect_colour "$WORK/v/frame-00050.png" 160 120 back
expect_colour "$WORK/v/frame-00065.png" 160 120 green

# Again, through --play and as WebM, then as MP4 once more: the same frames and sound.
"$GB_ENGINE" --play "$WORK/show.scr" --export-video "$WORK/again.mp4" --size 320x240 --fps 10 --seconds 5 \
  2>"$WORK/log" || fail "second export failed: $(cat "$WORK/log")"
decode "$WORK/again.mp4" "$WORK/b"
for f in "$WORK"/a/frame-*.png; do
  [ "$(compare -metric AE "$f" "$WORK/b/${f##*/}" null: 2>&1)" = 0 ] || fail "${f##*/} differs between two exports"
done
cmp -s "$WORK/a/sound.raw" "$WORK/b/sound.raw" || fail "the sound differs between two exports"
"$WORK/show.scr" --export-video "$WORK/show.webm" --size 320x240 --fps 10 --seconds 5 2>"$WORK/log" \
  || fail "WebM export failed: $(cat "$WORK/log")"
expect_streams "$WORK/show.webm" 5
grep -q "vp8enc + opusenc in webmmux" "$WORK/log" || fail "WebM encoders: $(cat "$WORK/log")"

# One round: the picture's 2 s and the video's 2 s.
"$WORK/show.scr" --export-video "$WORK/round.mp4" --size 160x120 --fps 10 --rounds 1 2>"$WORK/log" \
  || fail "round export failed: $(cat "$WORK/log")"
expect_streams "$WORK/round.mp4" 4
decode "$WORK/round.mp4" "$WORK/r"
n=$(find "$WORK/r" -name 'frame-*.png' | wc -l)
[ "$n" -ge 39 ] && [ "$n" -le 41 ] || fail "one round has $n frames, not 40"
expect_colour "$WORK/r/frame-00010.png" 80 60 green
expect_colour "$WORK/r/frame-00035.png" 80 60 blue

# A single item is brought in once and stays: its rounds are its time (a
# picture) or its length (a video); a saver without items has nothing to
# export.
single() {  # $1: name, $2: items
  cat >"$M/$1.json" <<JSON
{"name": "E2E $1", "strings": {"effects": []},
 "header": {"DefSeconds": 3, "DefStretch": 1, "BackColor1": "#202020", "BackColor2": "#202020",
            "DefHideClock": true, "DefHideCalendar": true, "DefMute": true},
 "items": [$2]}
JSON
  "$GB_PACK" "$M/$1.json" "$WORK/$1.scr" --engine "$GB_ENGINE" >/dev/null 2>&1 || fail "pack $1"
}
single picture '{"file": "green.png"}'
single video '{"file": "red-blue.avi"}'
single empty ''
"$WORK/picture.scr" --export-video "$WORK/picture.mp4" --size 80x60 --fps 10 --rounds 2 2>"$WORK/log" \
  || fail "single picture: $(cat "$WORK/log")"
expect_streams "$WORK/picture.mp4" 6
"$WORK/video.scr" --export-video "$WORK/video.mp4" --size 80x60 --fps 10 --rounds 2 2>"$WORK/log" \
  || fail "single video: $(cat "$WORK/log")"
expect_streams "$WORK/video.mp4" 4
code=0
"$WORK/empty.scr" --export-video "$WORK/empty.mp4" --rounds 1 2>"$WORK/log" || code=$?
[ "$code" = 1 ] && [ ! -e "$WORK/empty.mp4" ] || fail "no items: status $code, $(ls "$WORK")"
grep -q "nothing to show" "$WORK/log" || fail "no items: $(cat "$WORK/log")"
[ -z "$(find "$WORK" -maxdepth 1 -name '.*.part')" ] || fail "temporary files left: $(ls -A "$WORK")"
code=0
"$WORK/show.scr" --export-video "$WORK/no/such/show.mp4" --seconds 1 2>"$WORK/log" || code=$?
[ "$code" = 1 ] && grep -q "cannot write to the folder" "$WORK/log" || fail "missing folder: $code $(cat "$WORK/log")"

# Ctrl+C half way: status 130, no video and no temporary file.
mkdir -p "$WORK/stop"
"$WORK/show.scr" --export-video "$WORK/stop/long.mp4" --size 320x240 --fps 10 --seconds 600 2>"$WORK/log" &
pid=$!
for _ in $(seq 600); do
  grep -q "export: 10%" "$WORK/log" && break
  kill -0 "$pid" 2>/dev/null || fail "the long export ended early: $(cat "$WORK/log")"
  sleep 0.2
done
grep -q "export: 10%" "$WORK/log" || fail "the long export made no progress: $(cat "$WORK/log")"
[ -n "$(ls -A "$WORK/stop")" ] || fail "no temporary file while exporting"
kill -INT "$pid"
code=0
wait "$pid" || code=$?
[ "$code" = 130 ] || fail "interrupted export: status $code"
grep -q "interrupted" "$WORK/log" || fail "no message: $(cat "$WORK/log")"
[ -z "$(ls -A "$WORK/stop")" ] || fail "left behind: $(ls -A "$WORK/stop")"

# SIGKILL half way: nothing can clean up then, so the temporary file stays;
# the next export to that folder removes it (its writer is gone) but not
# the one of an export still running there, and the killed run's own
# folder goes with the next run. Nothing is ever made in TMPDIR.
mkdir -p "$WORK/killed" "$WORK/tmp" "$WORK/runtime"
chmod 700 "$WORK/runtime"
long_export() {  # $1: output; runs in the background
  TMPDIR="$WORK/tmp" XDG_RUNTIME_DIR="$WORK/runtime" \
    "$WORK/show.scr" --export-video "$1" --size 320x240 --fps 10 --seconds 600 2>"$WORK/log.$(basename "$1")" &
}
wait_part() {  # $1: output name
  for _ in $(seq 300); do
    [ -n "$(find "$WORK/killed" -name ".$1.*.part" -size +0)" ] && return
    sleep 0.2
  done
  fail "no temporary file of $1"
}
long_export "$WORK/killed/a.mp4"; killed=$!
wait_part a.mp4
long_export "$WORK/killed/b.mp4"; running=$!
wait_part b.mp4
kill -KILL "$killed"; wait "$killed" 2>/dev/null || true
[ -n "$(find "$WORK/killed" -name '.a.mp4.*.part')" ] || fail "SIGKILL removed the file?"
[ -n "$(find "$WORK/runtime/glimmerbox" -maxdepth 1 -name "run-$killed-*")" ] || fail "no run folder of the killed export"
TMPDIR="$WORK/tmp" XDG_RUNTIME_DIR="$WORK/runtime" \
  "$WORK/show.scr" --export-video "$WORK/killed/c.mp4" --size 80x60 --fps 10 --seconds 1 2>"$WORK/log" \
  || fail "export after a killed one: $(cat "$WORK/log")"
[ -z "$(find "$WORK/killed" -name '.a.mp4.*.part')" ] || fail "the killed export's file stayed: $(ls -A "$WORK/killed")"
[ -n "$(find "$WORK/killed" -name '.b.mp4.*.part')" ] || fail "the running export's file was removed"
[ -z "$(find "$WORK/runtime/glimmerbox" -maxdepth 1 -name "run-$killed-*")" ] || fail "the killed run's folder stayed"
kill -INT "$running"; wait "$running" 2>/dev/null || true
[ -z "$(ls -A "$WORK/tmp")" ] || fail "left in TMPDIR: $(ls -A "$WORK/tmp")"

# The video named as the saver itself (a saver may have any name): refused,
# and the saver keeps its bytes; so is the saver under another name.
cp "$WORK/show.scr" "$WORK/self.mp4"
ln -sf self.mp4 "$WORK/link.mp4"
for out in "$WORK/self.mp4" "$WORK/link.mp4"; do
  code=0
  (cd "$WORK" && ./self.mp4 --export-video "${out##*/}" --seconds 1 2>"$WORK/log") || code=$?
  [ "$code" = 1 ] && grep -q "is the saver itself" "$WORK/log" || fail "export over the saver: $code $(cat "$WORK/log")"
  cmp -s "$WORK/show.scr" "$WORK/self.mp4" || fail "the saver was written over"
done

# No H.264 encoder: a GStreamer that has every plugin but x264 and openh264.
mkdir -p "$WORK/plugins"
plugins=$(dirname "$(gst-inspect-1.0 coreelements | sed -n 's/^ *Filename *//p')")
for so in "$plugins"/*.so; do
  case "${so##*/}" in libgstx264.so|libgstopenh264.so) ;; *) ln -s "$so" "$WORK/plugins/" ;; esac
done
code=0
GST_PLUGIN_SYSTEM_PATH_1_0="$WORK/plugins" GST_REGISTRY_1_0="$WORK/registry.bin" \
  "$WORK/show.scr" --export-video "$WORK/stop/none.mp4" --seconds 1 2>"$WORK/log" || code=$?
[ "$code" = 1 ] || fail "missing encoder: status $code"
grep -q "gstreamer1.0-plugins-ugly" "$WORK/log" || fail "missing encoder: $(cat "$WORK/log")"
[ -z "$(ls -A "$WORK/stop")" ] || fail "missing encoder left: $(ls -A "$WORK/stop")"

# Bad arguments: status 2, nothing written.
for args in "--export-video $WORK/x.avi" "--export-video $WORK/x.mp4 --rounds 0" \
            "--export-video $WORK/x.mp4 --rounds 1 --seconds 2"; do
  code=0
  # shellcheck disable=SC2086
  "$WORK/show.scr" $args 2>"$WORK/log" || code=$?
  [ "$code" = 2 ] || fail "$args: status $code"
done
[ ! -e "$WORK/x.avi" ] && [ ! -e "$WORK/x.mp4" ] || fail "a bad command wrote a file"
echo "ok"
