// Glimmerbox Studio's thumbnails of large photos: a folder of pictures (by
// default 20 photos of 3840 x 2400 the bench makes with ImageMagick) is added
// to the window; prints the time until every thumbnail is in, ImageMagick's
// `convert -thumbnail` on the same files (one after the other, and two at a
// time as the studio's pool may run them), and the longest lateness of a
// 10 ms timer of the window's thread while the thumbnails load. Run by hand:
//   QT_QPA_PLATFORM=offscreen bench_studio_thumbnails [FOLDER]
// (under an X display with QT_QPA_PLATFORM=xcb the live preview is built
// meanwhile too, as an author sees it).
#include "studio/studio_window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

namespace {

// CPU time (user and system) of this process, or of its ended children; ms.
qint64 CpuMs(int who)
{
    rusage u{};
    ::getrusage(who, &u);
    return (qint64(u.ru_utime.tv_sec) + u.ru_stime.tv_sec) * 1000 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

// Makes n photo-like JPEGs (plasma with grain, every file different).
QStringList MakePhotos(const QString &folder, int n)
{
    QStringList files;
    for (int i = 0; i < n; ++i) {
        const QString f = QDir(folder).filePath(QStringLiteral("photo%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
        QProcess::execute(QStringLiteral("convert"),
                          {QStringLiteral("-seed"), QString::number(i + 1), QStringLiteral("-size"),
                           QStringLiteral("960x600"), QStringLiteral("plasma:fractal"), QStringLiteral("-resize"),
                           QStringLiteral("3840x2400!"), QStringLiteral("-attenuate"), QStringLiteral("0.3"),
                           QStringLiteral("+noise"), QStringLiteral("Gaussian"), QStringLiteral("-quality"),
                           QStringLiteral("90"), f});
        files.append(f);
    }
    return files;
}

// ImageMagick's thumbnails of files, at most `parallel` at a time; ms.
qint64 ImageMagick(const QStringList &files, const QString &out, int parallel)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < files.size(); i += parallel) {
        std::vector<std::unique_ptr<QProcess>> runs;
        for (int k = i; k < std::min<int>(i + parallel, files.size()); ++k) {
            runs.push_back(std::make_unique<QProcess>());
            runs.back()->start(QStringLiteral("convert"), {files[k], QStringLiteral("-thumbnail"), QStringLiteral("120x90"),
                                                           QDir(out).filePath(QStringLiteral("t%1.png").arg(k))});
        }
        for (auto &r : runs)
            r->waitForFinished(-1);
    }
    return t.elapsed();
}

// Runs the event loop until every thumbnail of w is in (processEvents with a
// time would spin the window's thread, which is measured).
void UntilThumbnails(const gb::TStudioWindow &w)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!w.ThumbnailsPending())
            loop.quit();
    });
    poll.start(5);
    loop.exec();
}

std::unique_ptr<gb::TStudioWindow> ShownWindow()
{
    auto w = std::make_unique<gb::TStudioWindow>();
    w->enginePath = QApplication::applicationDirPath() + QStringLiteral("/../app/glimmerbox-engine");
    w->show();
    QApplication::processEvents();
    return w;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir scratch;
    const QStringList args = QApplication::arguments();
    QString folder = args.size() > 1 ? args[1] : QString();
    if (folder.isEmpty()) {
        folder = scratch.filePath(QStringLiteral("photos"));
        QDir().mkpath(folder);
        std::printf("making 20 photos of 3840 x 2400...\n");
        MakePhotos(folder, 20);
    }
    QStringList files;
    for (const QString &n : QDir(folder).entryList({QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"),
                                                     QStringLiteral("*.webp")},
                                                    QDir::Files, QDir::Name))
        files.append(QDir(folder).filePath(n));

    // Once before timing anything, so every run finds the files in the page cache.
    ImageMagick(files, scratch.path(), 2);
    const qint64 imCpu0 = CpuMs(RUSAGE_CHILDREN);
    const qint64 im1 = ImageMagick(files, scratch.path(), 1);
    const qint64 imCpu = CpuMs(RUSAGE_CHILDREN) - imCpu0;
    const qint64 im2 = ImageMagick(files, scratch.path(), 2);

    // Every thumbnail, the window left alone; CPU time of the whole studio.
    qint64 thumbs = 0, cpu = 0, cpuWindow = 0;
    {
        const auto window = ShownWindow();
        gb::TStudioWindow &w = *window;
        QElapsedTimer t;
        t.start();
        const qint64 cpu0 = CpuMs(RUSAGE_SELF), window0 = CpuMs(RUSAGE_THREAD);
        w.AddFiles({folder});
        UntilThumbnails(w);
        thumbs = t.elapsed();
        cpu = CpuMs(RUSAGE_SELF) - cpu0;
        cpuWindow = CpuMs(RUSAGE_THREAD) - window0;
    }
    // Again in a new window, the window's thread watched: the lateness of a
    // 10 ms timer, while an author clicks through the pages (a tab switch
    // every 100 ms).
    qint64 late = 0, slowestSwitch = 0;
    {
        const auto window = ShownWindow();
        gb::TStudioWindow &w = *window;
        QElapsedTimer t;
        t.start();
        qint64 due = 10;
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            late = std::max(late, t.elapsed() - due);
            if (++ticks % 10 == 0) {
                const qint64 before = t.elapsed();
                w.Pages()->setCurrentIndex((w.Pages()->currentIndex() + 1) % w.Pages()->count());
                w.repaint();
                slowestSwitch = std::max(slowestSwitch, t.elapsed() - before);
            }
            due = t.elapsed() + 10;
        });
        tick.start(10);
        w.AddFiles({folder});
        UntilThumbnails(w);
    }
    std::printf("%lld pictures: all thumbnails in the studio %lld ms (CPU %lld ms, %lld ms of it the window's thread); convert -thumbnail one at a "
                "time %lld ms (CPU %lld ms), two at a time %lld ms\n"
                "while they load: longest lateness of a 10 ms timer %lld ms, slowest tab switch with its repaint %lld ms\n",
                qlonglong(files.size()), thumbs, cpu, cpuWindow, im1, imCpu, im2, late, slowestSwitch);
    return 0;
}
