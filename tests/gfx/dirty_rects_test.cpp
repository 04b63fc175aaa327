#include "gfx/dirty_rects.h"

#include <gtest/gtest.h>

using namespace gb;

namespace {

bool Covered(const TDirtyRects &d, int x, int y)
{
    for (const Rect &r : d.Rects())
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return true;
    return false;
}

} // namespace

// Whatever is added stays covered, clipped to the bounds, in at most eight
// rectangles that merge the nearest first; covering the bounds makes it whole.
TEST(DirtyRects, CoversWhatWasAddedInAFewRectangles)
{
    const Rect bounds(0, 0, 200, 100);
    TDirtyRects d;
    d.Clear(bounds);
    EXPECT_TRUE(d.IsEmpty());
    d.Add(Rect(-10, -10, 5, 5));
    ASSERT_EQ(d.Rects().size(), 1u);
    EXPECT_EQ(d.Rects()[0], Rect(0, 0, 5, 5));
    d.Add(Rect(1, 1, 3, 3));  // inside the first: nothing new
    EXPECT_EQ(d.Rects().size(), 1u);
    // Strips of an unfold: twelve columns, far apart in two groups.
    std::vector<Rect> added{Rect(0, 0, 5, 5)};
    for (int k = 0; k < 6; ++k) {
        added.push_back(Rect(10 + 4 * k, 0, 12 + 4 * k, 100));
        added.push_back(Rect(180 - 4 * k, 0, 182 - 4 * k, 100));
    }
    for (const Rect &r : added)
        d.Add(r);
    EXPECT_LE(int(d.Rects().size()), TDirtyRects::kMaxRects);
    EXPECT_FALSE(d.Whole());
    for (const Rect &r : added)
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = std::max(0, r.left); x < r.right; ++x)
                ASSERT_TRUE(Covered(d, x, y)) << x << "," << y;
    // The two groups stay apart: the middle of the picture is not copied.
    EXPECT_FALSE(Covered(d, 100, 50));
    EXPECT_LT(d.Area(), int64_t(bounds.width()) * bounds.height() / 2);
    d.Add(Rect(-5, -5, 300, 300));
    EXPECT_TRUE(d.Whole());
    ASSERT_EQ(d.Rects().size(), 1u);
    EXPECT_EQ(d.Rects()[0], bounds);
    d.Add(Rect(3, 3, 4, 4));
    EXPECT_TRUE(d.Whole());
}
