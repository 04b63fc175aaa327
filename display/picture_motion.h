#pragma once
// What moves on the target screen between two slide ticks: a still
// picture's motion (the slow zoom and the turning picture frame) and an
// animated GIF's frames. The show's frame loop calls Step; each step redraws
// only what the last frame and this one cover, and repaints that.
#include "display/gif_animator.h"
#include "display/screens.h"
#include "gfx/bitmap32.h"

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace gb {

class TSlideShowHost;
struct TShowConfig;

class TPictureMotion {
public:
    TPictureMotion(TScreenOutputs &outputs, TSlideShowHost &host, const TShowConfig &config)
        : outputs_(outputs), host_(host), config_(config)
    {
    }

    // The picture as each step draws it: border and the turning frame's
    // 1-pixel margin included.
    TBitmap32 ImageFrameBitmap;

    // Makes ImageFrameBitmap from the item's picture placed at imageRect,
    // which grows by the white border when there is one.
    void BuildImageFrameBitmap(TBitmap32 &itemImage, Rect &imageRect, bool border);
    // The item's frames, when it is an animated GIF; false (not animated)
    // when they cannot be read.
    bool LoadGif(const QByteArray &data);
    bool Animated() const { return animatedGif_; }

    // The picture at imageRect has just come in: its motion's end (random
    // within the rules) or its GIF's first frame. composed: the target's
    // display buffer holds the slide's frame (picture at imageRect and bitmap
    // overlays over the background), which then serves as the first frame.
    // unpainted: the target's window does not show that frame yet; the first
    // step paints it whole.
    void Begin(const Rect &imageRect, bool composed = false, bool unpainted = false);
    // One frame of the loop; final commits the frame as the screen's (the
    // old picture of the next transition). slideMs: the slide's time, over
    // which the motion runs. Errors are traced and cost only the frame.
    void Step(bool final, int64_t slideMs);
    // Where the still picture is after t = NowMs() - start of the slide.
    void UpdateMotion(int64_t slideMs);
    // The picture has gone: frames, GIF and state are let go.
    void Clear();

    // Motion state of the still picture: (left, top, right, bottom) and angle.
    const double *MotionRect() const { return currentRect_; }
    double MotionAngle() const { return currentAngle_; }
    Rect MotionEndRect() const { return endRect_; }

private:
    void GifStep(bool final);
    void MotionStep(bool final, int64_t slideMs);
    // A picture that does not move: the first step adds only the animated
    // overlays to the composed frame, the last commits the frame without
    // drawing it again. False when it has to be drawn whole.
    bool StaticStep(bool final);

    TScreenOutputs &outputs_;
    TSlideShowHost &host_;
    const TShowConfig &config_;
    Rect imageRect_;
    bool animatedGif_ = false;
    TGifAnimator gif_;
    int frameIndex_ = 0;
    int gifShown_ = -1;  // the GIF frame on the display buffer
    uint32_t frameStart_ = 0;
    TBitmap32 gifFrame_;
    // Motion of a still picture.
    uint32_t motionStart_ = 0;
    Rect startRect_, endRect_;
    double currentRect_[4] = {0, 0, 0, 0};
    int32_t endAngle_ = 0;
    double currentAngle_ = 0;
    bool motionStatic_ = false;
    int framesDrawn_ = 0;
    // The display holds the slide's composed frame and nothing has drawn
    // over it yet.
    bool composed_ = false;
    bool unpainted_ = false;
    // The opaque part of ImageFrameBitmap (empty when it has none); where the
    // last motion frame drew, when all of it is known: the rest of the
    // display still shows the background.
    Rect opaqueSource_;
    // The last picture's memory, kept for the next one of the same size.
    TBitmap32 spareFrameBitmap_;
    // ImageFrameBitmap premultiplied, for a moving picture with see-through
    // pixels (a mask, a border's margin, alpha of its own): filtered like an
    // opaque one and laid over the frame, at a fraction of the cost of
    // weighing every tap by its alpha. Empty for other pictures; after Clear
    // it only keeps its memory for the next picture.
    TBitmap32 premultipliedFrame_;
    std::optional<Rect> motionDirty_;
};

} // namespace gb
