#pragma once
// Motion objects of the slide, unfold and fade-unfold effects. Each Step()
// advances the object, sets its destination and source rectangles and tells
// whether it is still running. Time-driven objects read NowMs; at or after
// their end time, and whenever the clock reads before their start time, they
// stand at their end position.
#include "gfx/bitmap32.h"

#include <cstdint>

namespace gb {

// Round to nearest, halves to the even neighbour.
int RoundHalfEven(double v);

// A piece of a picture moving by time from a start offset to an end offset,
// cut to its own final rectangle.
class TSmoothSlide {
public:
    void Init(float x0, float y0, int32_t duration, float x1, float y1, int l, int t, int r, int b,
              const TBitmap32 &picture);
    bool Step();

    const TBitmap32 *picture = nullptr;
    RectF destination, source;
    float x = 0, y = 0;

private:
    int width_ = 0, height_ = 0;
    uint32_t startTime_ = 0;
    int32_t duration_ = 0;
    float x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0;
    int l_ = 0, t_ = 0, r_ = 0, b_ = 0;
};

// Position at `elapsed` of `duration` ms on the way from a to b. The product is
// taken before the division, so with whole-pixel ends a position exactly
// between two pixels comes out exact, and two objects on paths that differ by
// a whole offset round to the same pixel at the same time.
inline double PositionAt(double a, double b, int32_t elapsed, int32_t duration)
{
    return a + (b - a) * elapsed / duration;
}

// How a sweep finds its point: stepped by the time since its previous step in
// single precision (the unfold effects), or computed from the start time (the
// fade unfolds, whose band must stand exactly on the sweep).
enum class SweepTiming { Stepped, FromStart };

// A point moving by time that reveals what it sweeps: the rectangle between the
// start point (accumulating) or the previous point and the current point, grown
// by ExtX and ExtY to the right and bottom.
class TSmoothFold {
public:
    void Init(int x0, int y0, int32_t duration, int x1, int y1, int extX, int extY, const TBitmap32 &picture,
              bool accumulate, SweepTiming timing = SweepTiming::Stepped);
    bool Step();

    Rect destination, source;
    double x = 0, y = 0;   // current point (single-precision values when stepped)
    double px = 0, py = 0; // previous point

private:
    int width_ = 0, height_ = 0;
    uint32_t startTime_ = 0, lastTime_ = 0;
    int32_t duration_ = 0;
    int x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0;
    int extX_ = 0, extY_ = 0;
    bool accumulate_ = false;
    SweepTiming timing_ = SweepTiming::Stepped;
};

// A band of size (SX, SY) at (X, Y) stepping (DX, DY) per frame for a number of frames.
class TFold {
public:
    void Init(double x, double y, double sx, double sy, int frames, double dx, double dy, const TBitmap32 &picture);
    bool Step();

    Rect destination, source;
    int framesLeft = 0;

private:
    int width_ = 0, height_ = 0;
    double x_ = 0, y_ = 0, sx_ = 0, sy_ = 0, dx_ = 0, dy_ = 0;
};

} // namespace gb
