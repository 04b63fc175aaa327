// The full-screen run in-process on the offscreen platform: a saver built with
// the package writer, the real main window, the slideshow stepped tick by
// tick, the screens read back with QScreen::grabWindow.
#include "show_fixture.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPointer>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gb;
using namespace gbtest;

namespace {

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

// Under X11 a pointer moved before the show's window is mapped reaches that
// window as no event at all (the window comes up under a still pointer): the
// show asks where the pointer is while it starts, and ends.
TEST_F(FullScreen, PointerMovedWithoutAnEventWhileTheShowStartsEndsIt)
{
    struct SwallowMoves : QObject {
        bool eventFilter(QObject *, QEvent *e) override { return e->type() == QEvent::MouseMove; }
    };
    saver_ = WriteSaverFile(dir_, FourColours(), QStringLiteral("test.scr"));
    registry_ = std::make_unique<TRegistry>(dir_.filePath("store.txt"));
    window_ = std::make_unique<TSSWindow>(saver_, QStringList{"/S"}, *registry_);
    ASSERT_TRUE(window_->FormCreate());
    // Installed after the show's input filter, so it sees every move first.
    SwallowMoves swallow;
    qApp->installEventFilter(&swallow);
    const QPoint start = window_->FullScreen()->Watch().MouseStartPos;
    QCursor::setPos(start + QPoint(40, 40));
    QElapsedTimer t;
    t.start();
    while (window_->isVisible() && t.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    qApp->removeEventFilter(&swallow);
    EXPECT_FALSE(window_->isVisible());
    QCursor::setPos(start);
}

TEST_F(FullScreen, PrintScreenKeysEndNothing)
{
    TSSWindow &w = Open(FourColours());  // "ExitKeyboard" on
    for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::ControlModifier | Qt::AltModifier}) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Print, mods);
        QCoreApplication::sendEvent(w.windowHandle(), &down);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Print, mods);
        QCoreApplication::sendEvent(w.windowHandle(), &up);
    }
    Settle();
    EXPECT_TRUE(w.isVisible());
    QKeyEvent a(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
    QCoreApplication::sendEvent(w.windowHandle(), &a);
    Settle();
    EXPECT_FALSE(w.isVisible());
}

TEST_F(FullScreen, F2WithWallpaperKeyNeverEndsTheShow)
{
    TPackageContent c = FourColours();  // "ExitKeyboard" on
    c.header.WallpaperKey = true;
    TSSWindow &w = Open(c);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QCoreApplication::sendEvent(w.windowHandle(), &down);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_F2, Qt::NoModifier);
    QCoreApplication::sendEvent(w.windowHandle(), &up);
    Settle();
    EXPECT_TRUE(w.isVisible());
}

TEST_F(FullScreen, ShowWithoutItemsKeepsTheDesktop)
{
    // The "desktop": a window in one colour over the whole main screen.
    QWidget desktop;
    desktop.setWindowFlags(Qt::FramelessWindowHint);
    QPalette pal = desktop.palette();
    pal.setColor(QPalette::Window, QColor(10, 200, 30));
    desktop.setPalette(pal);
    desktop.setAutoFillBackground(true);
    desktop.setGeometry(QGuiApplication::primaryScreen()->geometry());
    desktop.show();
    Settle();
    ASSERT_EQ(ScreenPixel(0, 20, 20), 0x0AC81Eu) << "the platform shows no desktop to copy";
    TSSWindow &w = Open(MinimalContent("Empty"));
    ASSERT_NE(w.FullScreen(), nullptr);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.FullScreen()->Show().Outputs.Screen(0).DisplayBuffer.pixel(20, 20) & 0xFFFFFFu, 0x0AC81Eu);
    EXPECT_EQ(ScreenPixel(0, 20, 20), 0x0AC81Eu);
}

// Run with two screens by tests/e2e/two_monitors.sh: the exit may come from
// any monitor's window, and the close runs inside that window's own event.
TEST_F(FullScreen, ExitInputAtEveryMonitorWindow)
{
    if (QGuiApplication::screens().size() < 2)
        GTEST_SKIP() << "needs a layout of two screens";
    enum Kind { Move, Press, Key };
    for (int screen = 0; screen < 2; ++screen) {
        for (Kind kind : {Move, Press, Key}) {
            SCOPED_TRACE(testing::Message() << "screen " << screen << " input " << kind);
            TSSWindow &w = Reopen(FourColours());
            QPointer<QWidget> target = w.FullScreen()->MonitorWindow(screen);
            ASSERT_TRUE(target);
            ASSERT_TRUE(target->windowHandle());
            const QPoint global = w.FullScreen()->Watch().MouseStartPos + QPoint(40, 40);
            if (kind == Move) {
                QCursor::setPos(global);
                QMouseEvent e(QEvent::MouseMove, QPointF(10, 10), QPointF(global), Qt::NoButton, Qt::NoButton,
                              Qt::NoModifier);
                QCoreApplication::sendEvent(target->windowHandle(), &e);
            } else if (kind == Press) {
                QMouseEvent e(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(global), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(target->windowHandle(), &e);
            } else {
                QKeyEvent e(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier);
                QCoreApplication::sendEvent(target->windowHandle(), &e);
            }
            // The close ran inside that event; the window that received it still exists.
            EXPECT_TRUE(target);
            Settle();
            EXPECT_FALSE(w.isVisible());
            EXPECT_TRUE(w.FullScreen()->Closing());
            if (target) {
                EXPECT_FALSE(target->isVisible());
            }
        }
    }
}

// Run by tests/e2e/two_monitors.sh on a screen with a device pixel ratio of 2.
TEST_F(FullScreen, HighDpiFramesAreBuiltAtDevicePixels)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (screen->devicePixelRatio() != 2.0)
        GTEST_SKIP() << "needs a screen with a device pixel ratio of 2";
    TPackageContent c = FourColours();
    c.header.DefStretch = 2;  // unchanged size, centred
    TSSWindow &w = Open(c);
    const QSize device = screen->size() * 2;
    const TBitmap32 &frame = w.FullScreen()->Show().Outputs.Screen(0).DisplayBuffer;
    ASSERT_EQ(QSize(frame.width(), frame.height()), device);
    // 64 x 48 device pixels in the middle: the picture keeps its own pixel size.
    const int left = (device.width() - 64) / 2, top = (device.height() - 48) / 2;
    EXPECT_EQ(frame.pixel(left, top) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(frame.pixel(left + 63, top + 47) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_NE(frame.pixel(left - 1, top) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_NE(frame.pixel(left + 64, top + 47) & 0xFFFFFFu, 0xFF0000u);
    // The window paints it 1:1: its device pixels are the frame's.
    const QImage shot = w.grab().toImage();
    ASSERT_EQ(shot.size(), device);
    EXPECT_EQ(shot.pixel(left, top) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(shot.pixel(left + 63, top + 47) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_NE(shot.pixel(left - 1, top) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_NE(shot.pixel(left + 64, top) & 0xFFFFFFu, 0xFF0000u);
}

// Marks a 4x4 square at the top left of every buffer it is drawn on and
// keeps what the last buffer showed in the middle.
class MarkerOverlay : public TScreenOverlay {
public:
    void DrawFrame(TBitmap32 &buffer, int32_t elapsedMs) override
    {
        ++draws;
        centre = buffer.pixel(buffer.width() / 2, buffer.height() / 2) & 0xFFFFFFu;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                buffer.setPixel(x, y, 0xFFFF00FFu);
    }
    int draws = 0;
    uint32_t centre = 0;
};

TEST_F(FullScreen, RealEffectFramesCarryTheOverlaysAndEscEndsMidway)
{
    TPackageContent c = FourColours();
    c.strings[SlotDefaultEffects] = QByteArray(1, char(115));  // Crossfade
    c.header.DefEffectSpeed = 1;                                // 15 s
    TSSWindow &w = Open(c);
    TSlideShow &show = w.FullScreen()->Show();
    MarkerOverlay marker;
    show.Outputs.Screen(0).Overlays.push_back(&marker);
    ASSERT_EQ(ScreenPixel(0, 10, 10), 0xFF0000u);  // the first item comes in directly

    show.TimerTimer();
    ASSERT_TRUE(TransitionBusy.load());
    // Wait for a frame that is neither the old picture nor the new one.
    QElapsedTimer t;
    t.start();
    QRgb mid = 0;
    while (t.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        mid = ScreenPixel(0, 10, 10);
        if (mid != 0xFF0000u && mid != 0x00FF00u && marker.draws > 0)
            break;
    }
    ASSERT_NE(mid, 0xFF0000u) << "no transition frame reached the window";
    EXPECT_NE(mid, 0x00FF00u);
    // The frame hook drew the overlay on the transition frame the window shows.
    EXPECT_EQ(ScreenPixel(0, 1, 1), 0xFF00FFu);

    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(w.windowHandle(), &esc);
    EXPECT_TRUE(StopRequested.load());
    EXPECT_TRUE(SkipFinalFrame.load());
    Settle();
    EXPECT_FALSE(TransitionBusy.load());
    EXPECT_FALSE(w.isVisible());
    // The closing frame (the whole new picture) was left out.
    EXPECT_NE(marker.centre, 0x00FF00u);
    show.Outputs.Screen(0).Overlays.clear();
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
}

} // namespace

// Clock and calendar from the package's artwork, on the main screen only,
// unless the settings hide them; freed when the show closes.
TEST_F(FullScreen, ClockAndCalendarFromThePackage)
{
    QImage face(80, 80, QImage::Format_ARGB32);
    face.fill(QColor(255, 0, 255));
    QImage card(120, 100, QImage::Format_ARGB32);
    card.fill(QColor(0, 255, 255));
    auto png = [](const QImage &img) { return EncodeImage(img, "PNG"); };
    auto integer = [](int32_t v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
    for (const bool hideClock : {false, true}) {
        TPackageContent c = FourColours();
        c.header.DefHideClock = hideClock;
        c.named = {{"o:clock:face", png(face)},       {"o:clock:position", integer(1)},
                   {"o:clock:spacing", integer(5)},  {"o:cld:bg", png(card)},
                   {"o:cld:aspect", integer(100000000)}, {"o:cld:position", integer(5)}};
        TSSWindow &w = hideClock ? Reopen(c) : Open(c);
        TFullScreenShow &fs = *w.FullScreen();
        const auto &list = fs.Overlays().List;
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0] == nullptr, hideClock);
        EXPECT_NE(list[1], nullptr);
        TSlideShow &show = fs.Show();
        EXPECT_EQ(show.Outputs.Screen(0).Overlays.size(), hideClock ? 1u : 2u);
        for (int i = 1; i < show.Outputs.Count(); ++i)
            EXPECT_TRUE(show.Outputs.Screen(i).Overlays.empty());
        const QRect g = QGuiApplication::primaryScreen()->geometry();
        EXPECT_EQ(ScreenPixel(0, 40, 40), hideClock ? 0xFF0000u : 0xFF00FFu);
        EXPECT_EQ(ScreenPixel(0, g.width() - 60, g.height() - 50), 0x00FFFFu);
        show.TimerTimer();  // the next item: the overlays stay on top
        Settle();
        EXPECT_EQ(ScreenPixel(0, g.width() - 60, g.height() - 50), 0x00FFFFu);
        w.close();
        Settle();
        EXPECT_TRUE(show.Outputs.Screen(0).Overlays.empty());
        EXPECT_TRUE(fs.Overlays().List.empty());
    }
}
