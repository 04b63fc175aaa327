#include "effect_run_support.h"

#include "platform/random.h"
#include "trans/effects_zoomfade.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using gbtest::EffectRun;
using gbtest::RunEffect;

const gb::TBitmap32 *FrameAt(const EffectRun &run, uint32_t ms)
{
    for (size_t f = 0; f + 1 < run.frames.size(); ++f)
        if (run.times[f] == ms)
            return &run.frames[f];
    return nullptr;
}

TEST(ZoomFadeEffects, EveryEffectEndsWithTheNewPictureNearTheDuration)
{
    for (QSize size : {QSize(64, 48), QSize(41, 31)}) {
        const gb::TBitmap32 oldPic = gbtest::OldPicture(size.width(), size.height());
        const gb::TBitmap32 newPic = gbtest::NewPicture(size.width(), size.height());
        for (int n = 103; n <= 120; ++n) {
            SCOPED_TRACE(testing::Message() << "effect " << n << " at " << size.width() << "x" << size.height());
            const EffectRun run = RunEffect(n, oldPic, newPic, 1000);
            ASSERT_GE(run.frames.size(), 10u);
            EXPECT_TRUE(gbtest::SamePixels(run.frames.back(), newPic));
            const uint32_t last = run.times[run.times.size() - 2];
            EXPECT_GE(last, 970u);
            EXPECT_LE(last, 1000u);
        }
    }
}

TEST(ZoomFadeEffects, ZoomStepsByTimeAndKeepsItsRectanglesWhenDone)
{
    gb::ManualClock clock(100);
    clock.install();
    gb::TBitmap32 pic(64, 48);
    gb::TZoom zoom;
    zoom.Init(32, 24, 0, 0, 1000, 0, 0, 64, 48, 0, 0, 64, 48, pic);
    EXPECT_TRUE(zoom.Step());
    EXPECT_EQ(zoom.destination, gb::Rect(32, 24, 32, 24));
    clock.advance(250);
    EXPECT_TRUE(zoom.Step());
    EXPECT_EQ(zoom.destination, gb::Rect(24, 18, 40, 30));
    EXPECT_EQ(zoom.source, gb::Rect(0, 0, 64, 48));
    clock.advance(750);
    EXPECT_FALSE(zoom.Step());
    EXPECT_EQ(zoom.destination, gb::Rect(24, 18, 40, 30));
    clock.set(50); // before the start
    EXPECT_FALSE(zoom.Step());
    // Halves round to even: 0.5 * 5 = 2.5 -> 2.
    gb::TZoom half;
    clock.set(0);
    half.Init(0, 0, 0, 0, 1000, 0, 0, 5, 5, 0, 0, 5, 5, pic);
    clock.set(500);
    EXPECT_TRUE(half.Step());
    EXPECT_EQ(half.destination, gb::Rect(0, 0, 2, 2));
}

TEST(ZoomFadeEffects, ZoomInGrowsFromTheCentre)
{
    const gb::TBitmap32 oldPic = gbtest::OldPicture(64, 48), newPic = gbtest::NewPicture(64, 48);
    const EffectRun run = RunEffect(103, oldPic, newPic, 1000);
    // First frame: a rectangle of size 0 at the centre draws nothing.
    EXPECT_TRUE(gbtest::SamePixels(run.frames[0], oldPic));
    // Half-way: the whole picture shrunk by half into the middle, nearest neighbour.
    const gb::TBitmap32 *mid = FrameAt(run, 500);
    ASSERT_NE(mid, nullptr);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool inside = x >= 16 && x < 48 && y >= 12 && y < 36;
            const uint32_t want = inside ? newPic.pixel(2 * (x - 16) + 1, 2 * (y - 12) + 1) : oldPic.pixel(x, y);
            ASSERT_EQ(mid->pixel(x, y), want) << x << "," << y;
        }
}

TEST(ZoomFadeEffects, QuattroZoomWithOddSizesStretchesFromOnePixelMore)
{
    const int W = 41, H = 31; // quarters of 20 x 15; right and lower sources 21 and 16
    const gb::TBitmap32 oldPic = gbtest::OldPicture(W, H), newPic = gbtest::NewPicture(W, H);
    const EffectRun run = RunEffect(114, oldPic, newPic, 1000);
    const gb::TBitmap32 *late = FrameAt(run, 999);
    ASSERT_NE(late, nullptr);
    // Right quarter (20, 0, 40, 15) from source columns 20..40: its last
    // column shows source column 40; the picture's last column is not reached.
    EXPECT_EQ(late->pixel(39, 3), newPic.pixel(40, 3));
    EXPECT_EQ(late->pixel(20, 3), newPic.pixel(20, 3));
    EXPECT_EQ(late->pixel(40, 3), oldPic.pixel(40, 3));
    // Lower quarter (0, 15, 20, 30) from source rows 15..30.
    EXPECT_EQ(late->pixel(5, 29), newPic.pixel(5, 30));
    EXPECT_EQ(late->pixel(5, 30), oldPic.pixel(5, 30));
    // Left and upper quarters map one to one by then.
    EXPECT_EQ(late->pixel(7, 9), newPic.pixel(7, 9));
    EXPECT_TRUE(gbtest::SamePixels(run.frames.back(), newPic));
}

TEST(ZoomFadeEffects, DoorZoomsGrowFromTheEdges)
{
    const gb::TBitmap32 oldPic = gbtest::OldPicture(64, 48), newPic = gbtest::NewPicture(64, 48);
    const EffectRun run = RunEffect(112, oldPic, newPic, 1000);
    const gb::TBitmap32 *mid = FrameAt(run, 500);
    ASSERT_NE(mid, nullptr);
    // Left half squeezed into (0, 0, 16, 48), right half into (48, 0, 64, 48).
    EXPECT_EQ(mid->pixel(0, 10), newPic.pixel(1, 10));
    EXPECT_EQ(mid->pixel(15, 10), newPic.pixel(31, 10));
    EXPECT_EQ(mid->pixel(16, 10), oldPic.pixel(16, 10));
    EXPECT_EQ(mid->pixel(47, 10), oldPic.pixel(47, 10));
    EXPECT_EQ(mid->pixel(48, 10), newPic.pixel(33, 10));
    EXPECT_EQ(mid->pixel(63, 10), newPic.pixel(63, 10));
}

TEST(ZoomFadeEffects, FadeStepSearch)
{
    struct Case {
        int d;
        double q;
        int pause;
    };
    for (Case c : {Case{4000, 1.21, 18}, Case{1000, 2.5937, 10}, Case{15000, 0.4241, 24}, Case{500, 5.5599, 10}}) {
        const gb::FadeStep s = gb::ChooseFadeStep(c.d);
        EXPECT_NEAR(s.q, c.q, 0.001) << c.d;
        EXPECT_EQ(s.pauseMs, c.pause) << c.d;
    }
    for (int d : {1, 3, 100, 3500, 60000}) {
        const gb::FadeStep s = gb::ChooseFadeStep(d);
        EXPECT_GE(s.pauseMs, 10) << d;
        EXPECT_LE(s.pauseMs, 25) << d;
    }
}

TEST(ZoomFadeEffects, CrossfadeBlendsWithRisingOpacity)
{
    // An odd width also covers the row ends that the wide loop leaves over.
    const gb::TBitmap32 oldPic = gbtest::OldPicture(35, 24), newPic = gbtest::NewPicture(35, 24);
    const EffectRun run = RunEffect(115, oldPic, newPic, 500);
    // D = 500: q = 1.1^18 = 5.56, pause 10 ms, 46 frames, then the closing frame.
    ASSERT_EQ(run.frames.size(), 46u + 1);
    EXPECT_EQ(run.times[1], 10u);
    const double q = gb::ChooseFadeStep(500).q;
    for (size_t f = 0; f + 1 < run.frames.size(); ++f) {
        // The bitmap's blend with master alpha A = Round(a) over the old picture.
        const uint32_t A = uint32_t(std::nearbyint(1 + f * q));
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 35; ++x)
                ASSERT_EQ(run.frames[f].pixel(x, y),
                          gb::BlendPixel(newPic.pixel(x, y), oldPic.pixel(x, y), gb::MasterWeight(255, A)))
                    << "frame " << f << " at " << x << "," << y;
        // About new * A/255 + old * (255 - A)/255 per channel.
        const uint32_t o = oldPic.pixel(17, 9), n = newPic.pixel(17, 9), got = run.frames[f].pixel(17, 9);
        const double want = gb::RedOf(o) * (1 - A / 255.0) + gb::RedOf(n) * (A / 255.0);
        EXPECT_NEAR(double(gb::RedOf(got)), want, 2.0);
    }
}

TEST(ZoomFadeEffects, FadeToBlackPassesThroughBlack)
{
    const gb::TBitmap32 oldPic = gbtest::OldPicture(32, 24), newPic = gbtest::NewPicture(32, 24);
    const EffectRun run = RunEffect(116, oldPic, newPic, 4000);
    const double q = gb::ChooseFadeStep(4000).q;
    auto brightest = [](const gb::TBitmap32 &b) {
        uint32_t m = 0;
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x) {
                const uint32_t c = b.pixel(x, y);
                m = std::max({m, gb::RedOf(c), gb::GreenOf(c), gb::BlueOf(c)});
            }
        return m;
    };
    size_t lastDark = 0;
    for (size_t f = 0; f + 1 < run.frames.size(); ++f)
        if (1 + f * q < 127)
            lastDark = f;
    // Around a = 127 the screen is nearly black.
    EXPECT_LE(brightest(run.frames[lastDark]), 4u);
    EXPECT_LE(brightest(run.frames[lastDark + 1]), 6u);
    // The first frame is the old picture almost unchanged, the last nearly the new one.
    EXPECT_GE(gb::BlueOf(run.frames[0].pixel(3, 3)), 0x3Eu);
    const gb::TBitmap32 &last = run.frames[run.frames.size() - 2];
    EXPECT_NEAR(double(gb::RedOf(last.pixel(30, 3))), double(gb::RedOf(newPic.pixel(30, 3))), 2.0);
}

TEST(ZoomFadeEffects, FadesRestoreTheNewPictureForTheClosingFrame)
{
    // Pictures whose alpha bytes are 0 (as the preview's samples are stored):
    // the fade makes them opaque first, and the closing frame is plain.
    gb::TBitmap32 oldPic = gbtest::OldPicture(16, 12), newPic = gbtest::NewPicture(16, 12);
    oldPic.resetAlpha(0);
    newPic.resetAlpha(0);
    for (int n : {115, 116}) {
        const EffectRun run = RunEffect(n, oldPic, newPic, 1000);
        const gb::TBitmap32 &closing = run.frames.back();
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(closing.pixel(x, y) & 0xFFFFFFu, newPic.pixel(x, y) & 0xFFFFFFu) << n;
        // Half-way through the crossfade the new picture shows although its alpha was 0.
        if (n == 115) {
            EXPECT_NE(run.frames[run.frames.size() / 2].pixel(8, 6) & 0xFFFFFFu, oldPic.pixel(8, 6) & 0xFFFFFFu);
        }
    }
}

TEST(ZoomFadeEffects, FoldFadeAlphaRamps)
{
    gb::ManualClock clock(0);
    clock.install();
    gb::TBitmap32 newPic = gbtest::NewPicture(100, 50), oldPic = gbtest::OldPicture(100, 50);
    struct Case {
        int mode, bw, bh;
        int first, last; // alpha at the first and last column (modes 1, 2) or row (3, 4)
    };
    for (Case c : {Case{1, 10, 50, 255, 0}, Case{2, 10, 50, 0, 255}, Case{3, 100, 5, 255, 0}, Case{4, 100, 5, 0, 255}}) {
        gb::TFoldFade band;
        band.Init(20, 20, c.bw, c.bh, 1000, 20, 20, newPic, oldPic, c.mode);
        ASSERT_TRUE(band.Step());
        const bool across = c.mode <= 2;
        const int n = across ? c.bw : c.bh;
        auto alphaAt = [&](int i) { return gb::AlphaOf(across ? band.band.pixel(i, 0) : band.band.pixel(0, i)); };
        EXPECT_EQ(alphaAt(0), uint32_t(c.first)) << c.mode;
        EXPECT_EQ(alphaAt(n - 1), uint32_t(c.last)) << c.mode;
        // Ceil((n - 1 - i) * 255 / (n - 1)) or Ceil(i * 255 / (n - 1)).
        const int i = 1;
        const int want = int(std::ceil((c.mode == 1 || c.mode == 3 ? n - 1 - i : i) * 255.0 / (n - 1)));
        EXPECT_EQ(alphaAt(i), uint32_t(want)) << c.mode;
    }
    // Any other mode: a random alpha per pixel.
    gb::SetRandomSource([](int) { return 77; });
    gb::TFoldFade noisy;
    noisy.Init(0, 0, 4, 4, 1000, 0, 0, newPic, oldPic, 0);
    ASSERT_TRUE(noisy.Step());
    EXPECT_EQ(gb::AlphaOf(noisy.band.pixel(2, 3)), 77u);
    gb::SetRandomSource(nullptr);
}

TEST(ZoomFadeEffects, FoldFadeBandIsCutToThePicture)
{
    gb::ManualClock clock(0);
    clock.install();
    gb::TBitmap32 newPic = gbtest::NewPicture(100, 20), oldPic = gbtest::OldPicture(100, 20);
    gb::TFoldFade band;
    band.Init(-10, 0, 10, 20, 1000, 110, 0, newPic, oldPic, 1);
    ASSERT_TRUE(band.Step()); // X = -10: wholly left of the picture, right edge at 0
    EXPECT_TRUE(band.destination.isEmpty());
    clock.set(50); // X = -4
    ASSERT_TRUE(band.Step());
    EXPECT_EQ(band.destination, gb::Rect(0, 0, 6, 20));
    EXPECT_EQ(band.bandRect, gb::Rect(4, 0, 10, 20));
    EXPECT_EQ(band.band.pixel(4, 7) & 0xFFFFFFu, newPic.pixel(0, 7) & 0xFFFFFFu);
    clock.set(975); // X = 107: wholly right of the picture
    ASSERT_TRUE(band.Step());
    EXPECT_EQ(band.destination, gb::Rect());
    clock.set(1000);
    EXPECT_FALSE(band.Step());
}

TEST(ZoomFadeEffects, FadeUnfoldSoftEdgeFollowsTheSweep)
{
    const int W = 100, H = 20; // band g = 10 wide
    const gb::TBitmap32 oldPic = gbtest::OldPicture(W, H), newPic = gbtest::NewPicture(W, H);
    const EffectRun run = RunEffect(117, oldPic, newPic, 1000);
    // At 500 ms the sweep (and the band's trailing edge) is at -10 + 120 / 2 = 50.
    const gb::TBitmap32 *mid = FrameAt(run, 500);
    ASSERT_NE(mid, nullptr);
    for (int y : {0, 11, 19}) {
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(mid->pixel(x, y), newPic.pixel(x, y)) << x;
        for (int x = 60; x < W; ++x)
            ASSERT_EQ(mid->pixel(x, y), oldPic.pixel(x, y)) << x;
        // Across the band the new picture's weight falls from 1 to 0.
        double previous = 1.1;
        for (int x = 50; x < 60; ++x) {
            const double o = gb::BlueOf(oldPic.pixel(x, y)), n = gb::BlueOf(newPic.pixel(x, y));
            const double weight = (gb::BlueOf(mid->pixel(x, y)) - o) / (n - o);
            EXPECT_LE(weight, previous + 0.02) << x;
            previous = weight;
        }
        EXPECT_LT(previous, 0.05);
    }
    // On every frame the band starts where the sweep is: new behind it, old
    // beyond the band. The band enters one band-width left of the picture and
    // leaves one band-width right of it.
    for (size_t f = 0; f + 1 < run.frames.size(); ++f) {
        const double x = -10 + 120.0 * run.times[f] / 1000;
        const int edge = int(std::nearbyint(x));
        for (int col = 0; col < W; ++col) {
            const uint32_t got = run.frames[f].pixel(col, 7);
            if (col < edge - 1) {
                ASSERT_EQ(got, newPic.pixel(col, 7)) << "frame " << f << " column " << col;
            } else if (col > edge + 10) {
                ASSERT_EQ(got, oldPic.pixel(col, 7)) << "frame " << f << " column " << col;
            }
        }
    }
    // From the bottom: the band rises with the sweep.
    const EffectRun up = RunEffect(120, gbtest::OldPicture(20, 100), gbtest::NewPicture(20, 100), 1000);
    const gb::TBitmap32 *upMid = FrameAt(up, 500);
    ASSERT_NE(upMid, nullptr);
    const gb::TBitmap32 newUp = gbtest::NewPicture(20, 100), oldUp = gbtest::OldPicture(20, 100);
    EXPECT_EQ(upMid->pixel(5, 99), newUp.pixel(5, 99));
    EXPECT_EQ(upMid->pixel(5, 55), newUp.pixel(5, 55));
    EXPECT_EQ(upMid->pixel(5, 40), oldUp.pixel(5, 40));
}

TEST(ZoomFadeEffects, FadeUnfoldWithTransparentOldPictureHasANarrowerEdge)
{
    const int W = 100, H = 20;
    gb::TBitmap32 oldPic = gbtest::OldPicture(W, H);
    const gb::TBitmap32 newPic = gbtest::NewPicture(W, H);
    const EffectRun opaque = RunEffect(117, oldPic, newPic, 1000);
    oldPic.resetAlpha(0);
    const EffectRun clear = RunEffect(117, oldPic, newPic, 1000);
    const gb::TBitmap32 *a = FrameAt(opaque, 500), *b = FrameAt(clear, 500);
    ASSERT_TRUE(a && b);
    // Mid-band the new picture shows much less over a transparent old picture.
    const double o = gb::BlueOf(oldPic.pixel(54, 5)), n = gb::BlueOf(newPic.pixel(54, 5));
    const double wOpaque = (gb::BlueOf(a->pixel(54, 5)) - o) / (n - o);
    const double wClear = (gb::BlueOf(b->pixel(54, 5)) - o) / (n - o);
    EXPECT_LT(wClear, wOpaque * 0.6);
}

TEST(ZoomFadeEffects, StopEndsAtTheNextFrameWithTheClosingFrame)
{
    const gb::TBitmap32 oldPic = gbtest::OldPicture(64, 48), newPic = gbtest::NewPicture(64, 48);
    for (int n : {103, 114, 115, 116, 117, 120}) {
        const EffectRun run = RunEffect(n, oldPic, newPic, 1000, [](EffectRun &r) {
            if (r.frames.size() == 3)
                gb::SkipRequested = true;
        });
        EXPECT_EQ(run.frames.size(), 4u) << n;
        EXPECT_TRUE(gbtest::SamePixels(run.frames.back(), newPic)) << n;
    }
}

} // namespace

namespace {

// Pictures too small for a line, a cell or a band gradient: every effect still
// ends, without a fault, on the new picture.
TEST(EffectsOnTinyPictures, RunToTheEnd)
{
    for (QSize size : {QSize(0, 0), QSize(1, 1), QSize(3, 2), QSize(7, 1), QSize(2, 9), QSize(10, 10)}) {
        const gb::TBitmap32 oldPic = gbtest::OldPicture(size.width(), size.height());
        const gb::TBitmap32 newPic = gbtest::NewPicture(size.width(), size.height());
        for (int n = 69; n <= 120; ++n) {
            SCOPED_TRACE(testing::Message() << "effect " << n << " at " << size.width() << "x" << size.height());
            const EffectRun run = RunEffect(n, oldPic, newPic, 50);
            ASSERT_GE(run.frames.size(), 1u);
            EXPECT_LE(run.frames.size(), 300u);
            EXPECT_TRUE(gbtest::SamePixels(run.frames.back(), newPic));
        }
    }
}

} // namespace
