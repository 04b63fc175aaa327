#pragma once
// Where glimmerbox-idle learns how long the user has been away: GNOME's idle
// monitor, org.freedesktop.ScreenSaver (KDE Plasma, Xfce, Cinnamon and MATE
// own it) and the X11 screen saver extension. Each source also says whether
// something inhibits idle as far as that desktop lets it be seen.
#include "idle/idle_policy.h"

#include <QDBusConnection>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace gb {

class TIdleSource {
public:
    virtual ~TIdleSource() = default;
    virtual QString Name() const = 0;
    virtual TIdleSample Sample() = 0;
};

// org.gnome.Mutter.IdleMonitor's core monitor (GetIdletime); inhibited while
// org.gnome.SessionManager says idle is inhibited. Null when nobody owns it.
std::unique_ptr<TIdleSource> CreateMutterIdleSource(const QDBusConnection &bus);

// org.freedesktop.ScreenSaver's GetSessionIdleTime, when another program owns
// the name and answers it; inhibited while org.freedesktop.PowerManagement
// reports an inhibition (KDE passes screen saver inhibitions on to it).
std::unique_ptr<TIdleSource> CreateScreenSaverIdleSource(const QDBusConnection &bus);

// The X11 screen saver extension on $DISPLAY. Inhibited while a program
// suspends the server's own saver (XScreenSaverSuspend: idle beyond the
// server's time-out while its saver stays off). The server's saver switched
// off (`xset s off`, a desktop that blanks the screen itself) is no
// inhibition: it is how most desktops leave it. Null without X11 or without
// the extension, and in a Wayland session, where Xwayland sees only the input
// of X11 programs.
std::unique_ptr<TIdleSource> CreateX11IdleSource();

// A source made from functions (tests, and the programs' own service).
std::unique_ptr<TIdleSource> CreateFunctionIdleSource(QString name, std::function<TIdleSample()> sample);

// How long one question to a desktop service may take: a hung service costs
// the watcher (and the callers of its own service, answered on the same
// thread) at most this long before the next source is asked.
constexpr int kIdleQueryTimeoutMs = 500;

// The idle sources in order of preference (each factory gives null when its
// source is not there). A source that does not answer is left for the next
// one that does in the same look; the better ones are tried again every
// retryMs, and the first that answers is used again.
class TIdleSourceChain {
public:
    using TFactory = std::function<std::unique_ptr<TIdleSource>()>;
    TIdleSourceChain(std::vector<TFactory> factories, std::function<qint64()> nowMs,
                     std::function<void(const QString &)> log, qint64 retryMs = 30000);
    // Takes the first source there is; false when there is none.
    bool Start();
    TIdleSample Sample();
    // The source in use (empty before Start).
    QString Name() const { return current_ ? current_->Name() : QString(); }

private:
    std::optional<TIdleSample> TryAt(size_t index, qint64 now);

    std::vector<TFactory> factories_;
    std::function<qint64()> now_;
    std::function<void(const QString &)> log_;
    qint64 retryMs_;
    std::unique_ptr<TIdleSource> current_;
    size_t index_ = 0;
    qint64 retryAt_ = 0;    // when the better sources are asked again
    qint64 fallbackAt_ = 0; // when the worse ones may be asked again after a failure
};

} // namespace gb
