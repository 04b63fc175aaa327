#include "idle/idle_sources.h"

#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace gb {
namespace {

// A call that hangs (a stuck desktop service) must not stall the watcher.
constexpr int kCallTimeoutMs = 2000;

bool HasOwner(const QDBusConnection &bus, const QString &name)
{
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(name).value();
}

template <typename T>
std::optional<T> Call(const QDBusConnection &bus, const QString &service, const QString &path, const QString &iface,
                      const QString &method, const QVariantList &args = {})
{
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, iface, method);
    m.setArguments(args);
    const QDBusReply<T> reply = bus.call(m, QDBus::Block, kCallTimeoutMs);
    if (!reply.isValid())
        return std::nullopt;
    return reply.value();
}

// One D-Bus method call with its address.
struct TDBusCall {
    QString service, path, interface, method;
    QVariantList args;
};

const TDBusCall kMutterIdle{QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                            QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                            QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("GetIdletime"), {}};
// 8: the session manager's "idle" inhibition flag (players, presentations).
const TDBusCall kGnomeInhibited{QStringLiteral("org.gnome.SessionManager"), QStringLiteral("/org/gnome/SessionManager"),
                                QStringLiteral("org.gnome.SessionManager"), QStringLiteral("IsInhibited"),
                                {QVariant::fromValue(8u)}};
const TDBusCall kSessionIdle{QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                             QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("GetSessionIdleTime"), {}};
const TDBusCall kPowerInhibited{QStringLiteral("org.freedesktop.PowerManagement"),
                                QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"),
                                QStringLiteral("org.freedesktop.PowerManagement.Inhibit"), QStringLiteral("HasInhibit"), {}};

template <typename T>
std::optional<T> Call(const QDBusConnection &bus, const TDBusCall &c)
{
    return Call<T>(bus, c.service, c.path, c.interface, c.method, c.args);
}

// Idle time from one call (in milliseconds, or in seconds for the
// freedesktop call), inhibition from another.
template <typename Idle>
class TDBusIdleSource : public TIdleSource {
public:
    TDBusIdleSource(QDBusConnection bus, QString name, const TDBusCall &idle, qint64 msPerUnit, const TDBusCall &inhibited)
        : bus_(std::move(bus)), name_(std::move(name)), idle_(idle), msPerUnit_(msPerUnit), inhibited_(inhibited)
    {
    }
    QString Name() const override { return name_; }
    TIdleSample Sample() override
    {
        TIdleSample s;
        if (const auto units = Call<Idle>(bus_, idle_))
            s.idleMs = qint64(*units) * msPerUnit_;
        s.inhibited = Call<bool>(bus_, inhibited_).value_or(false);
        return s;
    }

private:
    QDBusConnection bus_;
    QString name_;
    TDBusCall idle_;
    qint64 msPerUnit_;
    TDBusCall inhibited_;
};

class TX11IdleSource : public TIdleSource {
public:
    explicit TX11IdleSource(Display *display) : display_(display), info_(XScreenSaverAllocInfo()) {}
    ~TX11IdleSource() override
    {
        XFree(info_);
        XCloseDisplay(display_);
    }
    QString Name() const override { return QStringLiteral("the X11 screen saver extension"); }
    TIdleSample Sample() override
    {
        TIdleSample s;
        if (!info_ || !XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info_))
            return s;
        s.idleMs = qint64(info_->idle);
        int timeout = 0, interval = 0, blanking = 0, exposures = 0;
        XGetScreenSaver(display_, &timeout, &interval, &blanking, &exposures);
        // The server's saver comes on at its time-out unless a client
        // suspended it; a second of slack for the server's own timer.
        const bool suspended =
            info_->state == ScreenSaverOff && timeout > 0 && s.idleMs > qint64(timeout) * 1000 + 1000;
        s.inhibited = info_->state == ScreenSaverDisabled || suspended;
        return s;
    }

private:
    Display *display_;
    XScreenSaverInfo *info_;
};

class TFunctionIdleSource : public TIdleSource {
public:
    TFunctionIdleSource(QString name, std::function<TIdleSample()> sample)
        : name_(std::move(name)), sample_(std::move(sample))
    {
    }
    QString Name() const override { return name_; }
    TIdleSample Sample() override { return sample_(); }

private:
    QString name_;
    std::function<TIdleSample()> sample_;
};

} // namespace

std::unique_ptr<TIdleSource> CreateMutterIdleSource(const QDBusConnection &bus)
{
    if (!HasOwner(bus, kMutterIdle.service))
        return nullptr;
    return std::make_unique<TDBusIdleSource<qulonglong>>(
        bus, QStringLiteral("GNOME's idle monitor (org.gnome.Mutter.IdleMonitor)"), kMutterIdle, 1, kGnomeInhibited);
}

std::unique_ptr<TIdleSource> CreateScreenSaverIdleSource(const QDBusConnection &bus)
{
    const QString &name = kSessionIdle.service;
    if (!HasOwner(bus, name) || bus.interface()->serviceOwner(name).value() == bus.baseService())
        return nullptr;
    // Some owners have the name but not the call (GNOME's answers "not supported").
    if (!Call<uint>(bus, kSessionIdle))
        return nullptr;
    return std::make_unique<TDBusIdleSource<uint>>(bus, QStringLiteral("the desktop's org.freedesktop.ScreenSaver"),
                                                   kSessionIdle, 1000, kPowerInhibited);
}

std::unique_ptr<TIdleSource> CreateX11IdleSource()
{
    // Under Wayland, Xwayland's idle time counts only the input of X11
    // programs: the user typing into Wayland windows would look idle.
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland"))
        return nullptr;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    int event = 0, error = 0;
    if (!XScreenSaverQueryExtension(display, &event, &error)) {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<TX11IdleSource>(display);
}

std::unique_ptr<TIdleSource> CreateFunctionIdleSource(QString name, std::function<TIdleSample()> sample)
{
    return std::make_unique<TFunctionIdleSource>(std::move(name), std::move(sample));
}

} // namespace gb
