#include "gfx/bitmap32.h"
#include "transforms.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace gb;

namespace {

// A bitmap whose pixel (x, y) holds a distinct opaque value, to see where copies land.
TBitmap32 Numbered(int w, int h)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.setPixel(x, y, 0xFF000000u | uint32_t(y << 8) | uint32_t(x));
    return b;
}

uint32_t At(int x, int y) { return 0xFF000000u | uint32_t(y << 8) | uint32_t(x); }

} // namespace

TEST(Bitmap32, LayoutMatchesQImageArgb32)
{
    TBitmap32 b(3, 2);
    b.setPixel(1, 0, Argb(0x80, 0x11, 0x22, 0x33));
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(b.scanLine(0) + 1);
    // Little-endian: blue lowest byte, alpha highest.
    EXPECT_EQ(bytes[0], 0x33);
    EXPECT_EQ(bytes[3], 0x80);
    EXPECT_EQ(b.stride(), 12);
    const QImage view = b.constImage();
    EXPECT_EQ(view.format(), QImage::Format_ARGB32);
    EXPECT_EQ(view.pixel(1, 0), 0x80112233u);
    EXPECT_EQ(view.constBits(), reinterpret_cast<const uchar *>(b.bits())); // no copy
}

TEST(Bitmap32, CanvasPaintsIntoThePixels)
{
    TBitmap32 b(4, 4);
    {
        QImage canvas = b.canvas();
        QPainter p(&canvas);
        p.fillRect(QRect(1, 1, 2, 2), QColor(255, 0, 0));
    }
    EXPECT_EQ(b.pixel(0, 0), 0u);
    EXPECT_EQ(b.pixel(1, 1), 0xFFFF0000u);
    EXPECT_EQ(b.pixel(2, 2), 0xFFFF0000u);
    EXPECT_EQ(b.pixel(3, 3), 0u);
}

TEST(Bitmap32, SetSizeRefusesHugeAndNegativeSizesWithoutCrashing)
{
    TBitmap32 b(2, 2);
    EXPECT_FALSE(b.setSize(-1, 5));
    EXPECT_TRUE(b.isEmpty());
    EXPECT_FALSE(b.setSize(70000, 1));
    EXPECT_FALSE(b.setSize(65535, 65535)); // over the pixel budget
    EXPECT_FALSE(b.setSize(INT32_MAX, INT32_MAX));
    EXPECT_TRUE(b.isEmpty());
    EXPECT_TRUE(b.setSize(0, 7));
    EXPECT_TRUE(b.isEmpty());
    EXPECT_TRUE(b.setSize(5, 3));
    EXPECT_EQ(b.pixel(4, 2), 0u); // new pixels start cleared
}

TEST(Bitmap32, CopyKeepsPixelsAndDrawSettings)
{
    TBitmap32 a = Numbered(3, 3);
    a.setDrawMode(DrawMode::Blend);
    a.setMasterAlpha(77);
    a.setStretchFilter(StretchFilter::Linear);
    TBitmap32 b;
    b = a;
    a.setPixel(0, 0, 0);
    EXPECT_EQ(b.pixel(0, 0), At(0, 0));
    EXPECT_EQ(b.pixel(2, 2), At(2, 2));
    EXPECT_EQ(b.drawMode(), DrawMode::Blend);
    EXPECT_EQ(b.masterAlpha(), 77);
    EXPECT_EQ(b.stretchFilter(), StretchFilter::Linear);
}


// Adopted memory (a window's shared frame buffer) is written by same-size
// copies, follows moves, is never freed by the bitmap and is let go, with
// its keeper, when the size changes.
TEST(Bitmap32, AdoptedPixelsStayWithTheirKeeper)
{
    std::vector<uint32_t> memory(12, 0);
    bool released = false;
    auto keeper = std::shared_ptr<void>(memory.data(), [&released](void *) { released = true; });
    TBitmap32 a;
    ASSERT_FALSE(a.adoptPixels(memory.data(), 0, 3, keeper));
    ASSERT_TRUE(a.adoptPixels(memory.data(), 4, 3, keeper));
    keeper.reset();
    EXPECT_EQ(a.bits(), memory.data());

    const TBitmap32 pattern = Numbered(4, 3);
    a = pattern;
    EXPECT_EQ(a.bits(), memory.data());
    EXPECT_EQ(memory[4 * 2 + 3], At(3, 2));

    TBitmap32 b = std::move(a);
    EXPECT_EQ(b.bits(), memory.data());
    EXPECT_FALSE(released);
    TBitmap32 copy = b;  // a copy has pixels of its own
    EXPECT_NE(copy.bits(), memory.data());
    EXPECT_EQ(copy.pixel(3, 2), At(3, 2));

    ASSERT_TRUE(b.setSize(5, 3));
    EXPECT_TRUE(released);
    EXPECT_NE(b.bits(), memory.data());
    EXPECT_EQ(memory[4 * 2 + 3], At(3, 2));  // left as it was

    // Moving another bitmap in lets the memory go as well.
    released = false;
    ASSERT_TRUE(b.adoptPixels(memory.data(), 4, 3, std::shared_ptr<void>(memory.data(), [&released](void *) {
        released = true;
    })));
    b = Numbered(2, 2);
    EXPECT_TRUE(released);
    EXPECT_EQ(b.pixel(1, 1), At(1, 1));
}
TEST(Bitmap32, BlendRule)
{
    // Each case: source pixel, destination pixel, master alpha, expected result.
    struct Case {
        uint32_t f, b;
        uint8_t master;
        uint32_t expected;
    };
    const Case cases[] = {
        {0x00FFFFFF, 0xFF102030, 255, 0xFF102030}, // Fa = 0 keeps B
        {0xFFABCDEF, 0x11223344, 255, 0xFFABCDEF}, // Fa = 255 copies F
        // w = 128: B + (F - B) * 128 / 256 per channel, alpha included, rounded down
        {0x80FF0000, 0xFF0000FF, 255, Argb(191, 127, 0, 127)},
        // master 127 on an opaque source: w = (128 * 255) div 256 = 127
        {0xFFFF0000, 0xFF000000, 127, Argb(255, 126, 0, 0)},
        // master 0 on a half source: w = (1 * 128) div 256 = 0, B stays
        {0x80FFFFFF, 0xFF000000, 0, 0xFF000000},
        // master 1: w = (2 * 255) div 256 = 1
        {0xFFFFFFFF, 0xFF000000, 1, Argb(255, 0, 0, 0)},
        // master 254 on an opaque source: w = 254
        {0xFFFFFFFF, 0xFF000000, 254, Argb(255, 253, 253, 253)},
    };
    for (const Case &c : cases) {
        TBitmap32 src(1, 1), dst(1, 1);
        src.setPixel(0, 0, c.f);
        src.setDrawMode(DrawMode::Blend);
        src.setMasterAlpha(c.master);
        dst.setPixel(0, 0, c.b);
        src.drawTo(dst, 0, 0);
        EXPECT_EQ(dst.pixel(0, 0), c.expected) << std::hex << c.f << " over " << c.b << " master " << std::dec
                                               << int(c.master);
    }
}

TEST(Bitmap32, BlendRowsMatchTheSinglePixelRule)
{
    // Rows go through a four-pixel inner loop and a tail; every pixel must still
    // follow the rule of BlendPixel exactly, for every master alpha.
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (const int master : {255, 254, 200, 128, 1}) {
        TBitmap32 src(23, 3), dst(23, 3), expected(23, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 23; ++x) {
                uint32_t f = next();
                if (x % 5 == 0)
                    f |= 0xFF000000u; // some opaque
                if (x % 7 == 0)
                    f &= 0x00FFFFFFu; // some transparent
                const uint32_t b = next();
                src.setPixel(x, y, f);
                dst.setPixel(x, y, b);
                expected.setPixel(x, y, BlendPixel(f, b, MasterWeight(f >> 24, uint32_t(master))));
            }
        src.setDrawMode(DrawMode::Blend);
        src.setMasterAlpha(uint8_t(master));
        src.drawTo(dst, 0, 0);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 23; ++x)
                ASSERT_EQ(dst.pixel(x, y), expected.pixel(x, y)) << x << "," << y << " master " << master;
    }
}

TEST(Bitmap32, BlendRowOverMatchesCopyThenBlend)
{
    // The one-pass blend of two rows into a third gives what copying the under
    // row (or zeros) and blending over it gives, for every master alpha.
    uint32_t seed = 777;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    constexpr int n = 23;
    for (const int master : {255, 254, 128, 1, 0}) {
        for (const bool black : {false, true}) {
            uint32_t over[n], under[n], out[n], expected[n];
            for (int x = 0; x < n; ++x) {
                over[x] = next() | (x % 3 == 0 ? 0xFF000000u : 0u);
                under[x] = next();
                out[x] = next(); // whatever the frame held before
                expected[x] = black ? 0u : under[x];
            }
            CombineRow(expected, over, n, DrawMode::Blend, uint8_t(master));
            BlendRowOver(out, black ? nullptr : under, over, n, uint8_t(master));
            for (int x = 0; x < n; ++x)
                ASSERT_EQ(out[x], expected[x]) << x << " master " << master << (black ? " over black" : "");
        }
    }
}

TEST(Bitmap32, OpaqueDrawCopiesAlphaAndIgnoresMaster)
{
    TBitmap32 src(1, 1), dst(1, 1);
    src.setPixel(0, 0, 0x10ABCDEF);
    src.setMasterAlpha(3);
    dst.setPixel(0, 0, 0xFF000000);
    src.drawTo(dst, 0, 0);
    EXPECT_EQ(dst.pixel(0, 0), 0x10ABCDEFu);
}

TEST(Bitmap32, DrawAtPointClipsOnEverySide)
{
    const TBitmap32 src = Numbered(3, 3);
    TBitmap32 dst(4, 4);
    src.drawTo(dst, -1, 2); // only columns 1..2, rows 0..1 land
    EXPECT_EQ(dst.pixel(0, 2), At(1, 0));
    EXPECT_EQ(dst.pixel(1, 3), At(2, 1));
    EXPECT_EQ(dst.pixel(2, 2), 0u);
    EXPECT_EQ(dst.pixel(0, 1), 0u);
    src.drawTo(dst, 3, 3, Rect(1, 1, 3, 3)); // source rectangle, clipped by dst
    EXPECT_EQ(dst.pixel(3, 3), At(1, 1));
    src.drawTo(dst, 0, 0, Rect(2, 2, 2, 5)); // empty rectangle draws nothing
    EXPECT_EQ(dst.pixel(0, 0), 0u);
}

TEST(Bitmap32, NearestStretch)
{
    const TBitmap32 src = Numbered(4, 2);
    TBitmap32 dst(8, 2);
    // One column stretched over a run (the smear of the line drops).
    src.drawTo(dst, Rect(3, 0, 8, 2), Rect(2, 0, 3, 2));
    for (int x = 3; x < 8; ++x)
        EXPECT_EQ(dst.pixel(x, 1), At(2, 1)) << x;
    EXPECT_EQ(dst.pixel(2, 1), 0u);
    // Doubling repeats every pixel twice.
    src.drawTo(dst, Rect(0, 0, 8, 2));
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(dst.pixel(x, 0), At(x / 2, 0)) << x;
    // Halving takes the pixel under each destination centre.
    TBitmap32 half(2, 1);
    src.drawTo(half, Rect(0, 0, 2, 1), Rect(0, 0, 4, 2));
    EXPECT_EQ(half.pixel(0, 0), At(1, 1));
    EXPECT_EQ(half.pixel(1, 0), At(3, 1));
}

TEST(Bitmap32, StretchPartlyOutsideTheDestinationKeepsTheScale)
{
    const TBitmap32 src = Numbered(4, 1);
    TBitmap32 dst(4, 1);
    // Destination (-4, 0, 4, 1) doubles the source; only its right half is visible.
    src.drawTo(dst, Rect(-4, 0, 4, 1));
    EXPECT_EQ(dst.pixel(0, 0), At(2, 0));
    EXPECT_EQ(dst.pixel(1, 0), At(2, 0));
    EXPECT_EQ(dst.pixel(2, 0), At(3, 0));
}

TEST(Bitmap32, LinearStretchAveragesAndRespectsAlpha)
{
    TBitmap32 src(2, 1);
    src.setPixel(0, 0, 0xFF000000);
    src.setPixel(1, 0, 0xFFFFFFFF);
    src.setStretchFilter(StretchFilter::Linear);
    TBitmap32 one(1, 1);
    src.drawTo(one, Rect(0, 0, 1, 1));
    EXPECT_NEAR(int(RedOf(one.pixel(0, 0))), 128, 1);

    // A transparent neighbour must not darken a blended reduction.
    TBitmap32 edge(2, 1);
    edge.setPixel(0, 0, 0x00000000);
    edge.setPixel(1, 0, 0xFFFF0000);
    edge.setStretchFilter(StretchFilter::Linear);
    edge.setDrawMode(DrawMode::Blend);
    TBitmap32 dst(1, 1);
    dst.clear(0xFFFF0000);
    edge.drawTo(dst, Rect(0, 0, 1, 1));
    EXPECT_EQ(RedOf(dst.pixel(0, 0)), 255u);

    // A large opaque picture reduced keeps a uniform colour exactly.
    TBitmap32 big(400, 300);
    big.clear(0xFF336699);
    big.setStretchFilter(StretchFilter::Linear);
    TBitmap32 small(37, 23);
    big.drawTo(small, Rect(0, 0, 37, 23));
    EXPECT_EQ(small.pixel(0, 0), 0xFF336699u);
    EXPECT_EQ(small.pixel(36, 22), 0xFF336699u);
}

TEST(Bitmap32, MirrorFlipFrameAndResetAlpha)
{
    TBitmap32 b = Numbered(3, 2);
    b.mirror();
    EXPECT_EQ(b.pixel(0, 0), At(2, 0));
    EXPECT_EQ(b.pixel(2, 1), At(0, 1));
    b.flip();
    EXPECT_EQ(b.pixel(0, 0), At(2, 1));

    TBitmap32 f(4, 4);
    f.frameRect(Rect(0, 0, 4, 4), 0xFFFFFFFF);
    EXPECT_EQ(f.pixel(3, 3), 0xFFFFFFFFu);
    EXPECT_EQ(f.pixel(0, 2), 0xFFFFFFFFu);
    EXPECT_EQ(f.pixel(1, 1), 0u);
    f.resetAlpha();
    EXPECT_EQ(f.pixel(1, 1), 0xFF000000u);
}

TEST(Bitmap32, AffineDrawing)
{
    const TBitmap32 src = Numbered(4, 2);
    TBitmap32 dst(10, 10);
    // Pure shift equals a plain draw at the point.
    src.drawTransformed(dst, QTransform::fromTranslate(3, 5));
    EXPECT_EQ(dst.pixel(3, 5), At(0, 0));
    EXPECT_EQ(dst.pixel(6, 6), At(3, 1));
    EXPECT_EQ(dst.pixel(7, 6), 0u);

    // A quarter turn about the origin then shifted: (x, y) -> (-y + 2, x).
    TBitmap32 turned(2, 4);
    QTransform t;
    t.translate(2, 0);
    t.rotate(90);
    src.drawTransformed(turned, t);
    EXPECT_EQ(turned.pixel(1, 0), At(0, 0));
    EXPECT_EQ(turned.pixel(0, 3), At(3, 1));

    // Uniform scale by 2.
    TBitmap32 big(8, 4);
    src.drawTransformed(big, QTransform::fromScale(2, 2));
    EXPECT_EQ(big.pixel(7, 3), At(3, 1));
    EXPECT_EQ(big.pixel(2, 0), At(1, 0));
}

TEST(Bitmap32, LinearAffineDrawing)
{
    // Identity through the linear filter is an exact copy.
    TBitmap32 src = Numbered(9, 7);
    src.setStretchFilter(StretchFilter::Linear);
    TBitmap32 copy(9, 7);
    src.drawTransformed(copy, QTransform());
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            ASSERT_EQ(copy.pixel(x, y), At(x, y)) << x << "," << y;

    // Blended, the picture fades out over half a pixel at its border: shifted by
    // half a pixel, the first column is half covered.
    TBitmap32 white(4, 4);
    white.clear(0xFFFFFFFF);
    white.setStretchFilter(StretchFilter::Linear);
    white.setDrawMode(DrawMode::Blend);
    TBitmap32 dst(6, 6);
    dst.clear(0xFF000000);
    white.drawTransformed(dst, QTransform::fromTranslate(1.5, 1.0));
    EXPECT_NEAR(int(RedOf(dst.pixel(1, 2))), 128, 2);
    EXPECT_EQ(dst.pixel(2, 2), 0xFFFFFFFFu);
    EXPECT_EQ(dst.pixel(0, 2), 0xFF000000u);

    // Opaque and nearly opaque pictures take different inner paths; turned and
    // scaled they must agree within rounding.
    TBitmap32 a(64, 48), b(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint32_t rgb = uint32_t((x * 37 + y * 11) & 0xFF) << 16 | uint32_t((x * y) & 0xFF) << 8 | uint32_t(y * 5);
            a.setPixel(x, y, 0xFF000000u | rgb);
            b.setPixel(x, y, 0xFE000000u | rgb);
        }
    QTransform t;
    t.translate(40, 30);
    t.rotate(17);
    t.scale(1.3, 1.3);
    t.translate(-32, -24);
    TBitmap32 da(80, 60), db(80, 60);
    for (TBitmap32 *s : {&a, &b}) {
        s->setStretchFilter(StretchFilter::Linear);
        s->setDrawMode(DrawMode::Blend);
    }
    a.drawTransformed(da, t);
    b.drawTransformed(db, t);
    int compared = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) {
            const uint32_t p = da.pixel(x, y), q = db.pixel(x, y);
            if (AlphaOf(p) != 255)
                continue; // border pixels
            ++compared;
            ASSERT_NEAR(int(RedOf(p)), int(RedOf(q)), 2) << x << "," << y;
            ASSERT_NEAR(int(GreenOf(p)), int(GreenOf(q)), 2) << x << "," << y;
            ASSERT_NEAR(int(BlueOf(p)), int(BlueOf(q)), 2) << x << "," << y;
        }
    EXPECT_GT(compared, 2000);
}

namespace {

// Plain per-pixel bilinear drawing to check drawTransformed against: each
// destination pixel centre is mapped back into the picture and filtered from
// the four nearest source pixel centres with weights in 1/256 steps, colours
// weighted by alpha for soft edges (pixels outside count as transparent) or
// clamped to the picture in opaque drawing; then blended by the blend rule.
void ReferenceBilinear(const TBitmap32 &src, TBitmap32 &dst, const QTransform &srcToDst)
{
    const QTransform inv = srcToDst.inverted();
    const bool soft = src.drawMode() == DrawMode::Blend;
    const int w = src.width(), h = src.height();
    const double lo = soft ? -0.5 : 0.0;
    for (int y = 0; y < dst.height(); ++y)
        for (int x = 0; x < dst.width(); ++x) {
            const QPointF p = inv.map(QPointF(x + 0.5, y + 0.5));
            if (p.x() < lo || p.y() < lo || p.x() >= w - lo || p.y() >= h - lo)
                continue;
            // Positions are held to 1/65536 of a pixel.
            const double fx = std::round(p.x() * 65536) / 65536 - 0.5, fy = std::round(p.y() * 65536) / 65536 - 0.5;
            const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
            const double ax = std::floor((fx - x0) * 256) / 256, ay = std::floor((fy - y0) * 256) / 256;
            double alpha = 0, weight = 0, r = 0, g = 0, b = 0;
            for (int k = 0; k < 4; ++k) {
                int sx = x0 + (k & 1), sy = y0 + (k >> 1);
                const double wk = ((k & 1) ? ax : 1 - ax) * ((k >> 1) ? ay : 1 - ay);
                if (sx < 0 || sy < 0 || sx >= w || sy >= h) {
                    if (soft)
                        continue;
                    sx = std::clamp(sx, 0, w - 1);
                    sy = std::clamp(sy, 0, h - 1);
                }
                const uint32_t q = src.pixel(sx, sy);
                alpha += wk * AlphaOf(q);
                const double a = wk * (soft ? AlphaOf(q) : 255);
                weight += a;
                r += a * RedOf(q);
                g += a * GreenOf(q);
                b += a * BlueOf(q);
            }
            if (weight <= 0)
                continue; // fully transparent: nothing drawn
            auto chan = [](double v) { return uint32_t(std::clamp<long>(std::lround(v), 0, 255)); };
            const uint32_t f = Argb(chan(alpha), chan(r / weight), chan(g / weight), chan(b / weight));
            dst.setPixel(x, y, soft ? BlendPixel(f, dst.pixel(x, y), MasterWeight(AlphaOf(f), src.masterAlpha())) : f);
        }
}

enum class Alpha { Opaque, Translucent, Masked };

// Deterministic photo-like content: gradients with a little texture, and with
// Translucent a see-through middle so both inner paths are taken; Masked is a
// picture behind a soft elliptic mask, wholly transparent in its corners. Neighbours
// differ little, as in photos: the source position is stepped along a row in
// fixed point, and across a hard edge its last-bit difference to the mapped
// position would show as more than rounding.
TBitmap32 Scene(int w, int h, Alpha alpha, uint32_t seed)
{
    TBitmap32 b(w, h);
    const int wd = std::max(1, w - 1), hd = std::max(1, h - 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const uint32_t noise = seed >> 29;
            const double ex = (2.0 * x - w) / w, ey = (2.0 * y - h) / h;
            const int a = alpha == Alpha::Translucent ? std::min(255, 60 + 9 * std::abs(2 * x - w) + 6 * std::abs(2 * y - h))
                          : alpha == Alpha::Masked   ? int(std::clamp((1.05 - std::sqrt(ex * ex + ey * ey)) * 500.0, 0.0, 255.0))
                                                     : 255;
            b.setPixel(x, y, Argb(uint32_t(a), x * 240 / wd + noise, y * 240 / hd + (noise ^ 5), (x + y) * 255 / (wd + hd)));
        }
    return b;
}

using gb::test::About;

// A Scene drawn with the linear filter in the given mode.
TBitmap32 LinearScene(int w, int h, Alpha alpha, uint32_t seed, DrawMode mode, uint8_t master)
{
    TBitmap32 b = Scene(w, h, alpha, seed);
    b.setStretchFilter(StretchFilter::Linear);
    b.setDrawMode(mode);
    b.setMasterAlpha(master);
    return b;
}

// A picture of sw x sh drawn through t onto a frame of dw x dh.
struct AffineCase {
    const char *name;
    int sw, sh, dw, dh;
    QTransform t;
};

const AffineCase kTurn3{"turn 3 degrees", 61, 37, 64, 40, About(30.5, 18.5, 3, 1, 1)};
const AffineCase kTurnedZoomedOutside{"turned, zoomed, partly outside", 61, 37, 48, 30,
                                      About(30.5, 18.5, -21, 1.4, 1.4, -9, 6)};

} // namespace

TEST(Bitmap32, AffineDrawingMatchesPlainBilinear)
{
    using Case = AffineCase;
    const Case cases[] = {
        kTurn3,
        {"scale 1.07", 61, 37, 70, 44, About(30.5, 18.5, 0, 1.07, 1.07, 3, 2)},
        {"fractional shift", 45, 30, 50, 36, QTransform::fromTranslate(2.25, 1.625)},
        {"negative fractional shift", 45, 30, 50, 36, QTransform::fromTranslate(-3.7, -0.4)},
        kTurnedZoomedOutside,
        {"turned and reduced", 61, 37, 40, 30, About(30.5, 18.5, 45, 0.6, 0.6, -10, -4)},
        {"1x1 source", 1, 1, 6, 6, About(0.5, 0.5, 0, 3, 3, 2.3, 2.1)},
        {"2x2 source", 2, 2, 12, 12, About(1, 1, 30, 4, 4, 5, 5)},
    };
    struct Mode {
        DrawMode mode;
        uint8_t master;
    };
    const Mode modes[] = {{DrawMode::Blend, 255}, {DrawMode::Blend, 180}, {DrawMode::Opaque, 255}};
    int drawn = 0;
    for (const Case &c : cases)
        for (const Mode &m : modes)
            for (Alpha alpha : {Alpha::Opaque, Alpha::Translucent, Alpha::Masked}) {
                const TBitmap32 src = LinearScene(c.sw, c.sh, alpha, 7, m.mode, m.master);
                const TBitmap32 background = Scene(c.dw, c.dh, Alpha::Opaque, 99);
                TBitmap32 fast = background, expected = background;
                src.drawTransformed(fast, c.t);
                ReferenceBilinear(src, expected, c.t);
                for (int y = 0; y < c.dh; ++y)
                    for (int x = 0; x < c.dw; ++x) {
                        const uint32_t p = fast.pixel(x, y), q = expected.pixel(x, y);
                        drawn += p != background.pixel(x, y);
                        for (int shift : {24, 16, 8, 0})
                            ASSERT_NEAR(int((p >> shift) & 0xFF), int((q >> shift) & 0xFF), 1)
                                << c.name << ", mode " << int(m.mode) << ", master " << int(m.master)
                                << ", alpha kind " << int(alpha) << " at " << x << "," << y << std::hex
                                << ": " << p << " vs " << q;
                    }
            }
    EXPECT_GT(drawn, 10000); // the cases draw, not just leave the background
}

// A premultiplied picture drawn over a frame gives what the straight picture
// does with its alpha-weighted filter, within rounding: turned, zoomed,
// shifted and partly outside, see-through and masked, with and without a
// master alpha; and the scalar premultiplying rounds each channel.
TEST(Bitmap32, PremultipliedDrawMatchesTheStraightOne)
{
    TBitmap32 one(1, 1);
    one.setPixel(0, 0, Argb(128, 255, 100, 1));
    one.premultiply();
    EXPECT_EQ(one.pixel(0, 0), Argb(128, 128, 50, 1));
    EXPECT_TRUE(one.premultiplied());
    const AffineCase cases[] = {
        kTurn3,
        {"zoom 1.07", 61, 37, 70, 44, About(30.5, 18.5, 0, 1.07, 1.07, 3, 2)},
        {"frame-sized zoom", 640, 420, 700, 440, About(320, 210, 0, 1.07, 1.07, 30.25, 10.5)},
        kTurnedZoomedOutside,
        {"fractional shift", 45, 30, 50, 36, QTransform::fromTranslate(2.25, 1.625)},
    };
    int64_t compared = 0;
    for (const AffineCase &c : cases)
        for (const uint8_t master : {uint8_t(255), uint8_t(170)})
            for (Alpha alpha : {Alpha::Opaque, Alpha::Translucent, Alpha::Masked}) {
                const TBitmap32 straight = LinearScene(c.sw, c.sh, alpha, 3, DrawMode::Blend, master);
                TBitmap32 premultiplied = straight;
                premultiplied.premultiply();
                const TBitmap32 background = Scene(c.dw, c.dh, Alpha::Opaque, 21);
                TBitmap32 a = background, b = background;
                straight.drawTransformed(a, c.t);
                premultiplied.drawTransformed(b, c.t);
                for (int y = 0; y < c.dh; ++y)
                    for (int x = 0; x < c.dw; ++x) {
                        const uint32_t p = a.pixel(x, y), q = b.pixel(x, y);
                        for (int shift : {16, 8, 0})
                            ASSERT_NEAR(int((p >> shift) & 0xFF), int((q >> shift) & 0xFF), 3)
                                << c.name << ", master " << int(master) << ", alpha kind " << int(alpha) << " at "
                                << x << "," << y << std::hex << ": " << p << " vs " << q;
                        compared += p != background.pixel(x, y);
                    }
            }
    EXPECT_GT(compared, 100000);
}

// The eight-pixel AVX2 loops of the linear filter give exactly the pixels of
// the four-pixel loops: every pixel of a table of turns, zooms, shifts and
// mirrors in every mode and alpha kind, over a textured background. Odd
// widths leave runs that end inside a block of eight.
TEST(Bitmap32, AffineAvx2LoopsDrawTheSamePixels)
{
    if (!UseAffineAvx2(true))
        GTEST_SKIP() << "no AVX2 on this CPU";
    struct Restore {
        ~Restore() { UseAffineAvx2(true); }
    } restore;
    struct Case {
        const char *name;
        int sw, sh, dw, dh;
        QTransform t;
    };
    const Case cases[] = {
        {"identity", 83, 41, 83, 41, QTransform()},
        {"fractional shift", 83, 41, 91, 47, QTransform::fromTranslate(3.3, 2.71)},
        {"negative shift", 83, 41, 77, 40, QTransform::fromTranslate(-5.55, -1.2)},
        {"zoom in", 83, 41, 120, 70, About(41.5, 20.5, 0, 1.37, 1.37, 18, 14)},
        // A frame-sized slow zoom: source rows reused, rows stored past the cache.
        {"frame-sized zoom", 640, 420, 700, 440, About(320, 210, 0, 1.07, 1.07, 30.25, 10.5)},
        {"zoom out", 83, 41, 61, 33, About(41.5, 20.5, 0, 0.71, 0.71, -11, -4)},
        {"zoom out to a third", 250, 120, 90, 45, About(125, 60, 0, 0.34, 0.34, -80, -38)},
        {"stretched across", 83, 41, 160, 30, About(41.5, 20.5, 0, 1.9, 0.6, 38.5, -5.5)},
        {"turn 2 degrees", 83, 41, 90, 50, About(41.5, 20.5, 2, 1, 1, 4, 4)},
        {"turn -37 degrees zoomed", 83, 41, 101, 75, About(41.5, 20.5, -37, 1.2, 1.2, 9, 17)},
        {"turn 90 degrees", 83, 41, 60, 90, About(41.5, 20.5, 90, 1, 1, -10, 25)},
        {"mirrored", 83, 41, 87, 43, About(41.5, 20.5, 0, -1, 1, 1.5, 0.25)},
        {"flipped and turned", 83, 41, 95, 60, About(41.5, 20.5, 14, 1.1, -0.9, 5, 9)},
        // Source positions beyond 32768 pixels take 64-bit tap offsets.
        {"far end of a very wide picture", 32800, 6, 90, 8, QTransform::fromTranslate(-32710.3, 0.4)},
        {"far end of a very wide picture, turned", 32800, 6, 90, 8, About(32760, 3, 1, 1, 1, -32700, 0.6)},
    };
    struct Mode {
        DrawMode mode;
        uint8_t master;
        bool premultiplied = false;
    };
    const Mode modes[] = {{DrawMode::Opaque, 255}, {DrawMode::Blend, 255}, {DrawMode::Blend, 170},
                          {DrawMode::Blend, 255, true}, {DrawMode::Blend, 170, true}};
    for (const Case &c : cases) {
        int drawn = 0;
        for (const Mode &m : modes)
            for (Alpha alpha : {Alpha::Opaque, Alpha::Translucent, Alpha::Masked}) {
                TBitmap32 src = LinearScene(c.sw, c.sh, alpha, 11, m.mode, m.master);
                if (m.premultiplied)
                    src.premultiply();
                const TBitmap32 background = Scene(c.dw, c.dh, Alpha::Opaque, 5);
                TBitmap32 wide = background, narrow = background;
                ASSERT_TRUE(UseAffineAvx2(true));
                src.drawTransformed(wide, c.t);
                UseAffineAvx2(false);
                src.drawTransformed(narrow, c.t);
                for (int y = 0; y < c.dh; ++y)
                    for (int x = 0; x < c.dw; ++x) {
                        drawn += narrow.pixel(x, y) != background.pixel(x, y);
                        ASSERT_EQ(wide.pixel(x, y), narrow.pixel(x, y))
                            << c.name << ", mode " << int(m.mode) << ", master " << int(m.master) << ", alpha kind "
                            << int(alpha) << (m.premultiplied ? ", premultiplied" : "") << " at " << x << "," << y;
                    }
            }
        EXPECT_GT(drawn, c.dw * c.dh) << c.name; // the case draws
    }
}

namespace gb {

// The cover promised for a transform holds pixels that come out the same over
// any background, and for a zoom or shift it reaches within a pixel of every
// such pixel inside the opaque part; turns and translucent drawing promise
// nothing.
TEST(Bitmap32, TransformedCoverIsWhatDrawsTheSameOverAnyBackground)
{
    struct Case {
        const char *name;
        QTransform t;
        bool promised;
    };
    const Case cases[] = {
        {"fractional shift", QTransform::fromTranslate(3.3, 2.7), true},
        {"zoom 1.13", QTransform(1.13, 0, 0, 1.13, 5.4, 3.1), true},
        {"reduced to 0.7", QTransform(0.7, 0, 0, 0.7, 9.9, 7.2), true},
        {"mirrored zoom", QTransform(-1.2, 0, 0, 1.2, 70.2, 2.5), true},
        {"partly outside", QTransform(1.5, 0, 0, 1.5, -20.3, -11.6), true},
        {"turn", QTransform().translate(30, 20).rotate(4).translate(-25, -15), false},
    };
    // Opaque inside (3, 2, 47, 28), soft around it.
    const Rect opaque(3, 2, 47, 28);
    TBitmap32 src(50, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 50; ++x) {
            const bool in = x >= opaque.left && x < opaque.right && y >= opaque.top && y < opaque.bottom;
            src.setPixel(x, y, Argb(in ? 255 : 90, x * 5, y * 8, (x * y) & 255));
        }
    src.setStretchFilter(StretchFilter::Linear);
    ASSERT_TRUE(src.isOpaque(opaque));
    ASSERT_FALSE(src.isOpaque(Rect(2, 2, 47, 28)));
    for (DrawMode mode : {DrawMode::Blend, DrawMode::Opaque})
        for (const Case &c : cases) {
            src.setDrawMode(mode);
            TBitmap32 black(64, 40), white(64, 40);
            black.clear(0xFF000000u);
            white.clear(0xFFFFFFFFu);
            src.drawTransformed(black, c.t);
            src.drawTransformed(white, c.t);
            const Rect cover = src.transformedCover(c.t, opaque);
            EXPECT_EQ(!cover.isEmpty(), c.promised) << c.name;
            // Where the taps lie in the opaque part, by the same rule as the filter.
            const QTransform inv = c.t.inverted();
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 64; ++x) {
                    const bool covered = x >= cover.left && x < cover.right && y >= cover.top && y < cover.bottom;
                    const bool same = black.pixel(x, y) == white.pixel(x, y);
                    if (covered) {
                        ASSERT_TRUE(same) << c.name << " at " << x << "," << y;
                    }
                    const QPointF p = inv.map(QPointF(x + 0.5, y + 0.5));
                    const bool inside = p.x() >= opaque.left + 0.55 && p.x() < opaque.right - 0.55 &&
                                        p.y() >= opaque.top + 0.55 && p.y() < opaque.bottom - 0.55;
                    if (c.promised && inside) {
                        const Rect grown(cover.left - 1, cover.top - 1, cover.right + 1, cover.bottom + 1);
                        EXPECT_TRUE(x >= grown.left && x < grown.right && y >= grown.top && y < grown.bottom)
                            << c.name << " leaves out " << x << "," << y;
                    }
                }
        }
    src.setDrawMode(DrawMode::Blend);
    src.setMasterAlpha(200);
    EXPECT_TRUE(src.transformedCover(QTransform::fromTranslate(2, 2), opaque).isEmpty()) << "translucent drawing";
}

} // namespace gb

namespace {

// Photo-like: every channel changes by at most 30 between neighbours.
TBitmap32 Detailed(int w, int h)
{
    const auto wave = [](int v) { return uint32_t(std::abs(v % 510 - 255)); };
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.setPixel(x, y, Argb(wave(x * 7 + 300), wave(x * 29 + y * 3), wave(y * 23), wave(x * 11 + y * 13)));
    return b;
}

} // namespace

// A photo-like picture stretched for a screen sets every pixel of its
// rectangle and none outside; enlarged it comes within 2 of the tent filter
// of drawTo on every channel (8-bit weights rounded down, positions walked in
// 16.16 fixed point) with the corners exact, also at a 60-fold enlargement
// whose source steps do not come out even; reductions below half the size
// and blended draws are drawTo's own pixels.
TEST(Bitmap32, StretchedPicturesFillTheirRectangleWithinTwoOfTheTentFilter)
{
    struct Case {
        const char *name;
        int sw, sh, dw, dh;
        Rect rect;
        DrawMode mode;
        bool sameAsTent;  // exactly drawTo's pixels
    };
    const Case cases[] = {
        {"small picture over a big screen", 64, 48, 3840, 2160, Rect(0, 0, 3840, 2160), DrawMode::Opaque, false},
        {"placed inside", 83, 41, 230, 110, Rect(10, 5, 210, 95), DrawMode::Opaque, false},
        {"one direction only", 83, 41, 230, 110, Rect(3, 0, 86, 110), DrawMode::Opaque, false},
        {"reduced below half", 300, 200, 230, 110, Rect(20, 10, 160, 100), DrawMode::Opaque, true},
        {"blended", 83, 41, 230, 110, Rect(10, 5, 210, 95), DrawMode::Blend, true},
    };
    constexpr uint32_t kMarker = 0x12345678u;
    for (const Case &c : cases) {
        TBitmap32 src = Detailed(c.sw, c.sh);
        src.setDrawMode(c.mode);
        src.setStretchFilter(StretchFilter::Linear);
        TBitmap32 fast(c.dw, c.dh), tent(c.dw, c.dh);
        fast.clear(kMarker);
        tent.clear(kMarker);
        src.drawStretched(fast, c.rect);
        src.drawTo(tent, c.rect);
        for (int y = 0; y < c.dh; ++y)
            for (int x = 0; x < c.dw; ++x) {
                const uint32_t a = fast.pixel(x, y), b = tent.pixel(x, y);
                const bool inside = x >= c.rect.left && x < c.rect.right && y >= c.rect.top && y < c.rect.bottom;
                if (!inside) {
                    ASSERT_EQ(a, kMarker) << c.name << ": drawn outside at " << x << "," << y;
                    continue;
                }
                if (c.sameAsTent) {
                    ASSERT_EQ(a, b) << c.name << " at " << x << "," << y;
                    continue;
                }
                ASSERT_NE(a, kMarker) << c.name << ": not drawn at " << x << "," << y;
                for (int shift = 0; shift < 32; shift += 8)
                    ASSERT_LE(std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)), 2)
                        << c.name << " at " << x << "," << y << ", byte " << shift / 8;
            }
        if (!c.sameAsTent) {
            EXPECT_EQ(fast.pixel(c.rect.left, c.rect.top), src.pixel(0, 0)) << c.name;
            EXPECT_EQ(fast.pixel(c.rect.right - 1, c.rect.bottom - 1), src.pixel(c.sw - 1, c.sh - 1)) << c.name;
        }
    }
}

// An opaque copy keeps every colour and the draw settings and makes every
// alpha 255, also of a bitmap of another size and of itself.
TEST(Bitmap32, AssignOpaqueCopiesColoursWithFullAlpha)
{
    TBitmap32 src(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            src.setPixel(x, y, Argb(uint32_t(x * 60), uint32_t(x * 40), uint32_t(y * 90), uint32_t(x + y)));
    src.setDrawMode(DrawMode::Blend);
    src.setMasterAlpha(77);
    TBitmap32 dst(9, 9);
    dst.assignOpaque(src);
    ASSERT_EQ(dst.width(), 5);
    ASSERT_EQ(dst.height(), 3);
    EXPECT_EQ(dst.drawMode(), DrawMode::Blend);
    EXPECT_EQ(dst.masterAlpha(), 77);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(dst.pixel(x, y), src.pixel(x, y) | 0xFF000000u) << x << "," << y;
    src.assignOpaque(src);
    EXPECT_EQ(src.pixel(0, 0), 0xFF000000u);
}
