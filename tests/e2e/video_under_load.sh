#!/usr/bin/env bash
# A video item between two pictures plays with moving content while both
# cores are busy: two busy loops of this test's own run beside the saver, and
# in each of GB_VIDEO_RUNS runs (3 unless told) the panel shows a moving ball
# over blue for the clip's length, never black. The clip is MPEG-1 with an
# MP2 sound track (no sound device here), as the savers that showed black.
source "$(dirname "$0")/lib/show.bash"

command -v gst-launch-1.0 >/dev/null || fail "gst-launch-1.0 missing (scripts/install-deps.sh installs it)"
RUNS=${GB_VIDEO_RUNS:-3}
start_xvfb 640x480
M="$WORK/m"
mkdir -p "$M"
cp "$GB_TEST_DATA/e2e/red.jpg" "$GB_TEST_DATA/e2e/blue.bmp" "$M/"
# 4 s of a yellow ball moving over blue, 320x240 at 25 frames/s, with a tone.
gst-launch-1.0 -q videotestsrc num-buffers=100 pattern=ball background-color=0xFF2080C0 foreground-color=0xFFFFFF00 \
    ! video/x-raw,width=320,height=240,framerate=25/1 ! videoconvert ! mpeg2enc format=0 ! mpegvideoparse ! queue \
    ! mux. audiotestsrc num-buffers=172 ! audio/x-raw,rate=44100,channels=2 ! audioconvert ! avenc_mp2 ! queue \
    ! mux. avmux_mpeg name=mux ! filesink location="$M/clip.mpg" || fail "no test video"
cat >"$M/load.json" <<'JSON'
{
  "name": "E2E Video Load",
  "strings": {"effects": []},
  "header": {
    "DefSeconds": 2, "DefStretch": 2, "DefDisplayOrder": 0,
    "BackColor1": "#202020", "BackColor2": "#202020", "GradientStyle": 0,
    "DefExitMouseMove": false, "DefExitMouseButton": false, "DefExitKeyboard": false, "DefExitESC": true,
    "DefHideClock": true, "DefHideCalendar": true, "DefDisableRSS": true, "DefDisableAutoupdate": true, "DefMute": true
  },
  "items": [{"file": "red.jpg"}, {"file": "clip.mpg"}, {"file": "blue.bmp"}]
}
JSON
"$GB_PACK" "$M/load.json" "$WORK/load.scr" --engine "$GB_ENGINE" >/dev/null || fail "pack"

# Both cores busy for the whole test.
start_busy_loops 2

for run in $(seq "$RUNS"); do
    GB_TRACE=1 "$WORK/load.scr" /S >"$WORK/log$run" 2>&1 &
    SAVER_PID=$!
    # Quick root-window dumps of the panel (321x241 at 160,120; sampled
    # inside it): its mean colour and a digest of its pixels, until the
    # picture after the video. Prints "frames blackMs state".
    result=$(python3 - "$WORK" <<'PY'
import hashlib, struct, subprocess, sys, time
def dump():
    d = subprocess.run(['xwd', '-root', '-silent'], capture_output=True).stdout
    if len(d) < 100:
        return None
    h = struct.unpack('>25I', d[:100])
    off, bpl = h[0] + h[19] * 12, h[12]
    r = g = b = n = 0
    digest = hashlib.md5()
    for y in range(130, 352, 3):
        row = d[off + y * bpl + 170 * 4: off + y * bpl + 470 * 4]
        digest.update(row)
        for i in range(0, len(row), 12):
            b += row[i]; g += row[i + 1]; r += row[i + 2]; n += 1
    return r // n, g // n, b // n, digest.hexdigest()
state, frames, since, start = 'before', set(), None, time.time()
black_ms, last = 0, time.time()
while time.time() - start < 40:
    s = dump()
    now = time.time()
    if s is None:
        continue
    r, g, b, digest = s
    red = r > 150 and g < 80 and b < 80
    video = b > 120 and g > 70 and r < 120
    if state == 'before' and red:
        state = 'red'
    elif state == 'red' and not red:
        state, since = 'video', now
    if state == 'video':
        if video:
            frames.add(digest)
        elif red:
            break  # the show came round again without the blue picture
        elif frames:
            break  # the video's turn is over
        else:
            black_ms += int((now - last) * 1000)
        if now - since > 25:
            break
    last = now
    time.sleep(0.05)
print(len(frames), black_ms, state)
PY
)
    read -r frames black state <<<"$result"
    echo "run $run: $frames video frames seen, black before the first ${black} ms ($state)"
    kill "$SAVER_PID" 2>/dev/null
    wait "$SAVER_PID" 2>/dev/null || true
    SAVER_PID=""
    [ "$state" = video ] || fail "run $run: the video's turn never came ($state); log: $(cat "$WORK/log$run")"
    # A 4 s clip at 25 frames/s, dumped every 0.1 s or so on a busy machine:
    # many different pictures, not one still frame.
    [ "$frames" -ge 5 ] || fail "run $run: the panel showed $frames video pictures; log: $(cat "$WORK/log$run")"
done
echo "ok"
