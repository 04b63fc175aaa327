#!/usr/bin/env bash
# Makes the demo saver's sample media and manifest in the folder $1.
set -euo pipefail
out=${1:?usage: make-media.sh FOLDER}
mkdir -p "$out"
cd "$out"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

[ -f aurora.jpg ] || convert -size 1600x1000 -seed 7 plasma:'#102040-#40c0a0' -blur 0x2 \
  -font "$font" -pointsize 64 -fill 'rgba(255,255,255,0.85)' -gravity center -annotate 0 'Aurora' aurora.jpg
[ -f sunset.png ] || convert -size 1200x900 gradient:'#ff7e29-#3b1060' \
  \( -size 1200x900 xc:none -fill '#ffd34d' -draw 'circle 600,520 600,380' \) -composite \
  -font "$font" -pointsize 56 -fill white -gravity south -annotate +0+60 'Sunset' sunset.png
[ -f stripes.bmp ] || convert -size 800x600 pattern:hs_diagcross -fill '#2060c0' -opaque black \
  -font "$font" -pointsize 48 -fill '#202020' -gravity center -annotate 0 'Stripes (BMP)' BMP3:stripes.bmp
[ -f bubbles.png ] || convert -size 1024x768 xc:'#0b1a2e' \
  -fill 'rgba(120,200,255,0.5)' -draw 'circle 200,200 200,320' -draw 'circle 700,400 700,600' \
  -draw 'circle 450,650 450,700' -fill 'rgba(255,160,200,0.5)' -draw 'circle 850,150 850,230' \
  -font "$font" -pointsize 52 -fill white -gravity north -annotate +0+40 'Bubbles' bubbles.png
[ -f logo.png ] || convert -size 220x70 xc:none -fill 'rgba(0,0,0,0.55)' -draw 'roundrectangle 0,0 219,69 14,14' \
  -font "$font" -pointsize 30 -fill white -gravity center -annotate 0 'Glimmerbox' logo.png
[ -f vignette.png ] || convert -size 400x250 xc:black -fill white -draw 'ellipse 200,125 185,112 0,360' \
  -blur 0x10 vignette.png
# Clock face with twelve ticks, three hands pointing at twelve, and a calendar card.
if [ ! -f clockface.png ]; then
  ticks=$(awk 'BEGIN { for (i = 0; i < 12; i++) { a = i * 3.14159265 / 6;
    printf "line %.1f,%.1f %.1f,%.1f ", 100 + 78 * sin(a), 100 - 78 * cos(a), 100 + 92 * sin(a), 100 - 92 * cos(a) } }')
  convert -size 200x200 xc:none -fill 'rgba(255,255,255,0.85)' -stroke '#203040' -strokewidth 3 \
    -draw 'circle 100,100 100,3' -strokewidth 5 -draw "$ticks" clockface.png
fi
[ -f hand-h.png ] || convert -size 200x200 xc:none -fill '#203040' -draw 'roundrectangle 95,48 105,106 4,4' hand-h.png
[ -f hand-m.png ] || convert -size 200x200 xc:none -fill '#203040' -draw 'roundrectangle 97,22 103,106 3,3' hand-m.png
[ -f hand-s.png ] || convert -size 200x200 xc:none -fill '#c02020' -draw 'rectangle 99,16 101,116' \
  -draw 'circle 100,100 100,95' hand-s.png
[ -f calendar.png ] || convert -size 320x380 xc:none -fill 'rgba(16,24,32,0.75)' \
  -draw 'roundrectangle 0,0 319,379 18,18' calendar.png
[ -f preview.bmp ] || convert aurora.jpg -resize 152x112! BMP3:preview.bmp

# Further parts that the manual's example (docs/manifest.md) uses: clock and
# calendar artwork, banners, a background picture and two short sounds.
[ -f clock-face.png ] || convert -size 160x160 xc:none -fill 'rgba(255,255,255,0.8)' -stroke '#203040' \
  -strokewidth 4 -draw 'circle 80,80 80,4' clock-face.png
[ -f clock-h.png ] || convert -size 160x160 xc:none -stroke '#203040' -strokewidth 8 -draw 'line 80,80 80,40' clock-h.png
[ -f clock-min.png ] || convert -size 160x160 xc:none -stroke '#203040' -strokewidth 5 -draw 'line 80,80 80,18' clock-min.png
[ -f clock-sec.png ] || convert -size 160x160 xc:none -stroke '#c02020' -strokewidth 2 -draw 'line 80,90 80,10' clock-sec.png
[ -f calendar.png ] || convert -size 240x200 xc:none -fill 'rgba(0,0,0,0.5)' -draw 'roundrectangle 0,0 239,199 12,12' calendar.png
[ -f banner.bmp ] || convert -size 400x60 gradient:'#102040-#40c0a0' -font "$font" -pointsize 28 -fill white \
  -gravity center -annotate 0 'Glimmerbox Demo' BMP3:banner.bmp
[ -f bye.png ] || convert -size 480x200 xc:'#101820' -font "$font" -pointsize 36 -fill white -gravity center \
  -annotate 0 'Thanks for watching' bye.png
[ -f back.jpg ] || convert -size 640x400 gradient:'#101820-#304060' back.jpg
# 8-bit mono WAV files at 8000 Hz: a square-wave tone of $2 Hz for $3 seconds.
wav() {
  local period=$((8000 / $2)) n half body="" i
  n=$((8000 * $3 / period * period))
  half=$((period / 2))
  for ((i = 0; i < half; i++)); do body+='\x50'; done
  for ((i = half; i < period; i++)); do body+='\xb0'; done
  le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
  {
    printf "RIFF$(le32 $((36 + n)))WAVEfmt "
    printf "$(le32 16)\x01\x00\x01\x00$(le32 8000)$(le32 8000)\x01\x00\x08\x00data$(le32 "$n")"
    for ((i = 0; i < n / period; i++)); do printf "$body"; done
  } >"$1"
}
[ -f tune.wav ] || wav tune.wav 440 3
[ -f ding.wav ] || wav ding.wav 880 1
# The demo's music and item sound: soft sine tones (16-bit mono, 22050 Hz),
# each note fading out: a short tune of eight notes and a two-note chime.
if [ ! -f melody.wav ] || [ ! -f chime.wav ]; then
  python3 - <<'PY'
import math, struct

def write(path, notes):
    rate, frames = 22050, bytearray()
    for hz, seconds in notes:
        n = int(rate * seconds)
        for i in range(n):
            fade = min(1.0, i / 200) * (1 - i / n) ** 1.5
            frames += struct.pack('<h', int(9000 * fade * math.sin(2 * math.pi * hz * i / rate)))
    with open(path, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', 36 + len(frames)) + b'WAVEfmt ' +
                struct.pack('<IHHIIHH', 16, 1, 1, rate, rate * 2, 2, 16) +
                b'data' + struct.pack('<I', len(frames)) + frames)

c, d, e, g, a, c2 = 261.63, 293.66, 329.63, 392.00, 440.00, 523.25
write('melody.wav', [(c, .5), (e, .5), (g, .5), (c2, 1), (a, .5), (g, .5), (e, .5), (d, 1)])
write('chime.wav', [(1318.5, .15), (1760, .35)])
PY
fi

cat > demo.json <<'JSON'
{
  "name": "Glimmerbox Demo",
  "strings": {
    "about": "A demonstration saver built with glimmerbox-pack.",
    "website": "https://example.org/",
    "effects": "all"
  },
  "header": {
    "DefSeconds": 4,
    "DefDisplayOrder": 0,
    "DefStretch": 0,
    "DefEffectSpeed": 6,
    "BackColor1": "#101820",
    "BackColor2": "#304060",
    "GradientStyle": 1,
    "LogoPosition": 4,
    "LogoMarginX": 30,
    "LogoMarginY": 30,
    "AllowPresentation": true,
    "DefDisableRSS": true
  },
  "preview": "preview.bmp",
  "logo": "logo.png",
  "masks": [{"file": "vignette.png"}],
  "melodies": [{"file": "melody.wav"}],
  "sounds": [{"file": "chime.wav"}],
  "items": [
    {"file": "aurora.jpg", "LabelCaption": "Northern lights", "LabelPosition": 3, "LabelX": 40, "LabelY": 40,
     "LabelFontColor": "#FFFFFF", "LabelFontSize": 28, "LabelShadow": 1, "MaskIndex": 0, "EnterSoundIndex": 0},
    {"file": "sunset.png", "LabelCaption": "Evening", "LabelPosition": 2, "LabelY": 30, "PictureFlags": 8},
    {"file": "stripes.bmp", "compress": false, "ItemStretch": 2},
    {"file": "bubbles.png"}
  ],
  "clock": {"face": "clockface.png", "hourHand": "hand-h.png", "minuteHand": "hand-m.png",
            "secondHand": "hand-s.png", "position": "topRight", "spacing": 30},
  "calendar": {"background": "calendar.png", "scale": 0.5, "font": "DejaVu Sans", "position": "topLeft",
               "spacing": 30, "month": {"color": "#FFFFFF", "size": 28},
               "dayNames": {"color": "#A0C0E0", "size": 20}, "sundayNames": {"color": "#FF9080", "size": 20},
               "dates": {"color": "#FFFFFF", "size": 40}, "sundayDates": {"color": "#FF9080", "size": 40},
               "outDates": {"color": "#607080", "size": 40}, "today": {"color": "#FFD34D"}}
}
JSON
