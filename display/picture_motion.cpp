#include "display/picture_motion.h"

#include "display/picture_ops.h"
#include "display/slideshow.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "platform/trace.h"

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <exception>

namespace gb {

void TPictureMotion::BuildImageFrameBitmap(TBitmap32 &itemImage, Rect &imageRect, bool border)
{
    // The frame loop redraws the picture from here, border (and the 1-pixel
    // margin of the turning frame) included, so imageRect grows with the border.
    if (border)
        imageRect = Rect(imageRect.left - kWhiteBorderWidth, imageRect.top - kWhiteBorderWidth,
                         imageRect.right + kWhiteBorderWidth, imageRect.bottom + kWhiteBorderWidth);
    const int extra = config_.ImageFrame ? 2 : 0;
    const int w = std::max(0, imageRect.width() + extra);
    const int h = std::max(0, imageRect.height() + extra);
    // A picture of the same size as the last one (a screen-sized one, mostly)
    // is drawn into the last one's memory.
    if (spareFrameBitmap_.width() == w && spareFrameBitmap_.height() == h)
        ImageFrameBitmap = std::move(spareFrameBitmap_);
    spareFrameBitmap_ = TBitmap32();
    // The last premultiplied copy's memory serves this one's when the sizes match.
    TBitmap32 premultipliedSpare = std::move(premultipliedFrame_);
    premultipliedFrame_ = TBitmap32();
    const int m = config_.ImageFrame ? 1 : 0;
    if (!ImageFrameBitmap.setSizeUninitialized(w, h))
        return;
    // The stretch sets every pixel of its rectangle; only a margin or a
    // border leaves some to start transparent.
    if (m > 0 || border)
        ImageFrameBitmap.clear(0);
    itemImage.setStretchFilter(StretchFilter::Linear);
    itemImage.setDrawMode(DrawMode::Opaque);
    if (border) {
        itemImage.drawStretched(ImageFrameBitmap, Rect(20 + m, 20 + m, w - 20 - m, h - 20 - m));
        for (int i = 0; i < kWhiteBorderWidth; ++i)
            ImageFrameBitmap.frameRect(Rect(i + m, i + m, w - m - i, h - m - i), 0xFFFFFFFFu);
    } else {
        itemImage.drawStretched(ImageFrameBitmap, Rect(m, m, w - m, h - m));
    }
    ImageFrameBitmap.setDrawMode(DrawMode::Blend);
    ImageFrameBitmap.setStretchFilter(StretchFilter::Linear);
    // The largest centred rectangle of opaque pixels (a masked picture's
    // middle): the frame loop leaves the background under it alone.
    opaqueSource_ = Rect();
    if (!config_.SlideZoom && !config_.ImageFrame)
        return;
    const auto inset = [&](int k) { return Rect(m + k * w / 64, m + k * h / 64, w - m - k * w / 64, h - m - k * h / 64); };
    // Insets of k/64 of the size on each side; 32 leaves nothing. The
    // smallest opaque one lies in (notOpaque, opaque].
    int notOpaque = 0, opaque = 32;
    if (ImageFrameBitmap.isOpaque(inset(0))) {
        opaque = 0;
    } else {
        while (opaque - notOpaque > 1) {
            const int mid = (notOpaque + opaque) / 2;
            if (ImageFrameBitmap.isOpaque(inset(mid)))
                opaque = mid;
            else
                notOpaque = mid;
        }
    }
    if (opaque < 32)
        opaqueSource_ = inset(opaque);
    if (opaque != 0 || m > 0) {
        premultipliedFrame_ = std::move(premultipliedSpare);
        premultipliedFrame_ = ImageFrameBitmap;
        premultipliedFrame_.premultiply();
    }
}

bool TPictureMotion::LoadGif(const QByteArray &data)
{
    animatedGif_ = gif_.Load(data);
    return animatedGif_;
}

void TPictureMotion::Begin(const Rect &imageRect, bool composed, bool unpainted)
{
    unpainted_ = unpainted;
    imageRect_ = imageRect;
    framesDrawn_ = 0;
    motionDirty_.reset();
    // Pictures piled on the background keep its alpha in the composition,
    // the frame loop's background has none: those are drawn afresh.
    composed_ = composed && !outputs_.KeepOnBackground;
    if (!animatedGif_ && outputs_.Count() > 0 && !outputs_.TargetDisplay().isEmpty()) {
        motionStart_ = NowMs();
        startRect_ = imageRect_;
        const int L = imageRect_.left, T = imageRect_.top, R = imageRect_.right, B = imageRect_.bottom;
        if ((config_.SlideZoom || config_.ImageFrame) && R - L > 0) {
            const int c = Random((R - L) / 5) + (R - L) / 20;
            const int d = config_.SlideZoom ? Random(c) : c / 2;
            const int e = static_cast<int>(std::nearbyint(double(c) / (R - L) * (B - T)));
            const int f = config_.SlideZoom ? Random(e) : e / 2;
            endRect_ = Rect(L - d, T - f, R + c - d, B + e - f);
        } else {
            endRect_ = startRect_;
        }
        endAngle_ = 0;
        if (config_.ImageFrame) {
            if (T != 0 || B != outputs_.TargetDisplay().height()) {
                endAngle_ = Random(11) - 5;
            } else {
                const double hh = (endRect_.bottom - endRect_.top) / 2.0;
                const double hw = (endRect_.right - endRect_.left) / 2.0;
                const double cy = endRect_.top + hh;
                const double m = std::sqrt(hh * hh + hw * hw);
                const double r = (endRect_.bottom - B) < (T - endRect_.top) ? std::asin(std::clamp((B - cy) / m, -1.0, 1.0))
                                                                            : std::asin(std::clamp((cy - T) / m, -1.0, 1.0));
                const double deg = 180.0 / M_PI;
                endAngle_ = static_cast<int32_t>(std::floor(r * deg - std::asin(std::clamp(hh / m, -1.0, 1.0)) * deg));
                if (Random(2) == 0)
                    endAngle_ = -endAngle_;
            }
        }
        currentRect_[0] = startRect_.left;
        currentRect_[1] = startRect_.top;
        currentRect_[2] = startRect_.right;
        currentRect_[3] = startRect_.bottom;
        currentAngle_ = 0;
    }
    if (animatedGif_) {
        frameIndex_ = 0;
        frameStart_ = NowMs();
    }
    // With nothing moving (no motion, no GIF frames) a step after the first
    // redraws only the clock and calendar where they change, else nothing.
    motionStatic_ = !animatedGif_ && endRect_ == startRect_ && endAngle_ == 0;
    outputs_.KeepCleanFrame = (motionStatic_ || animatedGif_) && outputs_.HasAnimatedOverlays();
    gifShown_ = -1;
    if (composed_ && !animatedGif_ && !motionStatic_) {
        // The composed frame differs from the background only where the
        // picture and the bitmap overlays are: the first moving frame
        // restores just that (and what it draws itself).
        const int m = config_.ImageFrame ? 1 : 0;
        const Rect picture(imageRect_.left - m, imageRect_.top - m, imageRect_.left - m + ImageFrameBitmap.width(),
                           imageRect_.top - m + ImageFrameBitmap.height());
        if (const std::optional<Rect> overlays = outputs_.OverlayBounds())
            motionDirty_ = picture.united(*overlays);
    }
}

void TPictureMotion::UpdateMotion(int64_t slideMs)
{
    const int64_t I = slideMs;
    const int64_t t = MsBetween(motionStart_, NowMs());
    int64_t c;
    if (I >= 2000) {
        if (t < 1000) {
            const double x = t / 1000.0;
            c = std::llround(x * x * 1000 / 2);
        } else if (I - t < 1000) {
            // A late frame (past the slide time) stays at the end of the travel
            // instead of running the ease-out parabola backwards.
            const double x = std::min<int64_t>(t - (I - 1000), 1000) / 1000.0;
            c = std::llround((1 - (1 - x) * (1 - x)) * 1000 / 2) + (I - 1000) - 500;
        } else {
            c = t - 500;
        }
    } else {
        c = t;
    }
    // Compared as unsigned 32-bit numbers: below 1000 ms there is no bound.
    if (static_cast<uint32_t>(c) > static_cast<uint32_t>(I - 1000))
        c = static_cast<int32_t>(static_cast<uint32_t>(I - 1000));
    if (I <= 0)
        return;
    const int32_t c32 = static_cast<int32_t>(c);
    const int32_t starts[4] = {startRect_.left, startRect_.top, startRect_.right, startRect_.bottom};
    const int32_t ends[4] = {endRect_.left, endRect_.top, endRect_.right, endRect_.bottom};
    for (int i = 0; i < 4; ++i)
        currentRect_[i] = starts[i] + static_cast<double>(static_cast<int32_t>((ends[i] - starts[i]) * c32)) / I;
    currentAngle_ = static_cast<double>(c32) / I * endAngle_;
}

void TPictureMotion::GifStep(bool final)
{
    // Between two GIF frames only the clock and calendar may change.
    if (final || frameIndex_ != gifShown_ || !outputs_.KeepCleanFrame || !outputs_.PresentOverlayDamage()) {
        TBitmap32 &display = outputs_.TargetDisplay();
        outputs_.UpdateBackgroundCopy();
        outputs_.BackgroundCopy.drawTo(display, 0, 0);
        if (const TBitmap32 *frame = gif_.Frame(frameIndex_)) {
            gifFrame_ = *frame;
            ReplaceTransparentColor(gifFrame_, config_.BackColor1);
            gifFrame_.setDrawMode(DrawMode::Blend);
            gifFrame_.setStretchFilter(StretchFilter::Linear);
            gifFrame_.drawTo(display, imageRect_);
        }
        outputs_.PresentFrame(final);
        gifShown_ = frameIndex_;
        // The last frame is only committed: the next slide replaces it.
        if (!final)
            host_.PaintScreen(std::max(0, outputs_.TargetScreen));
        unpainted_ = false;
    }
    const uint32_t now = NowMs();
    // One frame per step at most: a late step shows the next frame, not a later one.
    if (MsBetween(frameStart_, now) >= gif_.Delay(frameIndex_)) {
        ++frameIndex_;
        frameStart_ = now;
        if (frameIndex_ >= gif_.FrameCount())
            frameIndex_ = gif_.Loops() ? 0 : gif_.FrameCount() - 1;
    }
}

void TPictureMotion::Step(bool final, int64_t slideMs)
{
    try {
        if (animatedGif_ && !gif_.IsEmpty() && outputs_.Count() > 0 && !outputs_.TargetDisplay().isEmpty())
            GifStep(final);
        else
            MotionStep(final, slideMs);
        // Whatever the step drew, the slide's frame reaches the window.
        if (unpainted_ && outputs_.Count() > 0)
            host_.PaintScreen(std::max(0, outputs_.TargetScreen));
        unpainted_ = false;
    } catch (const std::exception &e) {
        Trace(QStringLiteral("Frame of the moving picture failed: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        Trace(QStringLiteral("Frame of the moving picture failed"));
    }
}

bool TPictureMotion::StaticStep(bool final)
{
    if (!motionStatic_ || outputs_.Count() == 0)
        return false;
    const int screen = std::max(0, outputs_.TargetScreen);
    if (screen >= outputs_.Count())
        return false;
    TScreenOutput &s = outputs_.Screen(screen);
    if (!final && composed_ && framesDrawn_ == 0) {
        if (!s.Overlays.empty()) {
            outputs_.PresentFrame(false, true);
            const std::optional<Rect> overlays = outputs_.OverlayBounds();
            if (overlays && !unpainted_)
                host_.PaintScreenRect(screen, *overlays);
            else
                host_.PaintScreen(screen);
            unpainted_ = false;
        } else {
            outputs_.RefreshOtherScreens(screen);
        }
        composed_ = false;
        ++framesDrawn_;
        return true;
    }
    if (final && framesDrawn_ > 0) {
        // The frame before its animated overlays is the one committed.
        if (s.HasCleanFrame)
            outputs_.CommitFrame(screen, s.CleanFrame);
        else if (s.Overlays.empty())
            outputs_.CommitFrame(screen, s.DisplayBuffer);
        else
            return false;
        s.HasCleanFrame = false;
        return true;
    }
    return false;
}

void TPictureMotion::MotionStep(bool final, int64_t slideMs)
{
    if (!ImageFrameBitmap.isEmpty() && StaticStep(final))
        return;
    const bool skip = !final && motionStatic_ && framesDrawn_ > 0 &&
                      (!outputs_.KeepCleanFrame || outputs_.PresentOverlayDamage());
    if (skip)
        motionDirty_.reset();
    if (!skip && outputs_.Count() > 0 && !ImageFrameBitmap.isEmpty() && !outputs_.TargetDisplay().isEmpty()) {
        // Not before the first frame: moving the buffer costs a frame
        // copy that the picture's first appearance should not wait for.
        if (framesDrawn_ > 0 && !motionStatic_)
            host_.PrepareScreenFrame(std::max(0, outputs_.TargetScreen));
        TBitmap32 &display = outputs_.TargetDisplay();
        if (!final)
            UpdateMotion(slideMs);
        ImageFrameBitmap.setStretchFilter(StretchFilter::Linear);
        ImageFrameBitmap.setDrawMode(DrawMode::Blend);
        const bool moves = config_.SlideZoom || config_.ImageFrame;
        QTransform tr;
        if (moves) {
            const int sw = startRect_.width();
            const double s = sw != 0 ? (currentRect_[2] - currentRect_[0]) / sw : 1.0;
            const double off = config_.ImageFrame ? 1.0 : 0.0;
            tr.translate(startRect_.left - off, startRect_.top - off);
            tr.translate(currentRect_[0] - startRect_.left, currentRect_[1] - startRect_.top);
            tr.scale(s, s);
            if (config_.ImageFrame) {
                const double cx = ImageFrameBitmap.width() / 2, cy = ImageFrameBitmap.height() / 2;
                tr.translate(cx, cy);
                tr.rotate(currentAngle_);
                tr.translate(-cx, -cy);
            }
        }
        // Only what the last frame and this one draw differs from the
        // background, and what the picture covers opaquely is set anyway.
        // Without the last frame's bounds the whole frame is restored.
        const Rect drawn = (moves ? ImageFrameBitmap.transformedBounds(tr)
                                  : Rect(startRect_.left, startRect_.top, startRect_.left + ImageFrameBitmap.width(),
                                         startRect_.top + ImageFrameBitmap.height()))
                               .intersected(display.boundsRect());
        if (motionDirty_)
            outputs_.RestoreBackground(motionDirty_->united(drawn),
                                      moves ? ImageFrameBitmap.transformedCover(tr, opaqueSource_) : Rect());
        else
            outputs_.RestoreBackground(display.boundsRect(), Rect());
        if (moves && !premultipliedFrame_.isEmpty()) {
            premultipliedFrame_.setStretchFilter(StretchFilter::Linear);
            premultipliedFrame_.setDrawMode(DrawMode::Blend);
            premultipliedFrame_.drawTransformed(display, tr);
        } else if (moves) {
            ImageFrameBitmap.drawTransformed(display, tr);
        }
        else
            ImageFrameBitmap.drawTo(display, startRect_.left, startRect_.top);
        outputs_.PresentFrame(final);
        const std::optional<Rect> overlays = outputs_.OverlayBounds();
        const int screen = std::max(0, outputs_.TargetScreen);
        if (final)
            ;  // only committed: the next slide replaces it
        else if (motionDirty_ && overlays && !unpainted_)
            host_.PaintScreenRect(screen, motionDirty_->united(drawn.united(*overlays)));
        else
            host_.PaintScreen(screen);
        unpainted_ = false;
        if (overlays && !final)
            motionDirty_ = drawn.united(*overlays);
        else
            motionDirty_.reset();
        composed_ = false;
        ++framesDrawn_;
    }
}


void TPictureMotion::Clear()
{
    animatedGif_ = false;
    gif_.Clear();
    if (!ImageFrameBitmap.isEmpty())
        spareFrameBitmap_ = std::move(ImageFrameBitmap);
    ImageFrameBitmap = TBitmap32();
    // Kept, like the picture's memory, for the next picture of its size; no
    // step draws without ImageFrameBitmap.
    motionDirty_.reset();
}

} // namespace gb
