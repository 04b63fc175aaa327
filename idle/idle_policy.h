#pragma once
// glimmerbox-idle's decisions, kept apart from the desktop's idle sources so
// they are tested with made-up samples: how long "--after" is, when the show
// starts, and the autostart entry that starts the watcher with the session.
#include <QSet>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

namespace gb {

// "5m", "90s", "1h", "2m30s" or a bare number of minutes; 1 s to 24 h.
std::optional<qint64> ParseIdleDuration(const QString &text, QString *error = nullptr);

// What an idle source says at one moment.
struct TIdleSample {
    std::optional<qint64> idleMs; // no value: the source did not answer
    bool inhibited = false;       // something (a player full screen) keeps the screen awake
    QStringList inhibitors;       // who inhibits, as far as the source tells (for the log)
};

// What the X11 screen saver extension tells: the server's own saver is
// off (waiting for its time-out), on (blanking), or switched off for good
// (`xset s off`, time-out 0).
enum class TServerSaver { Off, On, Disabled };

// A sample from the X11 extension's reading. A program suspends the server's
// saver (XScreenSaverSuspend) without saying so: it shows as idle time past
// the server's time-out while its saver stays off. The saver switched off for
// good is no inhibition: desktops that blank the screen themselves, and users
// who never want it blanked, leave it so.
TIdleSample X11IdleSample(qint64 idleMs, TServerSaver state, int serverTimeoutS);

// Text from outside (a caller's application name or reason) as it is kept and
// logged: control characters become spaces, and past maxChars it is cut with
// an ellipsis, so a caller cannot grow the log or the memory with long names.
QString BoundedText(const QString &text, int maxChars);

// The inhibitions that callers hold on glimmerbox-idle's own
// org.freedesktop.ScreenSaver, with a cap per caller and in all: one caller
// (or many) calling Inhibit in a loop costs a bounded amount of memory and
// log. Owners are the callers' unique bus names; an empty owner is a call
// from inside the program.
class TInhibitions {
public:
    static constexpr int kMaxPerCaller = 16;
    static constexpr int kMaxInAll = 256;
    static constexpr int kMaxApplicationChars = 64;
    static constexpr int kMaxReasonChars = 128;

    struct TAdded {
        uint cookie = 0;  // 0: refused
        QString refusal;  // why, for the caller's D-Bus error
        QString log;      // a line for the log; empty when a refusal was already logged
        bool newOwner = false; // the owner's first inhibition: watch it from now on
    };
    TAdded Add(const QString &owner, const QString &application, const QString &reason);
    // Lifts the inhibition with this cookie when owner took it; the log line,
    // or nothing. *ownerDone: the owner holds no inhibition any more.
    QString Remove(uint cookie, const QString &owner, bool *ownerDone = nullptr);
    // The owner left the bus: its inhibitions end (one log line, or nothing).
    QString RemoveOwner(const QString &owner);

    int Count() const { return int(held_.size()); }
    int CountOf(const QString &owner) const { return perOwner_.value(owner); }
    // Who holds inhibitions, for the log: "player (a video) from :1.5", the
    // first few and how many more.
    QStringList Holders() const;

private:
    struct THeld {
        QString owner, application, reason;
    };
    std::map<uint, THeld> held_;
    QHash<QString, int> perOwner_;
    QSet<QString> warnedOwners_; // callers told once that they reached their cap
    bool warnedAll_ = false;
    uint nextCookie_ = 1;
};

// Starts the show once per idle stretch: after afterMs without input, never
// while something inhibits idle or while the show runs. Once a show has been
// started only new input (idle time falling) arms it again, so a show that
// ended without input (killed, crashed, ended from outside) is not started
// over at once.
class TIdleStarter {
public:
    explicit TIdleStarter(qint64 afterMs) : after_(afterMs) {}
    // true: start the show now.
    bool Step(const TIdleSample &sample, bool showRunning);
    qint64 AfterMs() const { return after_; }

private:
    qint64 after_;
    bool armed_ = true;
    qint64 lastIdle_ = -1;
};

// One argument of a desktop entry's Exec line, quoted as the desktop entry
// format asks (then escaped as a string value, and % doubled).
QString QuoteExecArgument(const QString &argument);

// The autostart entry that runs `program --saver SAVER --after AFTER`.
QString AutostartEntry(const QString &program, const QString &saver, const QString &after);

// $XDG_CONFIG_HOME/autostart/glimmerbox-idle.desktop (default ~/.config).
QString AutostartPath();

} // namespace gb
