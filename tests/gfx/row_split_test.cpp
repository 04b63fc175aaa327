#include "gfx/bitmap32.h"
#include "gfx/row_split.h"
#include "transforms.h"

#include <gtest/gtest.h>

#include <QTransform>

#include <algorithm>
#include <atomic>
#include <functional>
#include <tuple>
#include <vector>

using namespace gb;
using gb::test::About;

namespace {

// Switches splitting for one scope and back to what it was.
struct SplitScope {
    explicit SplitScope(bool on) : was(RowSplitOn()) { UseRowSplit(on); }
    ~SplitScope() { UseRowSplit(was); }
    bool was;
};

// A picture with detail in every channel; soft gives it an alpha ramp
// towards its edges (a soft mask) with a wholly transparent outer ring.
TBitmap32 Picture(int w, int h, bool soft)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int edge = std::min({x, y, w - 1 - x, h - 1 - y});
            const uint32_t a = soft ? uint32_t(std::clamp(12 * (edge - 3), 0, 255)) : 255u;
            b.setPixel(x, y, Argb(a, (x * 7 + y) & 255, (y * 5) & 255, (x * y) & 255));
        }
    return b;
}

TBitmap32 Background(int w, int h)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.setPixel(x, y, Argb(255, (x / 3) & 255, (x + y) & 255, (y / 2) & 255));
    return b;
}

} // namespace

// Every draw that splits its rows between two threads gives the frame that
// one thread gives, on every pixel: turned, scaled and soft-edged pictures
// through the affine filter in each mode, stretches, and whole-frame copies
// and blends, on a frame large enough to be split.
TEST(RowSplit, TwoThreadsDrawEveryPixelAsOneThread)
{
    constexpr int W = 1024, H = 640;  // draws over most of it are split
    const TBitmap32 background = Background(W, H);
    const TBitmap32 opaque = Picture(600, 400, false), soft = Picture(600, 400, true);
    TBitmap32 premultiplied = soft;
    premultiplied.premultiply();
    const TBitmap32 frame = Picture(W, H, true);
    struct Case {
        const char *name;
        const TBitmap32 *src;
        DrawMode mode;
        uint8_t master;
        StretchFilter filter;
        std::function<void(const TBitmap32 &, TBitmap32 &)> draw;
    };
    // The picture turned and scaled about its centre, which lands on the frame's.
    const auto affine = [](double degrees, double sx, double sy) {
        const QTransform t = About(300, 200, degrees, sx, sy, 212, 120);
        return [t](const TBitmap32 &s, TBitmap32 &d) { s.drawTransformed(d, t); };
    };
    const std::vector<Case> cases = {
        {"turned, opaque", &opaque, DrawMode::Opaque, 255, StretchFilter::Linear, affine(7, 1.4, 1.4)},
        {"turned, blended", &opaque, DrawMode::Blend, 255, StretchFilter::Linear, affine(-23, 1.3, 1.3)},
        {"scaled up", &opaque, DrawMode::Blend, 255, StretchFilter::Linear, affine(0, 1.9, 1.9)},
        {"scaled across, faded", &opaque, DrawMode::Blend, 170, StretchFilter::Linear, affine(0, 1.8, 1.2)},
        {"scaled down", &frame, DrawMode::Opaque, 255, StretchFilter::Linear,
         [](const TBitmap32 &s, TBitmap32 &d) { s.drawTransformed(d, About(512, 320, 0, 0.8, 0.8, 0, 0)); }},
        {"soft edges, zoomed", &soft, DrawMode::Blend, 255, StretchFilter::Linear, affine(0, 1.6, 1.6)},
        {"soft edges, turned and faded", &soft, DrawMode::Blend, 200, StretchFilter::Linear, affine(12, 1.5, 1.5)},
        {"premultiplied, zoomed", &premultiplied, DrawMode::Blend, 255, StretchFilter::Linear, affine(0, 1.1, 1.1)},
        {"premultiplied, turned and faded", &premultiplied, DrawMode::Blend, 200, StretchFilter::Linear,
         affine(7, 1.3, 1.3)},
        {"nearest, turned", &soft, DrawMode::Blend, 255, StretchFilter::Nearest, affine(31, 1.5, 1.5)},
        {"stretched to the frame", &opaque, DrawMode::Opaque, 255, StretchFilter::Linear,
         [](const TBitmap32 &s, TBitmap32 &d) { s.drawStretched(d, d.boundsRect()); }},
        {"nearest stretch, blended", &soft, DrawMode::Blend, 255, StretchFilter::Nearest,
         [](const TBitmap32 &s, TBitmap32 &d) { s.drawTo(d, Rect(-30, 10, 1000, 630)); }},
        {"whole-frame copy", &frame, DrawMode::Opaque, 255, StretchFilter::Nearest,
         [](const TBitmap32 &s, TBitmap32 &d) { s.drawTo(d, 0, 0); }},
        {"whole-frame blend, faded", &frame, DrawMode::Blend, 99, StretchFilter::Nearest,
         [](const TBitmap32 &s, TBitmap32 &d) { s.drawTo(d, 3, -2); }},
    };
    for (const Case &c : cases) {
        TBitmap32 src = *c.src;
        src.setDrawMode(c.mode);
        src.setMasterAlpha(c.master);
        src.setStretchFilter(c.filter);
        TBitmap32 one = background, two = background;
        {
            SplitScope scope(false);
            c.draw(src, one);
        }
        const uint64_t splits = RowSplitCount();
        {
            SplitScope scope(true);
            c.draw(src, two);
        }
        EXPECT_GT(RowSplitCount(), splits) << c.name << ": the draw was not split";
        int changed = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                changed += one.pixel(x, y) != background.pixel(x, y);
                ASSERT_EQ(one.pixel(x, y), two.pixel(x, y)) << c.name << " at " << x << "," << y;
            }
        EXPECT_GT(changed, W * H / 4) << c.name << ": the case draws";
    }
}

// Small draws stay on their thread; each row is drawn exactly once either way.
TEST(RowSplit, SmallRangesStayWholeAndEveryRowComesOnce)
{
    SplitScope scope(true);
    for (const auto &[rows, pixels, split] : {std::tuple{100, kRowSplitMinPixels - 1, false},
                                              std::tuple{1, kRowSplitMinPixels * 4, false},
                                              std::tuple{101, kRowSplitMinPixels, true}}) {
        std::vector<std::atomic<int>> seen(size_t(rows) + 10);
        std::atomic<int> calls{0};
        const uint64_t before = RowSplitCount();
        SplitRows(10, 10 + rows, pixels, [&](int begin, int end) {
            ++calls;
            for (int y = begin; y < end; ++y)
                ++seen[size_t(y)];
        });
        EXPECT_EQ(RowSplitCount() - before, split ? 1u : 0u) << rows << " rows";
        EXPECT_EQ(calls.load(), split ? 2 : 1);
        for (int y = 0; y < rows + 10; ++y)
            EXPECT_EQ(seen[size_t(y)].load(), y >= 10 ? 1 : 0) << "row " << y;
    }
}

// A split draw whose rows split again (the helper already busy) draws the
// inner range on the thread that asks, without waiting for itself.
TEST(RowSplit, NestedSplitsRunWholeOnTheirThread)
{
    SplitScope scope(true);
    std::vector<std::atomic<int>> seen(400);
    SplitRows(0, 4, kRowSplitMinPixels, [&](int begin, int end) {
        for (int k = begin; k < end; ++k)
            SplitRows(k * 100, k * 100 + 100, kRowSplitMinPixels, [&](int b, int e) {
                for (int y = b; y < e; ++y)
                    ++seen[size_t(y)];
            });
    });
    for (int y = 0; y < 400; ++y)
        ASSERT_EQ(seen[size_t(y)].load(), 1) << "row " << y;
}
