#pragma once
// The analog clock: face and three hands from the package, placed by a
// position code, re-rendered at most once a second.
#include "overlays/overlay_animation.h"

#include <QDateTime>

namespace gb {

// Hand angles in radians, clockwise from twelve o'clock, for a whole-second time.
double HourHandAngle(int hour, int minute);
double MinuteHandAngle(int minute, int second);
double SecondHandAngle(int second);

class TOverlayAnimationAnalogClock : public TOverlayAnimation {
public:
    explicit TOverlayAnimationAnalogClock(TOverlayDataProvider *provider);

    void DrawFrame(TBitmap32 &target, int32_t elapsedMs) override;
    void NotifyItemChange(bool flag) override;
    // Once placed, the clock changes only when the displayed second does.
    bool NeedsRedraw() const override;
    Rect LastBounds() const override;

    int32_t PositionCode = 0;
    int32_t Spacing = 0;
    bool RandomPosition = false;
    bool Placed = false;
    TBitmapOverlay Face, SecondHand, MinuteHand, HourHand;
    // The face with the hands of LastRenderTime, the face's alpha kept.
    TBitmap32 Composite;
    QDateTime LastRenderTime;
    bool PlacePending = false;
    // How often Composite was rendered (the once-a-second rule is tested on it).
    int RenderCount = 0;

private:
    void Place(const TBitmap32 &target);
    // NowMs at which the displayed second is next due to change: reading the
    // local time costs a time-zone lookup, so it is read only around then.
    uint32_t nextSecondMs_ = 0;
    void RenderComposite(const QDateTime &now);
};

// Rotates hand about its centre by angle onto target (same size as the
// hand's frame), blending it in while keeping target's alpha, so the hand
// shows only where target is not transparent.
void RotateHandInto(TBitmap32 &target, TBitmap32 &hand, double angle);

} // namespace gb
