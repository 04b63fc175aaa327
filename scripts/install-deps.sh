#!/usr/bin/env bash
# Installs every Debian package the build, the demo and the tests need.
# Idempotent: packages already present are skipped by apt-get.
set -euo pipefail

packages=(
  build-essential binutils cmake ninja-build pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev liblzma-dev
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-image-formats-plugins
  qt6-multimedia-dev libqt6multimedia6 qml6-module-qtmultimedia
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-tools timgm6mb-soundfont
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base-apps
  libgl-dev libxkbcommon-dev libglx-dev libegl-dev
  fonts-dejavu-core xvfb xauth x11-utils x11-apps xdotool imagemagick
  shared-mime-info desktop-file-utils libxml2-utils libxcb1-dev libxcb-shm0-dev
  xscreensaver xscreensaver-data man-db
  python3 qt6-l10n-tools
  libxss-dev weston qt6-wayland lintian xdg-utils file dbus python3-dbus python3-gi
  qt6-webengine-dev pulseaudio pulseaudio-utils
)
# Ruffle comes through the npm client; a Node.js installation may bring its own.
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
bash "$(dirname "$0")/fetch-ruffle.sh"
