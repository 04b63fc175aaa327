#!/usr/bin/env bash
# Savers made elsewhere: a package behind a host file that is not our engine
# (a PE-like header and random bytes, not executable) plays with --play in the
# mode its arguments give, under the saver's own settings key; a file without
# a package or an unreadable one is refused; --convert gives a saver of ours
# carrying the same package bytes.
source "$(dirname "$0")/lib/show.bash"

build_saver three.json "$WORK/ours.scr" --no-picture-check

# foreign.scr = "MZ" header + random bytes + the package of ours.scr.
python3 - "$WORK/ours.scr" "$WORK/foreign.scr" "$WORK/package.bin" <<'PY'
import os, struct, sys
d = open(sys.argv[1], 'rb').read()
size = struct.unpack('<i', d[len(d) - 530:len(d) - 526])[0]
package = d[len(d) - size:]
host = b'MZ' + b'\0' * 58 + struct.pack('<i', 64) + b'PE\0\0' + os.urandom(5000)
open(sys.argv[2], 'wb').write(host + package)
open(sys.argv[3], 'wb').write(package)
PY
chmod 644 "$WORK/foreign.scr"
message="The screen saver can not run"

# Bad input: no package, a corrupt one, no file, an unreadable one.
head -c 4000 /dev/urandom >"$WORK/nopackage.scr"
cp "$WORK/foreign.scr" "$WORK/corrupt.scr"
python3 - "$WORK/corrupt.scr" <<'PY'
import struct, sys
p = sys.argv[1]; d = bytearray(open(p, 'rb').read()); h = len(d) - 530
d[h + 8:h + 12] = struct.pack('<i', 0x7fffffff)
open(p, 'wb').write(d)
PY
for f in nopackage corrupt; do
  set +e
  QT_QPA_PLATFORM=offscreen timeout 20 "$GB_ENGINE" --play "$WORK/$f.scr" /s >/dev/null 2>"$WORK/err"; status=$?
  set -e
  [ "$status" = 1 ] || fail "$f: status $status"
  grep -q "$message" "$WORK/err" || fail "$f: no package message: $(cat "$WORK/err")"
done
set +e
QT_QPA_PLATFORM=offscreen timeout 20 "$GB_ENGINE" --play "$WORK/missing.scr" /s 2>"$WORK/err"; status=$?
set -e
[ "$status" = 1 ] && grep -q 'cannot read' "$WORK/err" || fail "missing file: status $status, $(cat "$WORK/err")"
if [ "$(id -u)" != 0 ]; then
  cp "$WORK/foreign.scr" "$WORK/locked.scr" && chmod 000 "$WORK/locked.scr"
  set +e
  QT_QPA_PLATFORM=offscreen timeout 20 "$GB_ENGINE" --play "$WORK/locked.scr" /s 2>"$WORK/err"; status=$?
  set -e
  [ "$status" = 1 ] && grep -q 'cannot read' "$WORK/err" || fail "unreadable file: status $status"
fi

start_xvfb 1024x768

# The configuration run of the foreign saver writes under its name; the
# full-screen play then reads that key: "Stretch" 1 fills the whole screen.
close_config_run "E2E Three" "$GB_ENGINE" --play "$WORK/foreign.scr" /c
store="$XDG_CONFIG_HOME/glimmerbox/registry.txt"
grep -q '^\[Software\\x5cGlimmerbox\\x5cE2E Three\]' "$store" || fail "settings key missing: $(head -3 "$store")"
grep -q '^"Stretch"=dword:00000004' "$store" || fail "no Stretch 4 in the key store"
sed -i 's/^"Stretch"=dword:00000004/"Stretch"=dword:00000001/' "$store"

play_in_order() { # $1: the pixel that must be red with the first picture
  local seq_seen="" first_red="" c f
  for i in $(seq 120); do
    f="$WORK/s$i.png"
    shot "$f"
    c=$(colour_at "$f" 512 384)
    [ "$c" = red ] && [ -z "$first_red" ] && first_red=$f
    [ "${seq_seen##* }" = "$c" ] || seq_seen="$seq_seen $c"
    [ "$c" = blue ] && break
    kill -0 "$SAVER_PID" 2>/dev/null || fail "the saver ended early: $(cat "$WORK/log")"
    sleep 0.25
  done
  case "$seq_seen" in
    *red*green*blue*) ;;
    *) fail "wrong order:$seq_seen" ;;
  esac
  expect_colour "$first_red" $1 red
  xdotool key Escape
  expect_saver_exit 5
}

"$GB_ENGINE" --play "$WORK/foreign.scr" /s >"$WORK/log" 2>&1 &
SAVER_PID=$!
play_in_order "5 5"

# Converted: our engine with the same package bytes, and it runs as our own
# saver (same name, so the same key store settings).
"$GB_PACK" --convert "$WORK/foreign.scr" "$WORK/converted.scr" --engine "$GB_ENGINE" >/dev/null || fail "convert"
size=$(stat -c %s "$WORK/package.bin")
cmp <(tail -c "$size" "$WORK/converted.scr") "$WORK/package.bin" || fail "converted package bytes differ"
head -c 2 "$WORK/converted.scr" | grep -q MZ && fail "the foreign engine part was kept"
[ -x "$WORK/converted.scr" ] || fail "the converted saver is not executable"
"$WORK/converted.scr" /s >"$WORK/log" 2>&1 &
SAVER_PID=$!
play_in_order "5 5"
echo "ok"
