#!/usr/bin/env bash
# The Debian package from CPack: it declares its dependencies, holds the
# programs, man pages, desktop files and README under /usr, and the engine
# and the builder run from the unpacked tree.
source "$(dirname "$0")/lib/common.bash"

build=$(cd "$(dirname "$GB_ENGINE")/.." && pwd)
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$WORK/deb" >"$WORK/cpack.log" 2>&1 || fail "cpack: $(tail -20 "$WORK/cpack.log")"
deb=$(ls "$WORK"/deb/*.deb | head -n1)
[ -f "$deb" ] || fail "no .deb made"
depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6widgets6 libqt6gui6 libxcb1 zlib1g qt6-image-formats-plugins binutils \
         libgstreamer1.0-0 gstreamer1.0-plugins-base gstreamer1.0-plugins-ugly; do
  grep -q "$d" <<<"$depends" || fail "$d missing from Depends: $depends"
done
# apt resolves its dependencies (a simulation: nothing is installed here).
apt-get install -s "$deb" >"$WORK/apt.log" 2>&1 || fail "apt-get cannot install it: $(tail -5 "$WORK/apt.log")"
grep -q '^Inst glimmerbox ' "$WORK/apt.log" || fail "apt-get would not install it: $(tail -5 "$WORK/apt.log")"
dpkg-deb -x "$deb" "$WORK/root"
for f in usr/bin/glimmerbox-engine usr/bin/glimmerbox-pack usr/share/man/man1/glimmerbox-engine.1 \
         usr/share/man/man1/glimmerbox-pack.1 usr/share/applications/glimmerbox-play.desktop \
         usr/share/applications/glimmerbox-configure.desktop usr/share/mime/packages/glimmerbox-saver.xml \
         usr/share/doc/glimmerbox/README.md usr/share/icons/hicolor/scalable/apps/glimmerbox.svg; do
  [ -f "$WORK/root/$f" ] || fail "not in the package: $f"
done
"$WORK/root/usr/bin/glimmerbox-engine" --version | grep -q '^glimmerbox-engine [0-9]' || fail "engine --version"
"$WORK/root/usr/bin/glimmerbox-pack" --version | grep -q '^glimmerbox-pack [0-9]' || fail "pack --version"
QT_QPA_PLATFORM=offscreen "$WORK/root/usr/bin/glimmerbox-engine" --help | grep -q -- '-window-id' || fail "engine --help"
echo "ok"
