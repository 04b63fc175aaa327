/*
 * Tests the players that time a Flash movie from its header when no real player draws it.
 * THeaderFlashPlayer loads a movie, plays it and ends at the point where the last frame stops the
 * timeline; a movie without such a stop plays on indefinitely. THelperFlashPlayer wraps a
 * TFlashHelper process, and when that process cannot start it falls back on the header player's
 * timing, background colour and quit command. Time comes from a ManualClock, so playback ends
 * exactly when the test advances the clock.
 */
#include "display/flash_helper.h"
#include "display/helper_flash_player.h"
#include "platform/clock.h"
#include "support/swf_builder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

namespace gb {
namespace {

using namespace gbtest;

// Movies at 12 frames a second: `frames` in the header, the tags on one frame.
QByteArray Movie(int frames, const QByteArray &tags = {})
{
    // Every movie has a blue background and a single ShowFrame, sized 160 by 120 at 12 frames a
    // second.
    return SwfMovieBytes(SwfBackground(0, 0, 255) + tags + SwfShowFrame(), 160, 120, 12, uint16_t(frames));
}

const QByteArray kStop = SwfDoAction(SwfAction(0x07));

// Without a real player a movie plays as a Flash player would run it: on
// and on, unless its last frame stops the timeline.
TEST(HeaderFlashPlayer, PlaysUntilItsLastFrameStopsOrForEver)
{
    const struct {
        const char *name;
        QByteArray movie;
        // At 12 frames a second, 24 frames end at 2000 ms and one frame at 1000 / 12 = 83.3, which
        // the player rounds down to 83 ms.
        int64_t endsAtMs;  // -1: never
    } cases[] = {
        {"one frame, no stop", Movie(1), -1},
        {"24 frames, no stop", Movie(24), -1},
        {"24 frames, stop at the end", Movie(24, kStop), 2000},
        {"one frame, stop", Movie(1, kStop), 83},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        // Installed before the player is made, so the player reads the test's time instead of real
        // time.
        clock.install();
        THeaderFlashPlayer p;
        ASSERT_TRUE(p.LoadMovie(c.movie));
        EXPECT_FALSE(p.IsPlaying()) << "before Play";
        p.Play();
        EXPECT_TRUE(p.IsPlaying());
        if (c.endsAtMs < 0) {
            // A full day, long enough to show a movie without a final stop never ends.
            clock.advance(86400u * 1000u);
            EXPECT_TRUE(p.IsPlaying());
        } else {
            // One millisecond before the end the movie must still play, and on the last
            // millisecond it must stop.
            clock.advance(uint32_t(c.endsAtMs - 1));
            EXPECT_TRUE(p.IsPlaying());
            clock.advance(1);
            EXPECT_FALSE(p.IsPlaying());
        }
        p.Stop();
        EXPECT_FALSE(p.IsPlaying());
    }
}

TEST(HeaderFlashPlayer, AMovieThatDoesNotLoadNeverPlays)
{
    THeaderFlashPlayer p;
    // The compressed body is not valid, so the load fails and the later Play call must leave the
    // player idle.
    EXPECT_FALSE(p.LoadMovie("CWS\x08 not a movie"));
    p.Play();
    EXPECT_FALSE(p.IsPlaying());
}

// A helper that cannot start leaves the header player's timing, colour and
// quit command in place.
TEST(HelperFlashPlayer, WithoutItsProgramTheHeaderPlayerStandsIn)
{
    ManualClock clock;
    clock.install();
    TFlashHelper helper(1);
    // A program path that does not exist, so the helper process cannot start.
    helper.Program = QStringLiteral("/nonexistent/glimmerbox-flash");
    THelperFlashPlayer p(helper);
    int quits = 0;
    // Counts only quit commands; any other command adds zero.
    p.onFSCommand = [&quits](const QString &c, const QString &) { quits += c == QLatin1String("quit"); };
    ASSERT_TRUE(p.LoadMovie(Movie(24, kStop + SwfDoAction(SwfGetUrl("FSCommand:quit")))));
    p.Place(Rect(10, 10, 170, 130));
    p.SetSoundEnabled(false);
    p.Play();
    QElapsedTimer t;
    t.start();
    // Pumps events for up to 5 s until the helper has given up on starting.
    while (helper.Running() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(helper.Running());
    EXPECT_FALSE(p.HelperPlays());
    EXPECT_TRUE(p.IsPlaying());
    EXPECT_FALSE(p.SoundEnabled());
    // 24 frames at 12 frames a second end at 2000 ms because of the stop on the last frame.
    clock.advance(2000);
    EXPECT_FALSE(p.IsPlaying());
    // Gives a quit command delivered through the event queue a few chances to arrive; exactly one
    // must reach the callback.
    for (int i = 0; i < 5 && quits == 0; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(quits, 1);
    TBitmap32 frame(200, 150);
    frame.clear(0xFF000000u);
    p.Paint(frame, Rect(10, 10, 170, 130));
    // Inside the placed rectangle the movie's blue background appears as 0xFF0000FF, while the
    // point at (5, 5) lies outside it and stays black.
    EXPECT_EQ(frame.pixel(20, 20), 0xFF0000FFu);
    EXPECT_EQ(frame.pixel(5, 5), 0xFF000000u);
}

} // namespace
} // namespace gb
