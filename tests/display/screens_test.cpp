#include "display/screens.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

namespace gb {
namespace {

// Paints a dot and notes how it was called.
class DotOverlay : public TScreenOverlay {
public:
    struct Call { int32_t elapsed; };
    std::vector<Call> calls;
    void DrawFrame(TBitmap32 &buffer, int32_t elapsedMs) override
    {
        calls.push_back({elapsedMs});
        buffer.setPixel(0, 0, 0xFFABCDEFu);
    }
};

class ScreensTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.install();
        outputs.Setup({QRect(0, 0, 40, 30), QRect(40, 0, 40, 30), QRect(80, 0, 20, 20)});
        outputs.Invalidate = [this](int s) { painted.push_back(s); };
    }
    ManualClock clock;
    TScreenOutputs outputs;
    std::vector<int> painted;
};

TEST(Screens, CountFollowsTheMonitorsUpToFive)
{
    EXPECT_EQ(ScreenCountFor(3, true), 1);
    EXPECT_EQ(ScreenCountFor(3, false), 3);
    EXPECT_EQ(ScreenCountFor(6, false), 5);
    EXPECT_EQ(ScreenCountFor(0, false), 1);
}

TEST_F(ScreensTest, CommitKeepsTheFrameWithoutAnimatedOverlays)
{
    DotOverlay clockFace;
    outputs.Screen(0).Overlays.push_back(&clockFace);
    outputs.TargetScreen = 0;
    TBitmapOverlay logo;
    logo.SetRect(Rect(10, 10, 12, 12));
    logo.Bitmap.clear(0xFF00FF00u);
    outputs.BitmapOverlays[0] = &logo;
    outputs.Screen(0).DisplayBuffer.clear(0xFF101010u);
    outputs.PresentFrame(true);
    const TScreenOutput &s = outputs.Screen(0);
    EXPECT_EQ(s.DisplayBuffer.pixel(0, 0), 0xFFABCDEFu);  // the clock on the display
    EXPECT_EQ(s.BaseFrame.pixel(0, 0), 0xFF101010u);      // but not in the committed frame
    EXPECT_EQ(s.BaseFrame.pixel(10, 10), 0xFF00FF00u);    // bitmap overlays are part of it
    ASSERT_EQ(clockFace.calls.size(), 1u);
    EXPECT_EQ(clockFace.calls[0].elapsed, 0);
    clock.advance(40);
    outputs.PresentFrame(false);
    EXPECT_EQ(clockFace.calls.back().elapsed, 40);
}

TEST_F(ScreensTest, OtherScreensWithOverlaysAreRefreshedFromTheirCommittedFrame)
{
    DotOverlay second, third;
    outputs.Screen(1).Overlays.push_back(&second);
    outputs.Screen(2).Overlays.push_back(&third);
    outputs.Screen(1).BaseFrame.clear(0xFF222222u);
    outputs.Screen(1).DisplayBuffer.clear(0xFF999999u);
    outputs.RefreshOtherScreens(2);
    EXPECT_EQ(outputs.Screen(1).DisplayBuffer.pixel(5, 5), 0xFF222222u);
    EXPECT_EQ(outputs.Screen(1).DisplayBuffer.pixel(0, 0), 0xFFABCDEFu);
    EXPECT_EQ(second.calls.size(), 1u);
    EXPECT_TRUE(third.calls.empty());  // the current screen is not touched
    EXPECT_EQ(painted, std::vector<int>{1});
    // Screens without animated overlays keep their last frame.
    outputs.Screen(1).Overlays.clear();
    painted.clear();
    outputs.RefreshOtherScreens(0);
    EXPECT_EQ(painted, std::vector<int>{2});
    EXPECT_EQ(third.calls.size(), 1u);
}

TEST_F(ScreensTest, TransitionFramesGetTheActiveScreensOverlays)
{
    DotOverlay face;
    outputs.Screen(1).Overlays.push_back(&face);
    outputs.ActiveScreen = 1;
    TBitmap32 frame(40, 30);
    frame.clear(0xFF000000u);
    outputs.TransitionFrameHook(frame);
    EXPECT_EQ(frame.pixel(0, 0), 0xFFABCDEFu);
    ASSERT_EQ(face.calls.size(), 1u);
    EXPECT_TRUE(outputs.Screen(1).BaseFrame.pixel(0, 0) != 0xFFABCDEFu);
}

TEST_F(ScreensTest, KeepOnBackgroundCopiesTheCommittedFrameOntoTheBackground)
{
    outputs.KeepOnBackground = true;
    outputs.TargetScreen = 1;
    outputs.Screen(1).DisplayBuffer.clear(0xFF445566u);
    outputs.PresentFrame(true);
    EXPECT_EQ(outputs.Screen(1).ScreenBackground.pixel(3, 3), 0xFF445566u);
    EXPECT_EQ(outputs.Screen(0).ScreenBackground.pixel(3, 3), 0xFF000000u);
}

} // namespace
} // namespace gb

namespace gb {
namespace {

// A half-transparent square whose colour the test changes; it asks for a
// redraw only when told.
class SquareOverlay : public TScreenOverlay {
public:
    SquareOverlay(Rect r, uint32_t colour) : rect(r), colour(colour) {}
    void DrawFrame(TBitmap32 &buffer, int32_t) override
    {
        TBitmap32 square(rect.width(), rect.height());
        square.clear(colour);
        square.setDrawMode(DrawMode::Blend);
        square.drawTo(buffer, rect.left, rect.top);
        drawn = true;
        ++draws;
    }
    bool NeedsRedraw() const override { return changed; }
    Rect LastBounds() const override { return drawn ? rect : Rect(); }
    Rect rect;
    uint32_t colour;
    bool changed = false;
    bool drawn = false;
    int draws = 0;
};

// A still frame: a pattern that no two neighbouring pixels share.
void FillPattern(TBitmap32 &b)
{
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            b.setPixel(x, y, 0xFF000000u | uint32_t(x * 7 + y * 131) * 2654435761u >> 8);
}

} // namespace

// Redrawing only the overlays that change gives exactly the pixels of a
// whole recomposition, and repaints only their rectangles.
TEST_F(ScreensTest, OverlayDamageEqualsAWholeRecomposition)
{
    outputs.Setup({QRect(0, 0, 64, 48)});
    std::vector<Rect> rects;
    outputs.InvalidateRect = [&](int s, const Rect &r) {
        EXPECT_EQ(s, 0);
        rects.push_back(r);
    };
    outputs.TargetScreen = 0;
    outputs.KeepCleanFrame = true;
    TBitmapOverlay logo;
    logo.SetRect(Rect(30, 2, 40, 12));
    logo.Bitmap.clear(0x8000FF00u);
    outputs.BitmapOverlays[0] = &logo;
    SquareOverlay clockFace(Rect(40, 0, 60, 20), 0x80FF0000u);  // overlaps the logo and the calendar
    SquareOverlay calendar(Rect(50, 10, 64, 30), 0x800000FFu);
    SquareOverlay far(Rect(0, 30, 10, 40), 0x80FFFF00u);
    for (SquareOverlay *o : {&clockFace, &calendar, &far})
        outputs.Screen(0).Overlays.push_back(o);

    auto compose = [&](TBitmap32 &display) {
        FillPattern(display);
        outputs.PresentFrame(false);
    };
    TBitmap32 &display = outputs.Screen(0).DisplayBuffer;
    compose(display);
    painted.clear();

    // Nothing changed: nothing drawn, nothing painted.
    ASSERT_TRUE(outputs.PresentOverlayDamage());
    EXPECT_TRUE(rects.empty());
    EXPECT_EQ(far.draws, 1);

    // The clock ticks: it and the calendar it overlaps are redrawn, the far one is not.
    clockFace.colour = 0x80FF8000u;
    clockFace.changed = true;
    ASSERT_TRUE(outputs.PresentOverlayDamage());
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], Rect(40, 0, 64, 30));
    EXPECT_EQ(far.draws, 1);
    EXPECT_TRUE(painted.empty());  // no whole-screen repaint
    const TBitmap32 damaged = display;
    compose(display);
    for (int y = 0; y < display.height(); ++y)
        for (int x = 0; x < display.width(); ++x)
            ASSERT_EQ(damaged.pixel(x, y), display.pixel(x, y)) << x << "," << y;

    // An overlay that is about to move asks for a whole frame.
    calendar.drawn = false;
    calendar.changed = true;
    EXPECT_FALSE(outputs.PresentOverlayDamage());
    // A committed frame keeps no clean copy.
    compose(display);
    outputs.PresentFrame(true);
    EXPECT_FALSE(outputs.PresentOverlayDamage());
}

} // namespace gb
