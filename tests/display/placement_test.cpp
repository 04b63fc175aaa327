#include "display/placement.h"

#include "platform/random.h"

#include <gtest/gtest.h>

namespace gb {
namespace {

struct PlaceCase {
    int mode, W, H, w, h;
    Rect expected;
};

TEST(Placement, FixedModesOnA1024x768Screen)
{
    const PlaceCase cases[] = {
        {0, 1024, 768, 400, 300, {0, 0, 1024, 768}},
        {0, 1024, 768, 800, 400, {0, 128, 1024, 640}},
        {0, 1024, 768, 300, 600, {320, 0, 704, 768}},  // taller than wide: width from the height
        {1, 1024, 768, 400, 300, {0, 0, 1024, 768}},
        {2, 1024, 768, 400, 300, {312, 234, 712, 534}},
        {2, 1024, 768, 2048, 1536, {-512, -384, 1536, 1152}},
        {4, 1024, 768, 400, 300, {312, 234, 712, 534}},
        {4, 1024, 768, 2048, 768, {0, 192, 1024, 576}},
        {6, 1024, 768, 800, 400, {-256, 0, 1280, 768}},  // cover: full height, cut at the sides
        {6, 1024, 768, 300, 600, {0, -640, 1024, 1408}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PlacePicture(c.mode, c.W, c.H, c.w, c.h), c.expected)
            << "mode " << c.mode << " " << c.w << "x" << c.h;
    }
}

TEST(Placement, FitAndCoverRoundHalvesToEven)
{
    // 10 x 5 into 5 x 5: height 2.5 -> 2 (even); 10 x 7 into 5 x 5: 3.5 -> 4.
    EXPECT_EQ(FitRect(5, 5, 10, 5), (Rect{0, 1, 5, 3}));
    EXPECT_EQ(FitRect(5, 5, 10, 7), (Rect{0, 0, 5, 4}));
    EXPECT_EQ(CoverRect(5, 5, 5, 10), (Rect{0, -2, 5, 8}));
    EXPECT_EQ(CoverRect(4, 4, 8, 4), (Rect{-2, 0, 6, 4}));
    EXPECT_EQ(FitRect(0, 5, 10, 5), (Rect{0, 0, 0, 5}));
}

TEST(Placement, RandomModesDrawOffsetsFromTheGenerator)
{
    std::vector<int> asked;
    SetRandomSource([&](int n) { asked.push_back(n); return n - 1; });
    // Mode 3, picture larger than the screen: shifted left and up by a random amount.
    EXPECT_EQ(PlacePicture(3, 1024, 768, 1200, 1000), (Rect{-175, -231, 1025, 769}));
    EXPECT_EQ(asked, (std::vector<int>{176, 232}));
    asked.clear();
    // Mode 3, smaller picture: anywhere inside.
    EXPECT_EQ(PlacePicture(3, 1024, 768, 400, 300), (Rect{623, 467, 1023, 767}));
    // Mode 5 with a picture too big: fitted, then moved within twice its margin.
    asked.clear();
    EXPECT_EQ(PlacePicture(5, 1024, 768, 2048, 768), (Rect{0, 383, 1024, 767}));
    EXPECT_EQ(asked, (std::vector<int>{384}));
    // Unknown modes behave as the random fit.
    SetRandomSource([](int) { return 0; });
    EXPECT_EQ(PlacePicture(9, 1024, 768, 400, 400), (Rect{0, 0, 768, 768}));
    SetRandomSource(nullptr);
}

TEST(Placement, MediaPanelByMode)
{
    // The random source answers n - 1, so random places sit at the far corner.
    std::vector<int> asked;
    SetRandomSource([&](int n) { asked.push_back(n); return n - 1; });
    const struct {
        int mode, w, h;
        Rect expected;
        std::vector<int> draws;  // the bounds asked of Random, top first
    } cases[] = {
        // Natural sizes are one pixel larger, centred by halves.
        {2, 320, 240, {352, 264, 673, 505}, {}},
        {4, 320, 240, {352, 264, 673, 505}, {}},
        {2, 1024, 768, {0, 0, 1025, 769}, {}},
        // Fitted: FitRect of the size plus one, then one more.
        {0, 320, 240, {0, 0, 1024, 769}, {}},
        {2, 1600, 1200, {0, 0, 1025, 769}, {}},
        {4, 1600, 1200, {0, 0, 1025, 769}, {}},
        {0, 200, 400, {319, 0, 705, 769}, {}},
        {1, 320, 240, {0, 0, 1024, 768}, {}},
        {6, 320, 240, {0, 0, 1025, 770}, {}},
        {6, 400, 400, {0, -128, 1025, 897}, {}},
        // Random places inside the screen; too large: fitted, no room to move.
        {3, 320, 240, {702, 526, 1023, 767}, {527, 703}},
        {5, 320, 240, {702, 526, 1023, 767}, {527, 703}},
        {7, 320, 240, {702, 526, 1023, 767}, {527, 703}},
        {3, 1600, 1200, {0, 0, 1024, 768}, {}},
        {5, 2048, 768, {0, 383, 1024, 767}, {384}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " " << c.w << "x" << c.h);
        asked.clear();
        EXPECT_EQ(PlaceMediaPanel(c.mode, 1024, 768, Rect(0, 0, c.w, c.h)), c.expected);
        EXPECT_EQ(asked, c.draws);
    }
    SetRandomSource(nullptr);
}

} // namespace
} // namespace gb
