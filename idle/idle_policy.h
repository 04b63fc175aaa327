#pragma once
// glimmerbox-idle's decisions, kept apart from the desktop's idle sources so
// they are tested with made-up samples: how long "--after" is, when the show
// starts, and the autostart entry that starts the watcher with the session.
#include <QString>
#include <optional>

namespace gb {

// "5m", "90s", "1h", "2m30s" or a bare number of minutes; 1 s to 24 h.
std::optional<qint64> ParseIdleDuration(const QString &text, QString *error = nullptr);

// What an idle source says at one moment.
struct TIdleSample {
    std::optional<qint64> idleMs; // no value: the source did not answer
    bool inhibited = false;       // something (a player full screen) keeps the screen awake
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
