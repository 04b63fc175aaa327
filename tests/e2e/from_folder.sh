#!/usr/bin/env bash
# A saver made in one command from a folder of mixed files: the good pictures
# come in name order, the melody plays, and the text file and the broken
# picture are named as skipped when it is built.
source "$(dirname "$0")/lib/show.bash"

start_xvfb 1024x768
photos="$WORK/My Photos"
mkdir -p "$photos"
cp "$GB_TEST_DATA/e2e/red.jpg" "$photos/01 red.jpg"
cp "$GB_TEST_DATA/e2e/blue.bmp" "$photos/02 blue.bmp"
cp "$GB_TEST_DATA/e2e/broken.png" "$photos/03 broken.png"
echo "shopping list" >"$photos/notes.txt"
python3 - "$photos/tune.wav" <<'PY'
import struct, sys
n = 8000 * 2
data = bytes(0xb0 if (i * 440 * 2 // 8000) % 2 else 0x50 for i in range(n))
with open(sys.argv[1], 'wb') as f:
    f.write(b'RIFF' + struct.pack('<I', 36 + n) + b'WAVEfmt ' +
            struct.pack('<IHHIIHH', 16, 1, 1, 8000, 8000, 1, 8) + b'data' + struct.pack('<I', n) + data)
PY

"$GB_PACK" --from-folder "$photos" "$WORK/photos.scr" --seconds 2 --effects none --engine "$GB_ENGINE" \
  >"$WORK/pack.out" 2>"$WORK/pack.err" || fail "pack: $(cat "$WORK/pack.err")"
grep -q 'skipped ".*03 broken.png": does not decode' "$WORK/pack.err" || fail "broken picture not named: $(cat "$WORK/pack.err")"
grep -q 'skipped ".*notes.txt": not a picture' "$WORK/pack.err" || fail "text file not named: $(cat "$WORK/pack.err")"
[ "$(grep -c skipped "$WORK/pack.err")" = 2 ] || fail "expected two skipped files: $(cat "$WORK/pack.err")"
grep -q '2 items.*1 melodies' "$WORK/pack.out" || fail "pack summary: $(cat "$WORK/pack.out")"

GB_TRACE=1 "$WORK/photos.scr" /s >"$WORK/log" 2>&1 &
SAVER_PID=$!
wait_window "My Photos" >/dev/null || fail "no show window: $(cat "$WORK/log")"
watch_colours 512 384 60 0.25 "* red blue red*" || fail "pictures not in name order: seen$SEEN"
grep -q 'Melody 0: ' "$WORK/log" || fail "the folder's melody did not play: $(cat "$WORK/log")"
kill -TERM "$SAVER_PID"
expect_saver_exit 10
