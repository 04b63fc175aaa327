#include "display/screens.h"

#include "platform/clock.h"

#include <gtest/gtest.h>

namespace gb {
namespace {

// Paints a dot and notes how it was called.
class DotOverlay : public TScreenOverlay {
public:
    struct Call { int kind; int32_t elapsed; bool immediate; };
    std::vector<Call> calls;
    void DrawFrame(TBitmap32 &buffer, bool immediate, int outputKind, int32_t elapsedMs) override
    {
        calls.push_back({outputKind, elapsedMs, immediate});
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
    EXPECT_EQ(clockFace.calls[0].kind, 1);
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
    outputs.RefreshOtherScreens(true, 2);
    EXPECT_EQ(outputs.Screen(1).DisplayBuffer.pixel(5, 5), 0xFF222222u);
    EXPECT_EQ(outputs.Screen(1).DisplayBuffer.pixel(0, 0), 0xFFABCDEFu);
    EXPECT_EQ(second.calls.size(), 1u);
    EXPECT_EQ(second.calls[0].kind, 2);
    EXPECT_TRUE(third.calls.empty());  // the current screen is not touched
    EXPECT_EQ(painted, std::vector<int>{1});
    // Screens without animated overlays keep their last frame.
    outputs.Screen(1).Overlays.clear();
    painted.clear();
    outputs.RefreshOtherScreens(true, 0);
    EXPECT_EQ(painted, std::vector<int>{2});
    EXPECT_EQ(third.calls.back().kind, 3);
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
    EXPECT_TRUE(face.calls[0].immediate);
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
