// Costs of the TBitmap32 operations the show runs per frame or per item, at
// screen size: full copy, blended copy, stretches and affine drawing.
#include "gfx/bitmap32.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

using namespace gb;

namespace {

// Alpha fills the top byte, red comes from x*7, green from y*3 and blue from x+y, each wrapped to
// 8 bits; at x = 40, y = 10 that is red 24 (280 & 0xFF), green 30 and blue 50.
TBitmap32 Photo(int w, int h, uint32_t alpha = 0xFF)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y) {
        uint32_t *row = b.scanLine(y);
        for (int x = 0; x < w; ++x)
            row[x] = alpha << 24 | uint32_t((x * 7) & 0xFF) << 16 | uint32_t((y * 3) & 0xFF) << 8 | uint32_t((x + y) & 0xFF);
    }
    return b;
}

void Frames(benchmark::State &state)
{
    // kIsRate divides the iteration count by the measured time, so with one draw per iteration the
    // counter reads as draws per second.
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Copy(benchmark::State &state)
{
    // Source and destination are built before the timed loop, so only drawTo is measured.
    const TBitmap32 src = Photo(1920, 1080);
    TBitmap32 dst(1920, 1080);
    for (auto _ : state)
        src.drawTo(dst, 0, 0);
    Frames(state);
}

void BM_BlendMasterAlpha(benchmark::State &state)
{
    TBitmap32 src = Photo(1920, 1080);
    // Takes the blended path with a master alpha of 128 instead of a plain copy.
    src.setDrawMode(DrawMode::Blend);
    src.setMasterAlpha(128);
    TBitmap32 dst(1920, 1080);
    for (auto _ : state)
        src.drawTo(dst, 0, 0);
    Frames(state);
}

void BM_StretchNearest(benchmark::State &state)
{
    const TBitmap32 src = Photo(1280, 720);
    TBitmap32 dst(1920, 1080);
    // No stretch filter is set, so this measures the bitmap's default filter enlarging 1280x720 by
    // 1.5 to fill 1920x1080.
    for (auto _ : state)
        src.drawTo(dst, Rect(0, 0, 1920, 1080));
    Frames(state);
}

void BM_StretchLinearDown(benchmark::State &state)
{
    TBitmap32 src = Photo(4000, 3000);
    src.setStretchFilter(StretchFilter::Linear);
    TBitmap32 dst(1920, 1080);
    // The scale of 0.36 keeps the 4:3 shape at full screen height: 3000 * 0.36 = 1080 and 4000 *
    // 0.36 = 1440.
    for (auto _ : state)
        src.drawTo(dst, Rect(0, 0, 1440, 1080));
    Frames(state);
}

void BM_AffineLinearBlend(benchmark::State &state)
{
    TBitmap32 src = Photo(1600, 900);
    src.setStretchFilter(StretchFilter::Linear);
    src.setDrawMode(DrawMode::Blend);
    TBitmap32 dst(1920, 1080);
    // QTransform applies the last call first: the picture's centre (800, 450) goes to the origin,
    // is scaled by 1.15 and turned 5 degrees, then lands on the screen centre (960, 540); 1600x900
    // grows to 1840x1035.
    QTransform t;
    t.translate(960, 540);
    t.rotate(5);
    t.scale(1.15, 1.15);
    t.translate(-800, -450);
    for (auto _ : state)
        src.drawTransformed(dst, t);
    Frames(state);
}

// A screen-sized picture in motion on a screen-sized frame, as the show draws
// it every frame: turned 3 degrees and zoomed 7 % about the centre.
QTransform Motion()
{
    QTransform t;
    t.translate(960, 540);
    t.rotate(3);
    t.scale(1.07, 1.07);
    // The centre (960, 540) maps onto itself, so the picture stays centred while its turned and
    // enlarged edges (1920 * 1.07 is about 2054) reach past the frame.
    t.translate(-960, -540);
    return t;
}

// The zoom of the show's slide motion, without a turn.
QTransform Zoom()
{
    QTransform t;
    t.translate(960, 540);
    t.scale(1.07, 1.07);
    // The source point (960.25, 540.5) maps to (960, 540), a quarter pixel across and half a pixel
    // down from Motion's centring.
    t.translate(-960.25, -540.5);
    return t;
}

// Each call builds its own source, so filter, mode and master alpha settings never carry over from
// one benchmark to the next.
void AffineScreen(benchmark::State &state, StretchFilter filter, DrawMode mode, uint8_t masterAlpha,
                  const QTransform &t = Motion())
{
    TBitmap32 src = Photo(1920, 1080);
    src.setStretchFilter(filter);
    src.setDrawMode(mode);
    src.setMasterAlpha(masterAlpha);
    TBitmap32 dst(1920, 1080);
    for (auto _ : state)
        src.drawTransformed(dst, t);
    Frames(state);
}

void BM_AffineScreenLinearBlend(benchmark::State &state)
{
    AffineScreen(state, StretchFilter::Linear, DrawMode::Blend, 255);
}

// Zoom without a turn, as the show moves pictures without a frame.
void BM_AffineScreenZoomLinearBlend(benchmark::State &state)
{
    AffineScreen(state, StretchFilter::Linear, DrawMode::Blend, 255, Zoom());
}

void BM_AffineScreenLinearMasterAlpha(benchmark::State &state)
{
    AffineScreen(state, StretchFilter::Linear, DrawMode::Blend, 200);
}

void BM_AffineScreenLinearOpaque(benchmark::State &state)
{
    AffineScreen(state, StretchFilter::Linear, DrawMode::Opaque, 255);
}

// Behind a soft elliptic mask, as a masked picture moves: opaque middle,
// transparent corners and a wide band of partial alpha between them.
void MaskedScreen(benchmark::State &state, const QTransform &t = Motion())
{
    TBitmap32 src = Photo(1920, 1080);
    for (int y = 0; y < src.height(); ++y) {
        uint32_t *row = src.scanLine(y);
        for (int x = 0; x < src.width(); ++x) {
            // ex and ey run from -1 at the left and top edges to just under 1 at the right and
            // bottom, e.g. 0.999 at x = 1919.
            const double ex = (2.0 * x - 1920) / 1920, ey = (2.0 * y - 1080) / 1080;
            // Alpha is (1 - r) * 1020 clamped to 0..255 for the distance r from the centre: full
            // for r up to 0.75, zero from r = 1 out to the corners (r about 1.41); r = 0.875 gives
            // 127.5, stored as 127.
            const double a = std::clamp((1.0 - std::sqrt(ex * ex + ey * ey)) * 4.0 * 255.0, 0.0, 255.0);
            // Only the top byte is replaced; the colour bytes from Photo stay.
            row[x] = (row[x] & 0x00FFFFFFu) | uint32_t(a) << 24;
        }
    }
    src.setStretchFilter(StretchFilter::Linear);
    src.setDrawMode(DrawMode::Blend);
    TBitmap32 dst(1920, 1080);
    for (auto _ : state)
        src.drawTransformed(dst, t);
    Frames(state);
}

void BM_AffineScreenMaskedLinearBlend(benchmark::State &state)
{
    MaskedScreen(state);
}

void BM_AffineScreenZoomMaskedLinearBlend(benchmark::State &state)
{
    MaskedScreen(state, Zoom());
}

// A see-through picture (every pixel three quarters opaque) zoomed.
void BM_AffineScreenZoomSeeThroughLinearBlend(benchmark::State &state)
{
    TBitmap32 src = Photo(1920, 1080);
    for (int y = 0; y < src.height(); ++y) {
        uint32_t *row = src.scanLine(y);
        for (int x = 0; x < src.width(); ++x)
            row[x] = (row[x] & 0x00FFFFFFu) | 0xBF000000u;
    }
    src.setStretchFilter(StretchFilter::Linear);
    src.setDrawMode(DrawMode::Blend);
    TBitmap32 dst(1920, 1080);
    const QTransform t = Zoom();
    for (auto _ : state)
        src.drawTransformed(dst, t);
    Frames(state);
}

// The same draws on the four-pixel loops, to compare with the AVX2 ones in
// one run on a busy machine.
void BM_AffineScreenLinearOpaqueFourWide(benchmark::State &state)
{
    // The switch is global, so it is turned on again after the run; benchmarks registered after
    // this one then draw with AVX2 allowed.
    UseAffineAvx2(false);
    AffineScreen(state, StretchFilter::Linear, DrawMode::Opaque, 255);
    UseAffineAvx2(true);
}

void BM_AffineScreenMaskedLinearBlendFourWide(benchmark::State &state)
{
    UseAffineAvx2(false);
    MaskedScreen(state);
    UseAffineAvx2(true);
}

void BM_AffineScreenNearestBlend(benchmark::State &state)
{
    AffineScreen(state, StretchFilter::Nearest, DrawMode::Blend, 255);
}

void BM_AffineScreenNearestOpaque(benchmark::State &state)
{
    AffineScreen(state, StretchFilter::Nearest, DrawMode::Opaque, 255);
}

} // namespace

// Each benchmark reports in milliseconds; they run in this order, which puts each four-wide case
// after the AVX2 case it is compared with.
BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendMasterAlpha)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StretchNearest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StretchLinearDown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AffineLinearBlend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AffineScreenLinearBlend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AffineScreenZoomLinearBlend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AffineScreenLinearMasterAlpha)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AffineScreenMaskedLinearBlend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AffineScreenZoomMaskedLinearBlend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AffineScreenZoomSeeThroughLinearBlend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AffineScreenLinearOpaque)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AffineScreenLinearOpaqueFourWide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AffineScreenMaskedLinearBlendFourWide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AffineScreenNearestBlend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AffineScreenNearestOpaque)->Unit(benchmark::kMillisecond);
// BENCHMARK_MAIN supplies main, which reads the benchmark command-line flags and runs every
// registered benchmark.
BENCHMARK_MAIN();
