// The picture frame's turn (package flag ImageFrame): the end angle a still
// picture turns to (-5 to +5 degrees, or for a picture as high as the screen
// the largest turn that keeps it over the screen's top and bottom, either
// way round), and where the turned picture lands.
#include "display/slideshow.h"

#include "display/placement.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "fake_show_host.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace gb {
namespace {

constexpr uint32_t kRed = 0xFFFF0000u, kBlack = 0xFF000000u;

class PictureFrame : public ::testing::Test {
protected:
    void SetUp() override { clock.install(); }
    void TearDown() override { SetRandomSource(nullptr); }

    // Random(n) answers by n (0 for any other n); every n asked is kept.
    void Answer(std::map<int, int> answers)
    {
        asked.clear();
        SetRandomSource([this, answers](int n) {
            asked.push_back(n);
            const auto it = answers.find(n);
            return it == answers.end() ? 0 : it->second;
        });
    }
    // A new show of two red pictures of w x h, centred unscaled on a black
    // 320 x 240 screen, in a frame.
    TSlideShow &Start(int w, int h, bool slideZoom = false)
    {
        show.reset();
        host = std::make_unique<FakeHost>();
        for (int i = 0; i < 2; ++i)
            host->Add(Encode(SolidImage(w, h, qRgb(255, 0, 0)), "PNG"), ".PNG");
        show = std::make_unique<TSlideShow>(*host, *host);
        show->Config.Stretch = StretchNoneCenter;
        show->Config.ImageFrame = true;
        show->Config.SlideZoom = slideZoom;
        show->Config.Effect = std::string("\x01", 1);
        show->SetupScreens({QRect(0, 0, 320, 240)});
        show->RegenerateBackgrounds(true);
        show->Start();
        return *show;
    }
    // The angle reached at the end of a 5 s slide: 4000 / 5000 of the end angle.
    double AngleAtTheEnd()
    {
        clock.set(clock.now() + 5000);
        show->AnimationStep(false);
        return show->Motion().MotionAngle();
    }

    ManualClock clock;
    std::unique_ptr<FakeHost> host;
    std::unique_ptr<TSlideShow> show;
    std::vector<int> asked;
};

// A picture lower than the screen: Random(11) - 5 degrees. It grows by
// c = Random(100 / 5) + 100 / 20 = 5 pixels, centred: the end rectangle
// is (110 - 2, 70 - 2, 210 + 3, 170 + 3).
TEST_F(PictureFrame, SmallerPictureTurnsUpToFiveDegreesEitherWay)
{
    for (auto [answer, endAngle] : {std::pair{0, -5}, std::pair{10, 5}, std::pair{5, 0}, std::pair{7, 2}}) {
        SCOPED_TRACE(answer);
        Answer({{11, answer}});
        const TSlideShow &s = Start(100, 100);
        EXPECT_EQ(s.ImageRect, Rect(110, 70, 210, 170));
        EXPECT_EQ(s.Motion().MotionEndRect(), Rect(108, 68, 213, 173));
        EXPECT_EQ(std::count(asked.begin(), asked.end(), 11), 1);
        EXPECT_EQ(std::count(asked.begin(), asked.end(), 2), 0);  // no extra sign here
        EXPECT_DOUBLE_EQ(AngleAtTheEnd(), 0.8 * endAngle);
    }
}

// A picture as high as the screen (160 x 240 at (80, 0)) turns only as far
// as its enlarged corners stay beyond the screen's top and bottom, rounded
// down, on the side where it grew less, and then one way or the other.
TEST_F(PictureFrame, FullHeightPictureTurnsAsFarAsItStillCoversTheHeight)
{
    struct Case {
        const char *name;
        bool slideZoom;
        std::map<int, int> answers;
        Rect endRect;
        int endAngle;
    };
    // Centred growth: c = Random(32) + 8 = 8, d = 4, e = 12, f = 6. End
    // rectangle (76, -6, 244, 246): half height 126, half width 84, centre
    // y 120, half diagonal m = 151.43. It grew 6 at each end, so the top
    // rules: asin(120 / m) - asin(126 / m) = 52.41 - 56.31 = -3.90 degrees,
    // floor -4; Random(2) = 0 turns the sign.
    // With SlideZoom, d = Random(8) = 0 and f = Random(12) = 11: (80, -11,
    // 248, 241) grew 1 below and 11 above, so the bottom rules: half height
    // 126, centre y 115, m = 151.43; asin(125 / m) - asin(126 / m) = 55.63 -
    // 56.31 = -0.68, floor -1 (the top would give -7).
    const Case cases[] = {
        {"centred, sign turned", false, {{32, 0}, {2, 0}}, Rect(76, -6, 244, 246), 4},
        {"centred, sign kept", false, {{32, 0}, {2, 1}}, Rect(76, -6, 244, 246), -4},
        {"grown upward, sign kept", true, {{32, 0}, {8, 0}, {12, 11}, {2, 1}}, Rect(80, -11, 248, 241), -1},
        {"grown upward, sign turned", true, {{32, 0}, {8, 0}, {12, 11}, {2, 0}}, Rect(80, -11, 248, 241), 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Answer(k.answers);
        const TSlideShow &s = Start(160, 240, k.slideZoom);
        EXPECT_EQ(s.ImageRect, Rect(80, 0, 240, 240));
        EXPECT_EQ(s.Motion().MotionEndRect(), k.endRect);
        EXPECT_EQ(std::count(asked.begin(), asked.end(), 11), 0);  // not the small picture's rule
        EXPECT_DOUBLE_EQ(AngleAtTheEnd(), 0.8 * k.endAngle);
    }
}

// Where the turned picture lands at the end of the slide (4 degrees, 0.8 of
// +5 or -5): the frame's bitmap turns about its centre, which with the zoom
// stays at (160.4, 120.4). A positive angle turns it clockwise on the
// screen: the top edge runs from (112.2, 64.9) down to (215.9, 72.2), the
// left edge from (112.2, 64.9) down to (104.9, 168.6); a negative angle
// mirrors that left to right.
TEST_F(PictureFrame, TurnedPictureLandsAroundItsCentre)
{
    struct Probe {
        int x, y;
        uint32_t clockwise;  // the pixel for a positive angle; a negative one mirrors it
    };
    const Probe probes[] = {
        {160, 120, kRed},   // the centre
        {125, 68, kRed},    // under the top edge near its raised left end
        {205, 68, kBlack},  // above it near its lowered right end
        {108, 80, kBlack},  // left of the left edge near the top
        {110, 160, kRed},   // inside it near the bottom
        {160, 64, kBlack},  // above the whole top edge
        {160, 70, kRed},
    };
    for (auto [answer, sign] : {std::pair{10, 1}, std::pair{0, -1}}) {
        SCOPED_TRACE(sign);
        Answer({{11, answer}});
        TSlideShow &s = Start(100, 100);
        EXPECT_DOUBLE_EQ(AngleAtTheEnd(), sign * 4.0);
        const TBitmap32 &screen = s.Outputs.Screen(0).DisplayBuffer;
        for (const Probe &p : probes) {
            // Mirrored about the centre's x = 160.4: pixel x (centre x + 0.5) to 320 - x.
            const int x = sign > 0 ? p.x : 320 - p.x;
            EXPECT_EQ(screen.pixel(x, p.y), p.clockwise) << x << "," << p.y;
        }
    }
}

} // namespace
} // namespace gb
