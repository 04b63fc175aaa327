/*
 * Tests TExitWatch::Decide, which turns one input message into a decision (exit, show the cursor,
 * set the wallpaper, use the F1 link, step or pause a presentation). It reads the watch's exit
 * settings, its mouse start point and its mode flags. The tests also cover TInputFilter, which
 * swallows screenshot keys before they ever reach Decide. Each test sets public fields on a fresh
 * watch and reads flags from the returned decision. Decide also changes the watch itself: it can
 * take or move the mouse start point. Calls within one test therefore depend on their order.
 */
#include "app/exit_watch.h"

#include <QKeyEvent>
#include <QWindow>
#include <gtest/gtest.h>

namespace gb {
namespace {

// Helpers for building messages: Move gives a mouse move with key 0, and Key gives a key message
// of the given kind with no position.
TInputMessage Move(int x, int y) { return {TInputKind::MouseMove, 0, QPoint(x, y)}; }
TInputMessage Key(TInputKind kind, int key) { return {kind, key, QPoint()}; }

// The threshold is applied per axis, not by distance. At (105,95) each axis is only 5 px off,
// about 7.07 px in a straight line, and the show goes on. A 6 px step on either axis, as at
// (106,100) or (100,94), ends it.
TEST(ExitWatch, MouseThresholdIsSixPixels)
{
    TExitWatch w;
    w.MouseStartPos = QPoint(100, 100);
    EXPECT_FALSE(w.Decide(Move(105, 95)).Exit);
    EXPECT_TRUE(w.Decide(Move(106, 100)).Exit);
    EXPECT_TRUE(w.Decide(Move(100, 94)).Exit);
    // Exit on mouse move off: a real move shows the cursor and the show goes on.
    w.Settings.ExitMouseMove = false;
    // With mouse-move exit off, the same 6 px move only asks for the cursor, while a 5 px move
    // asks for nothing.
    const auto far = w.Decide(Move(106, 100));
    EXPECT_FALSE(far.Exit);
    EXPECT_TRUE(far.ShowCursor);
    const auto near = w.Decide(Move(105, 100));
    EXPECT_FALSE(near.Exit);
    EXPECT_FALSE(near.ShowCursor);
}

TEST(ExitWatch, UnknownStartTakesTheFirstMove)
{
    TExitWatch w;
    // With no known start, the first move at (700,400) becomes the start and sets MouseStartKnown.
    // The next moves are measured from it: 5 px stays, and 6 px on x exits.
    w.MouseStartKnown = false;
    // The pointer's first report (it came over the show's window) ends nothing...
    EXPECT_FALSE(w.Decide(Move(700, 400)).Exit);
    EXPECT_TRUE(w.MouseStartKnown);
    EXPECT_FALSE(w.Decide(Move(705, 395)).Exit);
    // ...a real move from there does; keys end the show from the start.
    EXPECT_TRUE(w.Decide(Move(706, 400)).Exit);
    // A separate watch is used so the key is seen before any move has set a start.
    TExitWatch k;
    k.MouseStartKnown = false;
    EXPECT_TRUE(k.Decide(Key(TInputKind::KeyDown, Qt::Key_A)).Exit);
}

TEST(ExitWatch, ExitSettingsDecideWhichInputEnds)
{
    // The cases show what each setting flag governs. The third flag governs ordinary keys and the
    // fourth governs Escape, which ends the show only on key down. The second governs button
    // presses and deactivation alike.
    struct Case {
        TExitSettings s;
        TInputMessage m;
        bool exit;
    } cases[] = {
        {{true, true, true, true}, Key(TInputKind::KeyDown, Qt::Key_A), true},
        {{true, true, true, true}, Key(TInputKind::KeyUp, Qt::Key_A), true},
        {{true, true, false, true}, Key(TInputKind::KeyDown, Qt::Key_A), false},
        {{true, true, false, true}, Key(TInputKind::KeyDown, Qt::Key_Escape), true},
        {{true, true, false, true}, Key(TInputKind::KeyUp, Qt::Key_Escape), false},
        {{true, true, false, false}, Key(TInputKind::KeyDown, Qt::Key_Escape), false},
        {{true, true, true, true}, {TInputKind::RightButtonDown, 0, {}}, true},
        {{true, false, true, true}, {TInputKind::LeftButtonDown, 0, {}}, false},
        {{true, true, true, true}, {TInputKind::Deactivation, 0, {}}, true},
        {{true, false, true, true}, {TInputKind::Deactivation, 0, {}}, false},
        {{true, true, true, true}, {TInputKind::Other, 0, {}}, false},
    };
    // A fresh watch for each case, since Decide can change the watch's state.
    for (const auto &c : cases) {
        TExitWatch w;
        w.Settings = c.s;
        EXPECT_EQ(w.Decide(c.m).Exit, c.exit) << int(c.m.Kind) << " key " << c.m.Key;
    }
}

TEST(ExitWatch, F1LinkAndF2Wallpaper)
{
    TExitWatch w;
    // F1 with a link both exits and asks for the link. With keyboard exit off, it does neither.
    w.HasF1Link = true;
    const auto f1 = w.Decide(Key(TInputKind::KeyDown, Qt::Key_F1));
    EXPECT_TRUE(f1.Exit);
    EXPECT_TRUE(f1.UseF1Link);
    w.Settings.ExitKeyboard = false;
    EXPECT_FALSE(w.Decide(Key(TInputKind::KeyDown, Qt::Key_F1)).Exit);
    EXPECT_FALSE(w.Decide(Key(TInputKind::KeyDown, Qt::Key_F1)).UseF1Link);

    // F2 with the wallpaper key never ends the show, whatever the settings say.
    TExitWatch f2;
    // With WallpaperKey set, F2 down sets the wallpaper once and never exits. Without it, F2 is an
    // ordinary key that ends the show on press and on release.
    f2.WallpaperKey = true;
    const auto d = f2.Decide(Key(TInputKind::KeyDown, Qt::Key_F2));
    EXPECT_FALSE(d.Exit);
    EXPECT_TRUE(d.SetWallpaper);
    // Its release neither ends the show nor sets the wallpaper a second time.
    const auto up = f2.Decide(Key(TInputKind::KeyUp, Qt::Key_F2));
    EXPECT_FALSE(up.Exit);
    EXPECT_FALSE(up.SetWallpaper);
    f2.WallpaperKey = false;
    EXPECT_TRUE(f2.Decide(Key(TInputKind::KeyDown, Qt::Key_F2)).Exit);
    EXPECT_TRUE(f2.Decide(Key(TInputKind::KeyUp, Qt::Key_F2)).Exit);
}

TEST(ExitWatch, ScreenshotHotKeysAreSwallowedAndEndNothing)
{
    TExitWatch w;  // every exit setting on
    int decisions = 0;
    // The filter wraps w, and OnDecision counts the decisions it passes on. Print, alone or with
    // Ctrl+Alt, is swallowed on press and release and reaches no decision. Shift or Ctrl alone
    // with Print goes through like any key.
    TInputFilter filter(w);
    filter.OnDecision = [&](const TInputDecision &) { ++decisions; };
    QWindow window;
    struct Case {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers mods;
        bool swallowed;
    } cases[] = {
        {QEvent::KeyPress, Qt::Key_Print, Qt::NoModifier, true},
        {QEvent::KeyRelease, Qt::Key_Print, Qt::NoModifier, true},
        {QEvent::KeyPress, Qt::Key_Print, Qt::ControlModifier | Qt::AltModifier, true},
        {QEvent::KeyRelease, Qt::Key_Print, Qt::ControlModifier | Qt::AltModifier, true},
        // Other combinations are ordinary keys.
        {QEvent::KeyPress, Qt::Key_Print, Qt::ShiftModifier, false},
        {QEvent::KeyPress, Qt::Key_Print, Qt::ControlModifier, false},
        {QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, false},
    };
    for (const Case &c : cases) {
        decisions = 0;
        QKeyEvent e(c.type, c.key, c.mods);
        // eventFilter is called directly, with a bare QWindow as the watched object.
        EXPECT_EQ(filter.eventFilter(&window, &e), c.swallowed) << c.key << " " << int(c.mods);
        EXPECT_EQ(decisions, c.swallowed ? 0 : 1) << c.key << " " << int(c.mods);
    }
}

TEST(ExitWatch, PresentationRun)
{
    TExitWatch w;
    w.PresentationMode = true;
    w.Settings = {false, false, false, true};  // the presentation's forced settings
    w.PresPanelRect = QRect(400, 700, 193, 41);
    w.MouseStartPos = QPoint(10, 10);
    // A 10 px move in presentation mode shows the panel instead of exiting and makes (20,10) the
    // new start. The next 4 px move is then under the threshold.
    const auto move = w.Decide(Move(20, 10));
    EXPECT_FALSE(move.Exit);
    EXPECT_TRUE(move.ShowPresentationPanel);
    EXPECT_EQ(w.MouseStartPos, QPoint(20, 10));
    EXPECT_FALSE(w.Decide(Move(24, 10)).ShowPresentationPanel);  // measured from the new start

    // A click at (50,50) lies outside the panel rect, so it steps to the next picture. A click at
    // (450,720) falls inside the rect (x 400 to 592, y 700 to 740) and steps nothing.
    const auto click = w.Decide({TInputKind::LeftButtonDown, 0, QPoint(50, 50)});
    EXPECT_TRUE(click.PresentationNext);
    EXPECT_FALSE(click.Exit);
    EXPECT_FALSE(w.Decide({TInputKind::LeftButtonDown, 0, QPoint(450, 720)}).PresentationNext);
    // With only Escape set, Space ends nothing, while Escape still exits.
    EXPECT_FALSE(w.Decide(Key(TInputKind::KeyDown, Qt::Key_Space)).Exit);
    EXPECT_TRUE(w.Decide(Key(TInputKind::KeyDown, Qt::Key_Escape)).Exit);
}

TEST(ExitWatch, PresentationKeysStepAndPause)
{
    struct Case {
        bool presentation;
        TExitSettings s;
        TInputMessage m;
        bool next, back, playPause;
    } cases[] = {
        {true, {false, false, false, true}, Key(TInputKind::KeyDown, Qt::Key_Right), true, false, false},
        {true, {false, false, false, true}, Key(TInputKind::KeyDown, Qt::Key_PageDown), true, false, false},
        {true, {false, false, false, true}, Key(TInputKind::KeyDown, Qt::Key_Left), false, true, false},
        {true, {false, false, false, true}, Key(TInputKind::KeyDown, Qt::Key_PageUp), false, true, false},
        {true, {false, false, false, true}, Key(TInputKind::KeyDown, Qt::Key_Space), false, false, true},
        {true, {false, false, false, true}, Key(TInputKind::KeyUp, Qt::Key_Right), false, false, false},
        {true, {false, false, false, true}, Key(TInputKind::KeyDown, Qt::Key_Up), false, false, false},
        // A key that ends the show steps nothing.
        {true, {false, false, true, true}, Key(TInputKind::KeyDown, Qt::Key_Right), false, false, false},
        // The screen saver run has no such keys.
        {false, {false, false, false, true}, Key(TInputKind::KeyDown, Qt::Key_Right), false, false, false},
        {false, {false, false, false, true}, Key(TInputKind::KeyDown, Qt::Key_Space), false, false, false},
    };
    // Only KeyDown steps. Right and PageDown go next, Left and PageUp go back, and Space pauses.
    // Up does nothing.
    for (const Case &c : cases) {
        TExitWatch w;
        w.PresentationMode = c.presentation;
        w.Settings = c.s;
        const TInputDecision d = w.Decide(c.m);
        EXPECT_EQ(d.PresentationNext, c.next) << c.m.Key;
        EXPECT_EQ(d.PresentationBack, c.back) << c.m.Key;
        EXPECT_EQ(d.PresentationPlayPause, c.playPause) << c.m.Key;
    }
}

TEST(ExitWatch, SuspendedIgnoresEverything)
{
    TExitWatch w;
    // While suspended, even Escape and a large move end nothing.
    w.Suspended = true;
    EXPECT_FALSE(w.Decide(Key(TInputKind::KeyDown, Qt::Key_Escape)).Exit);
    EXPECT_FALSE(w.Decide(Move(500, 500)).Exit);
}

} // namespace
} // namespace gb
