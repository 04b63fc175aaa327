#include "display/picture_ops.h"

#include <gtest/gtest.h>

namespace gb {
namespace {

TBitmap32 Solid(int w, int h, uint32_t c)
{
    TBitmap32 b(w, h);
    b.clear(c);
    return b;
}

TEST(PictureOps, MaskKeepsTheWhiteMiddleAndCounts251AsOpaque)
{
    TBitmap32 pic = Solid(5, 1, 0xFF102030u);
    TBitmap32 mask(5, 1);
    const uint32_t blues[] = {0, 251, 254, 250, 255};
    for (int x = 0; x < 5; ++x)
        mask.setPixel(x, 0, 0xFF000000u | blues[x] * 0x010101u);
    ApplyMask(pic, mask);
    const uint32_t alphas[] = {0, 255, 255, 250, 255};
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(AlphaOf(pic.pixel(x, 0)), alphas[x]) << x;
        EXPECT_EQ(pic.pixel(x, 0) & 0xFFFFFFu, 0x102030u);  // colour untouched
    }
    // The mask never raises alpha above the picture's own.
    TBitmap32 half = Solid(1, 1, 0x80FFFFFFu);
    ApplyMask(half, Solid(1, 1, 0xFFFFFFFFu));
    EXPECT_EQ(AlphaOf(half.pixel(0, 0)), 0x80u);
}

TEST(PictureOps, MaskedDrawShowsOnlyTheMiddle)
{
    // Picture red 40 x 40, mask 40 x 40 white in the middle 20 x 20, black around.
    TBitmap32 pic = Solid(40, 40, 0xFFFF0000u);
    TBitmap32 mask = Solid(40, 40, 0xFF000000u);
    mask.fillRect(Rect(10, 10, 30, 30), 0xFFFFFFFFu);
    TBitmap32 frame = Solid(60, 60, 0xFF0000FFu);
    // The loader's sequence: masked copy into a cleared picture, then blended into the frame.
    TBitmap32 masked(40, 40);
    masked.clear(0);
    DrawScaled(pic, masked, masked.boundsRect(), true, true, &mask);
    DrawScaled(masked, frame, Rect(10, 10, 50, 50), false, false, nullptr);
    EXPECT_EQ(frame.pixel(30, 30), 0xFFFF0000u);  // middle: picture
    EXPECT_EQ(frame.pixel(12, 12), 0xFF0000FFu);  // masked edge: background
    EXPECT_EQ(frame.pixel(5, 5), 0xFF0000FFu);    // outside the rectangle
}

TEST(PictureOps, FlagsMirrorFlipAndGrey)
{
    TBitmap32 b(2, 2);
    b.setPixel(0, 0, 0xFF0000FFu);  // blue at top-left
    b.setPixel(1, 0, 0xFF00FF00u);
    b.setPixel(0, 1, 0x80FF0000u);
    b.setPixel(1, 1, 0xFFFFFFFFu);
    TBitmap32 m(b);
    ApplyPictureFlags(m, PictureMirror);
    EXPECT_EQ(m.pixel(1, 0), 0xFF0000FFu);
    TBitmap32 f(b);
    ApplyPictureFlags(f, PictureFlip);
    EXPECT_EQ(f.pixel(0, 1), 0xFF0000FFu);
    // Flags 5: mirror and grey. Blue weighs 0.3, green 0.6, red 0.1; alpha kept.
    TBitmap32 g(b);
    ApplyPictureFlags(g, PictureMirror | PictureGrey);
    EXPECT_EQ(g.pixel(1, 0), 0xFF4C4C4Cu);  // blue 255: 76.5 -> 76 (half to even)
    EXPECT_EQ(g.pixel(0, 0), 0xFF999999u);  // green 255: 153
    EXPECT_EQ(g.pixel(1, 1), 0x801A1A1Au);  // red 255: 25.5 -> 26, alpha 0x80 kept
    EXPECT_EQ(g.pixel(0, 1), 0xFFFFFFFFu);
}

TEST(PictureOps, WhiteBorderIsTwentyPixelsOutsideTheRectangle)
{
    TBitmap32 frame = Solid(100, 100, 0xFF000000u);
    DrawWhiteBorder(frame, Rect(30, 30, 70, 70));
    EXPECT_EQ(frame.pixel(10, 50), 0xFFFFFFFFu);  // Left - 20
    EXPECT_EQ(frame.pixel(9, 50), 0xFF000000u);
    EXPECT_EQ(frame.pixel(29, 29), 0xFFFFFFFFu);
    EXPECT_EQ(frame.pixel(30, 30), 0xFF000000u);  // the picture area stays
    EXPECT_EQ(frame.pixel(89, 50), 0xFFFFFFFFu);  // Right + 19 is the last column
    EXPECT_EQ(frame.pixel(90, 50), 0xFF000000u);
}

TEST(PictureOps, TransparentPixelsTakeTheBackgroundColour)
{
    TBitmap32 b(2, 1);
    b.setPixel(0, 0, 0x00000000u);
    b.setPixel(1, 0, 0xFF123456u);
    ReplaceTransparentColor(b, 0x00332211u);
    EXPECT_EQ(b.pixel(0, 0), 0x00112233u);
    EXPECT_EQ(b.pixel(1, 0), 0xFF123456u);
}

} // namespace
} // namespace gb
