// glimmerbox-idle's decisions: durations, when the show starts, the autostart
// entry, and the inhibitions its own org.freedesktop.ScreenSaver holds.
#include "idle/idle_policy.h"
#include "idle/screensaver_service.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gb;

TEST(IdleDuration, ReadsUnitsAndBareMinutes)
{
    const struct {
        const char *text;
        qint64 ms;
    } good[] = {{"5m", 300000},  {"90s", 90000},  {"3s", 3000},        {"1h30m", 5400000}, {"2m30s", 150000},
                {"2", 120000},   {" 5M ", 300000}, {"1s", 1000},        {"24h", 86400000},  {"1440", 86400000}};
    for (const auto &c : good) {
        SCOPED_TRACE(c.text);
        const auto ms = ParseIdleDuration(QString::fromLatin1(c.text));
        ASSERT_TRUE(ms.has_value());
        EXPECT_EQ(*ms, c.ms);
    }
    for (const char *bad : {"", "0s", "0", "5x", "m", "-5m", "1.5m", "24h1s", "1441", "99999999999s", "5 m", "s5"}) {
        SCOPED_TRACE(bad);
        QString error;
        EXPECT_FALSE(ParseIdleDuration(QString::fromLatin1(bad), &error).has_value());
        EXPECT_FALSE(error.isEmpty());
    }
}

namespace {
TIdleSample Idle(qint64 ms, bool inhibited = false) { return {ms, inhibited}; }
} // namespace

TEST(IdleStarter, StartsOnceWhenTheIdleTimeIsReached)
{
    TIdleStarter s(3000);
    EXPECT_FALSE(s.Step(Idle(0), false));
    EXPECT_FALSE(s.Step(Idle(2999), false));
    EXPECT_TRUE(s.Step(Idle(3000), false));
    // Still idle, the show not (or no longer) running: not again.
    EXPECT_FALSE(s.Step(Idle(4000), true));
    EXPECT_FALSE(s.Step(Idle(5000), false));
    EXPECT_FALSE(s.Step(Idle(60000), false));
}

TEST(IdleStarter, InputArmsItAgain)
{
    TIdleStarter s(3000);
    EXPECT_TRUE(s.Step(Idle(3500), false));
    EXPECT_FALSE(s.Step(Idle(4500), true));
    // The show ended on input: the next idle stretch starts it again.
    EXPECT_FALSE(s.Step(Idle(500), false));
    EXPECT_FALSE(s.Step(Idle(2500), false));
    EXPECT_TRUE(s.Step(Idle(3000), false));
    // Input between two looks that lies longer ago than the limit: the user
    // came and went, and the show starts at once.
    EXPECT_FALSE(s.Step(Idle(9000), true));
    EXPECT_TRUE(s.Step(Idle(3200), false));
}

TEST(IdleStarter, MovingPointerNeverStarts)
{
    TIdleStarter s(3000);
    for (qint64 idle : {0, 1000, 2000, 0, 1000, 2000, 2900, 0, 1500})
        EXPECT_FALSE(s.Step(Idle(idle), false)) << idle;
}

TEST(IdleStarter, WaitsForTheInhibitionToEnd)
{
    TIdleStarter s(3000);
    EXPECT_FALSE(s.Step(Idle(3000, true), false));
    EXPECT_FALSE(s.Step(Idle(9000, true), false));
    // The player closed while the user is still away: the show starts now.
    EXPECT_TRUE(s.Step(Idle(10000, false), false));
}

TEST(IdleStarter, NeverWhileTheShowRunsOrTheSourceIsSilent)
{
    TIdleStarter s(3000);
    EXPECT_FALSE(s.Step(Idle(5000), true));
    EXPECT_FALSE(s.Step({std::nullopt, false}, false));
    EXPECT_FALSE(s.Step(Idle(6000), false)); // no input since the show started elsewhere
    EXPECT_FALSE(s.Step(Idle(100), false));
    EXPECT_TRUE(s.Step(Idle(3100), false));
}

TEST(IdleAutostart, QuotesExecArguments)
{
    const struct {
        const char *in, *out;
    } cases[] = {
        {"/usr/bin/glimmerbox-idle", "/usr/bin/glimmerbox-idle"},
        {"5m", "5m"},
        {"/home/me/My Saver.scr", "\"/home/me/My Saver.scr\""},
        {"/a/$HOME\"x`", "\"/a/\\\\$HOME\\\\\"x\\\\`\""},
        {"/a/b\\c", "\"/a/b\\\\\\\\c\""},
        {"/a/100%", "\"/a/100%%\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QuoteExecArgument(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(IdleAutostart, EntryAndPlace)
{
    const QString entry = AutostartEntry("/usr/bin/glimmerbox-idle", "/home/me/My Saver.scr", "90s");
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\nType=Application\n"));
    EXPECT_TRUE(entry.contains("\nExec=/usr/bin/glimmerbox-idle --saver \"/home/me/My Saver.scr\" --after 90s\n"));

    QTemporaryDir dir;
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    EXPECT_EQ(AutostartPath(), dir.path() + "/autostart/glimmerbox-idle.desktop");
    qputenv("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(AutostartPath(), QDir::homePath() + "/.config/autostart/glimmerbox-idle.desktop");
    qputenv("XDG_CONFIG_HOME", old);
}

TEST(IdleService, HoldsInhibitionsUntilLifted)
{
    TScreenSaverService service(QDBusConnection(QStringLiteral("none")), [] { return 42u; }, [] { return true; });
    EXPECT_EQ(service.InhibitorCount(), 0);
    const uint a = service.Inhibit("player", "video");
    const uint b = service.Inhibit("browser", "video");
    EXPECT_NE(a, b);
    EXPECT_EQ(service.InhibitorCount(), 2);
    service.UnInhibit(a);
    service.UnInhibit(a); // twice: nothing more
    service.UnInhibit(9999);
    EXPECT_EQ(service.InhibitorCount(), 1);
    service.UnInhibit(b);
    EXPECT_EQ(service.InhibitorCount(), 0);
    EXPECT_EQ(service.GetSessionIdleTime(), 42u);
    EXPECT_TRUE(service.GetActive());
    // No bus: the name cannot be taken.
    EXPECT_FALSE(service.Register());
}
