// Per-frame cost of a 1280x720 video frame drawn into a 1920x1080 frame buffer,
// the way a video item puts each decoded frame into its panel, next to the
// alternatives: Qt's nearest-pixel scaling and our own linear stretch (which
// needs a copy of the frame first).
#include "gfx/bitmap32.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstring>

using namespace gb;

namespace {

QImage Frame()
{
    QImage img(1280, 720, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto *row = reinterpret_cast<uint32_t *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            row[x] = 0xFF000000u | uint32_t((x * 7) & 0xFF) << 16 | uint32_t((y * 3) & 0xFF) << 8 | uint32_t((x + y) & 0xFF);
    }
    return img;
}

void Draw(benchmark::State &state, bool smooth)
{
    const QImage frame = Frame();
    TBitmap32 screen(1920, 1080);
    for (auto _ : state) {
        QImage canvas = screen.canvas();
        QPainter p(&canvas);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        p.drawImage(QRect(0, 0, 1920, 1080), frame);
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PainterSmooth(benchmark::State &state) { Draw(state, true); }
void BM_PainterNearest(benchmark::State &state) { Draw(state, false); }

void BM_CopyThenLinearStretch(benchmark::State &state)
{
    const QImage frame = Frame();
    TBitmap32 screen(1920, 1080), copy;
    for (auto _ : state) {
        copy.assignImage(frame);
        copy.setDrawMode(DrawMode::Opaque);
        copy.setStretchFilter(StretchFilter::Linear);
        copy.drawTo(screen, Rect(0, 0, 1920, 1080));
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// What the show does per frame: the frame copied into a reused bitmap, then
// scaled into the panel by the vectorised affine filter.
void BM_CopyThenAffineLinear(benchmark::State &state)
{
    const QImage frame = Frame().convertToFormat(QImage::Format_RGB32);
    TBitmap32 screen(1920, 1080), copy;
    for (auto _ : state) {
        copy.setSizeUninitialized(frame.width(), frame.height());
        for (int y = 0; y < copy.height(); ++y)
            std::memcpy(copy.scanLine(y), frame.constScanLine(y), size_t(copy.width()) * 4);
        copy.setDrawMode(DrawMode::Opaque);
        copy.setStretchFilter(StretchFilter::Linear);
        copy.drawTransformed(screen, QTransform::fromScale(1920.0 / frame.width(), 1080.0 / frame.height()));
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_PainterSmooth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PainterNearest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyThenLinearStretch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyThenAffineLinear)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
