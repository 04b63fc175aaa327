#include "display/gradient.h"

#include <gtest/gtest.h>

#include <set>

namespace gb {
namespace {

QImage Gradient(int code, uint32_t c1, uint32_t c2, int W, int H)
{
    QImage img(W, H, QImage::Format_RGB32);
    img.fill(0xFF123456u);
    DrawGradient(img, code, c1, W, H, c2);
    return img;
}

uint32_t Px(const QImage &img, int x, int y) { return img.pixel(x, y) & 0xFFFFFFu; }

TEST(Gradient, StepColourUsesRoundedMulDivPerComponent)
{
    // red 0 -> 255 over 255 steps is the step number; blue 200 -> 0 over 3 steps.
    EXPECT_EQ(GradientStepColor(0x000000, 0x0000FF, 17, 255), 17u);
    EXPECT_EQ(GradientStepColor(0xC80000, 0x000000, 1, 3), 0x850000u);  // 200 - 66.67 -> 133
    EXPECT_EQ(GradientStepColor(0x000000, 0x000001, 1, 2), 1u);         // 0.5 rounds away from zero
    EXPECT_EQ(GradientStepColor(0x000001, 0x000000, 1, 2), 0u);          // 1 - 0.5 -> 1 - 1
}

TEST(Gradient, HorizontalBandsAreFourPixelsOn1024)
{
    const QImage img = Gradient(0, 0x000000, 0x0000FF, 1024, 8);
    for (int band = 0; band < 256; ++band) {
        const uint32_t red = (band * 255 + 127) / 255;
        for (int x = band * 4; x < band * 4 + 4; ++x)
            ASSERT_EQ(Px(img, x, 3), red << 16) << "x=" << x;
    }
}

TEST(Gradient, VerticalBandsAndEdgeToMiddleBands)
{
    const QImage v = Gradient(1, 0x0000FF, 0xFF0000, 4, 512);
    EXPECT_EQ(Px(v, 0, 0), 0xFF0000u);   // red at the top (RGB as read back)
    EXPECT_EQ(Px(v, 2, 511), 0x0000FFu); // blue at the bottom
    // Style 4 on 101 rows: rows 0 and 100 colour1, row 50 colour2.
    const QImage s4 = Gradient(4, 0x0000FF, 0x00FF00, 7, 101);
    EXPECT_EQ(Px(s4, 3, 0), 0xFF0000u);
    EXPECT_EQ(Px(s4, 3, 100), 0xFF0000u);
    EXPECT_EQ(Px(s4, 3, 50), 0x00FF00u);
    EXPECT_EQ(Px(s4, 3, 25), Px(s4, 3, 75));
    const QImage s5 = Gradient(5, 0x0000FF, 0x00FF00, 101, 3);
    EXPECT_EQ(Px(s5, 0, 1), 0xFF0000u);
    EXPECT_EQ(Px(s5, 50, 1), 0x00FF00u);
}

TEST(Gradient, EveryStyleCoversTheAreaAndEqualColoursAreUniform)
{
    for (int code : GradientStyleCodes) {
        const QImage img = Gradient(code, 0x336699, 0x336699, 160, 90);
        std::set<uint32_t> colours;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                colours.insert(Px(img, x, y));
        EXPECT_EQ(colours, std::set<uint32_t>{0x996633u}) << "code " << code;
    }
}

TEST(Gradient, ShapesRunFromColour1OutsideToColour2Inside)
{
    const uint32_t c1 = 0x000000, c2 = 0xFFFFFF;
    const QImage ellipses = Gradient(2, c1, c2, 320, 200);
    EXPECT_LT(Px(ellipses, 0, 0) & 0xFF, 40u);
    EXPECT_GT(Px(ellipses, 160, 100) & 0xFF, 200u);
    const QImage rects = Gradient(3, c1, c2, 320, 200);
    EXPECT_LT(Px(rects, 0, 0) & 0xFF, 4u);  // the first few steps are under one pixel apart
    EXPECT_GT(Px(rects, 160, 100) & 0xFF, 240u);
    // Triangles: colour runs along each edge from one corner to the other.
    const QImage tri = Gradient(10, c1, c2, 255, 255);
    EXPECT_LT(Px(tri, 2, 0) & 0xFF, 8u);
    EXPECT_GT(Px(tri, 252, 0) & 0xFF, 245u);
    // Diagonal: colour1 at the top-left and bottom-right corners, colour2 on the rising diagonal.
    const QImage diag = Gradient(12, c1, c2, 200, 200);
    EXPECT_LT(Px(diag, 0, 0) & 0xFF, 4u);
    EXPECT_LT(Px(diag, 199, 199) & 0xFF, 4u);
    EXPECT_GT(Px(diag, 100, 99) & 0xFF, 240u);
}

TEST(Gradient, StyleTableAndUnknownCodes)
{
    EXPECT_EQ(GradientStyleCode(7), 10);
    EXPECT_EQ(GradientStyleCode(2), 0);
    EXPECT_EQ(GradientStyleCode(8), 12);
    EXPECT_EQ(GradientStyleCode(9), -1);
    const QImage img = Gradient(7, 0x000000, 0xFFFFFF, 10, 10);
    EXPECT_EQ(Px(img, 5, 5), 0x123456u);  // untouched
}

} // namespace
} // namespace gb
