#!/usr/bin/env bash
# Registers the installed desktop entries and the screen saver MIME type with
# the desktop's caches. Run after `cmake --install` (PREFIX defaults to
# /usr/local; a user install under ~/.local works the same way).
set -euo pipefail
PREFIX=${1:-/usr/local}
share="$PREFIX/share"
[ -f "$share/mime/packages/glimmerbox-saver.xml" ] || { echo "not installed under $PREFIX" >&2; exit 1; }
if command -v update-mime-database >/dev/null; then update-mime-database "$share/mime"; fi
if command -v update-desktop-database >/dev/null; then update-desktop-database "$share/applications"; fi
if command -v xdg-mime >/dev/null; then
  xdg-mime default glimmerbox-play.desktop application/x-glimmerbox-saver || true
fi
echo "registered the Glimmerbox screen saver type under $share"
