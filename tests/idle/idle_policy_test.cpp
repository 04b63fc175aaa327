// glimmerbox-idle's decisions: durations, when the show starts, the autostart
// entry, and the inhibitions its own org.freedesktop.ScreenSaver holds.
#include "idle/idle_policy.h"
#include "idle/idle_sources.h"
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
TIdleSample Idle(qint64 ms, bool inhibited = false) { return {ms, inhibited, {}}; }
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
    EXPECT_FALSE(s.Step({std::nullopt, false, {}}, false));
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

TEST(IdleX11, ServerSaverOffIsNoInhibitionItsSuspensionIs)
{
    // The server's time-out is 2 s where it is set.
    const struct {
        const char *what;
        qint64 idleMs;
        TServerSaver state;
        int timeoutS;
        bool inhibited;
    } cases[] = {
        {"xset s off, long idle", 600000, TServerSaver::Disabled, 0, false},
        {"xset s off, fresh input", 0, TServerSaver::Disabled, 0, false},
        {"waiting for the server's time-out", 1500, TServerSaver::Off, 2, false},
        {"within the second of slack", 3000, TServerSaver::Off, 2, false},
        {"suspended: idle past the time-out, saver still off", 3001, TServerSaver::Off, 2, true},
        {"suspended long ago", 600000, TServerSaver::Off, 2, true},
        {"the server's saver came on", 600000, TServerSaver::On, 2, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const TIdleSample s = X11IdleSample(c.idleMs, c.state, c.timeoutS);
        EXPECT_EQ(s.idleMs, c.idleMs);
        EXPECT_EQ(s.inhibited, c.inhibited);
        // Who inhibits is said exactly when something does.
        EXPECT_EQ(s.inhibitors.isEmpty(), !c.inhibited);
        if (c.inhibited) {
            EXPECT_TRUE(s.inhibitors.first().contains("XScreenSaverSuspend"));
        }
    }
    // The show starts with the server's saver off for good.
    TIdleStarter starter(3000);
    EXPECT_FALSE(starter.Step(X11IdleSample(500, TServerSaver::Disabled, 0), false));
    EXPECT_TRUE(starter.Step(X11IdleSample(3000, TServerSaver::Disabled, 0), false));
}

TEST(IdleInhibitions, BoundedText)
{
    const struct {
        QString in;
        int max;
        QString out;
    } cases[] = {
        {"VLC", 64, "VLC"},
        {"a\nb\tc\x1b[2J", 64, "a b c [2J"},
        {QString(1000, u'x'), 8, QString(8, u'x') + QChar(0x2026)},
        {QString(8, u'x'), 8, QString(8, u'x')},
        // A character outside the BMP is not cut in half.
        {QString("abc") + QString::fromUtf8("\U0001F600") + "z", 4, QString("abc") + QChar(0x2026)},
        {QString::fromUtf8("a\u2028b"), 64, "a b"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BoundedText(c.in, c.max), c.out) << qPrintable(c.in.left(20));
}

TEST(IdleInhibitions, CapsPerCallerAndInAllLoggingOnce)
{
    TInhibitions held;
    const QString longName(1024, u'n');
    // One caller in a loop: the cap, then refusals, logged once.
    int logged = 0;
    for (int i = 0; i < 1000; ++i) {
        const auto added = held.Add(":1.7", longName, longName);
        EXPECT_EQ(added.cookie != 0, i < TInhibitions::kMaxPerCaller) << i;
        EXPECT_EQ(added.newOwner, i == 0) << i;
        if (!added.cookie) {
            EXPECT_TRUE(added.refusal.contains(QString::number(TInhibitions::kMaxPerCaller)));
            logged += !added.log.isEmpty();
        }
        // Names and reasons are kept and logged bounded.
        EXPECT_LE(added.log.size(), TInhibitions::kMaxApplicationChars + TInhibitions::kMaxReasonChars + 80);
    }
    EXPECT_EQ(logged, 1);
    EXPECT_EQ(held.CountOf(":1.7"), TInhibitions::kMaxPerCaller);
    for (const QString &who : held.Holders())
        EXPECT_LE(who.size(), TInhibitions::kMaxApplicationChars + TInhibitions::kMaxReasonChars + 20);
    // Another caller is not held back by the first one's cap.
    EXPECT_NE(held.Add(":1.8", "player", "video").cookie, 0u);

    // Many callers: the cap in all, logged once until inhibitions end.
    int refused = 0;
    logged = 0;
    for (int c = 0; c < 100; ++c) {
        for (int i = 0; i < 4; ++i) {
            const auto added = held.Add(QStringLiteral(":2.%1").arg(c), "tab", "video");
            refused += added.cookie == 0;
            logged += !added.log.isEmpty() && added.cookie == 0;
        }
    }
    EXPECT_EQ(held.Count(), TInhibitions::kMaxInAll);
    EXPECT_EQ(refused, 400 - (TInhibitions::kMaxInAll - TInhibitions::kMaxPerCaller - 1));
    EXPECT_EQ(logged, 1);
    // Leaving frees the room and the caller's own cap.
    EXPECT_FALSE(held.RemoveOwner(":1.7").isEmpty());
    EXPECT_EQ(held.Count(), TInhibitions::kMaxInAll - TInhibitions::kMaxPerCaller);
    EXPECT_EQ(held.CountOf(":1.7"), 0);
    const auto again = held.Add(":1.7", "player", "video");
    EXPECT_NE(again.cookie, 0u);
    EXPECT_TRUE(again.newOwner);
}

TEST(IdleInhibitions, OnlyTheOwnerLiftsAndHoldersSayWho)
{
    TInhibitions held;
    const uint a = held.Add(":1.5", "e2e-player", "a video").cookie;
    const uint b = held.Add(":1.5", "e2e-player", "a video").cookie;
    const uint c = held.Add(":1.9", "browser", "tab").cookie;
    EXPECT_EQ(held.Holders(), (QStringList{"e2e-player (a video) from :1.5", "browser (tab) from :1.9"}));
    bool done = true;
    EXPECT_TRUE(held.Remove(a, ":1.9", &done).isEmpty());
    EXPECT_FALSE(done);
    EXPECT_EQ(held.Count(), 3);
    EXPECT_FALSE(held.Remove(a, ":1.5", &done).isEmpty());
    EXPECT_FALSE(done); // b is still held
    EXPECT_FALSE(held.Remove(b, ":1.5", &done).isEmpty());
    EXPECT_TRUE(done);
    EXPECT_TRUE(held.RemoveOwner(":1.5").isEmpty());
    EXPECT_EQ(held.Holders(), QStringList{"browser (tab) from :1.9"});
    EXPECT_EQ(held.RemoveOwner(":1.9"), "browser (:1.9) left; its inhibition ends");
    EXPECT_TRUE(held.Holders().isEmpty());
    (void)c;
    // Many holders: the first few and how many more.
    for (int i = 0; i < 6; ++i)
        held.Add(QStringLiteral(":3.%1").arg(i), "p", "v");
    EXPECT_EQ(held.Holders().size(), 4);
    EXPECT_EQ(held.Holders().last(), "3 more");
}

namespace {
// A stand-in source whose answers a test sets; "hangs" costs the fake clock
// the query time-out and gives no answer, like a desktop service that hangs.
struct TFakeSource {
    QString name;
    bool there = true;
    bool hangs = false;
    qint64 idleMs = 0;
    int asked = 0;
};

class TFakeIdleSource : public TIdleSource {
public:
    TFakeIdleSource(TFakeSource *fake, qint64 *now) : fake_(fake), now_(now) {}
    QString Name() const override { return fake_->name; }
    TIdleSample Sample() override
    {
        ++fake_->asked;
        if (fake_->hangs) {
            *now_ += kIdleQueryTimeoutMs;
            return {};
        }
        return {fake_->idleMs, false, {}};
    }

private:
    TFakeSource *fake_;
    qint64 *now_;
};
} // namespace

TEST(IdleSourceChain, FallsBackFromAHungSourceAndRetriesItLater)
{
    qint64 now = 0;
    TFakeSource gnome{"gnome"}, x11{"x11"};
    gnome.idleMs = 1000;
    x11.idleMs = 2000;
    QStringList log;
    auto factory = [&now](TFakeSource *f) {
        return [f, &now]() -> std::unique_ptr<TIdleSource> {
            return f->there ? std::make_unique<TFakeIdleSource>(f, &now) : nullptr;
        };
    };
    TIdleSourceChain chain({factory(&gnome), factory(&x11)}, [&now] { return now; },
                           [&log](const QString &line) { log << line; }, 30000);
    ASSERT_TRUE(chain.Start());
    EXPECT_EQ(chain.Name(), "gnome");
    EXPECT_EQ(chain.Sample().idleMs, 1000);

    // GNOME's monitor hangs: the same look answers from the next source, in
    // one query time-out.
    gnome.hangs = true;
    const qint64 before = now;
    EXPECT_EQ(chain.Sample().idleMs, 2000);
    EXPECT_EQ(now - before, kIdleQueryTimeoutMs);
    EXPECT_EQ(chain.Name(), "x11");
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.last().startsWith("gnome does not answer; idle time now from x11"));
    // Until the retry the hung source is not asked again: each look costs nothing.
    const int asked = gnome.asked;
    for (int i = 0; i < 29; ++i) {
        now += 1000;
        EXPECT_EQ(chain.Sample().idleMs, 2000);
    }
    EXPECT_EQ(gnome.asked, asked);
    // At the retry it is asked once, still hangs: x11 answers the same look.
    now += 1000;
    EXPECT_EQ(chain.Sample().idleMs, 2000);
    EXPECT_EQ(gnome.asked, asked + 1);
    EXPECT_EQ(chain.Name(), "x11");
    // Back: used again from the next retry on.
    gnome.hangs = false;
    now += 30000;
    EXPECT_EQ(chain.Sample().idleMs, 1000);
    EXPECT_EQ(chain.Name(), "gnome");
    EXPECT_EQ(log.last(), "idle time from gnome again");
}

TEST(IdleSourceChain, NoAnswerAnywhereAndALateBetterSource)
{
    qint64 now = 0;
    TFakeSource gnome{"gnome"}, x11{"x11"};
    gnome.there = false;
    auto factory = [&now](TFakeSource *f) {
        return [f, &now]() -> std::unique_ptr<TIdleSource> {
            return f->there ? std::make_unique<TFakeIdleSource>(f, &now) : nullptr;
        };
    };
    TIdleSourceChain chain({factory(&gnome), factory(&x11)}, [&now] { return now; }, {}, 30000);
    // No source at all.
    x11.there = false;
    EXPECT_FALSE(chain.Start());
    x11.there = true;
    ASSERT_TRUE(chain.Start());
    EXPECT_EQ(chain.Name(), "x11");
    EXPECT_EQ(chain.Sample().idleMs, 0);
    // GNOME's monitor comes later (the shell started after the session's
    // autostart): taken at the next retry.
    gnome.there = true;
    gnome.idleMs = 5000;
    now += 30000;
    EXPECT_EQ(chain.Sample().idleMs, 5000);
    EXPECT_EQ(chain.Name(), "gnome");
    // Both hang: no answer, each look bounded, the fallback asked only now and then.
    gnome.hangs = x11.hangs = true;
    for (int i = 0; i < 10; ++i) {
        now += 1000;
        const qint64 before = now;
        EXPECT_FALSE(chain.Sample().idleMs.has_value());
        EXPECT_LE(now - before, 2 * kIdleQueryTimeoutMs);
    }
    EXPECT_EQ(x11.asked, 2); // the first look at start and one fallback try
    EXPECT_EQ(gnome.asked, 11);
}
