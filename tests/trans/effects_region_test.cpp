#include "effect_run_support.h"

#include "platform/random.h"
#include "gfx/region.h"
#include "trans/effects_region.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using gbtest::EffectRun;
using gbtest::RunEffect;

// Pixels of the frame that show the new picture.
std::vector<bool> Revealed(const gb::TBitmap32 &frame, const gb::TBitmap32 &newPic)
{
    std::vector<bool> r(size_t(frame.width()) * frame.height());
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            r[size_t(y) * frame.width() + x] = frame.pixel(x, y) == newPic.pixel(x, y);
    return r;
}

int Count(const std::vector<bool> &v) { return int(std::count(v.begin(), v.end(), true)); }

int Area(const QRegion &rgn)
{
    int a = 0;
    for (const QRect &r : rgn)
        a += r.width() * r.height();
    return a;
}

// Every region effect reveals the new picture in place: each frame pixel is
// the old or the new picture's pixel, the revealed part never shrinks, the
// effect ends near the duration and the closing frame is the new picture.
TEST(RegionEffects, RevealInPlaceAndEndWithTheNewPicture)
{
    gb::SetRandomSource(nullptr);
    gb::RandSeed(7);
    for (QSize size : {QSize(64, 48), QSize(119, 95), QSize(61, 77)}) {
        const gb::TBitmap32 oldPic = gbtest::OldPicture(size.width(), size.height());
        const gb::TBitmap32 newPic = gbtest::NewPicture(size.width(), size.height());
        for (int n = 69; n <= 102; ++n) {
            SCOPED_TRACE(testing::Message() << "effect " << n << " at " << size.width() << "x" << size.height());
            const int d = 1000;
            const EffectRun run = RunEffect(n, oldPic, newPic, d);
            ASSERT_GE(run.frames.size(), 3u);
            EXPECT_TRUE(gbtest::SamePixels(run.frames.back(), newPic));
            std::vector<bool> before(size_t(size.width()) * size.height(), false);
            for (size_t f = 0; f + 1 < run.frames.size(); ++f) {
                const gb::TBitmap32 &frame = run.frames[f];
                int foreign = 0;
                for (int y = 0; y < size.height(); ++y)
                    for (int x = 0; x < size.width(); ++x)
                        foreign += frame.pixel(x, y) != newPic.pixel(x, y) && frame.pixel(x, y) != oldPic.pixel(x, y);
                ASSERT_EQ(foreign, 0) << "frame " << f;
                const std::vector<bool> now = Revealed(frame, newPic);
                for (size_t i = 0; i < now.size(); ++i)
                    ASSERT_TRUE(now[i] || !before[i]) << "frame " << f << " hides pixel " << i;
                before = now;
            }
            // The last effect frame comes at about the end of the duration:
            // the step-driven effects spread their steps over the time left.
            const uint32_t last = run.times[run.times.size() - 2];
            EXPECT_GE(last, uint32_t(d * 0.85));
            EXPECT_LE(last, uint32_t(d + 110));
            // Most of the picture is revealed before the closing frame.
            EXPECT_GT(Count(before), int(before.size() * 0.6));
        }
    }
}

TEST(RegionEffects, BoxOutFirstFramesAndEnd)
{
    const gb::TBitmap32 oldPic = gbtest::OldPicture(64, 48), newPic = gbtest::NewPicture(64, 48);
    const EffectRun run = RunEffect(69, oldPic, newPic, 1000);
    // d = 1 is only the loop's start value: at elapsed 0 the box is empty.
    EXPECT_TRUE(gbtest::SamePixels(run.frames[0], oldPic));
    // 2 ms later: half-width Ceil(32/1000 * 2) = 1, half-height Round(0.75) = 1.
    const std::vector<bool> second = Revealed(run.frames[1], newPic);
    EXPECT_EQ(Count(second), 4);
    EXPECT_TRUE(second[size_t(23) * 64 + 31] && second[size_t(24) * 64 + 32]);
    // The loop ends once the half-width reaches W div 2, at about the duration.
    const uint32_t last = run.times[run.times.size() - 2];
    EXPECT_GE(last, 969u);
    EXPECT_LE(last, 1000u);
}

TEST(RegionEffects, BoxInShrinksAnOldBoxInTheMiddle)
{
    const gb::TBitmap32 oldPic = gbtest::OldPicture(64, 48), newPic = gbtest::NewPicture(64, 48);
    const EffectRun run = RunEffect(70, oldPic, newPic, 1000);
    // Half-way (g = 16): the old box is (16, 12, 48, 36).
    for (size_t f = 0; f < run.frames.size(); ++f) {
        if (run.times[f] != 500)
            continue;
        const std::vector<bool> r = Revealed(run.frames[f], newPic);
        EXPECT_EQ(Count(r), 64 * 48 - 32 * 24);
        EXPECT_FALSE(r[size_t(12) * 64 + 16]);
        EXPECT_FALSE(r[size_t(35) * 64 + 47]);
        EXPECT_TRUE(r[size_t(11) * 64 + 16]);
        EXPECT_TRUE(r[size_t(12) * 64 + 48]);
        return;
    }
    FAIL() << "no frame at 500 ms";
}

TEST(RegionEffects, EllipseShapesAtTheEnds)
{
    const int W = 120, H = 90;
    const QRegion pic = gb::RectRgn(0, 0, W, H);
    // At p = 1 every ellipse effect covers the picture; "Ellipse In" because
    // its shrinking shape is empty then and the exclusive-or leaves all.
    for (int type = 1; type <= 6; ++type)
        EXPECT_EQ(gb::EllipseRegion(type, W, H, 1.0) & pic, pic) << type;
    EXPECT_TRUE((gb::EllipseRegion(1, W, H, 0.0) & pic).isEmpty());
    EXPECT_TRUE((gb::EllipseRegion(2, W, H, 0.0) & pic).isEmpty());
    // "Ellipse From Left" at two thirds of the time: the half ellipse reaches
    // the right edge; then its corners square off.
    const QRegion atTwoThirds = gb::EllipseRegion(3, W, H, 2.0 / 3) & pic;
    EXPECT_TRUE(atTwoThirds.contains(QPoint(W - 1, H / 2)));
    EXPECT_FALSE(atTwoThirds.contains(QPoint(W - 1, 0)));
    EXPECT_GT(Area(gb::EllipseRegion(3, W, H, 0.8) & pic), Area(atTwoThirds));
    // "Ellipse From Right" squares its corners off only half-way horizontally.
    const QRegion right = gb::EllipseRegion(4, W, H, 0.99) & pic;
    const QRegion left = gb::EllipseRegion(3, W, H, 0.99) & pic;
    EXPECT_EQ(left, pic);
    EXPECT_NE(right, pic);
}

TEST(RegionEffects, ClockFirstQuarterEndsOnTheTopEdge)
{
    const int W = 64, H = 48;
    // p = 0.25 exactly still takes the first quarter's triangle, Ceil(4W/4) = W.
    gb::RegionBuilder b;
    gb::AddTriangles(b, 7, W, H, 0.25);
    EXPECT_EQ(b.region(), gb::TriangleRgn({0, 0}, {W / 2, H / 2}, {W, 0}));
    // Just after it the second quarter starts and keeps the whole first triangle.
    gb::AddTriangles(b, 7, W, H, 0.2500001);
    const QRegion quarter = gb::TriangleRgn({0, 0}, {W / 2, H / 2}, {W, 0});
    EXPECT_EQ(b.region() & quarter, quarter);
}

TEST(RegionEffects, TriangleGeometry)
{
    const int W = 60, H = 40;
    const QRegion pic = gb::RectRgn(0, 0, W, H);
    struct Case {
        int type;
        double p;
        QPoint in, out;
    };
    const Case cases[] = {
        {1, 0.25, {2, 2}, {W - 2, H - 2}},       // 77 from the top-left corner
        {3, 0.25, {W - 2, H - 2}, {2, 2}},       // 79 from the bottom-right
        {10, 0.5, {2, H / 2}, {W / 2, 2}},       // 86 hinged on the left and right edges
        {16, 0.3, {1, 1}, {W / 2, H / 2}},       // 92 corners grow inwards
        {17, 0.3, {W / 2, H / 2}, {1, 1}},       // 93 diamond from the centre
        {12, 0.4, {10, 2}, {W - 2, H - 2}},      // 88 hinged at the bottom-left corner
        {14, 0.4, {W - 10, H - 2}, {2, 2}},      // 90 hinged at the top-right corner
    };
    for (const Case &c : cases) {
        gb::RegionBuilder b;
        gb::AddTriangles(b, c.type, W, H, c.p);
        const QRegion r = b.region() & pic;
        EXPECT_TRUE(r.contains(c.in)) << c.type;
        EXPECT_FALSE(r.contains(c.out)) << c.type;
    }
    // The quarter clocks reach the opposite corner at p = 1: everything.
    for (int type = 12; type <= 15; ++type) {
        gb::RegionBuilder b;
        gb::AddTriangles(b, type, W, H, 1.0);
        EXPECT_EQ(b.region() & pic, pic) << type;
    }
    // The 7 x 7 triangles start on the grid points.
    gb::RegionBuilder grid;
    gb::AddTriangles(grid, 11, W, H, 0.3);
    const QRegion g = grid.region();
    EXPECT_TRUE(g.contains(QPoint(W / 6, H / 6)));
    EXPECT_TRUE(g.contains(QPoint(0, 0)));
    EXPECT_FALSE(g.contains(QPoint(W / 12 + 3, H / 12 + 2)));
}

TEST(RegionEffects, ChaosStarTakes256PacedSteps)
{
    const gb::TBitmap32 oldPic = gbtest::OldPicture(64, 48), newPic = gbtest::NewPicture(64, 48);
    const EffectRun run = RunEffect(85, oldPic, newPic, 4000);
    EXPECT_EQ(run.frames.size(), 256u + 1);
    // The pause spreads the remaining time over the remaining steps.
    EXPECT_NEAR(run.times[128], 2000, 60);
    EXPECT_NEAR(run.times[255], 4000, 20);
}

TEST(RegionEffects, RandomLinesOneRowPerFrame)
{
    gb::RandSeed(3);
    // H = 95: 47 rows of 2 or 3 pixels, one per frame.
    const gb::TBitmap32 oldPic = gbtest::OldPicture(40, 95), newPic = gbtest::NewPicture(40, 95);
    const EffectRun run = RunEffect(96, oldPic, newPic, 1000);
    ASSERT_EQ(run.frames.size(), 47u + 1);
    int previous = 0;
    for (size_t f = 0; f + 1 < run.frames.size(); ++f) {
        const int now = Count(Revealed(run.frames[f], newPic));
        const int rows = (now - previous) / 40;
        EXPECT_EQ((now - previous) % 40, 0);
        EXPECT_TRUE(rows == 2 || rows == 3) << f;
        previous = now;
    }
    EXPECT_EQ(previous, 40 * 95);
    EXPECT_NEAR(run.times[46], 1000, 25);
    EXPECT_NEAR(run.times[23], 1000 * 23.0 / 46, 25);
}

TEST(RegionEffects, RandomPiecesFollowTheInjectedShuffle)
{
    // Every swap picks index 0, so the shuffled order is known.
    gb::SetRandomSource([](int) { return 0; });
    const gb::TBitmap32 oldPic = gbtest::OldPicture(40, 20), newPic = gbtest::NewPicture(40, 20);
    const EffectRun run = RunEffect(97, oldPic, newPic, 1000);
    gb::SetRandomSource(nullptr);
    // N = 10 columns of 4 pixels. The list [0..9] after swapping entry k with
    // entry 0 for k = 0..9 is [9, 0, 1, ..., 8]: the first column drawn is 8.
    ASSERT_EQ(run.frames.size(), 10u + 1);
    const std::vector<bool> first = Revealed(run.frames[0], newPic);
    EXPECT_EQ(Count(first), 4 * 20);
    EXPECT_TRUE(first[32] && first[35] && !first[31] && !first[36]);
}

TEST(RegionEffects, LargeEllipsesOnePerFrameWhateverTheSize)
{
    for (QSize size : {QSize(64, 48), QSize(200, 150)}) {
        const gb::TBitmap32 oldPic = gbtest::OldPicture(size.width(), size.height());
        const gb::TBitmap32 newPic = gbtest::NewPicture(size.width(), size.height());
        const EffectRun run = RunEffect(100, oldPic, newPic, 1000);
        EXPECT_EQ(run.frames.size(), 121u + 1);
    }
    // Random Rectangles take per = (N div 4) * 4 cells a frame: H = 48 gives
    // N = 12, 169 cells, 12 a frame, 15 frames.
    const EffectRun rects = RunEffect(98, gbtest::OldPicture(64, 48), gbtest::NewPicture(64, 48), 1000);
    EXPECT_EQ(rects.frames.size(), 15u + 1);
}

TEST(RegionEffects, SpiralEnds)
{
    const int W = 64, H = 48;
    const gb::TBitmap32 oldPic = gbtest::OldPicture(W, H), newPic = gbtest::NewPicture(W, H);
    // Inside out: the first block sits just up and left of the centre; the
    // spiral ends when the block reaches the top-left corner.
    const EffectRun out = RunEffect(101, oldPic, newPic, 1000);
    const std::vector<bool> first = Revealed(out.frames[0], newPic);
    EXPECT_EQ(Count(first), 8 * 6);
    EXPECT_TRUE(first[size_t(H / 2 - 6) * W + W / 2 - 8]);
    EXPECT_TRUE(first[size_t(H / 2 - 1) * W + W / 2 - 1]);
    // The block's last place, at the corner, is left to the closing frame.
    const std::vector<bool> lastOut = Revealed(out.frames[out.frames.size() - 2], newPic);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (x >= 8 || y >= 6) {
                ASSERT_TRUE(lastOut[size_t(y) * W + x]) << x << "," << y;
            }
    // Outside in starts at the top-left corner and ends when its bounds cross.
    const EffectRun in = RunEffect(102, oldPic, newPic, 1000);
    const std::vector<bool> firstIn = Revealed(in.frames[0], newPic);
    EXPECT_EQ(Count(firstIn), 8 * 6);
    EXPECT_TRUE(firstIn[0]);
    const std::vector<bool> lastIn = Revealed(in.frames[in.frames.size() - 2], newPic);
    EXPECT_GT(Count(lastIn), W * H * 3 / 4);
    // The path that paces the spiral: 64 + 42 + 56 + 36 + 48 + 30 + ... as the
    // spiral closes in.
    EXPECT_EQ(gb::SpiralPathLength(W, H), 64 + 42 + 56 + 36 + 48 + 30 + 40 + 24 + 32 + 18 + 24 + 12 + 16 + 6);
}

TEST(RegionEffects, StopEndsAtTheNextFrameWithTheClosingFrame)
{
    const gb::TBitmap32 oldPic = gbtest::OldPicture(64, 48), newPic = gbtest::NewPicture(64, 48);
    for (int n : {69, 70, 72, 85, 96, 99, 101}) {
        const EffectRun run = RunEffect(n, oldPic, newPic, 1000, [](EffectRun &r) {
            if (r.frames.size() == 3)
                gb::StopRequested = true;
        });
        EXPECT_EQ(run.frames.size(), 4u) << n;
        EXPECT_TRUE(gbtest::SamePixels(run.frames.back(), newPic)) << n;
    }
}

// Drawing slower than the schedule (every frame takes a while to show): the
// steps due by then (random lines and cells, bands that step per frame, Chaos
// Star's triangles, the spirals' blocks) come in together and the effect still
// ends close to its duration, in the same final picture. Bands of effects 57-64
// keep n ms of their duration spare, so they may end up to a quarter early.
TEST(RegionEffects, StepDrivenPiecesKeepTheirDurationWhenFramesAreSlow)
{
    struct Case {
        std::vector<int> effects;
        int w, h;
        uint32_t duration, frameMs, earliest, latest;
        int maxFrames;
    };
    const Case cases[] = {
        {{96, 98}, 64, 1080, 500, 5, 450, 550, 109},
        {{43, 44, 45, 46, 57, 58, 59, 60, 63, 64, 85, 101, 102}, 640, 640, 2000, 10, 1500, 2200, 202},
    };
    for (const Case &c : cases) {
        const gb::TBitmap32 oldPic = gbtest::Picture(c.w, c.h, gbtest::OldAt);
        const gb::TBitmap32 newPic = gbtest::Picture(c.w, c.h, gbtest::NewAt);
        for (int effect : c.effects) {
            SCOPED_TRACE(effect);
            int frames = 0;
            uint32_t took = 0;
            gb::TBitmap32 last;
            gbtest::WatchEffect(effect, oldPic, newPic, int(c.duration), [&](const gb::TBitmap32 &frame, uint32_t ms) {
                gb::PauseMs(c.frameMs);
                ++frames;
                took = ms + c.frameMs;
                last = frame;
            });
            EXPECT_GE(took, c.earliest);
            EXPECT_LE(took, c.latest);
            EXPECT_LE(frames, c.maxFrames);
            EXPECT_EQ(last.toImage(), newPic.toImage());
        }
    }
}

} // namespace
