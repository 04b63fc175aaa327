#include "display/flash_helper.h"
#include "display/helper_flash_player.h"
#include "platform/clock.h"
#include "support/swf_builder.h"
#include "display/placement.h"
#include "display/media_items.h"
#include "display/slideshow.h"
#include "fake_show_host.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>

namespace gb {
namespace {

// A stand-in for glimmerbox-flash: names its window (77), says "ready" and
// "warm", logs every line it gets but pings and queries (those go to the
// "asks" file), its process id to the "pid" file (and adds it to "pids", and
// to "loads" at each movie), answers pings and queries, and on a movie
// reports its first frame and a quit. Modes (GB_FAKE_FLASH_MODE):
//   hang   answers nothing: the helper is gone
//   busy   answers pings but no query: its page is blocked
//   slow   answers pings, never says "ready": the page's first start
//   exit   ends at the movie, as a crash would
//   drop   draws the movie, then says it no longer plays
//   panic  draws the movie, then says the player panicked
//   deaf   ignores SIGTERM and the end of its input
//   late   draws the movie only at the next mute command or once the file
//          LOG.go exists (the test's cues)
//   still  draws the movie, and says its stage stays still
const char kFakeHelper[] = R"(#!/usr/bin/env python3
import os, signal, sys, time
mode = os.environ.get("GB_FAKE_FLASH_MODE", "")
log = open(os.environ["GB_FAKE_FLASH_LOG"], "ab", buffering=0)
asks = open(os.environ["GB_FAKE_FLASH_LOG"] + ".asks", "ab", buffering=0)
open(os.environ["GB_FAKE_FLASH_LOG"] + ".pid", "w").write(str(os.getpid()))
open(os.environ["GB_FAKE_FLASH_LOG"] + ".pids", "a").write(str(os.getpid()) + "\n")
if mode == "deaf":
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
out, inp = sys.stdout.buffer, sys.stdin.buffer
def say(line):
    out.write(line + b"\n")
    out.flush()
drawn = False
say(b"window 77")
if mode != "slow":
    say(b"ready")
    say(b"warm")
while True:
    line = inp.readline()
    if not line:
        while mode == "deaf":
            time.sleep(1)
        break
    words = line.split()
    if words[0] in (b"ping", b"query"):
        asks.write(line)
    else:
        log.write(line)
    if words[0] == b"load":
        inp.read(int(words[1]))
        open(os.environ["GB_FAKE_FLASH_LOG"] + ".loads", "a").write(str(os.getpid()) + "\n")
        if mode == "exit":
            sys.exit(9)
        if mode == "late":
            pass
        elif mode == "still":
            say(b"shown")
            say(b"still 1")
        elif mode in ("drop", "panic"):
            say(b"shown")
            if mode == "panic":
                say(b"panic Ruffle%20panicked")
        elif mode != "hang":
            say(b"shown")
            say(b"fscommand quit -")
    elif words[0] == b"mute" and mode == "late" and b"load" in open(os.environ["GB_FAKE_FLASH_LOG"], "rb").read():
        say(b"shown")
    elif words[0] == b"ping" and mode != "hang":
        say(b"pong " + words[1])
        if mode == "late" and os.path.exists(os.environ["GB_FAKE_FLASH_LOG"] + ".go") and not drawn:
            drawn = True
            say(b"shown")
    elif words[0] == b"query" and mode not in ("hang", "busy"):
        say(b"playing " + words[1] + (b" 0" if mode == "drop" else b" 1"))
)";

class FlashHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = dir.filePath(QStringLiteral("fake-flash"));
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kFakeHelper);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        log = dir.filePath(QStringLiteral("log"));
        qputenv("GB_FAKE_FLASH_LOG", log.toLocal8Bit());
        clock.install();
    }
    void TearDown() override { qunsetenv("GB_FAKE_FLASH_MODE"); }

    // Runs the event loop until done() or 10 s.
    bool WaitFor(const std::function<bool()> &done)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    QByteArray Log() { return Read(log); }
    QByteArray Asks() { return Read(log + ".asks"); }
    qint64 Pid() { return Read(log + ".pid").toLongLong(); }
    static QByteArray Read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void AdvanceAnswering(uint32_t totalMs);
    // Runs the event loop for ms of real time.
    static void Pump(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    QTemporaryDir dir;
    QString program, log;
    ManualClock clock;
};

TEST_F(FlashHelperTest, AMovieGoesOutWithItsPlaceColourAndSoundAndItsQuitComesBack)
{
    TFlashHelper helper(42);
    helper.Program = program;
    QStringList commands;
    helper.onFSCommand = [&commands](const QString &c, const QString &a) { commands << c + "|" + a; };
    const QByteArray movie("FWS\x08 movie\nbytes", 16);
    const uint64_t item = helper.BeginItem(movie, 0x0000FF, Rect(10, 20, 170, 140), true);
    helper.Play(item);
    ASSERT_TRUE(WaitFor([&] { return !commands.isEmpty(); })) << Log().toStdString();
    EXPECT_EQ(commands, QStringList{"quit|"});
    EXPECT_TRUE(helper.Shown(item));
    EXPECT_TRUE(helper.Plays(item));
    EXPECT_EQ(Log(), "background 0000ff\nplace 10 20 160 120\nmute 1\nload 16\nplay\n");
    std::vector<uint64_t> hidden;
    helper.HideWindow = [&hidden](uint64_t w) { hidden.push_back(w); };
    helper.SetMuted(item, false);
    EXPECT_TRUE(hidden.empty());
    helper.StopItem(item);
    EXPECT_FALSE(helper.Plays(item));
    EXPECT_EQ(hidden, std::vector<uint64_t>{77}) << "the window goes with the item, before the helper's stop";
    ASSERT_TRUE(WaitFor([&] { return Log().endsWith("stop\n"); }));
    EXPECT_TRUE(Log().endsWith("play\nmute 0\nstop\n"));
    // An earlier item's news is not the next one's.
    commands.clear();
    const uint64_t next = helper.BeginItem(movie, 0xFFFFFF, Rect(0, 0, 10, 10), false);
    EXPECT_NE(next, item);
    helper.SetMuted(item, true);  // the old item: nothing is sent
    ASSERT_TRUE(WaitFor([&] { return !commands.isEmpty(); }));
    EXPECT_FALSE(Log().contains("mute 1\nbackground ffffff"));
    helper.Close();
    EXPECT_FALSE(helper.Running());
    EXPECT_FALSE(helper.Plays(next));
}

// A movie the player dropped after its first frame, or one that made it
// panic: the helper's window goes at once, the movie is stopped and counts as
// not played by the helper, which itself stays (after a panic it starts its
// page again by itself).
TEST_F(FlashHelperTest, AMovieThePlayerDropsOrPanicsOnLeavesTheColourPanel)
{
    for (const char *mode : {"drop", "panic"}) {
        SCOPED_TRACE(mode);
        qputenv("GB_FAKE_FLASH_MODE", mode);
        QFile::remove(log);
        TFlashHelper helper(42);
        helper.Program = program;
        std::vector<uint64_t> hidden;
        helper.HideWindow = [&hidden](uint64_t w) { hidden.push_back(w); };
        const uint64_t item = helper.BeginItem("movie", 0, Rect(0, 0, 10, 10), false);
        ASSERT_TRUE(WaitFor([&] { return !helper.Plays(item); })) << Log().toStdString();
        EXPECT_TRUE(helper.Running()) << "the helper itself stays";
        ASSERT_TRUE(WaitFor([&] { return Log().endsWith("stop\n"); }));
        EXPECT_EQ(hidden, std::vector<uint64_t>{77});
    }
}

// The watch's rule on its own: a helper that answers pings is busy, not
// gone, however long its page stalls within the page's known stalls.
TEST(FlashHelperWatchTest, TellsABusyHelperFromAGoneOne)
{
    using W = TFlashHelperWatch;
    struct Case {
        const char *what;
        std::function<void(W &)> steps;  // from a start at 0
        uint32_t at;
        bool hangs;
    };
    const auto heard = [](W &w) { w.Heard(); };
    const auto pinged = [](uint32_t t) {
        return [t](W &w) {
            w.Heard();
            w.Ponged(w.PingDue(0));
            EXPECT_NE(w.PingDue(t), 0u);
        };
    };
    const auto queried = [](uint32_t t) {
        return [t](W &w) {
            w.Heard(), w.Ready();
            EXPECT_NE(w.QueryDue(t), 0u);
        };
    };
    const Case cases[] = {
        {"no word yet, within the start", [](W &) {}, W::kStartMs, false},
        {"no word after the start", [](W &) {}, W::kStartMs + 1, true},
        {"heard, page loading slowly", heard, W::kReadyMs, false},
        {"heard, page never ready", heard, W::kReadyMs + 1, true},
        {"ping answered late but in time", pinged(1000), 1000 + W::kPongMs, false},
        {"ping unanswered", pinged(1000), 1000 + W::kPongMs + 1, true},
        {"page query out for Ruffle's long stalls", queried(0), W::kPageMs, false},
        {"page query out far longer", queried(0), W::kPageMs + 1, true},
        {"a reloaded page has its time again",
         [](W &w) {
             w.Heard(), w.Ready();
             w.QueryDue(0);
             w.Reloading(W::kPageMs);
         },
         W::kPageMs + W::kReadyMs, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        W w;
        w.Started(0);
        c.steps(w);
        EXPECT_EQ(!w.Hangs(c.at).isEmpty(), c.hangs) << w.Hangs(c.at).toStdString();
    }
    // An answer counts only for the question asked.
    W w;
    w.Started(0);
    w.Heard();
    const uint32_t ping = w.PingDue(0);
    EXPECT_EQ(w.PingDue(10), 0u) << "one ping out at a time";
    EXPECT_FALSE(w.Ponged(ping + 1));
    EXPECT_TRUE(w.Ponged(ping));
    EXPECT_FALSE(w.Ponged(ping));
}

// The clock moves in steps shorter than a ping's limit, each after the
// helper's next ping went out (so the last one was answered).
void FlashHelperTest::AdvanceAnswering(uint32_t totalMs)
{
    for (uint32_t done = 0; done < totalMs;) {
        const uint32_t step = std::min<uint32_t>(TFlashHelperWatch::kPongMs - 500, totalMs - done);
        const qsizetype pings = Asks().count("ping");
        clock.advance(step);
        done += step;
        ASSERT_TRUE(WaitFor([&] { return Asks().count("ping") > pings; })) << "no ping after " << done << " ms";
    }
}

// A page blocked by Ruffle (its first start, a script at its time limit)
// leaves the helper running; one that never gets ready does too, for long.
TEST_F(FlashHelperTest, ABusyOrSlowlyStartingHelperIsNotEnded)
{
    for (const char *mode : {"busy", "slow"}) {
        SCOPED_TRACE(mode);
        qputenv("GB_FAKE_FLASH_MODE", mode);
        QFile::remove(log + ".asks");
        TFlashHelper helper(42);
        helper.Program = program;
        const uint64_t item = helper.BeginItem("movie", 0, Rect(0, 0, 10, 10), false);
        ASSERT_TRUE(WaitFor([&] { return Asks().contains("ping 1"); }));
        AdvanceAnswering(std::min(TFlashHelperWatch::kPageMs, TFlashHelperWatch::kReadyMs) - 1000);
        EXPECT_TRUE(helper.Running());
        EXPECT_TRUE(helper.Plays(item));
        if (std::string(mode) == "busy") {
            EXPECT_EQ(Asks().count("query"), 1) << "one question to the page at a time";
        }
    }
}

TEST_F(FlashHelperTest, AHelperThatAnswersNothingIsEnded)
{
    qputenv("GB_FAKE_FLASH_MODE", "hang");
    TFlashHelper helper(42);
    helper.Program = program;
    const uint64_t item = helper.BeginItem("movie", 0, Rect(0, 0, 10, 10), false);
    ASSERT_TRUE(WaitFor([&] { return Asks().contains("ping 1"); }));
    EXPECT_TRUE(helper.Plays(item));
    clock.advance(TFlashHelperWatch::kPongMs + 1);
    ASSERT_TRUE(WaitFor([&] { return !helper.Running(); }));
    EXPECT_FALSE(helper.Plays(item));
    EXPECT_EQ(helper.RetryAtMs(), clock.now() + TFlashHelper::kFirstRetryMs);
}

// No number of starts runs out: each failure in a row doubles the pause
// before the next start, and the helper comes back by itself after it.
TEST_F(FlashHelperTest, AHelperThatEndsComesBackAfterAGrowingPause)
{
    qputenv("GB_FAKE_FLASH_MODE", "exit");
    TFlashHelper helper(42);
    helper.Program = program;
    uint32_t pause = TFlashHelper::kFirstRetryMs;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        if (i > 0) {
            ASSERT_TRUE(WaitFor([&] { return helper.Running(); })) << "not back after its pause";
        }
        const uint64_t item = helper.BeginItem("movie", 0, Rect(0, 0, 10, 10), false);
        EXPECT_TRUE(helper.Plays(item));
        ASSERT_TRUE(WaitFor([&] { return !helper.Running(); }));
        EXPECT_FALSE(helper.Plays(item));
        EXPECT_EQ(helper.RetryAtMs(), clock.now() + pause);
        // Within the pause a movie shows its colour panel.
        const uint64_t waiting = helper.BeginItem("movie", 0, Rect(0, 0, 10, 10), false);
        EXPECT_FALSE(helper.Plays(waiting));
        clock.advance(pause - 1);
        EXPECT_FALSE(helper.Start());
        clock.advance(1);
        pause = std::min(pause * 2, TFlashHelper::kLongestRetryMs);
    }
    EXPECT_EQ(Log().count("load 5\n"), 6);
}

// Ending a helper never waits for it: a helper that ignores the request to
// end is still there when Close returns, killed after the grace period and
// reaped without the engine's thread waiting.
TEST_F(FlashHelperTest, ClosingNeverWaitsForTheHelper)
{
    qputenv("GB_FAKE_FLASH_MODE", "deaf");
    TFlashHelper helper(42);
    helper.Program = program;
    helper.EndGraceMs = 300;
    helper.BeginItem("movie", 0, Rect(0, 0, 10, 10), false);
    ASSERT_TRUE(WaitFor([&] { return Log().contains("load 5"); }));
    const pid_t pid = pid_t(Pid());
    ASSERT_GT(pid, 0);
    QElapsedTimer t;
    t.start();
    helper.Close();
    EXPECT_LT(t.elapsed(), 50);
    EXPECT_FALSE(helper.Running());
    EXPECT_EQ(::kill(pid, 0), 0) << "killed at once, not after the grace period";
    const auto gone = [pid] { return ::kill(pid, 0) != 0 && errno == ESRCH; };
    ASSERT_TRUE(WaitFor(gone)) << "never killed and reaped";
    EXPECT_GE(t.elapsed(), 250);
}

// A helper whose processes have grown past the bound is renewed between
// items: a new one starts while the item plays (the old one goes on drawing
// it) and gets the next movie, and the old one is ended. One under the bound
// plays on.
TEST_F(FlashHelperTest, AHelperGrownPastItsBoundIsRenewedBetweenItemsNotDuringOne)
{
    struct Case {
        const char *what;
        uint64_t boundKb;
        bool renewed;
    };
    for (const Case &c : {Case{"over", 1, true}, Case{"under", uint64_t(1) << 40, false}}) {
        SCOPED_TRACE(c.what);
        for (const char *file : {".pids", ".loads", ".asks"})
            QFile::remove(log + file);
        TFlashHelper helper(42);
        helper.Program = program;
        helper.RenewAboveKb = c.boundKb;
        std::vector<uint64_t> hidden;
        helper.HideWindow = [&hidden](uint64_t w) { hidden.push_back(w); };
        const auto pids = [&] { return Read(log + ".pids").trimmed().split('\n'); };
        const auto loads = [&] { return Read(log + ".loads").trimmed().split('\n'); };

        const uint64_t first = helper.BeginItem("movie", 0, Rect(0, 0, 10, 10), false);
        helper.Play(first);
        ASSERT_TRUE(WaitFor([&] { return helper.Shown(first); }));
        ASSERT_TRUE(WaitFor([&] { return Asks().contains("ping 1"); }));
        const QByteArray old = pids().value(0);
        AdvanceAnswering(TFlashHelper::kMeasureMs + 1000);
        if (c.renewed) {
            ASSERT_TRUE(WaitFor([&] { return pids().size() == 2; })) << "no new helper while the item plays";
        }
        Pump(500);  // the new one up and warm
        EXPECT_EQ(pids().size(), c.renewed ? 2 : 1);
        EXPECT_TRUE(helper.Shown(first)) << "the item keeps its helper to its end";
        EXPECT_TRUE(helper.Plays(first));
        EXPECT_EQ(::kill(pid_t(old.toLongLong()), 0), 0);
        EXPECT_TRUE(hidden.empty());

        helper.StopItem(first);
        const uint64_t second = helper.BeginItem("movie", 0, Rect(0, 0, 10, 10), false);
        helper.Play(second);
        ASSERT_TRUE(WaitFor([&] { return helper.Shown(second); }));
        EXPECT_TRUE(helper.Plays(second));
        EXPECT_EQ(hidden, std::vector<uint64_t>{77});
        const QByteArray next = pids().value(c.renewed ? 1 : 0);
        EXPECT_EQ(loads(), QList<QByteArray>({old, next})) << "the next movie goes to the new helper";
        if (c.renewed) {
            EXPECT_TRUE(WaitFor([&] { return ::kill(pid_t(old.toLongLong()), 0) != 0 && errno == ESRCH; }))
                << "the old helper is ended";
        }
        helper.Close();
    }
}

// The tree's memory: the process's own and its children's.
TEST(FlashHelperMemoryTest, MeasuresAProcessAndItsChildren)
{
    EXPECT_EQ(ProcessTreeKb(0), 0u);
    QProcess child;
    // A shell (kept by the command after it) whose child holds about 64 MB:
    // counted only when the tree is.
    child.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("python3 -c 'import sys, time; b = bytearray(64 << 20); print(1, flush=True); "
                                "time.sleep(30)'; true")});
    ASSERT_TRUE(child.waitForReadyRead(10000));
    const uint64_t kb = ProcessTreeKb(child.processId());
    child.kill();
    child.waitForFinished();
    EXPECT_GT(kb, uint64_t(64 * 1024));
    EXPECT_LT(kb, uint64_t(400 * 1024));
}

// Movies at 12 frames a second: `frames` in the header, the tags on one frame.
QByteArray Movie(int frames, const QByteArray &tags = {})
{
    using namespace gbtest;
    return SwfMovieBytes(SwfBackground(0, 0, 255) + tags + SwfShowFrame(), 160, 120, 12, uint16_t(frames));
}

// A movie's time counts from its first frame on screen, not from the item's
// start (Ruffle may take seconds to draw it): a 2 s movie that stops at its
// end shows for its 2 s.
TEST_F(FlashHelperTest, AMoviesTimeCountsFromItsFirstFrameOnScreen)
{
    qputenv("GB_FAKE_FLASH_MODE", "late");
    TFlashHelper helper(42);
    helper.Program = program;
    THelperFlashPlayer p(helper);
    ASSERT_TRUE(p.LoadMovie(Movie(24, gbtest::SwfDoAction(gbtest::SwfAction(0x07)))));
    p.Play();
    ASSERT_TRUE(p.HelperPlays());
    ASSERT_TRUE(WaitFor([&] { return Log().contains("play\n"); }));
    clock.advance(2500);  // the browser still starting: the movie's time has not begun
    EXPECT_TRUE(p.IsPlaying());
    p.SetSoundEnabled(false);  // the stand-in draws the movie now
    ASSERT_TRUE(WaitFor([&] { return helper.ShownAtMs(1).has_value(); }));
    clock.advance(1999);
    EXPECT_TRUE(p.IsPlaying());
    clock.advance(1);
    EXPECT_FALSE(p.IsPlaying());
    // Never drawn: the wait for the first frame ends, and then its time runs.
    p.Stop();
    ASSERT_TRUE(p.LoadMovie(Movie(24, gbtest::SwfDoAction(gbtest::SwfAction(0x07)))));
    p.Play();
    clock.advance(THelperFlashPlayer::kFirstFrameWaitMs + 1999);
    EXPECT_TRUE(p.IsPlaying());
    clock.advance(1);
    EXPECT_FALSE(p.IsPlaying());
}

// The helper sees a stage that no longer changes: a movie whose timeline may
// have stopped ends with it where asked (items without a time of their own);
// one that loops for ever, or an item with a time, plays on.
TEST_F(FlashHelperTest, AStillMovieEndsItsItemWhenItsTimelineMayHaveStopped)
{
    qputenv("GB_FAKE_FLASH_MODE", "still");
    using namespace gbtest;
    const struct {
        const char *name;
        QByteArray movie;
        bool endsWhenStill;
        bool ends;
    } cases[] = {
        {"a stop in its first of 24 frames", Movie(24, SwfDoAction(SwfAction(0x07))), true, true},
        {"AS3 code", Movie(24, SwfTag(82, QByteArray(8, '\0'))), true, true},
        {"a sprite", Movie(24, SwfTag(39, QByteArray(4, '\0'))), true, true},
        {"looping without script", Movie(24), true, false},
        {"an item with a time", Movie(24, SwfDoAction(SwfAction(0x07))), false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TFlashHelper helper(42);
        helper.Program = program;
        THelperFlashPlayer p(helper);
        ASSERT_TRUE(p.LoadMovie(c.movie));
        p.SetEndsWhenStill(c.endsWhenStill);
        p.Play();
        ASSERT_TRUE(WaitFor([&] { return helper.Still(1); }));  // the player's item, the helper's first
        EXPECT_EQ(p.IsPlaying(), !c.ends);
    }
}

// Until the helper has drawn the movie's first frame the panel shows the
// slide's background (not the stage colour), and the item's time waits for
// the movie: the slide timer is held, then runs its whole time from the first
// frame; a movie never drawn gets its time after the longest wait.
TEST_F(FlashHelperTest, AFlashSlidesTimeIsForTheMovieNotForTheBrowsersStart)
{
    qputenv("GB_FAKE_FLASH_MODE", "late");
    TFlashHelper helper(42);
    helper.Program = program;
    FakeHost host;
    TSlideShow show{host, host};
    TMediaItems &media = show.Media();
    media.Config.FlashHelper = &helper;
    show.Config.Effect.clear();
    show.Config.Stretch = StretchNoneCenter;
    // Magenta stage, 3 s item; then a picture.
    host.Add(gbtest::SwfMovieBytes(gbtest::SwfBackground(255, 0, 255) + gbtest::SwfShowFrame(), 160, 120, 12, 1),
             ".swf", 3);
    host.Add(Encode(SolidImage(320, 240, qRgb(0, 0, 255)), "PNG"), ".PNG");
    show.SetupScreens({QRect(0, 0, 320, 240)});
    show.RegenerateBackgrounds(true);
    show.Start();
    ASSERT_EQ(show.CurrentItem, 0);
    ASSERT_TRUE(WaitFor([&] { return Log().contains("play\n"); }));
    const auto pixel = [&] { return show.Outputs.Screen(0).DisplayBuffer.pixel(100, 100); };
    EXPECT_EQ(pixel(), 0xFF000000u) << "the background, not the stage colour";
    media.FlashTimerTimer();
    EXPECT_FALSE(show.SlideTimer().isActive()) << "the slide's time runs before the movie is drawn";
    clock.advance(20000);
    media.FlashTimerTimer();
    EXPECT_FALSE(show.SlideTimer().isActive());
    EXPECT_EQ(show.CurrentItem, 0);
    QFile(log + ".go").open(QIODevice::WriteOnly);
    ASSERT_TRUE(WaitFor([&] { return helper.ShownAtMs(1).has_value(); }));
    media.FlashTimerTimer();
    EXPECT_TRUE(show.SlideTimer().isActive());
    EXPECT_EQ(show.SlideTimer().interval(), 3000);
    EXPECT_EQ(show.TimerStartMs, clock.now()) << "the whole time from the first frame";
    EXPECT_EQ(pixel(), 0xFF000000u) << "the helper's window covers the panel";
    // The helper gone: the colour panel shows at the next refresh.
    helper.Close();
    EXPECT_TRUE(WaitFor([&] { return pixel() == 0xFFFF00FFu; }));
}

// Without a window to draw in, the reason is traced once and nothing starts.
TEST_F(FlashHelperTest, WithoutAWindowNothingStarts)
{
    TFlashHelper helper(0);
    helper.Program = program;
    EXPECT_FALSE(helper.Start());
    const uint64_t item = helper.BeginItem("movie", 0, Rect(0, 0, 10, 10), false);
    EXPECT_FALSE(helper.Running());
    EXPECT_FALSE(helper.Plays(item));
}

} // namespace
} // namespace gb
