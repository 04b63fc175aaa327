#include "idle/screensaver_service.h"

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <cstdio>

namespace gb {
namespace {
const QString kName = QStringLiteral("org.freedesktop.ScreenSaver");
}

TScreenSaverService::TScreenSaverService(QDBusConnection bus, std::function<uint()> idleSeconds,
                                         std::function<bool()> active)
    : bus_(std::move(bus)), idleSeconds_(std::move(idleSeconds)), active_(std::move(active)),
      watcher_(new QDBusServiceWatcher(this))
{
    watcher_->setConnection(bus_);
    watcher_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, &TScreenSaverService::OwnerGone);
}

TScreenSaverService::~TScreenSaverService()
{
    if (registered_) {
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
        bus_.unregisterObject(QStringLiteral("/ScreenSaver"));
        bus_.unregisterService(kName);
    }
}

bool TScreenSaverService::Register()
{
    if (!bus_.isConnected() || !bus_.interface())
        return false;
    // Both paths: applications written for KDE call /ScreenSaver.
    if (!bus_.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), this, QDBusConnection::ExportAllSlots) ||
        !bus_.registerObject(QStringLiteral("/ScreenSaver"), this, QDBusConnection::ExportAllSlots))
        return false;
    const auto reply = bus_.interface()->registerService(kName, QDBusConnectionInterface::DontQueueService,
                                                         QDBusConnectionInterface::AllowReplacement);
    registered_ = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    if (!registered_) {
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
        bus_.unregisterObject(QStringLiteral("/ScreenSaver"));
        return false;
    }
    // A desktop's own screen saver service that takes the name over from us
    // then gets the players' calls.
    connect(bus_.interface(), &QDBusConnectionInterface::serviceUnregistered, this, [this](const QString &name) {
        if (name == kName)
            registered_ = false;
    });
    return true;
}

uint TScreenSaverService::Inhibit(const QString &application, const QString &reason)
{
    const QString owner = calledFromDBus() ? message().service() : QString();
    const uint cookie = nextCookie_++;
    inhibitors_[cookie] = {owner, application};
    if (!owner.isEmpty())
        watcher_->addWatchedService(owner);
    std::fprintf(stderr, "glimmerbox-idle: %s inhibits idle (%s)\n", qPrintable(application), qPrintable(reason));
    return cookie;
}

void TScreenSaverService::UnInhibit(uint cookie)
{
    const auto it = inhibitors_.find(cookie);
    // Only the caller that took an inhibition lifts it.
    if (it == inhibitors_.end() || (calledFromDBus() && it->second.owner != message().service()))
        return;
    std::fprintf(stderr, "glimmerbox-idle: %s no longer inhibits idle\n", qPrintable(it->second.application));
    inhibitors_.erase(it);
}

uint TScreenSaverService::GetSessionIdleTime() { return idleSeconds_ ? idleSeconds_() : 0; }

bool TScreenSaverService::GetActive() { return active_ && active_(); }

void TScreenSaverService::SimulateUserActivity() {}

void TScreenSaverService::OwnerGone(const QString &owner)
{
    watcher_->removeWatchedService(owner);
    for (auto it = inhibitors_.begin(); it != inhibitors_.end();) {
        if (it->second.owner == owner) {
            std::fprintf(stderr, "glimmerbox-idle: %s left; its inhibition ends\n",
                         qPrintable(it->second.application));
            it = inhibitors_.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace gb
