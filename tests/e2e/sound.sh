#!/usr/bin/env bash
# Music and an item sound on this machine's real player (with or without a
# sound device): the melodies follow one another through their ends, the item
# sound's file is there while the show runs, and after Esc, a mouse move or
# SIGTERM, and SIGTERM of a hosted run, no temporary sound file or folder of
# the run is left.
source "$(dirname "$0")/lib/show.bash"

start_xvfb 1024x768
temp="$XDG_RUNTIME_DIR/glimmerbox"

# 8-bit mono WAV at 8000 Hz: a square tone of $2 Hz for $3 ms.
python3 - "$WORK" <<'PY'
import struct, sys
def wav(path, hz, ms):
    n = 8 * ms
    data = bytes(0xb0 if (i * hz * 2 // 8000) % 2 else 0x50 for i in range(n))
    with open(path, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', 36 + n) + b'WAVEfmt ' +
                struct.pack('<IHHIIHH', 16, 1, 1, 8000, 8000, 1, 8) + b'data' + struct.pack('<I', n) + data)
wav(sys.argv[1] + '/a.wav', 440, 700)
wav(sys.argv[1] + '/b.wav', 660, 700)
wav(sys.argv[1] + '/ding.wav', 880, 5000)
PY
cat >"$WORK/sound.json" <<JSON
{
  "name": "E2E Sound",
  "strings": {"effects": []},
  "header": {
    "DefSeconds": 30, "DefStretch": 0, "BackColor1": "#202020", "BackColor2": "#202020",
    "DefExitMouseMove": true, "DefExitMouseButton": true, "DefExitKeyboard": true, "DefExitESC": true,
    "DefHideClock": true, "DefHideCalendar": true, "DefDisableRSS": true, "DefDisableAutoupdate": true,
    "DefMute": false, "DefLoop": true
  },
  "items": [{"file": "$GB_TEST_DATA/e2e/red.jpg", "EnterSoundIndex": 0}],
  "sounds": [{"file": "$WORK/ding.wav"}],
  "melodies": [{"file": "$WORK/a.wav"}, {"file": "$WORK/b.wav", "compress": true}]
}
JSON
"$GB_PACK" "$WORK/sound.json" "$WORK/sound.scr" --engine "$GB_ENGINE" >/dev/null || fail "pack"

# Starts the saver (with arguments $@, else /S) with the trace on and waits until the music has moved
# from melody 0 to 1 and back (two ends handled), with the item sound's file
# in place.
start_sound_saver() {
  GB_TRACE=1 "$WORK/sound.scr" "${@:-/S}" >"$WORK/log" 2>&1 &
  SAVER_PID=$!
  for _ in $(seq 150); do
    [ "$(grep -c '^.*Melody [01]: ' "$WORK/log")" -ge 3 ] && break
    kill -0 "$SAVER_PID" 2>/dev/null || fail "the saver ended early: $(cat "$WORK/log")"
    sleep 0.1
  done
  grep -o 'Melody [01]: .*' "$WORK/log" | head -n3 | grep -q 'SSSND.wav' || fail "no melody from its temporary file: $(cat "$WORK/log")"
  [ "$(grep -o 'Melody [01]' "$WORK/log" | head -n3 | tr '\n' ' ')" = "Melody 0 Melody 1 Melody 0 " ] ||
    fail "the music did not move on through its ends: $(cat "$WORK/log")"
  ls "$temp/run-$SAVER_PID-"*/SSSnd.wav >/dev/null 2>&1 ||
    fail "no item sound file in the run's own temporary folder while the show runs: $(ls -AR "$temp")"
}

no_sound_files_left() {
  local left
  left=$(ls -AR "$temp" 2>/dev/null | grep -E '^SS(SND|Snd)|^run-' || true)
  [ -z "$left" ] || fail "$1: left in the temporary folder: $left"
}

start_sound_saver
xdotool key Escape
expect_saver_exit 10
no_sound_files_left "Esc"

start_sound_saver
eval "$(xdotool getmouselocation --shell)"
xdotool mousemove $((X + 40)) $((Y + 40))
expect_saver_exit 10
no_sound_files_left "mouse move"

start_sound_saver
kill -TERM "$SAVER_PID"
expect_saver_exit 10
no_sound_files_left "SIGTERM"

start_sound_saver -root
kill -TERM "$SAVER_PID"
expect_saver_exit 10
no_sound_files_left "SIGTERM of the hosted run"
echo "music and item sound: ok"
