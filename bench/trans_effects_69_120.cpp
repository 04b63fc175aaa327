// Frames per second of effects 69-120 at 1920 x 1080, one core, next to a
// plain full-frame copy and a full-frame blend with master alpha in the same run. Unlike bench_trans_effects, which
// steps the clock a fixed 1/60 of the duration per pause, the clock here moves
// by the effects' own pauses: every frame a transition of D = 1000 ms would
// compose is composed (the step-driven effects take all their steps), but no
// time is spent waiting. Frames are not painted; the closing frame is left out.
//
//   bench_trans_effects_69_120 --benchmark_counters_tabular=true
//
// "frames/s" is the figure to compare with the copy's and the blend's.
#include "gfx/bitmap32.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "trans/catalogue.h"
#include "trans/transition.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>

namespace {

constexpr int kW = 1920, kH = 1080, kDurationMs = 1000;

const gb::TBitmap32 &Picture(bool isNew)
{
    static const std::array<gb::TBitmap32, 2> pics = [] {
        gb::TBitmap32 a(kW, kH), b(kW, kH);
        for (int y = 0; y < kH; ++y) {
            uint32_t *ra = a.scanLine(y), *rb = b.scanLine(y);
            for (int x = 0; x < kW; ++x) {
                ra[x] = gb::Argb(255, x & 0xFF, y & 0xFF, 0x40);
                rb[x] = gb::Argb(255, 0x80, (x ^ y) & 0xFF, (x + y) & 0xFF);
            }
        }
        return std::array<gb::TBitmap32, 2>{std::move(a), std::move(b)};
    }();
    return pics[isNew ? 1 : 0];
}

void BM_FullFrameCopy(benchmark::State &state)
{
    const gb::TBitmap32 &src = Picture(true);
    gb::TBitmap32 dst(kW, kH);
    for (auto _ : state) {
        src.drawTo(dst, 0, 0);
        benchmark::DoNotOptimize(dst.bits());
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FullFrameCopy)->Unit(benchmark::kMillisecond);

// The reference for an effect's frame: one full-frame blend with a master alpha.
void BM_FullFrameBlend(benchmark::State &state)
{
    gb::TBitmap32 src = Picture(true);
    src.setDrawMode(gb::DrawMode::Blend);
    src.setMasterAlpha(128);
    gb::TBitmap32 dst = Picture(false);
    for (auto _ : state) {
        src.drawTo(dst, 0, 0);
        benchmark::DoNotOptimize(dst.bits());
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FullFrameBlend)->Unit(benchmark::kMillisecond);

void BM_Effect(benchmark::State &state)
{
    const int number = int(state.range(0));
    state.SetLabel(gb::EffectName(number));
    const gb::TBitmap32 &oldPic = Picture(false), &newPic = Picture(true);
    gb::ManualClock clock;
    clock.install();
    gb::RandSeed(1);
    gb::TransitionDuration = kDurationMs;
    int64_t frames = 0;
    for (auto _ : state) {
        // Copying the pictures into the transition is set-up, not a frame.
        state.PauseTiming();
        gb::StopRequested = false;
        gb::SkipRequested = false;
        gb::SkipFinalFrame = true;
        gb::TTransThread t(number, oldPic, nullptr, newPic, nullptr);
        t.ShowFrameOverride = [&frames](gb::TBitmap32 &frame) {
            benchmark::DoNotOptimize(frame.bits());
            ++frames;
        };
        state.ResumeTiming();
        t.Execute();
    }
    gb::SkipFinalFrame = false;
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["frames"] = double(frames) / double(state.iterations());
}
BENCHMARK(BM_Effect)->DenseRange(69, 120)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
