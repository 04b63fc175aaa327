#pragma once
// Zoom and fade effects 103-120: zooms, crossfade and fade to black, and the
// fade unfolds with their soft-edged band.
#include "gfx/bitmap32.h"
#include "trans/effects.h"

#include <cstdint>
#include <span>
#include <vector>

namespace gb {

class TTransThread;

// A destination rectangle moving by time over a fixed source rectangle of a picture.
class TZoom {
public:
    void Init(double x0, double y0, double w0, double h0, int32_t duration, double xt, double yt, double wt,
              double ht, int sl, int st, int sr, int sb, const TBitmap32 &picture);
    // Advances to NowMs. False at or after the end time, or when the clock went
    // back before the start: the rectangles then stay as they were.
    bool Step();

    Rect destination, source;

private:
    double x0_ = 0, y0_ = 0, w0_ = 0, h0_ = 0;
    double x_ = 0, y_ = 0, wd_ = 0, hd_ = 0;
    double xt_ = 0, yt_ = 0, wt_ = 0, ht_ = 0;
    int sl_ = 0, st_ = 0, sr_ = 0, sb_ = 0;
    uint32_t startTime_ = 0, endTime_ = 0, lastTime_ = 0;
};

// A band of the new picture with an alpha gradient across it, moving by time.
class TFoldFade {
public:
    // mode 1..4: alpha falls from 255 to 0 to the right, rises to the right,
    // falls downwards, rises downwards; any other mode: random alpha per pixel.
    void Init(double x0, double y0, int bw, int bh, int32_t duration, double x1, double y1,
              const TBitmap32 &newPicture, const TBitmap32 &oldPicture, int mode);
    // Advances to NowMs and refills the band; false (nothing new) at or after
    // the end time or when the clock went back before the start.
    bool Step();

    TBitmap32 band;     // the band's pixels with their alpha
    Rect destination;   // where the band goes, cut to the picture
    Rect bandRect;      // the matching part of the band bitmap

private:
    const TBitmap32 *newPicture_ = nullptr;
    double x0_ = 0, y0_ = 0, x_ = 0, y_ = 0, x1_ = 0, y1_ = 0;
    double bw_ = 0, bh_ = 0;
    int width_ = 0, height_ = 0;
    int mode_ = 1;
    std::vector<uint8_t> ramp_; // alpha per column (modes 1, 2) or row (3, 4)
    uint32_t startTime_ = 0, endTime_ = 0;
};

void RunZooms(TTransThread &t, int type);
void RunFades(TTransThread &t, int type);
void RunFadeUnfolds(TTransThread &t, int type);
std::span<const EffectRange> ZoomFadeEffectRanges();

// The crossfades' opacity step per frame and pause (10..25 ms) for a duration.
struct FadeStep {
    double q;
    int pauseMs;
};
FadeStep ChooseFadeStep(int32_t durationMs);

} // namespace gb
