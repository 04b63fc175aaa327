// Effects 103-120: zooms stretch the new picture (or its halves or quarters)
// into rectangles that grow by time; the fades blend it over the old picture
// or through black; the fade unfolds sweep it in behind a soft-edged band.
#include "trans/effects_zoomfade.h"

#include "platform/clock.h"
#include "platform/random.h"
#include "trans/motion.h"
#include "trans/transition.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gb {
namespace {

int Round(double v) { return int(std::nearbyint(v)); }

int DurationMs() { return std::max(1, int(TransitionDuration)); }

// Elapsed fraction of [start, start + duration), or a negative value when the
// time is up or the clock went back before the start.
double Fraction(uint32_t start, uint32_t end)
{
    const int32_t duration = MsBetween(start, end);
    const int32_t elapsed = MsBetween(start, NowMs());
    if (duration <= 0 || elapsed < 0 || elapsed >= duration)
        return -1;
    return double(elapsed) / duration;
}

} // namespace

void TZoom::Init(double x0, double y0, double w0, double h0, int32_t duration, double xt, double yt, double wt,
                 double ht, int sl, int st, int sr, int sb, const TBitmap32 &)
{
    x0_ = x_ = x0;
    y0_ = y_ = y0;
    w0_ = wd_ = w0;
    h0_ = hd_ = h0;
    xt_ = xt;
    yt_ = yt;
    wt_ = wt;
    ht_ = ht;
    sl_ = sl;
    st_ = st;
    sr_ = sr;
    sb_ = sb;
    startTime_ = lastTime_ = NowMs();
    endTime_ = startTime_ + uint32_t(std::max(0, duration));
}

bool TZoom::Step()
{
    const uint32_t now = NowMs();
    const double f = Fraction(startTime_, endTime_);
    lastTime_ = now;
    if (f < 0)
        return false;
    x_ = x0_ + (xt_ - x0_) * f;
    y_ = y0_ + (yt_ - y0_) * f;
    wd_ = w0_ + (wt_ - w0_) * f;
    hd_ = h0_ + (ht_ - h0_) * f;
    destination = Rect(Round(x_), Round(y_), Round(x_ + wd_), Round(y_ + hd_));
    source = Rect(sl_, st_, sr_, sb_);
    return true;
}

void RunZooms(TTransThread &t, int type)
{
    const int W = t.PictureWidth, H = t.PictureHeight;
    const int D = DurationMs();
    const int c = W / 2, d = H / 2, m = W / 4, o = H / 4;
    struct Spec {
        double x0, y0, w0, h0, xt, yt, wt, ht;
        int sl, st, sr, sb;
    };
    Spec specs[4];
    int count = 1;
    auto whole = [&](double x0, double y0, double w0, double h0) {
        specs[0] = {x0, y0, w0, h0, 0, 0, double(W), double(H), 0, 0, W, H};
    };
    switch (type) {
    case 1: whole(c, d, 0, 0); break;
    case 2: whole(0, 0, 0, 0); break;
    case 3: whole(W, 0, 0, 0); break;
    case 4: whole(0, H, 0, 0); break;
    case 5: whole(W, H, 0, 0); break;
    case 6: whole(0, 0, 0, H); break;
    case 7: whole(0, 0, W, 0); break;
    case 8: whole(W, 0, 0, H); break;
    case 9: whole(0, H, W, 0); break;
    case 10:
        specs[0] = {0, 0, 0, double(H), 0, 0, double(c), double(H), 0, 0, c, H};
        specs[1] = {double(W), 0, 0, double(H), double(c), 0, double(c), double(H), c, 0, W, H};
        count = 2;
        break;
    case 11:
        specs[0] = {0, 0, double(W), 0, 0, 0, double(W), double(d), 0, 0, W, d};
        specs[1] = {0, double(H), double(W), 0, 0, double(d), double(W), double(d), 0, d, W, H};
        count = 2;
        break;
    default:
        // Each quarter grows from its own middle. With an odd size the right
        // and lower quarters come from a source one pixel wider or higher.
        specs[0] = {double(m), double(o), 0, 0, 0, 0, double(c), double(d), 0, 0, c, d};
        specs[1] = {double(c + m), double(o), 0, 0, double(c), 0, double(c), double(d), c, 0, W, d};
        specs[2] = {double(m), double(d + o), 0, 0, 0, double(d), double(c), double(d), 0, d, c, H};
        specs[3] = {double(c + m), double(d + o), 0, 0, double(c), double(d), double(c), double(d), c, d, W, H};
        count = 4;
        break;
    }
    TZoom zooms[4];
    for (int i = 0; i < count; ++i) {
        const Spec &s = specs[i];
        zooms[i].Init(s.x0, s.y0, s.w0, s.h0, D, s.xt, s.yt, s.wt, s.ht, s.sl, s.st, s.sr, s.sb, t.NewPicture);
    }
    for (;;) {
        t.RestoreFrame();
        bool running = false;
        for (int i = 0; i < count; ++i) {
            running = zooms[i].Step() || running;
            t.SrcRect = zooms[i].source;
            t.DstRect = zooms[i].destination;
            if (!t.SrcRect.isEmpty() && !t.DstRect.isEmpty())
                t.NewPicture.drawTo(t.Scratch, t.DstRect, t.SrcRect);
            t.SrcRect = t.DstRect;
            t.DrawScratch();
        }
        if (!running)
            break;
        t.ShowFrame();
        if (TTransThread::Stopping())
            break;
        PauseMs(1);
    }
}

FadeStep ChooseFadeStep(int32_t durationMs)
{
    const double D = std::max(1, durationMs);
    double q = 1.0 * 1.1;
    int pause = 0;
    // Each turn moves the pause by a tenth; the 10..25 window is wider than
    // that, so the search settles. The cap only guards absurd durations.
    for (int turn = 0; turn < 10000; ++turn) {
        if (pause <= 25)
            q *= 1.1;
        else
            q /= 1.1;
        pause = int(std::floor(D / (255 / q)));
        if (pause >= 10 && pause <= 25)
            break;
    }
    return {q, pause};
}

void RunFades(TTransThread &t, int type)
{
    const bool toBlack = type == 2;
    // Whatever happens, the closing frame must draw the new picture plainly.
    struct Restore {
        TTransThread &t;
        ~Restore()
        {
            for (TBitmap32 *pic : {&t.NewPicture, &t.OldPicture}) {
                pic->setDrawMode(DrawMode::Opaque);
                pic->setMasterAlpha(255);
            }
        }
    } restore{t};
    t.NewPicture.setDrawMode(DrawMode::Blend);
    t.NewPicture.resetAlpha(255);
    if (toBlack) {
        t.OldPicture.setDrawMode(DrawMode::Blend);
        t.OldPicture.resetAlpha(255);
    }
    auto blendOnto = [&t](TBitmap32 &pic, int A) {
        if (A <= 0)
            return;
        pic.setMasterAlpha(uint8_t(std::min(A, 255)));
        pic.drawTo(t.Scratch, 0, 0);
    };
    // With both pictures at the frame's size each fade frame is composed row by
    // row straight into the frame: the pixels of composing it in Scratch and
    // copying that over the frame, without the two extra full-frame passes.
    const int W = t.PictureWidth, H = t.PictureHeight;
    const bool direct = t.OldPicture.width() == W && t.OldPicture.height() == H && t.Frame.width() == W &&
                        t.Frame.height() == H && W > 0 && H > 0;
    auto fadeInto = [&t, W, H](const TBitmap32 *under, const TBitmap32 &over, int A) {
        const uint8_t alpha = uint8_t(std::clamp(A, 0, 255));
        for (int y = 0; y < H; ++y)
            BlendRowOver(t.Frame.scanLine(y), under ? under->scanLine(y) : nullptr, over.scanLine(y), W, alpha);
        t.FrameDrawn(Rect(0, 0, W, H));
    };
    const FadeStep step = ChooseFadeStep(DurationMs());
    double a = 1.0;
    while (a < 255 && !TTransThread::Stopping()) {
        if (direct) {
            if (!toBlack)
                fadeInto(&t.OldPicture, t.NewPicture, Round(a));
            else if (a < 127)
                fadeInto(nullptr, t.OldPicture, 255 - Round(2 * a));
            else
                fadeInto(nullptr, t.NewPicture, (Round(a) - 127) * 2);
            t.ShowFrame();
            PauseMs(uint32_t(std::min(step.pauseMs, 100)));
            a += step.q;
            continue;
        }
        if (!toBlack) {
            t.OldPicture.drawTo(t.Scratch, 0, 0);
            blendOnto(t.NewPicture, Round(a));
        } else if (a < 127) {
            t.Scratch.clear(0);
            blendOnto(t.OldPicture, 255 - Round(2 * a));
        } else {
            t.Scratch.clear(0);
            blendOnto(t.NewPicture, (Round(a) - 127) * 2);
        }
        t.RestoreFrame();
        t.SrcRect = t.DstRect = Rect(0, 0, t.PictureWidth, t.PictureHeight);
        t.DrawScratch();
        t.ShowFrame();
        PauseMs(uint32_t(std::min(step.pauseMs, 100)));
        a += step.q;
    }
}

void TFoldFade::Init(double x0, double y0, int bw, int bh, int32_t duration, double x1, double y1,
                     const TBitmap32 &newPicture, const TBitmap32 &, int mode)
{
    newPicture_ = &newPicture;
    width_ = newPicture.width();
    height_ = newPicture.height();
    x0_ = x_ = x0;
    y0_ = y_ = y0;
    x1_ = x1;
    y1_ = y1;
    bw_ = bw;
    bh_ = bh;
    mode_ = mode;
    band.setSize(std::max(0, bw), std::max(0, bh));
    band.setDrawMode(DrawMode::Blend);
    bandRect = Rect(int(x0), int(y0), int(x0) + bw, int(y0) + bh);
    destination = Rect();

    // The gradient across the band; a band one pixel across has no gradient
    // and shows the new picture opaque.
    const bool across = mode == 1 || mode == 2;
    const int n = across ? band.width() : band.height();
    ramp_.assign(size_t(std::max(0, n)), 255);
    if (n > 1 && mode >= 1 && mode <= 4) {
        const bool falling = mode == 1 || mode == 3;
        for (int i = 0; i < n; ++i)
            ramp_[i] = uint8_t(std::ceil(double(falling ? n - 1 - i : i) * 255 / (n - 1)));
    }
    startTime_ = NowMs();
    endTime_ = startTime_ + uint32_t(std::max(0, duration));
}

bool TFoldFade::Step()
{
    const int32_t duration = MsBetween(startTime_, endTime_);
    const int32_t elapsed = MsBetween(startTime_, NowMs());
    if (duration <= 0 || elapsed < 0 || elapsed >= duration)
        return false;
    // Placed exactly as the sweep that runs with it (see RunFadeUnfolds).
    x_ = PositionAt(x0_, x1_, elapsed, duration);
    y_ = PositionAt(y0_, y1_, elapsed, duration);
    Rect d(Round(std::min(x_, x_ + bw_)), Round(std::min(y_, y_ + bh_)), Round(std::max(x_, x_ + bw_)),
           Round(std::max(y_, y_ + bh_)));
    Rect b(0, 0, d.width(), d.height());
    // Cut to the picture, moving the band's matching edges alike.
    if (d.left < 0) {
        b.left -= d.left;
        d.left = 0;
    }
    if (d.top < 0) {
        b.top -= d.top;
        d.top = 0;
    }
    if (d.right > width_) {
        b.right -= d.right - width_;
        d.right = width_;
    }
    if (d.bottom > height_) {
        b.bottom -= d.bottom - height_;
        d.bottom = height_;
    }
    // Rounding both edges of a half-pixel position can make the rectangle one
    // pixel larger than the band; keep it inside the band bitmap.
    if (b.right > band.width()) {
        d.right -= b.right - band.width();
        b.right = band.width();
    }
    if (b.bottom > band.height()) {
        d.bottom -= b.bottom - band.height();
        b.bottom = band.height();
    }
    const bool inX = (0 <= x_ && x_ <= width_) || (0 <= x_ + bw_ && x_ + bw_ <= width_);
    const bool inY = (0 <= y_ && y_ <= height_) || (0 <= y_ + bh_ && y_ + bh_ <= height_);
    if (!inX || !inY) {
        destination = bandRect = Rect();
        return true;
    }
    destination = d;
    bandRect = b;
    if (!d.isEmpty() && !b.isEmpty()) {
        const size_t bytes = size_t(d.width()) * 4;
        for (int row = 0; row < d.height(); ++row)
            std::memcpy(band.scanLine(b.top + row) + b.left, newPicture_->scanLine(d.top + row) + d.left, bytes);
    }
    const int bw = band.width();
    for (int j = 0; j < band.height(); ++j) {
        uint32_t *px = band.scanLine(j);
        for (int i = 0; i < bw; ++i) {
            uint32_t alpha;
            switch (mode_) {
            case 1:
            case 2: alpha = ramp_[i]; break;
            case 3:
            case 4: alpha = ramp_[j]; break;
            default: alpha = uint32_t(Random(256)); break;
            }
            px[i] = (px[i] & 0x00FFFFFFu) | (alpha << 24);
        }
    }
    return true;
}

void RunFadeUnfolds(TTransThread &t, int type)
{
    const int W = t.PictureWidth, H = t.PictureHeight;
    const int D = DurationMs();
    const int g = (W + 9) / 10, k = (H + 9) / 10;
    // The sweep's point and the band's trailing edge follow the same path; both
    // are placed from the start time, so they round to the same pixel in every
    // frame and no line the sweep has revealed drops back to the old picture.
    // (A sweep stepped in single precision drifts from the band by a pixel now
    // and then.) The sweep reads the clock after the band, so it is never behind.
    constexpr SweepTiming byTime = SweepTiming::FromStart;
    TSmoothFold sweep;
    TFoldFade fade;
    switch (type) {
    case 1:
        sweep.Init(-g, 0, D, W + g, 0, 0, H, t.NewPicture, false, byTime);
        fade.Init(-g, 0, g, H, D, W + g, 0, t.NewPicture, t.OldPicture, 1);
        break;
    case 2:
        sweep.Init(W + g, 0, D, 0, 0, 0, H, t.NewPicture, false, byTime);
        fade.Init(W, 0, g, H, D, -g, 0, t.NewPicture, t.OldPicture, 2);
        break;
    case 3:
        sweep.Init(0, -k, D, 0, H + k, W, 0, t.NewPicture, false, byTime);
        fade.Init(0, -k, W, k, D, 0, H + k, t.NewPicture, t.OldPicture, 3);
        break;
    default:
        sweep.Init(0, H + k, D, 0, 0, W, 0, t.NewPicture, false, byTime);
        fade.Init(0, H, W, k, D, 0, -k, t.NewPicture, t.OldPicture, 4);
        break;
    }
    struct Restore {
        TBitmap32 &scratch;
        ~Restore() { scratch.setDrawMode(DrawMode::Opaque); }
    } restore{t.Scratch};
    for (;;) {
        t.RestoreFrame();
        fade.Step();
        t.SrcRect = t.DstRect = fade.destination;
        if (!t.DstRect.isEmpty()) {
            t.OldPicture.drawTo(t.Scratch, t.DstRect, t.SrcRect);
            // Scratch blends onto the frame by its own alpha: the old picture's
            // alpha blended with the band's.
            t.Scratch.setDrawMode(DrawMode::Blend);
            fade.band.drawTo(t.Scratch, fade.destination, fade.bandRect);
            t.DrawScratch();
        }
        const bool running = sweep.Step();
        t.SrcRect = sweep.source;
        t.DstRect = sweep.destination;
        t.DrawNew();
        if (!running)
            break;
        t.ShowFrame();
        if (TTransThread::Stopping())
            break;
        PauseMs(2);
    }
}

std::span<const EffectRange> ZoomFadeEffectRanges()
{
    static constexpr EffectRange kRanges[] = {
        {103, 114, RunZooms, "RunZooms"},
        {115, 116, RunFades, "RunFades"},
        {117, 120, RunFadeUnfolds, "RunFadeUnfolds"},
    };
    return kRanges;
}

} // namespace gb
