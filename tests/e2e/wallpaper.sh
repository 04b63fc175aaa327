#!/usr/bin/env bash
# F2 with the wallpaper key in the screen saver run: the notice on screen, the
# picture on screen written as a BMP of its own size into the data folder,
# the desktop's own setting called (a stub gsettings on a "GNOME" desktop
# records its arguments), and the show goes on until Esc.
source "$(dirname "$0")/lib/show.bash"

mkdir -p "$WORK/bin"
cat >"$WORK/bin/gsettings" <<STUB
#!/bin/sh
for a in "\$@"; do printf '[%s]' "\$a"; done >>"$WORK/gsettings"
echo >>"$WORK/gsettings"
STUB
chmod +x "$WORK/bin/gsettings"
export PATH="$WORK/bin:$PATH" XDG_CURRENT_DESKTOP=GNOME

start_xvfb 1024x768
build_saver wallpaper.json "$WORK/wall.scr"
"$WORK/wall.scr" /s >"$WORK/log" 2>&1 &
SAVER_PID=$!
win=$(wait_window "E2E Wallpaper") || fail "no show window"
for _ in $(seq 50); do shot "$WORK/s.png"; [ "$(colour_at "$WORK/s.png" 512 384)" = red ] && break; sleep 0.1; done

send_key "$win" F2
bmp="$XDG_DATA_HOME/glimmerbox/Screen Saver Wallpaper.bmp"
for _ in $(seq 30); do [ -s "$bmp" ] && break; sleep 0.1; done
[ -s "$bmp" ] || fail "no wallpaper file; log: $(cat "$WORK/log")"
shot "$WORK/notice.png"
[ "$(head -c 2 "$bmp")" = BM ] && [ "$(identify -format '%wx%h' "$bmp")" = 400x300 ] \
  || fail "wallpaper file: $(identify "$bmp")"
[ "$(colour_at "$bmp" 200 150)" = red ] || fail "the wallpaper is not the picture on screen"
# The notice's white box from (100, 200) over the red picture.
[ "$(pixel "$WORK/notice.png" 100 200)" = "255,255,255" ] || fail "no notice on screen"
[ "$(colour_at "$WORK/notice.png" 99 200)" = red ] && [ "$(colour_at "$WORK/notice.png" 100 199)" = red ] \
  || fail "the notice is not at (100, 200)"
for _ in $(seq 20); do [ -s "$WORK/gsettings" ] && break; sleep 0.1; done
# The temporary folder's name has no character to escape but the spaces of the file name.
uri="'file://${bmp// /%20}'"
grep -qxF "[set][org.gnome.desktop.background][picture-uri][$uri]" "$WORK/gsettings" \
  || fail "gsettings calls: $(cat "$WORK/gsettings" 2>/dev/null)"
grep -qxF "[set][org.gnome.desktop.background][picture-options]['stretched']" "$WORK/gsettings" \
  || fail "gsettings calls: $(cat "$WORK/gsettings")"
grep -q 'WallpaperStyle' "$XDG_CONFIG_HOME/glimmerbox/registry.txt" || fail "no desktop values in the key store"

sleep 0.5
kill -0 "$SAVER_PID" 2>/dev/null || fail "F2 ended the show"
send_key "$win" Escape
expect_saver_exit 5
echo "wallpaper: ok"
