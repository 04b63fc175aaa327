/*
 * Serves org.freedesktop.ScreenSaver on a bus for glimmerbox-idle. Register exports this object at
 * two paths and claims the name. Inhibit and UnInhibit record each caller's inhibitions in
 * TInhibitions, keyed by the caller's unique bus name. A QDBusServiceWatcher, together with one
 * asynchronous NameHasOwner question per new caller, ends the inhibitions of callers that leave
 * the bus. Idle seconds and the active state come from the functions given to the constructor.
 */
#include "idle/screensaver_service.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <cstdio>

namespace gb {
namespace {
const QString kName = QStringLiteral("org.freedesktop.ScreenSaver");
}

// The watcher starts out watching no names; Watch adds each caller on its first inhibition, and
// only unregistration is reported.
TScreenSaverService::TScreenSaverService(QDBusConnection bus, std::function<uint()> idleSeconds,
                                         std::function<bool()> active)
    : bus_(std::move(bus)), idleSeconds_(std::move(idleSeconds)), active_(std::move(active)),
      watcher_(new QDBusServiceWatcher(this))
{
    watcher_->setConnection(bus_);
    watcher_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, &TScreenSaverService::OwnerGone);
}

// Unexports and releases only while the name is still held; registered_ becomes false when the
// name is lost.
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
    // DontQueueService fails at once when the name is owned instead of waiting in the queue;
    // AllowReplacement lets a later claimant take the name.
    const auto reply = bus_.interface()->registerService(kName, QDBusConnectionInterface::DontQueueService,
                                                         QDBusConnectionInterface::AllowReplacement);
    // Any other outcome, such as the name already being owned, undoes both object registrations so
    // no half-registered service remains.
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
    // The caller's unique bus name. Calls made from inside the program have an empty owner and are
    // never watched.
    const QString owner = calledFromDBus() ? message().service() : QString();
    const TInhibitions::TAdded added = inhibitions_.Add(owner, application, reason);
    if (!added.log.isEmpty())
        std::fprintf(stderr, "glimmerbox-idle: %s\n", qPrintable(added.log));
    // A refused call gets a LimitsExceeded error carrying the refusal text; an in-process call
    // just sees cookie 0.
    if (!added.cookie) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::LimitsExceeded, added.refusal);
        return 0;
    }
    if (added.newOwner && !owner.isEmpty())
        Watch(owner);
    return added.cookie;
}

void TScreenSaverService::Watch(const QString &owner)
{
    // The watch is in place before the question below is sent, and the bus
    // answers in order: a caller that left before (even before our answer to
    // its Inhibit) is said to have no owner, one that leaves later is seen
    // leaving by the watcher.
    watcher_->addWatchedService(owner);
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("/org/freedesktop/DBus"),
                                                      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    ask << owner;
    // Asked asynchronously, so the service thread does not block on the bus daemon. The watcher
    // object deletes itself after the reply arrives.
    auto *pending = new QDBusPendingCallWatcher(bus_.asyncCall(ask), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, owner](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<bool> reply = *call;
        // An invalid reply changes nothing; the inhibitions then end only through the service
        // watcher.
        if (reply.isValid() && !reply.value())
            OwnerGone(owner);
    });
}

void TScreenSaverService::UnInhibit(uint cookie)
{
    const QString owner = calledFromDBus() ? message().service() : QString();
    bool ownerDone = false;
    // Remove lifts the inhibition only when the caller took it. When the caller's last inhibition
    // is gone, its bus name stops being watched.
    const QString log = inhibitions_.Remove(cookie, owner, &ownerDone);
    if (!log.isEmpty())
        std::fprintf(stderr, "glimmerbox-idle: %s\n", qPrintable(log));
    if (ownerDone && !owner.isEmpty())
        watcher_->removeWatchedService(owner);
}

// Without a function, the answer is 0 seconds.
uint TScreenSaverService::GetSessionIdleTime() { return idleSeconds_ ? idleSeconds_() : 0; }

bool TScreenSaverService::GetActive() { return active_ && active_(); }

// Accepts the call and changes nothing.
void TScreenSaverService::SimulateUserActivity() {}

// Reached from the service watcher or from a negative NameHasOwner answer; either way, every
// inhibition held by that owner ends.
void TScreenSaverService::OwnerGone(const QString &owner)
{
    watcher_->removeWatchedService(owner);
    const QString log = inhibitions_.RemoveOwner(owner);
    if (!log.isEmpty())
        std::fprintf(stderr, "glimmerbox-idle: %s\n", qPrintable(log));
}

} // namespace gb
