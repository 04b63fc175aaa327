/*
 * Builds idle sources, each of which answers Sample with an idle time and an inhibition flag. A
 * source can be a pair of D-Bus calls (one for idle time, one for inhibition), the X11 screen
 * saver extension, or a plain function. Each factory returns null when its service, display or
 * extension is absent. TIdleSourceChain keeps one live source out of a preference-ordered list of
 * factories. Its Sample asks the better sources again once per retry interval and moves on to
 * later ones when the current source gives no idle time. Every D-Bus question blocks for at most
 * kIdleQueryTimeoutMs, so a hung service delays one look but never stalls it.
 */
#include "idle/idle_sources.h"

#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace gb {
namespace {


// False when the bus is down or has no bus interface; otherwise the registered flag from the bus
// daemon.
bool HasOwner(const QDBusConnection &bus, const QString &name)
{
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(name).value();
}

// Blocking call bounded by kIdleQueryTimeoutMs; an error reply, a timeout or a reply whose type
// does not match T all give nullopt, so callers cannot tell a hung service from an unsupported
// method.
template <typename T>
std::optional<T> Call(const QDBusConnection &bus, const QString &service, const QString &path, const QString &iface,
                      const QString &method, const QVariantList &args = {})
{
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, iface, method);
    m.setArguments(args);
    const QDBusReply<T> reply = bus.call(m, QDBus::Block, kIdleQueryTimeoutMs);
    if (!reply.isValid())
        return std::nullopt;
    return reply.value();
}

// One D-Bus method call with its address.
struct TDBusCall {
    QString service, path, interface, method;
    QVariantList args;
};

// GetIdletime answers in milliseconds, hence the factor 1 at its factory.
const TDBusCall kMutterIdle{QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                            QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                            QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("GetIdletime"), {}};
const QString kGnomeSession = QStringLiteral("org.gnome.SessionManager");
const QString kGnomeSessionPath = QStringLiteral("/org/gnome/SessionManager");
const QString kGnomeInhibitor = QStringLiteral("org.gnome.SessionManager.Inhibitor");
// The session manager's "idle" inhibition flag (players, presentations).
constexpr uint kGnomeIdleFlag = 8;
// Asks whether idle is inhibited, passing the idle flag as the only argument.
const TDBusCall kGnomeInhibited{kGnomeSession, kGnomeSessionPath, kGnomeSession, QStringLiteral("IsInhibited"),
                                {QVariant::fromValue(kGnomeIdleFlag)}};
// GetSessionIdleTime answers in whole seconds, hence the factor 1000 at its factory.
const TDBusCall kSessionIdle{QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                             QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("GetSessionIdleTime"), {}};
// HasInhibit takes no arguments and answers a bool.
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
    // who names the inhibitors while idle is inhibited (empty: inhibitor says
    // who told).
    TDBusIdleSource(QDBusConnection bus, QString name, const TDBusCall &idle, qint64 msPerUnit, const TDBusCall &inhibited,
                    QString inhibitor, std::function<QStringList(const QDBusConnection &)> who = {})
        : bus_(std::move(bus)), name_(std::move(name)), idle_(idle), msPerUnit_(msPerUnit), inhibited_(inhibited),
          inhibitor_(std::move(inhibitor)), who_(std::move(who))
    {
    }
    QString Name() const override { return name_; }
    // A sample without idleMs is how the chain sees "no answer". For example, the freedesktop
    // source answering 42 gives 42 * 1000 = 42000 ms.
    TIdleSample Sample() override
    {
        TIdleSample s;
        const auto units = Call<Idle>(bus_, idle_);
        // A service that did not answer is not asked its second question.
        if (!units)
            return s;
        s.idleMs = qint64(*units) * msPerUnit_;
        // Only the idle question decides whether the sample counts: an unanswered inhibition
        // question reads as not inhibited, and the sample is still used.
        s.inhibited = Call<bool>(bus_, inhibited_).value_or(false);
        if (s.inhibited && who_)
            s.inhibitors = who_(bus_);
        // When there is no who_, or it named nobody, the fixed description keeps the log from
        // showing an inhibition without a holder.
        if (s.inhibited && s.inhibitors.isEmpty())
            s.inhibitors << inhibitor_;
        return s;
    }

private:
    QDBusConnection bus_;
    QString name_;
    TDBusCall idle_;
    qint64 msPerUnit_;
    TDBusCall inhibited_;
    QString inhibitor_;
    std::function<QStringList(const QDBusConnection &)> who_;
};

// The applications behind GNOME's idle inhibition: the session manager's
// inhibitors with the idle flag, each asked once for its application and
// reason (a few at most, and none more after a question goes unanswered).
class TGnomeInhibitors {
public:
    // known_ maps inhibitor object paths to descriptions, where an empty string marks an inhibitor
    // without the idle flag. Cached paths cost no questions. For example, with six new idle
    // inhibitors, the first look describes four; the next look reuses those four and asks about
    // the other two.
    QStringList operator()(const QDBusConnection &bus)
    {
        constexpr int kMaxAsked = 4;
        const auto paths = Call<QList<QDBusObjectPath>>(bus, kGnomeSession, kGnomeSessionPath, kGnomeSession,
                                                        QStringLiteral("GetInhibitors"));
        if (!paths)
            return {};
        std::map<QString, QString> still;
        QStringList names;
        int asked = 0;
        for (const QDBusObjectPath &p : *paths) {
            const QString path = p.path();
            auto known = known_->find(path);
            if (known == known_->end()) {
                // asked counts every unknown path, so the fifth and later unknown paths are
                // skipped. Because they are left out of still, they stay unknown and are asked
                // about in a later look.
                if (asked++ >= kMaxAsked)
                    continue;
                const auto describe = [&]() -> std::optional<QString> {
                    // A templated lambda called with an explicit type through operator()<T>, so
                    // one helper serves both the uint and the QString questions.
                    auto ask = [&]<typename T>(const char *method) {
                        return Call<T>(bus, kGnomeSession, path, kGnomeInhibitor, QLatin1String(method));
                    };
                    const auto flags = ask.operator()<uint>("GetFlags");
                    if (!flags)
                        return std::nullopt;
                    // Cached as an empty description, so a non-idle inhibitor is never asked again
                    // and never named.
                    if (!(*flags & kGnomeIdleFlag))
                        return QString(); // not an idle inhibition
                    const auto app = ask.operator()<QString>("GetAppId");
                    const auto reason = ask.operator()<QString>("GetReason");
                    // Either answer missing makes the whole description fail, and nothing is
                    // cached for this path.
                    if (!app || !reason)
                        return std::nullopt;
                    return QStringLiteral("%1 (%2)").arg(BoundedText(*app, TInhibitions::kMaxApplicationChars),
                                                         BoundedText(*reason, TInhibitions::kMaxReasonChars));
                }();
                // After an unanswered question the loop stops, so this path and every later one
                // are neither named nor kept this look.
                if (!describe)
                    break;
                known = known_->emplace(path, *describe).first;
            }
            // still gathers only the paths reported in this look; assigning it to known_ forgets
            // inhibitors that have gone.
            still.insert(*known);
            if (!known->second.isEmpty())
                names << known->second;
        }
        *known_ = std::move(still);
        return names;
    }

private:
    // Shared, as the source's copies of this function are.
    std::shared_ptr<std::map<QString, QString>> known_ = std::make_shared<std::map<QString, QString>>();
};

class TX11IdleSource : public TIdleSource {
public:
    // XScreenSaverAllocInfo can give null; Sample then returns an empty sample instead of
    // querying.
    explicit TX11IdleSource(Display *display) : display_(display), info_(XScreenSaverAllocInfo()) {}
    // The source owns both the display and the info block, and frees them here.
    ~TX11IdleSource() override
    {
        XFree(info_);
        XCloseDisplay(display_);
    }
    QString Name() const override { return QStringLiteral("the X11 screen saver extension"); }
    TIdleSample Sample() override
    {
        // A failed query gives a sample without idleMs, so the chain moves on.
        if (!info_ || !XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info_))
            return {};
        int timeout = 0, interval = 0, blanking = 0, exposures = 0;
        // Only the time-out (in seconds) is used; X11IdleSample compares it with the idle time.
        XGetScreenSaver(display_, &timeout, &interval, &blanking, &exposures);
        // Any state other than On or Disabled is passed on as Off.
        return X11IdleSample(qint64(info_->idle),
                             info_->state == ScreenSaverOn         ? TServerSaver::On
                             : info_->state == ScreenSaverDisabled ? TServerSaver::Disabled
                                                                   : TServerSaver::Off,
                             timeout);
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

// Idle time in milliseconds from Mutter; inhibition and its holders from GNOME's session manager.
std::unique_ptr<TIdleSource> CreateMutterIdleSource(const QDBusConnection &bus)
{
    if (!HasOwner(bus, kMutterIdle.service))
        return nullptr;
    return std::make_unique<TDBusIdleSource<qulonglong>>(
        bus, QStringLiteral("GNOME's idle monitor (org.gnome.Mutter.IdleMonitor)"), kMutterIdle, 1, kGnomeInhibited,
        QStringLiteral("an application, says GNOME's session manager (org.gnome.SessionManager)"),
        TGnomeInhibitors());
}

std::unique_ptr<TIdleSource> CreateScreenSaverIdleSource(const QDBusConnection &bus)
{
    const QString &name = kSessionIdle.service;
    // Null when the name is held by this same connection, that is by the program's own service, so
    // the watcher never reads back its own answers.
    if (!HasOwner(bus, name) || bus.interface()->serviceOwner(name).value() == bus.baseService())
        return nullptr;
    // Some owners have the name but not the call (GNOME's answers "not supported").
    if (!Call<uint>(bus, kSessionIdle))
        return nullptr;
    return std::make_unique<TDBusIdleSource<uint>>(bus, QStringLiteral("the desktop's org.freedesktop.ScreenSaver"),
                                                   kSessionIdle, 1000, kPowerInhibited,
                                                   QStringLiteral("an application, says the desktop's power management "
                                                                  "(org.freedesktop.PowerManagement)"));
}

std::unique_ptr<TIdleSource> CreateX11IdleSource()
{
    // Under Wayland, Xwayland's idle time counts only the input of X11
    // programs: the user typing into Wayland windows would look idle.
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland"))
        return nullptr;
    // Opens the display named by $DISPLAY.
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    int event = 0, error = 0;
    // Without the extension the display is closed here, because no source will take ownership of
    // it.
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

TIdleSourceChain::TIdleSourceChain(std::vector<TFactory> factories, std::function<qint64()> nowMs,
                                   std::function<void(const QString &)> log, qint64 retryMs)
    : factories_(std::move(factories)), now_(std::move(nowMs)), log_(std::move(log)), retryMs_(retryMs)
{
}

// index_ becomes the first factory that gives a source. Any earlier ones were absent and are asked
// again after retryMs; when index_ is 0 no retry ever happens.
bool TIdleSourceChain::Start()
{
    for (size_t i = 0; i < factories_.size(); ++i) {
        if (auto source = factories_[i]()) {
            current_ = std::move(source);
            index_ = i;
            retryAt_ = now_() + retryMs_;
            return true;
        }
    }
    return false;
}

// Builds a fresh source and keeps it only if its first sample has idle time. It counts as better
// when it ranks above the current source or when there is none. In that case current_ is never
// null in the else branch, so the log line can name it.
std::optional<TIdleSample> TIdleSourceChain::TryAt(size_t index, qint64 now)
{
    auto source = factories_[index]();
    if (!source)
        return std::nullopt;
    TIdleSample sample = source->Sample();
    if (!sample.idleMs)
        return std::nullopt;
    const bool better = index < index_ || !current_;
    if (log_) {
        if (better)
            log_(QStringLiteral("idle time from %1 again").arg(source->Name()));
        else
            log_(QStringLiteral("%1 does not answer; idle time now from %2 (the first is asked again every %3 s)")
                     .arg(current_->Name(), source->Name())
                     .arg(retryMs_ / 1000));
    }
    current_ = std::move(source);
    index_ = index;
    // The new source's own failure falls back at once.
    fallbackAt_ = 0;
    // Falling back to a worse source starts the retry clock. For example, with retryMs 30000, a
    // failure at t=5000 makes the better source be asked again at t=35000.
    if (!better)
        retryAt_ = now + retryMs_;
    return sample;
}

// Order of each look: better sources once retryAt_ has passed, then the current source, then later
// sources once fallbackAt_ has passed. For example, in a chain of Mutter, freedesktop and X11 that
// is on freedesktop, Mutter is rebuilt and asked every 30 s. If it answers, it takes over at once.
TIdleSample TIdleSourceChain::Sample()
{
    const qint64 now = now_();
    // A better source that failed before (a hung or restarting desktop
    // service, or one that came later) is asked again now and then.
    if (index_ > 0 && now >= retryAt_) {
        // Set before trying, so a failed retry waits a full interval and is not repeated on every
        // look.
        retryAt_ = now + retryMs_;
        for (size_t i = 0; i < index_; ++i)
            if (auto sample = TryAt(i, now))
                return *sample;
    }
    if (current_) {
        TIdleSample sample = current_->Sample();
        if (sample.idleMs)
            return sample;
    }
    // No answer: the next sources, at once the first time, then now and then
    // (while the current one goes on being asked at each look).
    if (now >= fallbackAt_) {
        // Between fallback attempts the failing current source is still asked on each look, and
        // each look returns an empty sample. When the current source is the last one, this loop
        // tries nothing.
        fallbackAt_ = now + retryMs_;
        for (size_t i = index_ + 1; i < factories_.size(); ++i)
            if (auto sample = TryAt(i, now))
                return *sample;
    }
    // No idleMs: no source answered in this look.
    return {};
}

} // namespace gb
