#!/usr/bin/env bash
# The install step into a scratch prefix: programs, README, desktop entry,
# MIME type and icon land under the standard folders, the files are valid,
# the registration script makes *.scr the saver type, and the entry's command
# runs from the installed path.
source "$(dirname "$0")/lib/common.bash"

build=$(cd "$(dirname "$GB_ENGINE")/.." && pwd)
root="$WORK/root"
cmake --install "$build" --prefix "$root" >"$WORK/install.log" 2>&1 || fail "install: $(cat "$WORK/install.log")"
for f in bin/glimmerbox-engine bin/glimmerbox-pack bin/glimmerbox-idle share/doc/glimmerbox/README.md \
         share/doc/glimmerbox/manifest.md share/doc/glimmerbox/copyright share/man/man1/glimmerbox-idle.1 \
         share/applications/glimmerbox-play.desktop share/applications/glimmerbox-settings.desktop \
         share/mime/packages/glimmerbox-saver.xml share/icons/hicolor/scalable/apps/glimmerbox.svg \
         share/man/man1/glimmerbox-engine.1 share/man/man1/glimmerbox-pack.1; do
  [ -f "$root/$f" ] || fail "not installed: $f"
done
for d in play settings; do
  desktop-file-validate "$root/share/applications/glimmerbox-$d.desktop" || fail "$d desktop entry is not valid"
done
for m in glimmerbox-engine glimmerbox-pack glimmerbox-idle; do
  man -l "$root/share/man/man1/$m.1" 2>&1 | grep -q "^NAME" || fail "$m man page does not render"
done
xmllint --noout "$root/share/mime/packages/glimmerbox-saver.xml" || fail "MIME type file is not well-formed"

bash "$GB_SOURCE_DIR/scripts/install-desktop.sh" "$root" >/dev/null || fail "registration failed"
grep -q '^[0-9]*:application/x-glimmerbox-saver:\*\.scr$' "$root/share/mime/globs2" || fail "*.scr is not the saver type"

# The entry's command, on the installed engine: a .scr without a package is
# refused with the package message and status 1 (no display needed for that).
# The entry's own command plays; its action and the second entry open the settings.
exec_line=$(sed -n 's/^Exec=//p' "$root/share/applications/glimmerbox-play.desktop" | head -n1)
[ "$exec_line" = "glimmerbox-engine --play %f /s" ] || fail "Exec is $exec_line"
for f in glimmerbox-play glimmerbox-settings; do
  [ "$(sed -n 's/^Exec=//p' "$root/share/applications/$f.desktop" | tail -n1)" = "glimmerbox-engine --play %f /c" ] ||
    fail "$f.desktop does not open the settings"
done
# Entries are listed by name in the MIME cache: the play entry comes first,
# so it is the default opener wherever no choice was made.
grep -q '^application/x-glimmerbox-saver=glimmerbox-play.desktop;glimmerbox-settings.desktop;$' \
  "$root/share/applications/mimeinfo.cache" || fail "play is not the first opener: $(cat "$root/share/applications/mimeinfo.cache")"
head -c 3000 /dev/urandom >"$WORK/plain.scr"
set +e
QT_QPA_PLATFORM=offscreen PATH="$root/bin:$PATH" timeout 20 ${exec_line/\%f/$WORK/plain.scr} 2>"$WORK/err"
status=$?
set -e
[ "$status" = 1 ] && grep -q "The screen saver can not run" "$WORK/err" || fail "installed play: status $status, $(cat "$WORK/err")"
echo "ok"
