// Frames per second of every effect's frame computation at 1920 x 1080, next
// to one full-frame copy and one full-frame blend with master alpha in the
// same run. The clock is stepped through the
// duration (each pause moves it a fixed 1/60 of the duration), so every effect
// runs its whole course without sleeping; setting up the transition (copying
// the pictures) is not timed.
#include "gfx/bitmap32.h"
#include "platform/clock.h"
#include "trans/catalogue.h"
#include "trans/effects.h"
#include "trans/transition.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace gb;

namespace {

constexpr int kW = 1920, kH = 1080, kDuration = 1000;

TBitmap32 Pattern(uint32_t seed)
{
    TBitmap32 b(kW, kH);
    for (int y = 0; y < kH; ++y) {
        uint32_t *row = b.scanLine(y);
        for (int x = 0; x < kW; ++x)
            row[x] = 0xFF000000u | ((uint32_t(x) * 7 + seed) & 0xFF) << 16 | ((uint32_t(y) * 3 + seed) & 0xFF) << 8 |
                     ((uint32_t(x + y) + seed) & 0xFF);
    }
    return b;
}

const TBitmap32 &OldPic()
{
    static const TBitmap32 b = Pattern(11);
    return b;
}
const TBitmap32 &NewPic()
{
    static const TBitmap32 b = Pattern(97);
    return b;
}

void BM_FullFrameCopy(benchmark::State &state)
{
    TBitmap32 frame(kW, kH);
    for (auto _ : state) {
        OldPic().drawTo(frame, 0, 0);
        benchmark::DoNotOptimize(frame.bits());
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The reference for an effect's frame: the new picture blended over the old
// one with a master alpha.
void BM_FullFrameBlend(benchmark::State &state)
{
    TBitmap32 src = NewPic();
    src.setDrawMode(DrawMode::Blend);
    src.setMasterAlpha(128);
    TBitmap32 frame = OldPic();
    for (auto _ : state) {
        src.drawTo(frame, 0, 0);
        benchmark::DoNotOptimize(frame.bits());
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Effect(benchmark::State &state, int number)
{
    ManualClock clock(1000);
    clock.install();
    SetPause([&clock](uint32_t) { clock.advance(kDuration / 60); });
    TransitionDuration = kDuration;
    int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        StopRequested = false;
        SkipRequested = false;
        SkipFinalFrame = true; // time the effect's own frames only
        TTransThread t(number, OldPic(), nullptr, NewPic(), nullptr);
        t.ShowFrameOverride = [&frames](TBitmap32 &f) {
            ++frames;
            benchmark::DoNotOptimize(f.bits());
        };
        state.ResumeTiming();
        t.Execute();
    }
    SkipFinalFrame = false;
    SetPause(nullptr);
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["frames"] = benchmark::Counter(double(frames) / double(state.iterations()));
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::RegisterBenchmark("FullFrameCopy/1920x1080", BM_FullFrameCopy)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FullFrameBlend/1920x1080", BM_FullFrameBlend)->Unit(benchmark::kMillisecond);
    for (int n = 1; n <= kEffectCount; ++n) {
        if (!EffectRowFor(n).routine)
            continue;
        const std::string name = "Effect/" + std::to_string(n) + "/" + EffectName(n);
        benchmark::RegisterBenchmark(name.c_str(), BM_Effect, n)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
