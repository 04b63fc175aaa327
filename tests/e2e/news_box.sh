#!/usr/bin/env bash
# A saver with a news feed served from 127.0.0.1: from the picture after the
# feed has arrived on, each new picture shows the next feed item in the news
# box at the top left (half-white background, red text), and the items follow
# one another in the feed's order. The next start asks for the unchanged
# feed with its validators and gets no body back, and still shows the news.
source "$(dirname "$0")/lib/show.bash"

A="$WORK/art"
mkdir -p "$A/www"
convert -size 1024x768 xc:'#0000FF' "$A/blue.png"
convert -size 1024x768 xc:'#00FF00' "$A/green.png"
cat >"$A/www/feed.xml" <<'XML'
<?xml version="1.0" encoding="ISO-8859-1"?>
<rss version="2.0"><channel><title>Local news</title>
<item><title>First headline</title><description>Caf&#233; opens &amp; &lt;i&gt;serves&lt;/i&gt;</description></item>
<item><title>Second headline</title><description>Rain later</description></item>
<item><title>Third headline</title><description>Sun again</description></item>
</channel></rss>
XML

start_http_server "$A/www" counting

cat >"$A/saver.json" <<JSON
{
  "name": "E2E News",
  "strings": {"effects": [], "newsFeeds": "http://127.0.0.1:$port/feed.xml"},
  "header": {
    "DefSeconds": 2, "DefStretch": 4, "DefDisplayOrder": 0,
    "BackColor1": "#202020", "BackColor2": "#202020", "GradientStyle": 0,
    "DefExitMouseMove": false, "DefExitMouseButton": false, "DefExitKeyboard": false, "DefExitESC": true,
    "DefHideClock": true, "DefHideCalendar": true, "DefDisableRSS": false, "DefDisableAutoupdate": true, "DefMute": true,
    "RssOrder": 1, "RssPosition": 1, "RssMargin": 10, "RssFontColor": "#FF0000", "RssFontName": "DejaVu Sans",
    "RssFontSize": 14, "RssAntialiased": true
  },
  "items": [{"file": "blue.png"}, {"file": "green.png"}]
}
JSON
"$GB_PACK" "$A/saver.json" "$WORK/news.scr" --engine "$GB_ENGINE" >/dev/null || fail "pack"

start_xvfb 1024x768
"$WORK/news.scr" /S >"$WORK/log" 2>&1 &
SAVER_PID=$!

# Steady frames only (the centre is pure blue or green); a frame with a box
# has the half-white background at its corner (12, 12).
boxes=""
kept=0
for i in $(seq 100); do
    f="$WORK/s$i.png"
    shot "$f"
    kill -0 "$SAVER_PID" 2>/dev/null || fail "the saver ended early: $(cat "$WORK/log")"
    c=$(colour_at "$f" 900 700)
    case "$c" in blue | green) ;; *) sleep 0.3; continue ;; esac
    IFS=, read -r r g b <<<"$(pixel "$f" 12 12)"
    if [ "$r" -ge 110 ] && [ "$r" -le 145 ]; then
        sum=$(convert "$f" -crop 600x150+0+0 +repage -depth 8 rgb:- | md5sum | cut -c1-12)
        case "$boxes" in *"$sum"*) ;; *)
            boxes="$boxes $sum"
            kept=$((kept + 1))
            cp "$f" "$WORK/box$kept.png"
            [ -n "${GB_E2E_KEEP:-}" ] && cp "$f" "$GB_E2E_KEEP/news_box$kept.png"
            ;;
        esac
    fi
    [ "$kept" -ge 4 ] && break
    sleep 0.3
done
[ "$kept" -ge 4 ] || fail "news boxes seen: $kept ($(cat "$WORK/log"))"
grep -q "GET /feed.xml" "$WORK/http.log" || fail "the feed was not fetched"
[ "$(grep -c "GET /feed.xml" "$WORK/http.log")" = 1 ] || fail "the feed was fetched more than once"

# Red text inside the box, and none outside it on the right half of the screen.
for n in 1 2 3; do
    red=$(convert "$WORK/box$n.png" -crop 500x140+10+10 +repage -fx 'r>0.8&&g<0.2&&b<0.2?1:0' -format '%[fx:mean*w*h]' info:)
    awk -v n="$red" 'BEGIN { exit !(n > 30) }' || fail "box $n holds no red text ($red pixels)"
done
expect_colour "$WORK/box1.png" 900 300 "$(colour_at "$WORK/box1.png" 900 700)"

xdotool key Escape
expect_saver_exit 10
grep -q '"GET /feed.xml" 200 body=[1-9]' "$WORK/http.log" || fail "the first start got no feed: $(cat "$WORK/http.log")"

# The second start: one conditional request, answered 304 without a body,
# and the news box shows the stored copy's items.
"$WORK/news.scr" /S >"$WORK/log" 2>&1 &
SAVER_PID=$!
seen=""
for i in $(seq 60); do
    f="$WORK/again$i.png"
    shot "$f"
    kill -0 "$SAVER_PID" 2>/dev/null || fail "the second start ended early: $(cat "$WORK/log")"
    c=$(colour_at "$f" 900 700)
    IFS=, read -r r g b <<<"$(pixel "$f" 12 12)"
    if [ "$c" = blue ] || [ "$c" = green ] && [ "$r" -ge 110 ] && [ "$r" -le 145 ]; then
        red=$(convert "$f" -crop 500x140+10+10 +repage -fx 'r>0.8&&g<0.2&&b<0.2?1:0' -format '%[fx:mean*w*h]' info:)
        if awk -v n="$red" 'BEGIN { exit !(n > 30) }'; then seen=yes; break; fi
    fi
    sleep 0.3
done
[ -n "$seen" ] || fail "no news box in the second start: $(cat "$WORK/http.log")"
[ "$(grep -c '"GET /feed.xml"' "$WORK/http.log")" = 2 ] || fail "not one request per start: $(cat "$WORK/http.log")"
second=$(grep '"GET /feed.xml"' "$WORK/http.log" | tail -n1)
case "$second" in
*'" 304 body=0 if-none-match="'*) ;;
*) fail "the second start did not get the feed as unchanged: $second" ;;
esac
xdotool key Escape
expect_saver_exit 10
