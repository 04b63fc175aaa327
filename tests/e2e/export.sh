#!/usr/bin/env bash
# Exports a saver of a red and a blue picture (2 s each, a 1 s fade) with no
# display at all: 5 s at 10 fps are 50 frames, red until the fade starts at
# 2 s, a mix half-way, blue from its end on; a second export (through --play)
# is the same to the byte; ffmpeg gets the frames as an argument list in the
# frames' folder; bad arguments, an unwritable folder and a file without a
# package are refused.
source "$(dirname "$0")/lib/show.bash"

build_saver export.json "$WORK/export.scr"
unset DISPLAY QT_QPA_PLATFORM

# An ffmpeg that notes its arguments and folder and writes the named output.
mkdir -p "$WORK/bin"
cat >"$WORK/bin/ffmpeg" <<'STUB'
#!/usr/bin/env bash
printf '%s\n' "$@" >"$FFMPEG_LOG"
pwd >>"$FFMPEG_LOG"
echo video >"${!#}"
exit "${FFMPEG_STATUS:-0}"
STUB
chmod +x "$WORK/bin/ffmpeg"
export FFMPEG_LOG="$WORK/ffmpeg.log"

out="$WORK/out 100%d"
PATH="$WORK/bin:$PATH" "$WORK/export.scr" --export "$out" --size 64x48 --fps 10 --seconds 5 2>"$WORK/log" \
    || fail "export failed: $(cat "$WORK/log")"
grep -q "export: frame 50/50" "$WORK/log" || fail "no progress line: $(cat "$WORK/log")"
count=$(find "$out" -name 'frame-*.png' | wc -l)
[ "$count" = 50 ] || fail "$count frames instead of 50"
[ -f "$out/frame-00050.png" ] && [ ! -e "$out/frame-00051.png" ] || fail "frames misnumbered: $(ls "$out" | head)"
[ "$(identify -format '%wx%h' "$out/frame-00025.png")" = 64x48 ] || fail "wrong frame size"

# Frame k (file k+1) is the show at k x 100 ms.
for f in 00001 00010 00020 00021; do expect_colour "$out/frame-$f.png" 32 24 red; done
for f in 00033 00040 00050; do expect_colour "$out/frame-$f.png" 32 24 blue; done
IFS=, read -r r g b <<<"$(pixel "$out/frame-00026.png" 32 24)"
[ "$r" -gt 60 ] && [ "$r" -lt 200 ] && [ "$b" -gt 60 ] && [ "$b" -lt 200 ] || fail "no mix at 2.5 s: $r,$g,$b"
# The fade only ever moves towards blue.
last=0
for k in $(seq 21 32); do
    IFS=, read -r r g b <<<"$(pixel "$out/frame-$(printf %05d "$k").png" 32 24)"
    [ "$b" -ge "$last" ] || fail "frame $k is less blue ($b) than the one before ($last)"
    last=$b
done

# ffmpeg: run in the folder on the numbered frames, never through a shell.
[ "$(cat "$out/show.mp4")" = video ] || fail "no show.mp4"
grep -qx 'frame-%05d.png' "$FFMPEG_LOG" || fail "ffmpeg input: $(cat "$FFMPEG_LOG")"
grep -qx '50' "$FFMPEG_LOG" || fail "ffmpeg frame count: $(cat "$FFMPEG_LOG")"
[ "$(tail -n1 "$FFMPEG_LOG")" = "$out" ] || fail "ffmpeg ran in $(tail -n1 "$FFMPEG_LOG")"

# The same export again, without ffmpeg, through --play: the same bytes.
# The system may have an ffmpeg in any of its folders, so the PATH is a folder
# of our own without one; the engine (named by its path) runs no other program.
mkdir -p "$WORK/no-ffmpeg"
PATH="$WORK/no-ffmpeg" "$GB_ENGINE" --play "$WORK/export.scr" --export "$WORK/again" --size 64x48 --fps 10 --seconds 5 \
    2>"$WORK/log2" || fail "second export failed: $(cat "$WORK/log2")"
grep -q "ffmpeg not found" "$WORK/log2" || fail "an ffmpeg was found: $(cat "$WORK/log2")"
for f in "$out"/frame-*.png; do
    cmp -s "$f" "$WORK/again/${f##*/}" || fail "${f##*/} differs between two exports"
done
[ ! -e "$WORK/again/show.mp4" ] || fail "a video without ffmpeg"

# A failing ffmpeg is an error, not a success.
code=0
FFMPEG_STATUS=1 PATH="$WORK/bin:$PATH" "$WORK/export.scr" --export "$WORK/third" --size 8x8 --fps 2 --seconds 1 \
    2>"$WORK/log3" || code=$?
[ "$code" = 1 ] || fail "failing ffmpeg gave status $code"
grep -q "ffmpeg failed" "$WORK/log3" || fail "no ffmpeg message: $(cat "$WORK/log3")"

# Bad arguments: a clear message, status 2, nothing written.
for args in "--size 64" "--size 0x48" "--fps 0" "--seconds 0.15" "--colour red"; do
    code=0
    # shellcheck disable=SC2086
    "$WORK/export.scr" --export "$WORK/bad" $args 2>"$WORK/log4" || code=$?
    [ "$code" = 2 ] || fail "$args: status $code"
    grep -q -e "${args%% *}" "$WORK/log4" || fail "$args: message $(cat "$WORK/log4")"
    [ ! -e "$WORK/bad" ] || fail "$args: the folder was made"
done
# A folder that cannot be made (under a plain file; root could write anywhere else).
touch "$WORK/plain"
code=0
"$WORK/export.scr" --export "$WORK/plain/frames" --size 8x8 --fps 1 --seconds 1 2>"$WORK/log5" || code=$?
[ "$code" = 1 ] || fail "unwritable folder: status $code"
grep -q "cannot write" "$WORK/log5" || fail "unwritable folder: $(cat "$WORK/log5")"
# A file without a package: the package message, status 1, no folder.
code=0
"$GB_ENGINE" --play "$GB_TEST_DATA/e2e/red.jpg" --export "$WORK/nopkg" --seconds 1 2>"$WORK/log6" || code=$?
[ "$code" = 1 ] || fail "no package: status $code"
grep -q "can not run" "$WORK/log6" || fail "no package: $(cat "$WORK/log6")"
[ ! -e "$WORK/nopkg" ] || fail "no package: the folder was made"
echo "ok"
