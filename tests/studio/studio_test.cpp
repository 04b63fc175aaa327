// Glimmerbox Studio driven as an author uses it: add a folder, reorder, set a
// caption and an effect, build, undo; open the built saver again and build
// it byte for byte; cancel a large build; never write over the saver opened.
#include "package/reader.h"
#include "package/manifest.h"
#include "package/writer.h"
#include "studio/studio_window.h"
#include "support/fixtures.h"
#include "studio/thumbnail_loader.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QUrl>
#include <QScreen>
#include <QSemaphore>
#include <QSettings>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

using namespace gb;

namespace {

// Opens a saver (taken apart on a worker) and waits for the end.
bool OpenSaver(TStudioWindow &w, const QString &saver)
{
    QSignalSpy opened(&w, &TStudioWindow::SaverOpened);
    if (!w.OpenSaver(saver))
        return false;
    return opened.wait(60000) && opened.at(0).at(0).toBool();
}

QByteArray Bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray PackageOf(const QString &saver)
{
    TPackage pkg;
    if (!ReadPackageFile(saver, TReadScope::FullScreen, pkg))
        return {};
    return Bytes(saver).right(pkg.header.PackageSize);
}

void Picture(const QString &path, QColor colour, QSize size = {64, 48})
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    ASSERT_TRUE(img.save(path));
}

bool Build(TStudioWindow &w, const QString &out)
{
    QSignalSpy done(&w, &TStudioWindow::BuildFinished);
    w.StartBuild(out);
    if (done.isEmpty()) { // a refusal ends at once
        EXPECT_TRUE(done.wait(120000));
    }
    return !done.isEmpty() && done.first().first().toBool();
}

TStudioWindow *NewWindow()
{
    auto *w = new TStudioWindow;
    w->enginePath = QStringLiteral(GB_ENGINE_PATH);
    return w;
}

} // namespace

// Where the whole-run test wants the saver this flow builds, it names a folder
// in GB_STUDIO_KEEP; the saver is left there as studio.scr.
TEST(Studio, AnAuthorsFlowFromFolderToSaverAndBack)
{
    QTemporaryDir dir;
    const QString photos = dir.filePath("photos");
    QDir().mkpath(photos);
    Picture(photos + "/1 red.png", Qt::red);
    Picture(photos + "/2 green.png", Qt::green);
    Picture(photos + "/3 blue.png", Qt::blue);
    QFile broken(photos + "/4 broken.jpg");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture at all");
    broken.close();

    std::unique_ptr<TStudioWindow> w(NewWindow());
    w->show();
    w->AddFiles({photos});
    QListWidget *strip = w->Strip();
    ASSERT_EQ(strip->count(), 4);
    QTRY_VERIFY_WITH_TIMEOUT(!w->ThumbnailsPending(), 20000);
    EXPECT_TRUE(w->Problem(photos + "/4 broken.jpg").startsWith("does not decode")) << w->Problem(photos + "/4 broken.jpg").toStdString();
    EXPECT_TRUE(w->Problem(photos + "/1 red.png").isEmpty());

    // Blue to the front, with the keys of "Move earlier".
    strip->setFocus();
    strip->clearSelection();
    strip->item(2)->setSelected(true);
    QTest::keyClick(strip, Qt::Key_Left, Qt::ControlModifier);
    QTest::keyClick(strip, Qt::Key_Left, Qt::ControlModifier);
    ASSERT_TRUE(strip->item(0)->text().contains("blue")) << strip->item(0)->text().toStdString();
    EXPECT_TRUE(strip->item(1)->text().contains("red"));
    EXPECT_TRUE(strip->item(0)->isSelected());

    // A caption typed into the item page, and this item's own effect.
    auto *caption = w->findChild<QLineEdit *>("caption");
    ASSERT_NE(caption, nullptr);
    caption->setFocus();
    QTest::keyClicks(caption, "Deep blue");
    auto *speed = w->findChild<QComboBox *>("itemSpeed");
    speed->setCurrentIndex(10);
    emit speed->activated(10);
    auto *effects = w->findChild<QListWidget *>("itemEffects");
    effects->item(115 - 1)->setCheckState(Qt::Checked); // Crossfade
    const QJsonObject first = w->Project().Items()[0].toObject();
    EXPECT_EQ(first.value("LabelCaption").toString(), "Deep blue");
    EXPECT_EQ(first.value("ItemEffectSpeed").toInt(), 10);
    EXPECT_EQ(first.value("ItemEffects").toArray(), QJsonArray({115}));
    // Two seconds a picture, from the show page's field.
    w->SetField({"header", "DefSeconds"}, 2);
    const int steps = w->UndoStack()->count();

    const QString saver = dir.filePath("show.scr");
    ASSERT_TRUE(Build(*w, saver)) << w->LastBuild().error.toStdString();
    EXPECT_EQ(w->LastBuild().leftOut.size(), 1);
    TPackage pkg;
    ASSERT_TRUE(ReadPackageFile(saver, TReadScope::FullScreen, pkg));
    ASSERT_EQ(pkg.items.size(), 3u); // the broken picture left out
    EXPECT_EQ(pkg.items[0].LabelCaption, "Deep blue");
    EXPECT_EQ(pkg.items[0].ItemEffects, QByteArray("\x73"));
    EXPECT_EQ(pkg.items[0].ItemEffectSpeed, 10);
    EXPECT_EQ(pkg.items[1].LabelCaption, "");
    if (!qEnvironmentVariableIsEmpty("GB_STUDIO_KEEP"))
        QFile::copy(saver, QDir(qEnvironmentVariable("GB_STUDIO_KEEP")).filePath("studio.scr"));

    // The project is a manifest with relative names that the command line
    // builds into the same package.
    ASSERT_TRUE(w->SaveProjectAs(dir.filePath("show.json")));
    EXPECT_TRUE(w->UndoStack()->isClean());
    EXPECT_TRUE(Bytes(dir.filePath("show.json")).contains("\"photos/1 red.png\""));
    TPackageContent content;
    TManifestInfo info;
    QString error;
    ASSERT_TRUE(LoadManifest(dir.filePath("show.json"), content, &error, &info)) << error.toStdString();
    std::vector<TManifestPicture> brokenOnes;
    for (const TManifestPicture &p : info.pictures)
        if (p.path.endsWith("broken.jpg"))
            brokenOnes.push_back(p);
    LeaveOutPictures(content, brokenOnes);
    EXPECT_EQ(BuildPackage(content), PackageOf(saver));

    // Undo takes back the seconds, the effect, the speed and the caption (the
    // typing is one step); redo puts them back.
    for (int i = 0; i < 4; ++i)
        w->UndoStack()->undo();
    EXPECT_FALSE(w->Project().Items()[0].toObject().contains("LabelCaption"));
    EXPECT_TRUE(strip->item(0)->text().contains("blue"));
    w->UndoStack()->undo();
    EXPECT_TRUE(strip->item(0)->text().contains("red")) << "the second move earlier undone";
    for (int i = 0; i < 5; ++i)
        w->UndoStack()->redo();
    EXPECT_EQ(w->Project().Items()[0].toObject().value("LabelCaption").toString(), "Deep blue");
    EXPECT_EQ(w->UndoStack()->count(), steps);

    // Opened again, the saver becomes a project beside it that builds the same
    // package; the saver opened is never written.
    std::unique_ptr<TStudioWindow> again(NewWindow());
    ASSERT_TRUE(OpenSaver(*again, saver));
    EXPECT_TRUE(QFileInfo(dir.filePath("show project/saver.json")).isFile());
    EXPECT_EQ(again->Strip()->count(), 3);
    const QByteArray before = Bytes(saver);
    EXPECT_FALSE(Build(*again, saver));
    EXPECT_TRUE(again->LastBuild().error.contains("opened from")) << again->LastBuild().error.toStdString();
    EXPECT_EQ(Bytes(saver), before);
    ASSERT_TRUE(Build(*again, dir.filePath("again.scr"))) << again->LastBuild().error.toStdString();
    EXPECT_EQ(PackageOf(dir.filePath("again.scr")), PackageOf(saver));
}

// A build cancelled half way leaves no new file and an older saver as it was.
TEST(Studio, ACancelledBuildKeepsTheOldSaver)
{
    QTemporaryDir dir;
    QImage img(8, 8, QImage::Format_RGB32);
    for (int i = 0; i < 2000; ++i) {
        img.fill(QColor::fromHsv(i % 360, 200, 200));
        img.save(dir.filePath(QStringLiteral("p%1.png").arg(i, 4, 10, QLatin1Char('0'))));
    }
    const QString old = dir.filePath("old.scr");
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("the saver of yesterday");
    f.close();

    std::unique_ptr<TStudioWindow> w(NewWindow());
    w->AddFiles({dir.path()});
    ASSERT_EQ(w->Strip()->count(), 2000);
    int halfway = -1;
    // As a click on Cancel would, but at a known point: on the builder's
    // own thread, when half of the blocks are written.
    QObject::connect(
        w.get(), &TStudioWindow::BuildProgress, w.get(),
        [&](int done, int total) {
            if (halfway < 0 && done >= total / 2) {
                halfway = done;
                w->CancelBuild();
            }
        },
        Qt::DirectConnection);
    EXPECT_FALSE(Build(*w, old));
    EXPECT_GT(halfway, 0);
    EXPECT_TRUE(w->LastBuild().error.contains("cancelled")) << w->LastBuild().error.toStdString();
    EXPECT_EQ(Bytes(old), "the saver of yesterday");
    EXPECT_EQ(QDir(dir.path()).entryList({"*.scr"}), QStringList{"old.scr"});
}

// A clock and a calendar need no artwork of the author's own: the studio
// draws its own, and the saver carries it.
TEST(Studio, BuiltInClockAndCalendar)
{
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
    Picture(dir.filePath("a.png"), Qt::red);
    std::unique_ptr<TStudioWindow> w(NewWindow());
    w->AddFiles({dir.filePath("a.png")});
    QCheckBox *clock = nullptr, *calendar = nullptr;
    for (QCheckBox *c : w->findChildren<QCheckBox *>()) {
        if (c->text() == "Show a clock")
            clock = c;
        if (c->text() == "Show a calendar")
            calendar = c;
    }
    ASSERT_TRUE(clock && calendar);
    clock->click();
    calendar->click();
    const QJsonObject face = w->Project().root.value("clock").toObject();
    ASSERT_TRUE(QImage(face.value("face").toString()).size() == QSize(200, 200));
    ASSERT_TRUE(Build(*w, dir.filePath("c.scr"))) << w->LastBuild().error.toStdString();
    TPackage pkg;
    ASSERT_TRUE(ReadPackageFile(dir.filePath("c.scr"), TReadScope::Configuration, pkg));
    QStringList keys;
    for (const TNamedDataEntry &e : pkg.namedData)
        keys.append(QString::fromLatin1(e.EntryKey).trimmed());
    for (const char *k : {"o:clock:face", "o:clock:hand h", "o:clock:hand min", "o:clock:hand sec", "o:cld:bg"})
        EXPECT_TRUE(keys.contains(k)) << k << " in " << keys.join(',').toStdString();
    clock->click(); // off again
    EXPECT_FALSE(w->Project().root.contains("clock"));
}

// Files dropped from a file manager onto an item go in before it; a folder
// brings its files in name order and its sounds as music.
TEST(Studio, FilesDroppedOnTheStrip)
{
    QTemporaryDir dir;
    Picture(dir.filePath("a.png"), Qt::red);
    QDir().mkpath(dir.filePath("more"));
    Picture(dir.filePath("more/b2.png"), Qt::green);
    Picture(dir.filePath("more/b10.png"), Qt::blue);
    QFile::copy(QStringLiteral(GB_TEST_DATA) + "/sound/tone.mp3", dir.filePath("more/song.mp3"));
    std::unique_ptr<TStudioWindow> w(NewWindow());
    w->show();
    w->AddFiles({dir.filePath("a.png")});
    QListWidget *strip = w->Strip();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(dir.filePath("more"))});
    const QPoint onFirst = strip->visualItemRect(strip->item(0)).center();
    QDragEnterEvent enter(onFirst, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(onFirst, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip->viewport(), &drop);
    ASSERT_EQ(strip->count(), 3);
    EXPECT_TRUE(strip->item(0)->text().endsWith("b2.png")) << strip->item(0)->text().toStdString();
    EXPECT_TRUE(strip->item(1)->text().endsWith("b10.png"));
    EXPECT_TRUE(strip->item(2)->text().endsWith("a.png"));
    EXPECT_EQ(w->Project().root.value("melodies").toArray().size(), 1);
    w->UndoStack()->undo();
    EXPECT_EQ(strip->count(), 1);
}

// A saver is taken apart off the window's thread: the window answers while
// it runs, Cancel stops it and leaves no folder (so the next try gets the
// plain name again), a FIFO named as a saver or as a picture is refused at
// once, and a saver with a very long name opens into a shortened folder.
TEST(Studio, OpeningASaverRunsBehindTheWindow)
{
    QTemporaryDir dir;
    TPackageContent c = gbtest::MinimalContent();
    // 200 MiB of zeros: long enough to cancel half way.
    TPackItem video;
    video.record.Ext = ".AVI";
    video.block = {QByteArray(200 << 20, '\0'), true};
    c.items.push_back(video);
    const QString saver = gbtest::WriteSaverFile(dir, c, "big.scr");
    c.items.clear();

    // Not shown: a failed open would wait on its message box.
    std::unique_ptr<TStudioWindow> w(NewWindow());
    QSignalSpy opened(w.get(), &TStudioWindow::SaverOpened);
    ASSERT_TRUE(w->OpenSaver(saver));
    EXPECT_TRUE(w->Opening());
    EXPECT_FALSE(w->OpenSaver(saver)) << "one open at a time";
    w->CancelOpen();
    ASSERT_TRUE(opened.wait(60000));
    EXPECT_FALSE(opened.at(0).at(0).toBool());
    const QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(entries, QStringList{"big.scr"});
    ASSERT_TRUE(OpenSaver(*w, saver));
    EXPECT_TRUE(QFileInfo(dir.filePath("big project/saver.json")).isFile());

    // A FIFO as the saver: refused at once, the window still answers.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe.scr")).constData(), 0600), 0);
    EXPECT_FALSE(OpenSaver(*w, dir.filePath("pipe.scr")));
    // A FIFO as a picture: its thumbnail says why, and nothing waits on it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe.png")).constData(), 0600), 0);
    w->AddFiles({dir.filePath("pipe.png")});
    QTRY_VERIFY_WITH_TIMEOUT(!w->ThumbnailsPending(), 20000);
    EXPECT_TRUE(w->Problem(dir.filePath("pipe.png")).contains("not a regular file"))
        << w->Problem(dir.filePath("pipe.png")).toStdString();

    // A name of 250 bytes: "NAME project" would pass the 255 a name may have.
    c.items.push_back(gbtest::PictureItem(QImage(4, 4, QImage::Format_RGB32)));
    const QString longName = QString(246, QLatin1Char('x')) + ".scr";
    const QString longSaver = gbtest::WriteSaverFile(dir, c, longName);
    ASSERT_TRUE(OpenSaver(*w, longSaver));
    bool found = false;
    for (const QString &e : QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        found = found || (e.startsWith("xxxx") && e.endsWith(" project") && QFile::encodeName(e).size() <= 255);
    EXPECT_TRUE(found);
}

// A build the author asks for while the live preview is being made takes
// over: the preview's build stops, the saver is built and the status says
// so, and the preview is made again after it. A second build asked for
// meanwhile waits for the first. The status bar never shows an older result
// as the current one. The live preview runs in an X11 window, so this runs
// under Xvfb (tests/e2e/studio_preview.sh).
TEST(StudioPreview, ABuildAskedForWhileThePreviewIsMadeHappens)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "the live preview needs an X11 display";
    QTemporaryDir dir;
    const QString pics = dir.filePath("pics");
    QDir().mkpath(pics);
    for (int i = 0; i < 40; ++i)
        Picture(pics + QStringLiteral("/p%1.png").arg(i, 2, 10, QLatin1Char('0')), QColor::fromHsv(i * 9, 200, 200),
                {320, 200});
    std::unique_ptr<TStudioWindow> w(NewWindow());
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    w->AddFiles({pics});
    const QString a = dir.filePath("a.scr"), b = dir.filePath("b.scr"), c = dir.filePath("c.scr");
    ASSERT_TRUE(Build(*w, a)) << w->LastBuild().error.toStdString();
    EXPECT_TRUE(w->StatusText().contains("a.scr")) << w->StatusText().toStdString();

    w->RestartPreview();
    ASSERT_TRUE(w->PreviewBuilding());
    QSignalSpy done(w.get(), &TStudioWindow::BuildFinished);
    w->StartBuild(b);
    EXPECT_FALSE(w->StatusText().contains("a.scr")) << w->StatusText().toStdString();
    EXPECT_TRUE(w->StatusText().contains("b.scr")) << w->StatusText().toStdString();
    w->StartBuild(c);
    EXPECT_TRUE(w->StatusText().contains("c.scr")) << w->StatusText().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.size() == 2; }, 120000)) << done.size() << " builds ended";
    EXPECT_TRUE(done[0][0].toBool() && done[1][0].toBool()) << w->LastBuild().error.toStdString();
    for (const QString &saver : {b, c}) {
        TPackage pkg;
        ASSERT_TRUE(ReadPackageFile(saver, TReadScope::FullScreen, pkg)) << saver.toStdString();
        EXPECT_EQ(pkg.items.size(), 40u);
    }
    EXPECT_TRUE(QFileInfo(b).lastModified() <= QFileInfo(c).lastModified()) << "c was built before b";
    EXPECT_TRUE(w->StatusText().startsWith("Built") && w->StatusText().contains("c.scr"))
        << w->StatusText().toStdString();

    // The preview's build, stopped for the author's, is made again after it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->PreviewPid() != 0 && !w->Building(); }, 120000))
        << "no preview after the builds";

    // A build cancelled while it waits for the preview's to stop ends at
    // once, builds nothing, and the preview is made all the same.
    const qint64 before = w->PreviewPid();
    w->RestartPreview();
    ASSERT_TRUE(w->PreviewBuilding());
    done.clear();
    const QString d = dir.filePath("d.scr");
    w->StartBuild(d);
    w->CancelBuild();
    ASSERT_EQ(done.size(), 1);
    EXPECT_FALSE(done[0][0].toBool());
    EXPECT_TRUE(w->StatusText().contains("cancelled")) << w->StatusText().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->PreviewPid() != 0 && w->PreviewPid() != before; }, 120000))
        << "no new preview after the cancelled build";
    EXPECT_FALSE(QFileInfo::exists(d));
}

// Thumbnails come from worker threads: those of items removed are no longer
// awaited, and closing the window never waits for a decode under way.
TEST(StudioThumbnails, DroppedWhenTheirItemsGoAndNeverWaitedFor)
{
    QTemporaryDir dir;
    for (const char *n : {"a.png", "b.png", "c.png"})
        Picture(dir.filePath(n), Qt::red);
    QSemaphore started, release;
    std::atomic<int> returned{0};
    std::unique_ptr<TStudioWindow> w(NewWindow());
    w->Thumbnails()->decode = [&](const QString &, QSize box, QString *) {
        started.release();
        release.acquire();
        ++returned;
        QImage image(box, QImage::Format_RGB32);
        image.fill(Qt::green);
        return image;
    };
    w->AddFiles({dir.filePath("a.png"), dir.filePath("b.png"), dir.filePath("c.png")});
    ASSERT_TRUE(started.tryAcquire(1, 10000)) << "no decode started";
    EXPECT_TRUE(w->ThumbnailsPending());
    w->Strip()->item(2)->setSelected(true);
    w->RemoveSelected();
    EXPECT_TRUE(w->ThumbnailsPending());
    w->Strip()->selectAll();
    w->RemoveSelected();
    EXPECT_FALSE(w->ThumbnailsPending()) << "thumbnails of removed items still awaited";
    w->AddFiles({dir.filePath("a.png")});
    EXPECT_TRUE(w->ThumbnailsPending()) << "an item added again gets its thumbnail";

    // Should closing wait for the decodes, they end after a while; it must
    // be done before that.
    std::thread later([&] {
        QThread::sleep(3);
        release.release(10);
    });
    w.reset();
    EXPECT_EQ(returned.load(), 0) << "closing the window waited for a decode";
    later.join();
    QTest::qWait(100); // the late results are dropped, not delivered to a window that is gone
}

// The strip holds rows of thumbnails with their names below: one row fills
// the window's width, and a taller strip holds more rows.
TEST(StudioThumbnails, TheStripShowsRowsAsTallAsItIs)
{
    QTemporaryDir dir;
    for (int i = 0; i < 40; ++i)
        Picture(dir.filePath(QStringLiteral("picture number %1.png").arg(i, 2, 10, QLatin1Char('0'))),
                QColor::fromHsv(i * 9, 200, 200));
    std::unique_ptr<TStudioWindow> w(NewWindow());
    w->resize(1180, 760);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    w->AddFiles({dir.path()});
    QListWidget *strip = w->Strip();
    auto shown = [strip] {
        int n = 0;
        for (int i = 0; i < strip->count(); ++i)
            n += strip->viewport()->rect().contains(strip->visualItemRect(strip->item(i)));
        return n;
    };
    QApplication::processEvents();
    const int before = shown();
    EXPECT_GE(before, 8) << "thumbnails in the strip at its first height";
    // The names are below their pictures, not beside them.
    const QRect first = strip->visualItemRect(strip->item(0));
    EXPECT_GT(first.height(), strip->iconSize().height());
    EXPECT_LT(first.width(), strip->iconSize().width() * 3 / 2);

    auto *splitter = w->findChild<QSplitter *>("stripSplitter");
    ASSERT_NE(splitter, nullptr);
    const QList<int> sizes = splitter->sizes();
    splitter->setSizes({sizes[0] - 260, sizes[1] + 260});
    QApplication::processEvents();
    EXPECT_GE(shown(), 2 * before) << "a taller strip shows no more";
    // The next row is below the first, starting at its left.
    int next = 1;
    while (next < strip->count() && strip->visualItemRect(strip->item(next)).top() == first.top())
        ++next;
    ASSERT_LT(next, strip->count());
    EXPECT_EQ(strip->visualItemRect(strip->item(next)).left(), first.left());
    EXPECT_GE(strip->visualItemRect(strip->item(next)).top(), first.bottom());
}

// The preview pane has the primary screen's shape whatever the window's, as
// large as its room allows.
TEST(Studio, ThePreviewPaneHasTheScreensShape)
{
    std::unique_ptr<TStudioWindow> w(NewWindow());
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    const QSize screen = QGuiApplication::primaryScreen()->size();
    auto *pane = w->findChild<QWidget *>("previewPane");
    ASSERT_NE(pane, nullptr);
    for (const QSize size : {QSize(1700, 700), QSize(1000, 1100)}) {
        w->resize(size);
        QApplication::processEvents();
        const QSize box = pane->parentWidget()->size();
        EXPECT_NEAR(double(pane->width()) / pane->height(), double(screen.width()) / screen.height(), 0.02)
            << "pane " << pane->width() << "x" << pane->height() << " in a window of " << size.width() << "x" << size.height();
        EXPECT_TRUE(pane->width() == box.width() || pane->height() == box.height()) << "the pane does not fill its room";
        EXPECT_TRUE(pane->parentWidget()->rect().contains(pane->geometry()));
    }
}

// After a change the old preview plays on while the new one is made, and the
// new one starts at the selected item (the show's loop from there).
TEST(StudioPreview, TheOldPreviewPlaysUntilTheNewOneStartsAtTheSelectedItem)
{
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "the live preview needs an X11 display";
    QTemporaryDir dir;
    for (int i = 0; i < 5; ++i)
        Picture(dir.filePath(QStringLiteral("p%1.png").arg(i)), QColor::fromHsv(i * 60, 200, 200));
    std::unique_ptr<TStudioWindow> w(NewWindow());
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    w->AddFiles({dir.path()});
    QListWidget *strip = w->Strip();
    for (int i = 0; i < 5; ++i) {
        strip->clearSelection();
        strip->item(i)->setSelected(true);
        w->SetItemField("LabelCaption", QStringLiteral("item %1").arg(i));
    }
    strip->clearSelection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->PreviewPid() != 0 && !w->PreviewBuilding(); }, 120000));
    const qint64 old = w->PreviewPid();

    strip->item(3)->setSelected(true);
    w->RestartPreview();
    ASSERT_TRUE(w->PreviewBuilding());
    EXPECT_EQ(w->PreviewPid(), old) << "the old preview was stopped before the new one was made";
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->PreviewPid() != 0 && w->PreviewPid() != old; }, 120000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(old)); }, 10000))
        << "the old preview's engine runs on";

    TPackage pkg;
    ASSERT_TRUE(ReadPackageFile(w->PreviewSaver(), TReadScope::FullScreen, pkg));
    ASSERT_EQ(pkg.items.size(), 5u);
    const char *const expected[] = {"item 3", "item 4", "item 0", "item 1", "item 2"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(pkg.items[i].LabelCaption, expected[i]) << "place " << i;
}

// The strip's height that the author drags is the next window's.
TEST(StudioThumbnails, TheStripKeepsTheHeightDragged)
{
    QTemporaryDir config;
    const QString usual = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    int dragged = 0;
    {
        std::unique_ptr<TStudioWindow> w(NewWindow());
        w->resize(1180, 1000);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        auto *splitter = w->findChild<QSplitter *>("stripSplitter");
        const int before = w->Strip()->height();
        QWidget *handle = splitter->handle(1);
        const QPoint grip = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, grip);
        QTest::mouseMove(handle, grip - QPoint(0, 150));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(0, 150));
        dragged = w->Strip()->height();
        EXPECT_GT(dragged, before + 100) << "the drag did not make the strip taller";
    }
    std::unique_ptr<TStudioWindow> again(NewWindow());
    again->resize(1180, 1000);
    again->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(again.get()));
    EXPECT_EQ(again->Strip()->height(), dragged);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, usual);
}
