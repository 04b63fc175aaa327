#!/usr/bin/env bash
# The Debian package from CPack: it declares its dependencies (the Qt and
# GStreamer plugins the programs load among them), holds stripped programs,
# compressed man pages, the manual, an example project, a machine-readable
# copyright file, desktop files and README under /usr, lintian finds no
# errors in it, and, installed with apt-get, a .scr opens with the play entry
# by default and the example builds with the installed builder.
source "$(dirname "$0")/lib/common.bash"

build=$(cd "$(dirname "$GB_ENGINE")/.." && pwd)
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$WORK/deb" >"$WORK/cpack.log" 2>&1 || fail "cpack: $(tail -20 "$WORK/cpack.log")"
deb=$(ls "$WORK"/deb/*.deb | head -n1)
[ -f "$deb" ] || fail "no .deb made"
depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6widgets6 libqt6gui6 libqt6dbus6 libxcb1 libxss1 zlib1g qt6-image-formats-plugins qt6-wayland binutils \
         libgstreamer1.0-0 gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly \
         gstreamer1.0-libav timgm6mb-soundfont; do
  grep -q "$d" <<<"$depends" || fail "$d missing from Depends: $depends"
done
dpkg-deb -x "$deb" "$WORK/root"
doc=usr/share/doc/glimmerbox
for f in usr/bin/glimmerbox-engine usr/bin/glimmerbox-pack usr/bin/glimmerbox-idle \
         usr/share/man/man1/glimmerbox-engine.1.gz usr/share/man/man1/glimmerbox-pack.1.gz \
         usr/share/man/man1/glimmerbox-idle.1.gz usr/share/applications/glimmerbox-play.desktop \
         usr/share/applications/glimmerbox-settings.desktop usr/share/mime/packages/glimmerbox-saver.xml \
         $doc/README.md $doc/manifest.md $doc/copyright $doc/changelog.gz $doc/examples/make-media.sh \
         $doc/examples/demo/demo.json usr/share/icons/hicolor/scalable/apps/glimmerbox.svg; do
  [ -f "$WORK/root/$f" ] || fail "not in the package: $f"
done
cmp -s "$WORK/root/$doc/manifest.md" "$GB_SOURCE_DIR/docs/manifest.md" || fail "the manual differs from docs/manifest.md"
head -n1 "$WORK/root/$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not machine-readable"
for p in glimmerbox-engine glimmerbox-pack glimmerbox-idle; do
  file "$WORK/root/usr/bin/$p" | grep -q ', stripped' || fail "$p is not stripped: $(file "$WORK/root/usr/bin/$p")"
done
# glimmerbox-flash with Ruffle beside it, and the WebEngine runtime it needs.
if [ -x "$build/flash/helper/glimmerbox-flash" ]; then
  for f in usr/libexec/glimmerbox/glimmerbox-flash usr/libexec/glimmerbox/ruffle/ruffle.js; do
    [ -f "$WORK/root/$f" ] || fail "not in the package: $f"
  done
  grep -q libqt6webenginecore6-bin <<<"$depends" || fail "the WebEngine runtime missing from Depends: $depends"
fi
"$WORK/root/usr/bin/glimmerbox-engine" --version | grep -q '^glimmerbox-engine [0-9]' || fail "engine --version"
"$WORK/root/usr/bin/glimmerbox-pack" --version | grep -q '^glimmerbox-pack [0-9]' || fail "pack --version"
"$WORK/root/usr/bin/glimmerbox-idle" --version | grep -q '^glimmerbox-idle [0-9]' || fail "idle --version"
QT_QPA_PLATFORM=offscreen "$WORK/root/usr/bin/glimmerbox-engine" --help | grep -q -- '-window-id' || fail "engine --help"
echo "size: $(du -k "$deb" | cut -f1) KB packed, $(du -sk "$WORK/root/usr/bin" | cut -f1) KB of programs"

# lintian: no errors (warnings and notes are printed for a look).
lintian --tag-display-limit 0 "$deb" >"$WORK/lintian.log" 2>&1 || true
cat "$WORK/lintian.log"
! grep -q '^E: ' "$WORK/lintian.log" || fail "lintian reports errors"

# Installed for real with apt-get (root or sudo), then removed again.
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  sudo -n true 2>/dev/null || fail "installing the package needs root or sudo"
  SUDO="sudo -n"
fi
apt_() { $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -q "$@"; }
# One install test at a time on a machine (test runs side by side).
exec 9>"${TMPDIR:-/tmp}/glimmerbox-deb-test.lock"
flock -w 900 9 || fail "another run's package test holds the lock"
already=$(dpkg-query -W -f='${Status}' glimmerbox 2>/dev/null || true)
[[ "$already" != *"install ok installed"* ]] || fail "glimmerbox is installed on this machine already"
trap 'apt_ remove glimmerbox >/dev/null 2>&1 || true; cleanup' EXIT
apt_ install --no-install-recommends "$deb" >"$WORK/apt.log" 2>&1 || fail "apt-get install: $(tail -20 "$WORK/apt.log")"
[ -f /usr/share/doc/glimmerbox/manifest.md ] || fail "the manual is not at /usr/share/doc/glimmerbox/manifest.md"
man -w glimmerbox-idle >/dev/null 2>&1 || fail "no man page for glimmerbox-idle"
grep -q '^[0-9]*:application/x-glimmerbox-saver:\*\.scr$' /usr/share/mime/globs2 || fail "*.scr is not the saver type"
default=$(xdg-mime query default application/x-glimmerbox-saver)
[ "$default" = glimmerbox-play.desktop ] || fail "the default for a .scr is \"$default\", not the play entry"
grep -q '^Actions=settings;' /usr/share/applications/glimmerbox-play.desktop || fail "no settings action"
# The example project builds with the installed builder and engine.
cp -r /usr/share/doc/glimmerbox/examples/demo "$WORK/example"
glimmerbox-pack "$WORK/example/demo.json" "$WORK/example.scr" >"$WORK/pack.log" 2>&1 || fail "the example does not build: $(cat "$WORK/pack.log")"
glimmerbox-pack --dump "$WORK/example.scr" >"$WORK/example.dump" || fail "the example saver does not dump"
grep -q '^\[items\] [1-9]' "$WORK/example.dump" || fail "the example saver has no items"
apt_ remove glimmerbox >/dev/null 2>&1 || fail "apt-get remove"
[ ! -e /usr/bin/glimmerbox-engine ] || fail "the engine stayed after removal"
echo "ok"
