#pragma once
// org.freedesktop.ScreenSaver for sessions where nobody else offers it (sway,
// plain X11 sessions, a window manager alone): players and browsers call
// Inhibit on it while they show a video, and glimmerbox-idle sees each of
// those inhibitions until it is lifted or its caller leaves the bus (even
// when it left before the answer). Callers are capped (TInhibitions).
#include "idle/idle_policy.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <functional>

class QDBusServiceWatcher;

namespace gb {

class TScreenSaverService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    // idleSeconds answers GetSessionIdleTime, active GetActive.
    TScreenSaverService(QDBusConnection bus, std::function<uint()> idleSeconds, std::function<bool()> active);
    ~TScreenSaverService() override;

    // Takes the name when it is free (and gives it up to a desktop service
    // that wants it later); false when another program owns it.
    bool Register();
    bool Registered() const { return registered_; }
    int InhibitorCount() const { return inhibitions_.Count(); }
    // Who holds them, for the log.
    QStringList Holders() const { return inhibitions_.Holders(); }

public slots:
    uint Inhibit(const QString &application, const QString &reason);
    void UnInhibit(uint cookie);
    uint GetSessionIdleTime();
    bool GetActive();
    void SimulateUserActivity();

private:
    void Watch(const QString &owner);
    void OwnerGone(const QString &owner);

    QDBusConnection bus_;
    std::function<uint()> idleSeconds_;
    std::function<bool()> active_;
    TInhibitions inhibitions_;
    bool registered_ = false;
    QDBusServiceWatcher *watcher_;
};

} // namespace gb
