// The presentation run, the F2 wallpaper and the exit banner in-process on
// the offscreen platform: the real main window with its panel, the real
// transition engine, input sent to the window as the platform would.
#include "show_fixture.h"

#include <QCursor>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolButton>
#include <QWindow>

#include <functional>

using namespace gb;
using namespace gbtest;

namespace {

// The four item colours of FourColours in show order, red first and yellow last, as the steps
// below bear out; they carry no alpha byte, so bitmap pixels are masked with 0xFFFFFF before being
// compared with them.
constexpr QRgb kRed = 0xFF0000u, kGreen = 0x00FF00u, kBlue = 0x0000FFu, kYellow = 0xFFFF00u;

// Builds the four-colour package with the presentation allowed. An effect above zero replaces the
// default effects with that one effect; zero leaves them as FourColours has them. The speed always
// becomes the default effect speed.
TPackageContent Presentation(int effect = 0, int speed = 5)
{
    TPackageContent c = FourColours();
    c.header.AllowPresentation = true;
    if (effect > 0)
        c.strings[SlotDefaultEffects] = QByteArray(1, char(effect));
    c.header.DefEffectSpeed = speed;
    return c;
}

void Key(QWindow *w, int key)
{
    // Press and release are sent straight to the window, synchronously. Settle then lets the work
    // they queue run, so callers can check the state right after Key returns.
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &up);
    Settle();
}

// A left click at a point of the main window, as the platform delivers it.
void Click(QWindow *w, QPoint at)
{
    // The global position is derived from the window, so the local and global points of each event
    // agree.
    const QPointF global = w->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    // The release reports NoButton as the buttons still held, since the left button is up once it
    // is released.
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
    Settle();
}

// Lets events flow until done() holds. The bound only keeps a broken run
// from hanging the suite; no test relies on it.
bool ProcessEventsUntil(const std::function<bool()> &done)
{
    QElapsedTimer guard;
    guard.start();
    while (!done()) {
        if (guard.elapsed() > 120000)
            return false;
        // Each pass processes events for at most 10 ms, so done() is checked again often and a
        // wait ends soon after its condition holds.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Waits (events flowing) until the frame at (10, 10) of the main screen has the colour.
bool WaitForColour(QRgb colour, int ms = 3000)
{
    // Returns false if ms passes first. The callers that pass 300 ms with EXPECT_FALSE use this to
    // check that a colour does not appear within that time.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The pixel is only checked after a pass of events, so even a colour already on screen is
        // reported after at most one pass.
        if (ScreenPixel(0, 10, 10) == colour)
            return true;
    }
    return false;
}

using PresentationRun = FullScreen;

// From the first of the four items, Back wraps to the last (yellow), and Next from there wraps
// round to the first and then goes on to the second.
TEST_F(PresentationRun, BackOnTheFirstItemBringsTheLast)
{
    TSSWindow &w = Open(Presentation(), "Show.EXE");
    TPresPanel *panel = w.FullScreen()->PresPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(ScreenPixel(0, 10, 10), kRed);
    panel->ActBackExecute();
    EXPECT_TRUE(WaitForColour(kYellow));
    panel->ActNextExecute();
    EXPECT_TRUE(WaitForColour(kRed));
    panel->ActNextExecute();
    EXPECT_TRUE(WaitForColour(kGreen));
}

TEST_F(PresentationRun, PauseDuringATransitionEndsItAndHoldsTheShowUntilPlay)
{
    TSSWindow &w = Open(Presentation(115, 1), "Show.EXE");  // Crossfade over 15 s
    TFullScreenShow &fs = *w.FullScreen();
    TSlideShow &show = fs.Show();
    // Calling the slide timer's slot directly starts the step to the second item at once, without
    // waiting out the display time.
    show.TimerTimer();
    ASSERT_TRUE(TransitionBusy.load());
    QElapsedTimer t;
    t.start();
    fs.PresPanel()->ActPauseExecute();
    Settle();
    EXPECT_FALSE(TransitionBusy.load());
    // 4 s is far below the 15 s fade, so Pause must cut the running transition short rather than
    // let it finish.
    EXPECT_LT(t.elapsed(), 4000) << "the transition ran on after Pause";
    // The transition that was cut short leaves its target picture, green, on screen and not the
    // red it started from.
    EXPECT_EQ(ScreenPixel(0, 10, 10), kGreen);
    EXPECT_FALSE(show.SlideTimer().isActive());
    EXPECT_FALSE(show.PresentationPlaying);
    EXPECT_TRUE(fs.PresPanel()->ActPlay->isEnabled());
    EXPECT_FALSE(fs.PresPanel()->ActPause->isEnabled());

    fs.PresPanel()->ActPlayExecute();
    EXPECT_TRUE(show.SlideTimer().isActive());
    EXPECT_EQ(show.SlideTimer().interval(), 1);  // the next item comes at once
    EXPECT_TRUE(show.PresentationPlaying);
}

TEST_F(PresentationRun, PlayWhileATransitionRunsWaitsForItsEnd)
{
    TSSWindow &w = Open(Presentation(115, 8), "Show.EXE");  // Crossfade over 1.5 s
    TFullScreenShow &fs = *w.FullScreen();
    TSlideShow &show = fs.Show();
    TPresPanel &panel = *fs.PresPanel();
    // Pausing first means the slide timer is stopped, so only the transition started below is left
    // running when Play comes.
    panel.ActPauseExecute();
    // Paused, Next still steps: a transition to green runs.
    show.TimerTimer();
    ASSERT_TRUE(TransitionBusy.load());
    panel.ActPlayExecute();
    // The buttons change at once; the slide timer waits for the transition.
    EXPECT_FALSE(panel.ActPlay->isEnabled());
    EXPECT_TRUE(panel.ActPause->isEnabled());
    EXPECT_FALSE(show.SlideTimer().isActive());
    // The transition's end notice starts the slide timer, however long the
    // machine takes to get there.
    ASSERT_TRUE(ProcessEventsUntil([&] { return show.SlideTimer().isActive(); }));
    EXPECT_FALSE(TransitionBusy.load());
    EXPECT_EQ(ScreenPixel(0, 10, 10), kGreen);
    // Then the item's usual display time.
    EXPECT_EQ(show.SlideTimer().interval(), 3000);
}

// A left click on the show area steps from red to green. A click that lands on the panel only
// presses the button under it.
TEST_F(PresentationRun, ClicksOnTheShowStepAndClicksOnThePanelOnlyPressItsButtons)
{
    TSSWindow &w = Open(Presentation(), "Show.EXE");
    TPresPanel &panel = *w.FullScreen()->PresPanel();
    QWindow *win = w.windowHandle();
    Click(win, QPoint(300, 200));
    EXPECT_TRUE(WaitForColour(kGreen));

    // A mouse move shows the panel; a click on its Pause button pauses and
    // does not step.
    const QPoint start = w.FullScreen()->Watch().MouseStartPos;
    // The cursor goes 40 pixels from where the watch first saw it. It is placed there as well as
    // named in the event, so code that reads the cursor position sees the same point.
    const QPoint moved = start + QPoint(40, 0);
    QCursor::setPos(moved);
    QMouseEvent move(QEvent::MouseMove, w.mapFromGlobal(moved), moved, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(win, &move);
    ASSERT_TRUE(panel.isVisible());
    // The watch holds the panel's rectangle in global coordinates: the panel's position mapped to
    // global, with the panel's size.
    EXPECT_EQ(w.FullScreen()->Watch().PresPanelRect, QRect(w.mapToGlobal(panel.pos()), panel.size()));
    QToolButton *pause = nullptr;
    QToolButton *next = nullptr;
    // The buttons are found by the action each one carries, not by their order or position.
    for (QToolButton *b : panel.findChildren<QToolButton *>()) {
        if (b->defaultAction() == panel.ActPause)
            pause = b;
        if (b->defaultAction() == panel.ActNext)
            next = b;
    }
    ASSERT_TRUE(pause && next);
    // The click goes to the main window, not to the button, at the button's centre mapped from
    // panel to window coordinates. The window has to pass it on to the button and must not treat
    // it as a step.
    Click(win, panel.mapTo(&w, pause->geometry().center()));
    EXPECT_FALSE(w.FullScreen()->Show().PresentationPlaying);
    // No blue within 300 ms: paused and not stepped.
    EXPECT_FALSE(WaitForColour(kBlue, 300));
    EXPECT_EQ(ScreenPixel(0, 10, 10), kGreen);
    // Its Next button steps once, not twice.
    Click(win, panel.mapTo(&w, next->geometry().center()));
    EXPECT_TRUE(WaitForColour(kBlue));
    // No yellow within 300 ms shows that the one click on Next stepped only once.
    EXPECT_FALSE(WaitForColour(kYellow, 300));
    EXPECT_TRUE(w.isVisible());
}

TEST_F(PresentationRun, ArrowKeysAndSpaceStepAndPauseOnlyEscEnds)
{
    TSSWindow &w = Open(Presentation(), "Show.EXE");
    TFullScreenShow &fs = *w.FullScreen();
    QWindow *win = w.windowHandle();
    Key(win, Qt::Key_Right);
    EXPECT_TRUE(WaitForColour(kGreen));
    Key(win, Qt::Key_Left);
    EXPECT_TRUE(WaitForColour(kRed));
    // Space toggles between pause and play: the first press stops the slide timer, the second sets
    // PresentationPlaying again.
    Key(win, Qt::Key_Space);
    EXPECT_FALSE(fs.Show().PresentationPlaying);
    EXPECT_FALSE(fs.Show().SlideTimer().isActive());
    EXPECT_TRUE(fs.PresPanel()->ActPlay->isEnabled());
    Key(win, Qt::Key_Space);
    EXPECT_TRUE(fs.Show().PresentationPlaying);
    // Other keys and the right button end nothing in a presentation.
    Key(win, Qt::Key_A);
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(5, 5), w.mapToGlobal(QPointF(5, 5)), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(win, &right);
    Settle();
    EXPECT_TRUE(w.isVisible());
    Key(win, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(PresentationRun, CloseButtonEndsThePresentation)
{
    TSSWindow &w = Open(Presentation(), "Show.EXE");
    // trigger goes through the action itself, as a button press would, rather than calling the
    // Execute slot directly.
    w.FullScreen()->PresPanel()->ActClose->trigger();
    Settle();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.FullScreen()->Closing());
}

TEST_F(PresentationRun, MinimisingRestartsTheProgramByItsOwnName)
{
    TSSWindow &w = Open(Presentation(), "Show.EXE");
    QStringList started;
    // StartAnew is replaced so the restart is recorded instead of starting a process. Minimising
    // must ask for exactly one restart, with saver_ as the program.
    w.StartAnew = [&](const QString &program) { started << program; };
    w.setWindowState(Qt::WindowMinimized);
    Settle();
    EXPECT_EQ(started, QStringList{saver_});
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.FullScreen()->Closing());
}

TEST_F(PresentationRun, NoPanelInTheScreenSaverRun)
{
    // Opened without a presentation name, the run is the screen saver, and it has no panel.
    TSSWindow &w = Open(Presentation());
    EXPECT_EQ(w.FullScreen()->PresPanel(), nullptr);
}

// F2 with the wallpaper key.

TPackageContent WallpaperSaver()
{
    TPackageContent c = FourColours();
    c.header.WallpaperKey = true;
    c.header.DefStretch = 1;
    // The first item is a 123×45 picture, so the bitmap written by F2 can be told apart by its
    // size from the other items.
    c.items[0] = PictureItem(Solid(123, 45, QColor(200, 30, 30)), "JPG");
    return c;
}

using WallpaperRun = FullScreen;

TEST_F(WallpaperRun, F2WritesThePictureAndTheDesktopValuesAndTheShowGoesOn)
{
    TSSWindow &w = Open(WallpaperSaver());
    std::vector<TCommand> started;
    // Start is replaced so the desktop commands are recorded instead of run, and the desktop kind
    // is fixed so the expected commands do not depend on the machine.
    w.FullScreen()->Wallpaper().Start = [&](const TCommand &c) { started.push_back(c); };
    w.FullScreen()->Wallpaper().Desktop = TDesktopKind::Gnome;
    Key(w.windowHandle(), Qt::Key_F2);
    // After F2 the window stays open and the slide timer still runs: the wallpaper key does not
    // end the show.
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.FullScreen()->Show().SlideTimer().isActive());

    const QString file = dir_.filePath("data/glimmerbox/Screen Saver Wallpaper.bmp");
    ASSERT_EQ(WallpaperFilePath(), file);
    const QImage bmp(file, "BMP");
    EXPECT_EQ(bmp.size(), QSize(123, 45));
    // The notice on the frame, its white box from (100, 200).
    const TBitmap32 &frame = w.FullScreen()->Show().Outputs.Screen(0).DisplayBuffer;
    EXPECT_EQ(frame.pixel(101, 201) & 0xFFFFFFu, 0xFFFFFFu);
    // Two pixels left of the box's edge at x = 100 the frame is not white, so the white seen at
    // (101, 201) belongs to the notice's box.
    EXPECT_NE(frame.pixel(98, 201) & 0xFFFFFFu, 0xFFFFFFu);
    // "Stretch" 1: stretched.
    TRegistry read(dir_.filePath("store.txt"));
    ASSERT_TRUE(read.OpenKeyReadOnly("Control Panel\\Desktop"));
    EXPECT_EQ(read.ReadString("Wallpaper"), QFile::encodeName(file));
    // Stretch 1 is stored as WallpaperStyle "2" with tiling off; the next test shows that Stretch
    // 0 gives style "0".
    EXPECT_EQ(read.ReadString("WallpaperStyle"), "2");
    EXPECT_EQ(read.ReadString("TileWallpaper"), "0");
    EXPECT_EQ(started, WallpaperCommands(TDesktopKind::Gnome, file, WallpaperStretched));
}

TEST_F(WallpaperRun, F2OnTwoPicturesKeepsTheSecondCentredWhenNotStretched)
{
    TPackageContent c = WallpaperSaver();
    c.header.DefStretch = 0;
    TSSWindow &w = Open(c);
    w.FullScreen()->Wallpaper().Start = [](const TCommand &) {};
    Key(w.windowHandle(), Qt::Key_F2);
    // The second F2 comes after a step, so the bitmap must be overwritten with the second item
    // (64×48, green) rather than keep the first.
    w.FullScreen()->Show().TimerTimer();
    Settle();
    Key(w.windowHandle(), Qt::Key_F2);
    const QImage bmp(WallpaperFilePath(), "BMP");
    EXPECT_EQ(bmp.size(), QSize(64, 48));
    EXPECT_EQ(bmp.pixel(10, 10) & 0xFFFFFF, kGreen);
    TRegistry read(dir_.filePath("store.txt"));
    ASSERT_TRUE(read.OpenKeyReadOnly("Control Panel\\Desktop"));
    EXPECT_EQ(read.ReadString("WallpaperStyle"), "0");
    EXPECT_EQ(read.ReadString("TileWallpaper"), "0");
}

TEST_F(WallpaperRun, F2OnAVideoDoesNothing)
{
    TPackageContent c = WallpaperSaver();
    TPackItem video;
    video.record.Ext = ".avi";
    // Only a RIFF/AVI header: the item cannot be shown as a picture, so CurrentPicture stays −1
    // and F2 has nothing to write.
    video.block.data = QByteArray("RIFF\0\0\0\0AVI ", 12);
    c.items = {video};
    TSSWindow &w = Open(c);
    ASSERT_EQ(w.FullScreen()->Show().CurrentPicture, -1);
    Key(w.windowHandle(), Qt::Key_F2);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(QFile::exists(WallpaperFilePath()));
    TRegistry read(dir_.filePath("store.txt"));
    EXPECT_FALSE(read.KeyExists("Control Panel\\Desktop"));
}

// The exit banner and the exit link.

TPackageContent BannerSaver(QSize banner, const QByteArray &link)
{
    TPackageContent c = FourColours();
    c.header.ExitBannerExt = ".png";
    c.exitBanner = EncodeImage(Solid(banner.width(), banner.height(), QColor(0, 120, 200)), "PNG");
    c.strings[SlotExitBannerLink] = link;
    c.strings[SlotExitLink] = "www.example.org/bye";
    return c;
}

TEST_F(FullScreen, ExitBannerCentredOnceAndItsClickOpensTheLink)
{
    TSSWindow &w = Open(BannerSaver(QSize(500, 100), "https://example.org/banner"));
    int shown = 0;
    QRect geometry;
    // Exec is replaced, so the checks run on the banner window while it is being shown. The click
    // inside must close the banner and open the banner link.
    w.FullScreen()->ExitBanner().Exec = [&](TExitWindow &banner) {
        ++shown;
        geometry = banner.geometry();
        EXPECT_EQ(banner.windowTitle(), "Exit Banner");
        EXPECT_FALSE(w.isVisible()) << "the show is hidden before the banner";
        // 21 pixels wide from x = 470, so the close image's right edge is at 491, 9 pixels inside
        // the 500-wide banner.
        EXPECT_EQ(banner.imgClose()->geometry(), QRect(470, 8, 21, 21));
        banner.show();
        banner.imgBannerClick();
        EXPECT_FALSE(banner.isVisible());
    };
    w.close();
    Settle();
    // The end of a transition during the close asks again: nothing more shows.
    w.FullScreen()->DisplayExitBanner();
    EXPECT_EQ(shown, 1);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Centred on the primary screen, e.g. on a 1024×768 screen at the origin: x = (1024 − 500) / 2
    // = 262, y = (768 − 100) / 2 = 334.
    EXPECT_EQ(geometry, QRect(screen.x() + (screen.width() - 500) / 2, screen.y() + (screen.height() - 100) / 2, 500, 100));
    // The exit link at the close, then the banner link by the click.
    EXPECT_EQ(opened_, (std::vector<QUrl>{QUrl("http://www.example.org/bye"), QUrl("https://example.org/banner")}));
}

TEST_F(FullScreen, AnEndFromOutsideOpensNoLinkAndShowsNoBanner)
{
    // The show and the presentation alike; a close by the user in between
    // shows that the same run would have opened both.
    TPackageContent c = BannerSaver(QSize(300, 100), "https://example.org/banner");
    c.header.AllowPresentation = true;
    struct Case {
        const char *name;
        bool fromOutside;
    } cases[] = {{"test.scr", true}, {"Show.EXE", true}, {"test.scr", false}};
    for (const Case &k : cases) {
        // window_ is only set by an Open, so the first case runs on the fixture as gtest set it
        // up, and each later case gets a fresh one.
        if (window_) {
            TearDown();
            SetUp();
        }
        TSSWindow &w = Open(c, QString::fromLatin1(k.name));
        int shown = 0;
        w.FullScreen()->ExitBanner().Exec = [&](TExitWindow &) { ++shown; };
        if (k.fromOutside)
            w.FullScreen()->EndFromOutside();
        w.close();
        Settle();
        EXPECT_FALSE(w.isVisible()) << k.name;
        EXPECT_EQ(shown, k.fromOutside ? 0 : 1) << k.name;
        // With the user's close, exactly one link opens: the exit link. The banner is counted but
        // never clicked here, so its link stays shut.
        EXPECT_EQ(opened_.size(), k.fromOutside ? 0u : 1u) << k.name;
    }
}

TEST_F(PresentationRun, NextDuringATransitionStartsTheNextOneFromThePictureOnScreen)
{
    // Crossfades of 1.5 s: red to green is cut short by Next, and the fade
    // that follows goes from green to blue, never through red.
    TSSWindow &w = Open(Presentation(115, 8), "Show.EXE");
    TSlideShow &show = w.FullScreen()->Show();
    TPresPanel &panel = *w.FullScreen()->PresPanel();
    ASSERT_EQ(ScreenPixel(0, 10, 10), kRed);
    show.TimerTimer();
    ASSERT_TRUE(TransitionBusy.load());
    panel.ActNextExecute();
    QElapsedTimer t;
    t.start();
    // seen starts at 0 so the loop runs at least once. It ends on blue, after 5 s, or on the first
    // frame with red.
    QRgb seen = 0;
    int frames = 0;
    while (t.elapsed() < 5000 && seen != kBlue) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        seen = ScreenPixel(0, 10, 10);
        ++frames;
        // A red value of 8 or more in any frame means the next fade started from the red picture;
        // values below 8 allow for rounding in the blend.
        EXPECT_LT(qRed(seen), 8) << "frame " << frames << " is " << std::hex << seen;
        if (qRed(seen) >= 8)
            break;
    }
    EXPECT_EQ(seen, kBlue);
}

TEST_F(FullScreen, ExitBannerWithoutLinkOnlyCloses)
{
    // An empty banner link: the click only closes the banner, so the exit link is the only one
    // opened.
    TSSWindow &w = Open(BannerSaver(QSize(40, 30), QByteArray()));
    w.FullScreen()->ExitBanner().Exec = [&](TExitWindow &banner) {
        banner.show();
        banner.imgBannerClick();
        EXPECT_FALSE(banner.isVisible());
    };
    w.close();
    Settle();
    EXPECT_TRUE(w.FullScreen()->ExitBanner().Shown());
    EXPECT_EQ(opened_, std::vector<QUrl>{QUrl("http://www.example.org/bye")});
}

TEST_F(FullScreen, ABrokenExitBannerShowsNothingAndTheCloseGoesOn)
{
    TPackageContent c = BannerSaver(QSize(40, 30), "https://example.org/banner");
    // The banner data cannot be decoded, so no banner is shown, but the close still opens the exit
    // link.
    c.exitBanner = "not a picture";
    TSSWindow &w = Open(c);
    int shown = 0;
    w.FullScreen()->ExitBanner().Exec = [&](TExitWindow &) { ++shown; };
    w.close();
    Settle();
    EXPECT_EQ(shown, 0);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(opened_, std::vector<QUrl>{QUrl("http://www.example.org/bye")});
}

TEST_F(FullScreen, NoExitBannerInAPackageWithoutOne)
{
    // FourColours has neither banner nor links, so the close opens nothing.
    TSSWindow &w = Open(FourColours());
    int shown = 0;
    w.FullScreen()->ExitBanner().Exec = [&](TExitWindow &) { ++shown; };
    w.close();
    Settle();
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(opened_.empty());
}

TEST_F(FullScreen, F1OpensTheF1LinkInsteadOfTheExitLink)
{
    TPackageContent c = FourColours();  // "ExitKeyboard" on
    c.strings[SlotExitLink] = "https://example.org/exit";
    c.strings[SlotF1Link] = "https://example.org/help";
    TSSWindow &w = Open(c);
    Key(w.windowHandle(), Qt::Key_F1);
    EXPECT_FALSE(w.isVisible());
    // The F1 link is opened in place of the exit link, not as well as it, and F1 also ends the
    // run.
    EXPECT_EQ(opened_, std::vector<QUrl>{QUrl("https://example.org/help")});
}

TEST(ExitLink, OnlyWebAddressesAreOpened)
{
    struct Case {
        const char *link;
        const char *url;  // empty: refused
    } cases[] = {
        {"https://example.org/a?b=1", "https://example.org/a?b=1"},
        {"www.example.org", "http://www.example.org"},
        {"mailto:me@example.org", "mailto:me@example.org"},
        {"  http://example.org  ", "http://example.org"},
        {"", ""},
        {"file:///etc/passwd", ""},
        {"/usr/bin/xterm", ""},
        {"javascript:alert(1)", ""},
        {"smb://host/share", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WebLinkUrl(c.link).toString(), QString::fromLatin1(c.url)) << c.link;
}

} // namespace
