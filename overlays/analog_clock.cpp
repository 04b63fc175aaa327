/*
 * Draws an analog clock overlay. The constructor loads a face and three hand images from the
 * package parameters. Place fixes the position on the target. RenderComposite copies the face into
 * Composite and draws the hour, minute and second hands over it, each rotated about its own
 * centre. DrawFrame re-renders at most once per whole second and draws Composite at the face's
 * position. Without the face parameter the constructor stops before setting Initialized.
 */
#include "overlays/analog_clock.h"

#include "platform/clock.h"

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace gb {

// Radians clockwise from twelve, at pi/30 per minute mark. For example, 15:30 gives (75 + 2.5) *
// pi/30 = 2pi + 17.5pi/30, which points the same way as 3:30, so the hour needs no reduction mod
// 12.
double HourHandAngle(int hour, int minute) { return (5.0 * hour + 5.0 * minute / 60.0) * std::numbers::pi / 30.0; }
// The minute hand creeps with the seconds: 20 min 30 s gives 20.5 * pi/30.
double MinuteHandAngle(int minute, int second) { return (minute + second / 60.0) * std::numbers::pi / 30.0; }
double SecondHandAngle(int second) { return second * std::numbers::pi / 30.0; }

TOverlayAnimationAnalogClock::TOverlayAnimationAnalogClock(TOverlayDataProvider *provider)
    : TOverlayAnimation(provider)
{
    if (!HasParam("o:clock:face"))
        return;
    LoadOverlayImage(Face, "o:clock:face");
    LoadOverlayImage(SecondHand, "o:clock:hand sec");
    LoadOverlayImage(MinuteHand, "o:clock:hand min");
    LoadOverlayImage(HourHand, "o:clock:hand h");
    PositionCode = ReadPositionCode("o:clock:position", "ClockPos", RandomPosition);
    PlacePending = RandomPosition;
    // Any number from a corrupt package keeps the placement arithmetic in range.
    Spacing = std::clamp(ReadParamInteger("o:clock:spacing"), -100000, 100000);
    Composite.setSize(Face.Width(), Face.Height());
    Composite.setDrawMode(DrawMode::Blend);
    Placed = false;
    Initialized = true;
}

// A false flag schedules a new placement for the next DrawFrame.
void TOverlayAnimationAnalogClock::NotifyItemChange(bool flag)
{
    TOverlayAnimation::NotifyItemChange(flag);
    if (!flag)
        PlacePending = true;
}

// Vertical and horizontal placement are chosen separately from one code. For example, W 1920, face
// width 200, Spacing 20 and top right give X = 1920 - 200 - 20 = 1700 and Y = 20.
void TOverlayAnimationAnalogClock::Place(const TBitmap32 &target)
{
    if (RandomPosition)
        PositionCode = RandomPlacement(Provider, "ClockPos", "CalendPos");
    const int32_t W = target.width(), H = target.height(), FW = Face.Width(), FH = Face.Height();
    switch (PositionCode) {
    case PlaceCenter: Face.Y = (H - FH) / 2; break;
    case PlaceTopLeft: case PlaceTopRight: case PlaceTopCenter: Face.Y = Spacing; break;
    case PlaceBottomLeft: case PlaceBottomRight: case PlaceBottomCenter: Face.Y = H - FH - Spacing; break;
    default: break;  // an unknown code keeps the previous place
    }
    switch (PositionCode) {
    case PlaceTopLeft: case PlaceBottomLeft: Face.X = Spacing; break;
    case PlaceTopRight: case PlaceBottomRight: Face.X = W - FW - Spacing; break;
    case PlaceCenter: case PlaceTopCenter: case PlaceBottomCenter: Face.X = (W - FW) / 2; break;
    default: break;
    }
    // The hands keep the face's origin, since they are drawn into Composite at the face's own
    // coordinates.
    for (TBitmapOverlay *hand : {&SecondHand, &MinuteHand, &HourHand}) {
        hand->X = Face.X;
        hand->Y = Face.Y;
    }
    Placed = true;
    PlacePending = false;
}

// The hand is rotated about its own centre into a transparent bitmap the size of the target, then
// blended in wherever its alpha is nonzero.
void RotateHandInto(TBitmap32 &target, TBitmap32 &hand, double angle)
{
    if (hand.isEmpty() || target.isEmpty())
        return;
    TBitmap32 turned(target.width(), target.height());
    turned.clear(0);
    // Opaque drawing copies the rotated hand's alpha into the cleared bitmap as it is; Blend is
    // restored afterwards.
    hand.setStretchFilter(StretchFilter::Linear);
    hand.setDrawMode(DrawMode::Opaque);
    // Integer halves: a hand 201 pixels wide turns about x = 100.
    const double cx = hand.width() / 2, cy = hand.height() / 2;
    QTransform t;
    t.translate(cx, cy);
    t.rotateRadians(angle);
    t.translate(-cx, -cy);
    hand.drawTransformed(turned, t);
    hand.setDrawMode(DrawMode::Blend);
    for (int y = 0; y < target.height(); ++y) {
        const uint32_t *src = turned.scanLine(y);
        uint32_t *dst = target.scanLine(y);
        for (int x = 0; x < target.width(); ++x) {
            const uint32_t a = AlphaOf(src[x]);
            if (a == 0)
                continue;
            // The face's alpha stays: a hand never shows beyond the face.
            dst[x] = (BlendPixel(src[x], dst[x], a) & 0x00FFFFFFu) | (dst[x] & 0xFF000000u);
        }
    }
}

void TOverlayAnimationAnalogClock::RenderComposite(const QDateTime &now)
{
    const QTime t = now.time();
    Composite.setSize(Face.Width(), Face.Height());
    // Opaque copy, so Composite starts as the exact face, alpha included, rather than the face
    // blended over old content.
    Face.Bitmap.setDrawMode(DrawMode::Opaque);
    Face.Bitmap.drawTo(Composite, 0, 0);
    Face.Bitmap.setDrawMode(DrawMode::Blend);
    // Order matters: the second hand, drawn last, lies on top.
    RotateHandInto(Composite, HourHand.Bitmap, HourHandAngle(t.hour(), t.minute()));
    RotateHandInto(Composite, MinuteHand.Bitmap, MinuteHandAngle(t.minute(), t.second()));
    RotateHandInto(Composite, SecondHand.Bitmap, SecondHandAngle(t.second()));
    Composite.setDrawMode(DrawMode::Blend);
    LastRenderTime = now;
    ++RenderCount;
    // Time until the next wall-clock second. For example, at msec 250 the next check falls 750 ms
    // later.
    nextSecondMs_ = NowMs() + uint32_t(1000 - OverlayLocalNow().time().msec());
}

namespace {

// Whole seconds: the hands move once a second, and so does the render.
QDateTime WholeSecondsNow()
{
    QDateTime now = OverlayLocalNow();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return now;
}

} // namespace

bool TOverlayAnimationAnalogClock::NeedsRedraw() const
{
    if (!Placed || PlacePending || !LastRenderTime.isValid())
        return true;
    // Until then, as MsBetween measures it, no redraw is reported and the wall clock is not read.
    if (MsBetween(nextSecondMs_, NowMs()) < 0)
        return false;
    return LastRenderTime != WholeSecondsNow();
}

// Empty until placed; Composite has the face's size, so this is the face's rectangle.
Rect TOverlayAnimationAnalogClock::LastBounds() const
{
    if (!Placed || PlacePending)
        return Rect();
    return Rect(Face.X, Face.Y, Face.X + Composite.width(), Face.Y + Composite.height());
}

void TOverlayAnimationAnalogClock::DrawFrame(TBitmap32 &target, int32_t elapsedMs)
{
    TOverlayAnimation::DrawFrame(target, elapsedMs);
    const QDateTime now = WholeSecondsNow();
    // Placement happens before rendering, so the first frame is already at its place.
    if (!Placed || PlacePending)
        Place(target);
    // The face is part of Composite, so it is not drawn on its own first:
    // twice-blended soft edges would look different on transition frames.
    if (!LastRenderTime.isValid() || LastRenderTime != now)
        RenderComposite(now);
    if (!Composite.isEmpty())
        Composite.drawTo(target, Face.X, Face.Y);
}

} // namespace gb
