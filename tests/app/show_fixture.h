#pragma once
// The full-screen run in-process on the offscreen platform: a saver built with
// the package writer and the real main window, for the tests of the show's
// windows, input and controls.
#include "app/fullscreen_show.h"
#include "app/runstate.h"
#include "app/sswindow.h"
#include "platform/registry.h"
#include "support/fixtures.h"
#include "trans/transition.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QUrl>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace gbtest {

using namespace gb;

inline QImage Solid(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// Lets queued work (the transition's frames and end notice, repaints) run.
inline void Settle()
{
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    } while (TransitionBusy.load() && t.elapsed() < 5000);
    // The transition's end notice is queued just after TransitionBusy drops:
    // keep the events flowing a little longer so it always runs before we look.
    QElapsedTimer after;
    after.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    } while (after.elapsed() < 50);
}

inline QRgb ScreenPixel(int screen, int x, int y)
{
    // The offscreen platform grabs the window under the given desktop rectangle.
    QScreen *s = QGuiApplication::screens().at(screen);
    const QRect g = s->geometry();
    return s->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage().pixel(x, y) & 0xFFFFFF;
}

class FullScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        StopRequested = false;
        SkipFinalFrame = false;
        RunState() = TRunState();
        // The wallpaper file goes to the test's own data folder, and links
        // are recorded, never opened.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.filePath("data")));
        SetLinkOpener([this](const QUrl &url) {
            opened_.push_back(url);
            return true;
        });
    }
    // A screen saver run ("/S"), or with name ending ".EXE", a presentation.
    TSSWindow &Open(const TPackageContent &c, const QString &name = QStringLiteral("test.scr"))
    {
        saver_ = WriteSaverFile(dir_, c, name);
        registry_ = std::make_unique<TRegistry>(dir_.filePath("store.txt"));
        const QStringList args = name.endsWith(QLatin1String(".EXE"), Qt::CaseInsensitive) ? QStringList() : QStringList{"/S"};
        window_ = std::make_unique<TSSWindow>(saver_, args, *registry_);
        EXPECT_TRUE(window_->FormCreate());
        if (TFullScreenShow *fs = window_->FullScreen()) {
            // The first picture is decoded on a worker; its answer comes through the event loop.
            QElapsedTimer t;
            t.start();
            while (fs->Show().LoadPending() && t.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            EXPECT_FALSE(fs->Show().LoadPending()) << "the first picture was never decoded";
            // Later ones are decoded by the ticks the tests call, which then
            // return with their item in, as the show's own tests expect.
            fs->Show().Pictures().Mode = TDecodeMode::Inline;
        }
        Settle();
        return *window_;
    }
    void TearDown() override
    {
        if (window_ && window_->isVisible())
            window_->close();
        Settle();
        window_.reset();
        SetLinkOpener(nullptr);
    }
    // Ends the current run and starts another in the same test.
    TSSWindow &Reopen(const TPackageContent &c)
    {
        TearDown();
        SetUp();
        return Open(c);
    }

    QTemporaryDir dir_;
    QString saver_;
    std::unique_ptr<TRegistry> registry_;
    std::unique_ptr<TSSWindow> window_;
    std::vector<QUrl> opened_;  // links the run opened
};

inline TPackageContent FourColours()
{
    TPackageContent c = MinimalContent("Colours");
    c.header.DefStretch = 1;  // whole screen: every pixel shows the item
    c.header.DefSeconds = 3;
    c.strings[SlotDefaultEffects] = QByteArray();
    for (QColor col : {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(255, 255, 0)})
        c.items.push_back(PictureItem(Solid(64, 48, col)));
    return c;
}

} // namespace gbtest
