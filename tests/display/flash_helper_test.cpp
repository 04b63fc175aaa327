#include "display/flash_helper.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace gb {
namespace {

// A stand-in for glimmerbox-flash: names its window (77), says "ready", logs every line it gets,
// answers queries, and on a movie reports its first frame and a quit. With
// GB_FAKE_FLASH_MODE=hang it answers nothing; with "exit" it ends at the
// movie, as a crash would; with "drop" it draws the movie, then says it no
// longer plays (Ruffle gave up on it).
const char kFakeHelper[] = R"(#!/usr/bin/env python3
import os, sys
mode = os.environ.get("GB_FAKE_FLASH_MODE", "")
log = open(os.environ["GB_FAKE_FLASH_LOG"], "ab", buffering=0)
out, inp = sys.stdout.buffer, sys.stdin.buffer
def say(line):
    out.write(line + b"\n")
    out.flush()
say(b"window 77")
say(b"ready")
while True:
    line = inp.readline()
    if not line:
        break
    log.write(line)
    words = line.split()
    if words[0] == b"load":
        inp.read(int(words[1]))
        if mode == "exit":
            sys.exit(9)
        if mode == "drop":
            say(b"shown")
        elif mode != "hang":
            say(b"shown")
            say(b"fscommand quit -")
    elif words[0] == b"query" and mode != "hang":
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
    QByteArray Log()
    {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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

// A movie the player dropped after its first frame: the helper's window goes
// at once, the movie is stopped and counts as not played by the helper.
TEST_F(FlashHelperTest, AMovieThePlayerDropsLeavesTheColourPanel)
{
    qputenv("GB_FAKE_FLASH_MODE", "drop");
    TFlashHelper helper(42);
    helper.Program = program;
    std::vector<uint64_t> hidden;
    helper.HideWindow = [&hidden](uint64_t w) { hidden.push_back(w); };
    const uint64_t item = helper.BeginItem("movie", 0, Rect(0, 0, 10, 10), false);
    ASSERT_TRUE(WaitFor([&] { return helper.Shown(item); }));
    ASSERT_TRUE(WaitFor([&] { return !helper.Plays(item); })) << Log().toStdString();
    EXPECT_TRUE(helper.Running()) << "the helper itself stays";
    ASSERT_TRUE(WaitFor([&] { return Log().endsWith("stop\n"); }));
    EXPECT_EQ(hidden, std::vector<uint64_t>{77});
}

TEST_F(FlashHelperTest, AHelperThatStopsAnsweringIsKilled)
{
    qputenv("GB_FAKE_FLASH_MODE", "hang");
    TFlashHelper helper(42);
    helper.Program = program;
    const uint64_t item = helper.BeginItem("movie", 0, Rect(0, 0, 10, 10), false);
    ASSERT_TRUE(WaitFor([&] { return Log().contains("query 1"); }));
    EXPECT_TRUE(helper.Plays(item));
    // Half a second of the clock after the first unanswered query: it lives.
    clock.advance(TFlashHelperWatch::kAnswerMs - 1);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 600)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(helper.Running());
    clock.advance(2);
    ASSERT_TRUE(WaitFor([&] { return !helper.Running(); }));
    EXPECT_FALSE(helper.Plays(item));
}

TEST_F(FlashHelperTest, ACrashedHelperIsStartedAgainForLaterItemsAFewTimes)
{
    qputenv("GB_FAKE_FLASH_MODE", "exit");
    TFlashHelper helper(42);
    helper.Program = program;
    int loads = 0;
    for (int i = 0; i < TFlashHelper::kMaxStarts + 2; ++i) {
        SCOPED_TRACE(i);
        const uint64_t item = helper.BeginItem("movie", 0, Rect(0, 0, 10, 10), false);
        if (i >= TFlashHelper::kMaxStarts) {
            EXPECT_FALSE(helper.Running()) << "started more often than allowed";
            EXPECT_FALSE(helper.Plays(item));
            continue;
        }
        EXPECT_TRUE(helper.Plays(item));
        ASSERT_TRUE(WaitFor([&] { return !helper.Running(); }));
        EXPECT_FALSE(helper.Plays(item));
        ++loads;
    }
    EXPECT_EQ(Log().count("load 5\n"), loads);
    EXPECT_EQ(loads, TFlashHelper::kMaxStarts);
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
