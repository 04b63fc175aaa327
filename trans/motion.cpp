/*
 * Implements the motion objects behind the slide, unfold and fade-unfold effects, plus the
 * rounding they share. Each Init stores the picture size, the path ends and, for the time-driven
 * objects, a start time from NowMs; Init must run before the first Step. Each Step then finds a
 * position: from elapsed milliseconds for TSmoothSlide and TSmoothFold, or from a frame count for
 * TFold. From that position it derives the destination and source rectangles and reports whether
 * the object still runs. TSmoothFold in stepped timing and in non-accumulating mode carries
 * lastTime_ and px, py from one Step to the next, so its steps build on each other.
 */
#include "trans/motion.h"

#include "platform/clock.h"

#include <algorithm>
#include <cmath>

namespace gb {

int RoundHalfEven(double v)
{
    // For example, 2.5 gives 2, 3.5 gives 4 and -0.5 gives -0.
    const double r = std::nearbyint(v); // default rounding mode: to nearest, ties to even
    // The negated comparisons also send NaN to INT32_MIN, and values past the int range clamp to
    // its ends.
    if (!(r > -2147483648.0))
        return INT32_MIN;
    if (!(r < 2147483647.0))
        return INT32_MAX;
    return int(r);
}

namespace {

// Whether a time-driven object stands at its end: at or after the end time,
// or with the clock before the start time. Differences are wrap-safe, so a
// clock crossing 2^32 ms does not end an effect early.
inline bool AtEnd(int32_t elapsed, int32_t duration) { return elapsed < 0 || elapsed >= duration; }
// Not the negation of AtEnd: a clock before the start counts as running, so the object stands at
// its end position while the caller keeps looping. With duration 0 or less it is false for any
// elapsed of 0 or more.
inline bool Running(int32_t elapsed, int32_t duration) { return elapsed < duration || elapsed < 0; }

// Clip a rectangle to the picture: left and top at least 0, right and bottom at most the size.
inline Rect ClipToPicture(Rect r, int width, int height)
{
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, width);
    r.bottom = std::min(r.bottom, height);
    return r;
}

// Both ends count as inside, so a point on the right or bottom edge still draws.
inline bool Within(double v, int size) { return v >= 0 && v <= size; }

} // namespace

void TSmoothSlide::Init(float x0, float y0, int32_t duration, float x1, float y1, int l, int t, int r, int b,
                        const TBitmap32 &pic)
{
    picture = &pic;
    width_ = pic.width();
    height_ = pic.height();
    x0_ = x0;
    y0_ = y0;
    x1_ = x1;
    y1_ = y1;
    x = x0;
    y = y0;
    l_ = l;
    t_ = t;
    r_ = r;
    b_ = b;
    duration_ = duration;
    startTime_ = NowMs();
    destination = source = RectF{};
}

bool TSmoothSlide::Step()
{
    const int32_t elapsed = MsBetween(startTime_, NowMs());
    if (AtEnd(elapsed, duration_)) {
        x = x1_;
        y = y1_;
    } else {
        // Reached only with 0 <= elapsed < duration, so duration is positive here. For example, x0
        // -640, x1 0, 250 of 1000 ms gives -480.
        x = float(x0_ + double(x1_ - x0_) * elapsed / duration_);
        y = float(y0_ + double(y1_ - y0_) * elapsed / duration_);
    }
    const double fx = x, fy = y;
    RectF d, s;
    bool empty;
    // A negative offset keeps the piece's left edge and pulls the source right by the same amount,
    // so both spans keep equal widths. With l 0, r 640 and fx -480, destination is 160 wide from 0
    // to 160 and source runs from 480 to 640.
    if (fx < 0) {
        d.left = l_, d.right = r_ + fx;
        s.left = l_ - fx, s.right = r_;
        empty = l_ > r_ + fx;
    } else {
        d.left = l_ + fx, d.right = r_;
        s.left = l_, s.right = r_ - fx;
        empty = l_ + fx > r_;
    }
    if (fy < 0) {
        d.top = t_, d.bottom = b_ + fy;
        s.top = t_ - fy, s.bottom = b_;
        empty = empty || t_ > b_ + fy;
    } else {
        d.top = t_ + fy, d.bottom = b_;
        s.top = t_, s.bottom = b_ - fy;
        empty = empty || t_ + fy > b_;
    }
    // Once the offset exceeds the piece's size nothing is visible; all-zero rectangles are what
    // RunSlides skips.
    if (empty) {
        destination = source = RectF{};
    } else {
        destination = d;
        source = s;
    }
    return Running(elapsed, duration_);
}

void TSmoothFold::Init(int x0, int y0, int32_t duration, int x1, int y1, int extX, int extY, const TBitmap32 &pic,
                       bool accumulate, SweepTiming timing)
{
    timing_ = timing;
    width_ = pic.width();
    height_ = pic.height();
    x0_ = x0;
    y0_ = y0;
    x1_ = x1;
    y1_ = y1;
    extX_ = extX;
    extY_ = extY;
    accumulate_ = accumulate;
    x = px = x0;
    y = py = y0;
    duration_ = duration;
    startTime_ = lastTime_ = NowMs();
    destination = source = Rect();
}

bool TSmoothFold::Step()
{
    const uint32_t now = NowMs();
    const int32_t elapsed = MsBetween(startTime_, now);
    if (AtEnd(elapsed, duration_)) {
        x = x1_;
        y = y1_;
    } else if (timing_ == SweepTiming::FromStart) {
        x = PositionAt(x0_, x1_, elapsed, duration_);
        y = PositionAt(y0_, y1_, elapsed, duration_);
    } else {
        // Advance by the time since the previous step, so that the point moves
        // on from wherever it stood.
        const int32_t dt = MsBetween(lastTime_, now);
        // The float cast rounds each stepped position to single precision before it is used again
        // in the next step.
        x = float(x + double(dt) * (x1_ - x0_) / duration_);
        y = float(y + double(dt) * (y1_ - y0_) / duration_);
    }
    lastTime_ = now;

    // The span starts at the fixed start point when accumulating, so the whole swept area is
    // redrawn. Otherwise it starts at the previous point, so only the new strip is drawn. With x0
    // 0, x 100, extX 0 and extY H, accumulating gives (0, 0, 100, H).
    const double cx = accumulate_ ? double(x0_) : double(px);
    const double cy = accumulate_ ? double(y0_) : double(py);
    const Rect r = ClipToPicture(Rect(RoundHalfEven(std::min(x, cx)), RoundHalfEven(std::min(y, cy)),
                                      RoundHalfEven(std::max(x, cx) + extX_), RoundHalfEven(std::max(y, cy) + extY_)),
                                 width_, height_);
    // The span is drawn only when one of its two ends lies inside the picture on each axis; sweeps
    // that start far outside draw nothing until they enter.
    if ((Within(x, width_) || Within(px, width_)) && (Within(y, height_) || Within(py, height_)))
        destination = source = r;
    else
        destination = source = Rect();
    // Stored after the rectangle is built, so the next step's span starts where this one ended.
    px = x;
    py = y;
    return Running(elapsed, duration_);
}

void TFold::Init(double x, double y, double sx, double sy, int frames, double dx, double dy, const TBitmap32 &pic)
{
    width_ = pic.width();
    height_ = pic.height();
    x_ = x;
    y_ = y;
    sx_ = sx;
    sy_ = sy;
    dx_ = dx;
    dy_ = dy;
    framesLeft = frames;
    destination = source = Rect();
}

bool TFold::Step()
{
    // Frame-driven and clock-free: each call uses up exactly one frame.
    if (framesLeft <= 0)
        return false;
    --framesLeft;
    // A negative size reaches left or up from the band's position, so with x 640 and sx -80 the
    // band covers 560 to 640.
    const Rect r = ClipToPicture(Rect(RoundHalfEven(std::min(x_, x_ + sx_)), RoundHalfEven(std::min(y_, y_ + sy_)),
                                      RoundHalfEven(std::max(x_, x_ + sx_)), RoundHalfEven(std::max(y_, y_ + sy_))),
                                 width_, height_);
    if ((Within(x_, width_) || Within(x_ + sx_, width_)) && (Within(y_, height_) || Within(y_ + sy_, height_)))
        destination = source = r;
    else
        destination = source = Rect();
    // The move follows the draw, so the first step shows the band at its initial position.
    x_ += dx_;
    y_ += dy_;
    // The step that uses the last frame still sets its rectangles but reports false.
    return framesLeft > 0;
}

} // namespace gb
