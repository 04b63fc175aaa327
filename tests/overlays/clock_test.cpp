// The analog clock: angles, placement, the once-a-second composite, and
// hands that stay on the face.
#include "overlay_support.h"
#include "overlays/analog_clock.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace gb;
using namespace gbtest;

namespace {

constexpr QRgb kFace = 0xFF404040, kHour = 0xFFFF0000, kMinute = 0xFF00FF00, kSecond = 0xFF0000FF;

FakeProvider ClockProvider(int w, int h, int32_t position, int32_t spacing, bool hands = true)
{
    FakeProvider p;
    p.items["o:clock:face"] = Png(DiscFace(w, h, kFace));
    if (hands) {
        p.items["o:clock:hand h"] = Png(TwelveHand(w, h, kHour));
        p.items["o:clock:hand min"] = Png(TwelveHand(w, h, kMinute));
        p.items["o:clock:hand sec"] = Png(TwelveHand(w, h, kSecond));
    }
    p.SetInt("o:clock:position", position);
    p.SetInt("o:clock:spacing", spacing);
    return p;
}

// The colour of the composite at a distance from the face's centre in a
// direction given clockwise from twelve, in degrees.
uint32_t At(const TBitmap32 &b, double degrees, double radius)
{
    const double a = degrees * std::numbers::pi / 180;
    const int x = int(std::lround(b.width() / 2 + radius * std::sin(a)));
    const int y = int(std::lround(b.height() / 2 - radius * std::cos(a)));
    return b.pixel(x, y) & 0x00FFFFFFu;
}

} // namespace

TEST(AnalogClock, AnglesAtHalfPastThree)
{
    // 15:30:00: a full turn plus a quarter and 15 degrees, the minute hand down, the second hand up.
    EXPECT_DOUBLE_EQ(HourHandAngle(15, 30), 77.5 * std::numbers::pi / 30);
    EXPECT_DOUBLE_EQ(MinuteHandAngle(30, 0), std::numbers::pi);
    EXPECT_DOUBLE_EQ(SecondHandAngle(0), 0.0);
    EXPECT_DOUBLE_EQ(MinuteHandAngle(30, 30), 30.5 * std::numbers::pi / 30);
}

TEST(AnalogClock, HandsPointWhereTheTimeSays)
{
    FakeProvider p = ClockProvider(121, 121, 1, 0);
    LocalTime t(QDateTime(QDate(2026, 5, 4), QTime(15, 30, 0)));
    TOverlayAnimationAnalogClock clock(&p);
    ASSERT_TRUE(clock.Initialized);
    TBitmap32 frame(300, 200);
    frame.clear(0xFF000000u);
    clock.DrawFrame(frame, 0);  // minute 30, second 0 on the very first frame still renders
    ASSERT_EQ(clock.RenderCount, 1);
    const TBitmap32 &c = clock.Composite;
    EXPECT_EQ(At(c, 0, 40), kSecond & 0xFFFFFFu);     // up
    EXPECT_EQ(At(c, 180, 40), kMinute & 0xFFFFFFu);   // down
    EXPECT_EQ(At(c, 105, 40), kHour & 0xFFFFFFu);     // between three and four
    EXPECT_EQ(At(c, 90, 40), kFace & 0xFFFFFFu);      // nothing at three
    EXPECT_EQ(At(c, 270, 40), kFace & 0xFFFFFFu);     // nor at nine
    // The composite lands on the frame at the face's place, top left.
    EXPECT_EQ(frame.pixel(60, 20) & 0xFFFFFFu, kSecond & 0xFFFFFFu);
    EXPECT_EQ(frame.pixel(1, 1), 0xFF000000u);  // transparent corner of the face
}

TEST(AnalogClock, PlacementByPositionCode)
{
    struct Case {
        int32_t code, spacing, fw, fh;
        int x, y;
    };
    const Case cases[] = {
        {2, 10, 200, 200, 1710, 10},     // top right
        {0, 10, 200, 200, 860, 440},     // centre: spacing does not count
        {0, 0, 201, 203, 859, 438},      // odd difference rounds toward zero
        {0, 0, 2000, 1200, -40, -60},    // larger than the output: drawn clipped
        {1, 7, 100, 50, 7, 7},
        {3, 5, 100, 50, 910, 5},
        {4, 5, 100, 50, 5, 1025},
        {5, 5, 100, 50, 1815, 1025},
        {6, 5, 100, 50, 910, 1025},
        {9, 5, 100, 50, 0, 0},           // unknown code: stays at (0, 0)
    };
    LocalTime t(QDateTime(QDate(2026, 5, 4), QTime(9, 0, 0)));
    for (const Case &k : cases) {
        FakeProvider p = ClockProvider(k.fw, k.fh, k.code, k.spacing, false);
        TOverlayAnimationAnalogClock clock(&p);
        TBitmap32 frame(1920, 1080);
        clock.DrawFrame(frame, 0);
        EXPECT_EQ(clock.Face.X, k.x) << "code " << k.code;
        EXPECT_EQ(clock.Face.Y, k.y) << "code " << k.code;
        EXPECT_EQ(clock.HourHand.X, k.x);
        EXPECT_EQ(clock.SecondHand.Y, k.y);
        EXPECT_EQ(p.GetSharedValue("ClockPos"), QByteArray::number(k.code));
    }
}

TEST(AnalogClock, CompositeRenderedAtMostOnceASecond)
{
    FakeProvider p = ClockProvider(61, 61, 1, 0);
    LocalTime t(QDateTime(QDate(2026, 5, 4), QTime(10, 0, 0, 100)));
    TOverlayAnimationAnalogClock clock(&p);
    TBitmap32 frame(200, 200);
    for (int tick = 0; tick < 50; ++tick) {  // 50 frames within the same second
        clock.DrawFrame(frame, 16);
        t.now = t.now.addMSecs(16);
    }
    EXPECT_EQ(clock.RenderCount, 1);
    t.now = QDateTime(QDate(2026, 5, 4), QTime(10, 0, 1, 0));
    clock.DrawFrame(frame, 16);
    EXPECT_EQ(clock.RenderCount, 2);
    // An hour later to the second: the hour hand must move too.
    t.now = QDateTime(QDate(2026, 5, 4), QTime(11, 0, 1, 0));
    clock.DrawFrame(frame, 16);
    EXPECT_EQ(clock.RenderCount, 3);
}

// Hands as large as their frame, over a face whose outer ring is transparent:
// not one pixel outside the face's opaque square may change.
TEST(AnalogClock, HandsNeverLeaveTheFace)
{
    const int n = 101;
    QImage face(n, n, QImage::Format_ARGB32);
    face.fill(Qt::transparent);
    for (int y = 30; y < 71; ++y)
        for (int x = 30; x < 71; ++x)
            face.setPixel(x, y, x == 30 || y == 30 ? 0x80808080 : 0xFF808080);  // a half-transparent edge
    QImage bar(n, n, QImage::Format_ARGB32);
    bar.fill(Qt::transparent);
    for (int y = 0; y <= n / 2; ++y)
        for (int x = n / 2 - 3; x <= n / 2 + 3; ++x)
            bar.setPixel(x, y, 0xFFFFFF00);
    FakeProvider p;
    p.items["o:clock:face"] = Png(face);
    for (const char *k : {"o:clock:hand h", "o:clock:hand min", "o:clock:hand sec"})
        p.items[k] = Png(bar);
    p.SetInt("o:clock:position", 1);
    for (const QTime time : {QTime(1, 37, 52), QTime(10, 7, 22), QTime(4, 44, 8)}) {
        LocalTime t(QDateTime(QDate(2026, 5, 4), time));
        TOverlayAnimationAnalogClock clock(&p);
        TBitmap32 frame(n + 20, n + 20);
        frame.clear(0xFF0000FFu);
        clock.DrawFrame(frame, 0);
        bool handSeen = false;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const uint32_t fa = qAlpha(face.pixel(x, y));
                ASSERT_EQ(AlphaOf(clock.Composite.pixel(x, y)), fa) << x << "," << y;
                if (fa == 0) {
                    ASSERT_EQ(frame.pixel(x, y), 0xFF0000FFu) << x << "," << y;
                }
                handSeen |= (clock.Composite.pixel(x, y) & 0xFFFFFFu) == 0xFFFF00u;
            }
        EXPECT_TRUE(handSeen);
    }
}

TEST(AnalogClock, MissingHandsDrawTheFaceAlone)
{
    FakeProvider p = ClockProvider(41, 41, 1, 0, false);
    LocalTime t(QDateTime(QDate(2026, 5, 4), QTime(8, 20, 40)));
    TOverlayAnimationAnalogClock clock(&p);
    TBitmap32 frame(100, 100);
    frame.clear(0xFF000000u);
    clock.DrawFrame(frame, 0);
    EXPECT_EQ(frame.pixel(20, 20), 0xFF000000u | (kFace & 0xFFFFFFu));
    EXPECT_EQ(frame.pixel(60, 60), 0xFF000000u);
}

TEST(AnalogClock, NoFaceNoClock)
{
    FakeProvider p;
    p.items["o:clock:hand h"] = Png(TwelveHand(20, 20, kHour));
    TOverlayAnimationAnalogClock clock(&p);
    EXPECT_FALSE(clock.Initialized);
}

TEST(AnalogClock, AsksForARedrawOnlyWhenTheSecondChanges)
{
    FakeProvider p = ClockProvider(50, 40, 5, 4, false);
    ManualClock ms;
    ms.install();
    LocalTime t(QDateTime(QDate(2026, 5, 4), QTime(10, 0, 0, 900)));
    TOverlayAnimationAnalogClock clock(&p);
    EXPECT_TRUE(clock.NeedsRedraw());
    EXPECT_TRUE(clock.LastBounds().isEmpty());
    TBitmap32 frame(300, 200);
    clock.DrawFrame(frame, 0);
    EXPECT_FALSE(clock.NeedsRedraw());
    EXPECT_EQ(clock.LastBounds(), Rect(246, 156, 296, 196));
    t.now = t.now.addMSecs(99);
    ms.advance(99);
    EXPECT_FALSE(clock.NeedsRedraw());
    t.now = t.now.addMSecs(1);
    ms.advance(1);
    EXPECT_TRUE(clock.NeedsRedraw());
    clock.DrawFrame(frame, 0);
    EXPECT_FALSE(clock.NeedsRedraw());
    clock.NotifyItemChange(false);  // may move: a whole frame is wanted
    EXPECT_TRUE(clock.NeedsRedraw());
    EXPECT_TRUE(clock.LastBounds().isEmpty());
}
