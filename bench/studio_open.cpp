// Glimmerbox Studio with a large project: 1,000 distinct photos (640 x 480
// JPEGs). Prints how long opening the project takes until the window answers
// events, the longest stall of the event loop while thumbnails load in the
// background, the time until all thumbnails are in, and the studio's build
// next to glimmerbox-pack building the same project. Run by hand:
//   QT_QPA_PLATFORM=offscreen bench_studio_open [--items N]
#include "studio/studio_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int items = 1000;
    const QStringList args = QApplication::arguments();
    if (const int i = int(args.indexOf("--items")); i > 0 && i + 1 < args.size())
        items = args[i + 1].toInt();

    QTemporaryDir dir;
    QJsonArray list;
    QImage img(640, 480, QImage::Format_RGB32);
    for (int i = 0; i < items; ++i) {
        img.fill(QColor::fromHsv(i * 37 % 360, 180, 60 + i % 160));
        const QString name = QStringLiteral("p%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        img.save(dir.filePath(name), "JPEG", 85);
        list.append(QJsonObject{{"file", name}, {"LabelCaption", name}});
    }
    const QString project = dir.filePath("big.json");
    QFile f(project);
    f.open(QIODevice::WriteOnly);
    f.write(QJsonDocument(QJsonObject{{"name", "Big"}, {"items", list}}).toJson());
    f.close();

    const QString here = QApplication::applicationDirPath();
    gb::TStudioWindow w;
    w.enginePath = here + "/../app/glimmerbox-engine";
    w.show();
    QElapsedTimer t;
    t.start();
    w.OpenProject(project);
    const qint64 call = t.elapsed();
    bool answered = false;
    QTimer::singleShot(0, [&] { answered = true; });
    while (!answered)
        QApplication::processEvents();
    const qint64 open = t.elapsed();
    // The longest gap between ticks of a 5 ms timer while thumbnails load.
    qint64 last = t.elapsed(), stall = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        stall = std::max(stall, t.elapsed() - last);
        last = t.elapsed();
    });
    tick.start(5);
    while (w.ThumbnailsPending())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const qint64 thumbs = t.elapsed();
    tick.stop();

    QSignalSpy done(&w, &gb::TStudioWindow::BuildFinished);
    t.restart();
    w.StartBuild(dir.filePath("studio.scr"));
    done.wait(600000);
    const qint64 studioBuild = t.elapsed();
    t.restart();
    QProcess::execute(here + "/../tools/glimmerbox-pack", {project, dir.filePath("pack.scr"), "--engine", w.enginePath});
    const qint64 packBuild = t.elapsed();
    std::printf("open call %lld ms\n", call);
    std::printf("%d items: open until the window answers %lld ms; longest event-loop stall while thumbnails load %lld ms; "
                "all thumbnails %lld ms\nbuild: studio %lld ms, glimmerbox-pack %lld ms\n",
                items, open, stall, thumbs, studioBuild, packBuild);
    return 0;
}
