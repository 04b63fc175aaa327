#!/usr/bin/env bash
# A saver with an update description served from 127.0.0.1: during the run a
# red picture is added with its label; the next run shows it again from the
# stored copy: once with the server, which sends the unchanged description
# no body again, and once with the server gone.
source "$(dirname "$0")/lib/show.bash"

A="$WORK/art"
mkdir -p "$A/www"
convert -size 1024x768 xc:"#0000FF" "$A/blue.png"
convert -size 1024x768 xc:"#00FF00" "$A/green.png"
convert -size 1024x768 xc:'#FF0000' "$A/www/red.png"

start_http_server "$A/www" counting
cat >"$A/www/update.xml" <<XML
<?xml version="1.0"?>
<items>
  <item><command>Add</command><url>http://127.0.0.1:$port/red.png</url>
    <caption labelposition="topleft" fontcolor="#FFFF00" fontsize="28" transparent="yes">Fresh picture</caption>
    <imagesize>fit</imagesize></item>
</items>
XML

cat >"$A/saver.json" <<JSON
{
  "name": "E2E Update",
  "strings": {"effects": [], "updateAddress": "http://127.0.0.1:$port/update.xml"},
  "header": {
    "DefSeconds": 2, "DefStretch": 4, "DefDisplayOrder": 0, "AutoUpdate": true,
    "BackColor1": "#202020", "BackColor2": "#202020", "GradientStyle": 0,
    "DefExitMouseMove": false, "DefExitMouseButton": false, "DefExitKeyboard": false, "DefExitESC": true,
    "DefHideClock": true, "DefHideCalendar": true, "DefDisableRSS": true, "DefDisableAutoupdate": false, "DefMute": true
  },
  "items": [{"file": "blue.png"}, {"file": "green.png"}]
}
JSON
"$GB_PACK" "$A/saver.json" "$WORK/upd.scr" --engine "$GB_ENGINE" >/dev/null || fail "pack"
start_xvfb 1024x768

# Waits for the red picture; keeps its screenshot as $1.
wait_red() {
    for i in $(seq 60); do
        shot "$WORK/w.png"
        kill -0 "$SAVER_PID" 2>/dev/null || fail "the saver ended early: $(cat "$WORK/log")"
        if [ "$(colour_at "$WORK/w.png" 900 700)" = red ]; then cp "$WORK/w.png" "$1"; return 0; fi
        sleep 0.3
    done
    return 1
}

"$WORK/upd.scr" /S >"$WORK/log" 2>&1 &
SAVER_PID=$!
wait_red "$WORK/run1.png" || fail "the added picture did not show in the first run: $(cat "$WORK/http.log")"
[ -n "${GB_E2E_KEEP:-}" ] && cp "$WORK/run1.png" "$GB_E2E_KEEP/update_run1.png"
# The label: yellow text at the bottom left ("topleft" is no name of the label
# position table, which then takes bottom left).
yellow=$(convert "$WORK/run1.png" -crop 500x150+0+618 +repage -fx 'r>0.8&&g>0.8&&b<0.2?1:0' -format '%[fx:mean*w*h]' info:)
awk -v n="$yellow" 'BEGIN { exit !(n > 30) }' || fail "no label on the added picture ($yellow pixels)"
xdotool key Escape
expect_saver_exit 10
stored=$(find "$XDG_DATA_HOME" -name red.png | head -n1)
[ -n "$stored" ] || fail "the added picture was not stored under $XDG_DATA_HOME"
grep -q "red.png" "$XDG_CONFIG_HOME"/* -r || fail "no Updates record in the key store"

# The second run asks for the unchanged description with its validators,
# gets a 304 without a body and downloads nothing.
"$WORK/upd.scr" /S >"$WORK/log" 2>&1 &
SAVER_PID=$!
wait_red "$WORK/again.png" || fail "the stored picture did not show in the second run"
for i in $(seq 50); do
    [ "$(grep -c '"GET /update.xml"' "$WORK/http.log")" -ge 2 ] && break
    sleep 0.2
done
xdotool key Escape
expect_saver_exit 10
grep '"GET /update.xml"' "$WORK/http.log" | tail -n1 | grep -q '" 304 body=0 if-none-match="' ||
    fail "the second run did not get the description as unchanged: $(cat "$WORK/http.log")"
[ "$(grep -c '"GET /red.png"' "$WORK/http.log")" = 1 ] || fail "the picture was downloaded again: $(cat "$WORK/http.log")"

# The third run, without the server: the stored copy shows.
kill "$HTTP_PID"
wait "$HTTP_PID" 2>/dev/null || true
"$WORK/upd.scr" /S >"$WORK/log" 2>&1 &
SAVER_PID=$!
wait_red "$WORK/run2.png" || fail "the stored picture did not show in the second run"
[ -n "${GB_E2E_KEEP:-}" ] && cp "$WORK/run2.png" "$GB_E2E_KEEP/update_run2.png"
xdotool key Escape
expect_saver_exit 10
