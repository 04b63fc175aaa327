// Full-screen show benchmarks at 1920x1080 with a 4000x3000 JPEG:
//  - decode alone next to LoadImage's whole composition (decode, treatments,
//    scaled draw, frame-loop picture, overlays);
//  - engine start to first picture painted, in-process (window, ReadData,
//    screens, backgrounds, LoadImage, first paint), and the bare process start
//    of the engine binary, which adds to it;
//  - CPU use of the engine process while one still picture shows for 10 s.
#include "app/fullscreen_show.h"
#include "app/runstate.h"
#include "app/sswindow.h"
#include "display/image_decode.h"
#include "display/slideshow.h"
#include "package/writer.h"
#include "platform/registry.h"
#include "trans/transition.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

QTemporaryDir &Dir()
{
    static QTemporaryDir dir;
    return dir;
}

// A photo-like 4000x3000 picture: smooth gradients with some detail.
const QByteArray &BigJpeg()
{
    static const QByteArray bytes = [] {
        QImage img(4000, 3000, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                row[x] = qRgb((x * 255) / 4000, (y * 255) / 3000, ((x ^ y) & 0x3F) + ((x + y) & 0x80));
        }
        QByteArray out;
        QBuffer buf(&out);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "JPG", 90);
        return out;
    }();
    return bytes;
}

QString EnginePath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../app/glimmerbox-engine"));
}

// A saver of the big JPEG (once, or with a second item so the slide timer runs).
QString Saver(const QString &name, bool engine, int items)
{
    gb::TPackageContent c;
    c.strings[gb::SlotSaverName] = "Bench Show";
    c.header.DefSeconds = 1000;
    c.header.DefStretch = 0;
    c.header.DefEffectSpeed = 10;
    c.header.BackColor1 = 0x00402010;
    c.header.BackColor2 = 0x00104020;
    c.header.DefHideClock = c.header.DefHideCalendar = true;
    c.header.DefDisableRSS = c.header.DefDisableAutoupdate = true;
    c.header.DefMute = true;
    for (int i = 0; i < items; ++i) {
        gb::TPackItem item;
        item.record.Ext = ".jpg";
        item.block = {BigJpeg(), false};
        c.items.push_back(item);
    }
    const QString path = Dir().filePath(name);
    QString error;
    if (engine) {
        gb::WriteSaver(EnginePath(), c, path, &error);
    } else {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(4096, 'E'));
        gb::WritePackage(c, f, &error);
    }
    return path;
}

class BenchHost : public gb::TSlideShowHost, public gb::TItemSource {
public:
    int ItemCount() override { return 1; }
    bool ItemInfo(int, gb::TItemInfo &out) override
    {
        out = gb::TItemInfo();
        out.Ext = ".JPG";
        out.Label.Caption = "A label over the picture";
        return true;
    }
    bool ItemData(int, QByteArray &out) override
    {
        out = BigJpeg();
        return true;
    }
    bool StartTransition(int, const gb::TBitmap32 &, int, const gb::TBitmap32 &, int) override { return false; }
    void PaintScreen(int) override {}
};

void BM_DecodeJpeg4000x3000(benchmark::State &state)
{
    const QByteArray &data = BigJpeg();
    for (auto _ : state) {
        gb::TDecodedPicture pic;
        benchmark::DoNotOptimize(gb::DecodePicture(data, ".JPG", pic));
    }
}
BENCHMARK(BM_DecodeJpeg4000x3000)->Unit(benchmark::kMillisecond);

// The decode LoadImage makes for a 1920x1080 screen: reduced to 2000x1500 while decoding.
void BM_DecodeJpeg4000x3000ForScreen(benchmark::State &state)
{
    const QByteArray &data = BigJpeg();
    for (auto _ : state) {
        gb::TDecodedPicture pic;
        benchmark::DoNotOptimize(gb::DecodePicture(data, ".JPG", pic, nullptr, [](const QSize &) { return QSize(1440, 1080); }));
    }
}
BENCHMARK(BM_DecodeJpeg4000x3000ForScreen)->Unit(benchmark::kMillisecond);

void BM_LoadImage4000x3000On1920x1080(benchmark::State &state)
{
    BenchHost host;
    gb::TSlideShow show(host, host);
    show.Config.GradientStyle = 1;
    show.SetupScreens({QRect(0, 0, 1920, 1080)});
    show.RegenerateBackgrounds(true);
    for (auto _ : state) {
        show.ShowDirect = state.range(0) == 0;
        show.LoadImage(0, false);
    }
    show.StopGif();
}
// 0: direct show (first frame), 1: handed to the transition (every other frame).
BENCHMARK(BM_LoadImage4000x3000On1920x1080)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A small animated overlay, as a clock face would be.
class DotOverlay : public gb::TScreenOverlay {
public:
    void DrawFrame(gb::TBitmap32 &buffer, int32_t) override
    {
        buffer.fillRect(gb::Rect(100, 100, 300, 300), 0xFF808080u);
    }
};

// One frame of the frame loop at 1920x1080 while a still picture shows: with
// nothing animated the step is skipped; with a clock it redraws the screen.
void BM_FrameLoopStepStillPicture(benchmark::State &state)
{
    BenchHost host;
    gb::TSlideShow show(host, host);
    show.SetupScreens({QRect(0, 0, 1920, 1080)});
    show.RegenerateBackgrounds(true);
    DotOverlay dot;
    if (state.range(0))
        show.Outputs.Screen(0).Overlays.push_back(&dot);
    show.LoadImage(0, false);
    show.AnimateGif();
    for (auto _ : state)
        show.AnimationStep(false);
    show.FrameTimer().stop();
}
// 0: no animated overlay, 1: a clock-like overlay.
BENCHMARK(BM_FrameLoopStepStillPicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void BM_StartToFirstPictureInProcess(benchmark::State &state)
{
    const QString saver = Saver(QStringLiteral("inproc.scr"), false, 1);
    for (auto _ : state) {
        gb::StopRequested = false;
        gb::RunState() = gb::TRunState();
        gb::TRegistry registry(Dir().filePath(QStringLiteral("store.txt")));
        QElapsedTimer t;
        t.start();
        gb::TSSWindow window(saver, {QStringLiteral("/S")}, registry);
        PaintCounter counter;
        window.installEventFilter(&counter);
        window.FormCreate();
        while (counter.paints == 0 && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        window.close();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_StartToFirstPictureInProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_EngineProcessStart(benchmark::State &state)
{
    // "/a" ends at once on Linux: the cost of starting the binary and Qt.
    for (auto _ : state) {
        QProcess p;
        QElapsedTimer t;
        t.start();
        p.start(EnginePath(), {QStringLiteral("/a")});
        p.waitForFinished(10000);
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_EngineProcessStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

double CpuSeconds(qint64 pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(f, line);
    const auto close = line.rfind(')');
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stoll(field);
        if (i == 15)
            stime = std::stoll(field);
    }
    return double(utime + stime) / sysconf(_SC_CLK_TCK);
}

void BM_StillPictureCpu10s(benchmark::State &state)
{
    const QString saver = Saver(QStringLiteral("still.scr"), true, int(state.range(0)));
    const QString layout = Dir().filePath(QStringLiteral("screen.json"));
    QFile f(layout);
    f.open(QIODevice::WriteOnly);
    f.write(R"({"screens": [{"name": "A", "x": 0, "y": 0, "width": 1920, "height": 1080,
              "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    f.close();
    for (auto _ : state) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + layout);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Dir().filePath(QStringLiteral("cfg")));
        p.setProcessEnvironment(env);
        p.start(saver, {QStringLiteral("/s")});
        p.waitForStarted();
        QThread::msleep(2000);  // start-up and the first picture
        const double before = CpuSeconds(p.processId());
        QThread::msleep(10000);
        const double used = CpuSeconds(p.processId()) - before;
        p.kill();
        p.waitForFinished();
        state.SetIterationTime(10.0);
        state.counters["cpu_percent_of_one_core"] = used / 10.0 * 100.0;
    }
}
// 1 item: the slide timer stays off; 2 items: it runs (1000 s per slide).
BENCHMARK(BM_StillPictureCpu10s)->Arg(1)->Arg(2)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    // The in-process benchmarks show on one 1920x1080 offscreen screen.
    const QString layout = Dir().filePath(QStringLiteral("main-screen.json"));
    QFile f(layout);
    f.open(QIODevice::WriteOnly);
    f.write(R"({"screens": [{"name": "A", "x": 0, "y": 0, "width": 1920, "height": 1080,
              "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    f.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + layout).toUtf8());
    qputenv("XDG_CONFIG_HOME", Dir().filePath(QStringLiteral("cfg")).toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
