// The full-screen run in-process on the offscreen platform: a saver built with
// the package writer, the real main window, the slideshow stepped tick by
// tick, the screens read back with QScreen::grabWindow.
#include "app/fullscreen_show.h"
#include "app/runstate.h"
#include "app/sswindow.h"
#include "platform/registry.h"
#include "support/fixtures.h"
#include "trans/transition.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gb;
using namespace gbtest;

namespace {

QImage Solid(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// Lets queued work (the transition's frames and end notice, repaints) run.
void Settle()
{
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    } while ((TransitionBusy.load() || t.elapsed() < 50) && t.elapsed() < 5000);
}

QRgb ScreenPixel(int screen, int x, int y)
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
    }
    TSSWindow &Open(const TPackageContent &c)
    {
        saver_ = WriteSaverFile(dir_, c);
        registry_ = std::make_unique<TRegistry>(dir_.filePath("store.txt"));
        window_ = std::make_unique<TSSWindow>(saver_, QStringList{"/S"}, *registry_);
        EXPECT_TRUE(window_->FormCreate());
        Settle();
        return *window_;
    }
    void TearDown() override
    {
        if (window_ && window_->isVisible())
            window_->close();
        Settle();
        window_.reset();
    }

    QTemporaryDir dir_;
    QString saver_;
    std::unique_ptr<TRegistry> registry_;
    std::unique_ptr<TSSWindow> window_;
};

TPackageContent FourColours()
{
    TPackageContent c = MinimalContent("Colours");
    c.header.DefStretch = 1;  // whole screen: every pixel shows the item
    c.header.DefSeconds = 3;
    c.strings[SlotDefaultEffects] = QByteArray();
    for (QColor col : {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(255, 255, 0)})
        c.items.push_back(PictureItem(Solid(64, 48, col)));
    return c;
}

TEST_F(FullScreen, PicturesComeInOrderAndEscEndsTheShow)
{
    TSSWindow &w = Open(FourColours());
    ASSERT_NE(w.FullScreen(), nullptr);
    TSlideShow &show = w.FullScreen()->Show();
    const int screens = show.Outputs.Count();
    EXPECT_EQ(ScreenPixel(0, 10, 10), 0xFF0000u);
    EXPECT_TRUE(show.SlideTimer().isActive());
    EXPECT_EQ(show.SlideTimer().interval(), 3000);
    for (int tick = 1; tick < 4; ++tick) {
        show.TimerTimer();
        Settle();
    }
    // With one screen the fourth picture is on it; with two, screen 0 has the third.
    EXPECT_EQ(ScreenPixel(0, 10, 10), screens == 1 ? 0xFFFF00u : 0x0000FFu);

    // A key other than Esc ends the show only with "ExitKeyboard"; the package default is on.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(w.windowHandle(), &esc);
    Settle();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(StopRequested.load());
    EXPECT_TRUE(w.FullScreen()->Closing());
}

TEST_F(FullScreen, OnlyEscEndsWhenTheOtherExitsAreOff)
{
    TPackageContent c = FourColours();
    c.header.DefExitKeyboard = false;
    c.header.DefExitMouseButton = false;
    c.header.DefExitMouseMove = false;
    TSSWindow &w = Open(c);
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QCoreApplication::sendEvent(w.windowHandle(), &a);
    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QCoreApplication::sendEvent(w.windowHandle(), &f2);
    Settle();
    EXPECT_TRUE(w.isVisible());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(w.windowHandle(), &esc);
    Settle();
    EXPECT_FALSE(w.isVisible());
}

TEST_F(FullScreen, MouseMoveOfSixPixelsEndsTheShowFiveDoNot)
{
    TSSWindow &w = Open(FourColours());
    const QPoint start = w.FullScreen()->Watch().MouseStartPos;
    auto moveTo = [&](QPoint p) {
        QCursor::setPos(p);
        QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.windowHandle(), &move);
        Settle();
    };
    moveTo(start + QPoint(5, -5));
    EXPECT_TRUE(w.isVisible());
    moveTo(start + QPoint(6, 0));
    EXPECT_FALSE(w.isVisible());
}

// Run with two screens by tests/e2e/two_monitors.sh (offscreen screen layout).
TEST_F(FullScreen, TwoMonitorsAlternate)
{
    const auto screens = QGuiApplication::screens();
    if (screens.size() < 2 || screens[0]->size() != screens[1]->size())
        GTEST_SKIP() << "needs a layout of two equal screens";
    TSSWindow &w = Open(FourColours());
    TSlideShow &show = w.FullScreen()->Show();
    ASSERT_EQ(show.Outputs.Count(), 2);
    // The first picture is shown directly on both screens.
    EXPECT_EQ(ScreenPixel(0, 10, 10), 0xFF0000u);
    EXPECT_EQ(ScreenPixel(1, 10, 10), 0xFF0000u);
    show.TimerTimer();
    Settle();
    EXPECT_EQ(ScreenPixel(0, 10, 10), 0xFF0000u);
    EXPECT_EQ(ScreenPixel(1, 10, 10), 0x00FF00u);
    show.TimerTimer();
    Settle();
    EXPECT_EQ(ScreenPixel(0, 10, 10), 0x0000FFu);
    EXPECT_EQ(ScreenPixel(1, 10, 10), 0x00FF00u);
    show.TimerTimer();
    Settle();
    EXPECT_EQ(ScreenPixel(0, 10, 10), 0x0000FFu);
    EXPECT_EQ(ScreenPixel(1, 10, 10), 0xFFFF00u);
}

// Run by tests/e2e/two_monitors.sh with screens of 640x480 and 800x600.
TEST_F(FullScreen, MonitorsOfDifferentSizesComposeTheirOwnFrames)
{
    const auto screens = QGuiApplication::screens();
    if (screens.size() < 2 || screens[0]->size() == screens[1]->size())
        GTEST_SKIP() << "needs a layout of two screens of different sizes";
    TPackageContent c = FourColours();
    c.header.DefStretch = 2;  // natural size, centred: 64 x 48 in the middle of each screen
    TSSWindow &w = Open(c);
    const QSize second = screens[1]->size();
    // The first picture is composed for the main screen; the other shows its background.
    EXPECT_EQ(ScreenPixel(0, screens[0]->size().width() / 2, screens[0]->size().height() / 2), 0xFF0000u);
    EXPECT_NE(ScreenPixel(1, second.width() / 2, second.height() / 2), 0xFF0000u);
    w.FullScreen()->Show().TimerTimer();
    Settle();
    EXPECT_EQ(ScreenPixel(1, second.width() / 2, second.height() / 2), 0x00FF00u);
    EXPECT_EQ(ScreenPixel(1, second.width() / 2 - 31, second.height() / 2 - 23), 0x00FF00u);
    EXPECT_NE(ScreenPixel(1, second.width() / 2 - 33, second.height() / 2 - 25), 0x00FF00u);
}

TEST_F(FullScreen, DisableTwoMonitorsUsesTheMainScreenOnly)
{
    TPackageContent c = FourColours();
    c.header.DefDisableTwoMonitors = true;
    TSSWindow &w = Open(c);
    EXPECT_EQ(w.FullScreen()->Show().Outputs.Count(), 1);
    EXPECT_EQ(RunState().OutputCount, 1);
}

} // namespace
