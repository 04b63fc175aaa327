#pragma once
// Runs one effect frame by frame on the manual clock and keeps every frame.
#include "gfx/bitmap32.h"
#include "platform/clock.h"
#include "trans/transition.h"

#include <utility>
#include <vector>

namespace gbtest {

struct EffectRun {
    std::vector<gb::TBitmap32> frames; // every frame shown, the closing frame last
    std::vector<uint32_t> times;       // clock reading at each frame, from the start
};

// Two pictures that never share a pixel value: the old one a flat colour, the
// new one a pattern, so every frame pixel tells where it came from.
inline gb::TBitmap32 OldPicture(int w, int h)
{
    gb::TBitmap32 b(w, h);
    b.clear(0xFF203040u);
    return b;
}

inline gb::TBitmap32 NewPicture(int w, int h)
{
    gb::TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.setPixel(x, y, gb::Argb(255, (x * 7) & 0xFF, (y * 5) & 0xFF, 0x80 | ((x + y) & 0x7F)));
    return b;
}

// Old and new pictures whose pixels tell where they came from: the red byte is
// 0x10 for the old picture and 0x80 for the new one, green and blue the
// position (unique up to 256 x 256), so a moved or stretched piece shows from
// where it was taken.
inline uint32_t OldAt(int x, int y) { return gb::Argb(255, 0x10, uint32_t(y & 0xFF), uint32_t(x & 0xFF)); }
inline uint32_t NewAt(int x, int y) { return gb::Argb(255, 0x80, uint32_t(y & 0xFF), uint32_t(x & 0xFF)); }

inline gb::TBitmap32 Picture(int w, int h, uint32_t (*at)(int, int))
{
    gb::TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.setPixel(x, y, at(x, y));
    return b;
}

// Runs effect `number` between the two pictures with duration d on a manual
// clock (pauses advance it), handing each frame and its time from the start to
// `look` without keeping it: for large pictures and long runs.
template <typename F>
void WatchEffect(int number, const gb::TBitmap32 &oldPic, const gb::TBitmap32 &newPic, int d, F look)
{
    gb::ManualClock clock(5000);
    clock.install();
    gb::StopRequested = false;
    gb::SkipRequested = false;
    gb::RunEffectSynchronously(number, oldPic, newPic, d,
                               [&](gb::TBitmap32 &frame) { look(std::as_const(frame), clock.now() - 5000); });
    gb::StopRequested = false;
    gb::SkipRequested = false;
}

// The same, keeping every frame. `onFrame` may set the stop flags.
template <typename F>
EffectRun RunEffect(int number, const gb::TBitmap32 &oldPic, const gb::TBitmap32 &newPic, int d, F onFrame)
{
    EffectRun run;
    WatchEffect(number, oldPic, newPic, d, [&](const gb::TBitmap32 &frame, uint32_t ms) {
        run.frames.push_back(frame);
        run.times.push_back(ms);
        onFrame(run);
    });
    return run;
}

inline EffectRun RunEffect(int number, const gb::TBitmap32 &oldPic, const gb::TBitmap32 &newPic, int d)
{
    return RunEffect(number, oldPic, newPic, d, [](EffectRun &) {});
}

inline bool SamePixels(const gb::TBitmap32 &a, const gb::TBitmap32 &b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

} // namespace gbtest
