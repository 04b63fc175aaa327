// glimmerbox-idle: starts a saver's show when the user has been away for a
// while. The show ends itself by its own exit rules; this program only
// watches the desktop's idle time and never starts a second show.
#include "idle/idle_policy.h"
#include "idle/idle_sources.h"
#include "idle/screensaver_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <cerrno>
#include <signal.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] = R"(usage: glimmerbox-idle --saver FILE [--after DURATION] [--install-autostart]
       glimmerbox-idle --help | --version

Starts the show of the screen saver FILE (FILE /s) when there has been no
input for DURATION (5m, 90s, 1h30m; a bare number is minutes; default 5m),
never while a player or another program inhibits idle, and never twice at
once. The saver's own exit rules end the show.

Idle time comes from GNOME's idle monitor, from org.freedesktop.ScreenSaver
(KDE Plasma, Xfce, Cinnamon, MATE) or from the X11 screen saver extension.
Where no program offers org.freedesktop.ScreenSaver, glimmerbox-idle offers
it, so players can inhibit idle while they play.

  --install-autostart  writes $XDG_CONFIG_HOME/autostart/glimmerbox-idle.desktop
                       (default ~/.config), so the session starts this
                       command with the same --saver and --after, and exits
)";

int Fail(const QString &message, int code = 2)
{
    std::fprintf(stderr, "glimmerbox-idle: %s\n", qPrintable(message));
    return code;
}

bool Alive(qint64 pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

// A saver file that cannot be run itself (copied without its x bit) plays
// through the engine installed next to this program.
QStringList ShowCommand(const QString &saver)
{
    if (QFileInfo(saver).isExecutable())
        return {saver, QStringLiteral("/s")};
    QString engine = QCoreApplication::applicationDirPath() + QStringLiteral("/glimmerbox-engine");
    if (!QFileInfo(engine).isExecutable())
        engine = QStandardPaths::findExecutable(QStringLiteral("glimmerbox-engine"));
    if (engine.isEmpty())
        return {};
    return {engine, QStringLiteral("--play"), saver, QStringLiteral("/s")};
}

QString LockPath()
{
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QDir::tempPath();
    return dir + QStringLiteral("/glimmerbox-idle-%1.lock").arg(::getuid());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("glimmerbox-idle %s\n", GB_VERSION);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString saver, after = QStringLiteral("5m");
    bool installAutostart = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if ((a == QLatin1String("--saver") || a == QLatin1String("--after")) && i + 1 < args.size())
            (a == QLatin1String("--saver") ? saver : after) = args[++i];
        else if (a == QLatin1String("--install-autostart"))
            installAutostart = true;
        else
            return Fail(QStringLiteral("unknown argument \"%1\"\n%2").arg(a, QString::fromLatin1(kUsage)));
    }
    if (saver.isEmpty())
        return Fail(QString::fromLatin1(kUsage).trimmed());
    QString error;
    const auto afterMs = gb::ParseIdleDuration(after, &error);
    if (!afterMs)
        return Fail(QStringLiteral("--after: ") + error);
    const QFileInfo saverInfo(saver);
    if (!saverInfo.isFile())
        return Fail(QStringLiteral("no saver file \"%1\"").arg(saver), 1);
    saver = saverInfo.absoluteFilePath();
    const QStringList command = ShowCommand(saver);
    if (command.isEmpty())
        return Fail(QStringLiteral("\"%1\" is not executable and no glimmerbox-engine is installed to play it")
                        .arg(saver),
                    1);

    if (installAutostart) {
        const QString path = gb::AutostartPath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly) ||
            f.write(gb::AutostartEntry(QCoreApplication::applicationFilePath(), saver, after).toUtf8()) < 0 ||
            !f.commit())
            return Fail(QStringLiteral("cannot write %1: %2").arg(path, f.errorString()), 1);
        std::printf("wrote %s: the session starts glimmerbox-idle from the next login\n", qPrintable(path));
        return 0;
    }

    QLockFile lock(LockPath());
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) {
        qint64 pid = 0;
        QString host, name;
        lock.getLockInfo(&pid, &host, &name);
        return Fail(QStringLiteral("already running (process %1)").arg(pid), 1);
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    auto probe = [&bus]() -> std::unique_ptr<gb::TIdleSource> {
        if (auto s = gb::CreateMutterIdleSource(bus))
            return s;
        if (auto s = gb::CreateScreenSaverIdleSource(bus))
            return s;
        return gb::CreateX11IdleSource();
    };
    std::unique_ptr<gb::TIdleSource> source = probe();
    if (!source)
        return Fail(QStringLiteral("no idle time to watch: neither GNOME's idle monitor, org.freedesktop.ScreenSaver "
                                   "nor the X11 screen saver extension (X11 sessions only) answers (on sway and "
                                   "other wlroots compositors run the saver from swayidle, see the README)"),
                    1);

    qint64 showPid = 0;
    qint64 lastIdleMs = 0;
    gb::TScreenSaverService service(
        bus, [&] { return uint(lastIdleMs / 1000); }, [&] { return Alive(showPid); });
    const bool serving = service.Register();
    std::fprintf(stderr, "glimmerbox-idle: idle time from %s%s; the show starts after %s without input\n",
                 qPrintable(source->Name()), serving ? ", inhibitions through org.freedesktop.ScreenSaver" : "",
                 qPrintable(after));

    gb::TIdleStarter starter(*afterMs);
    bool wasInhibited = false;
    int silentSamples = 0;
    constexpr int kSilentSamplesBeforeProbe = 5;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        gb::TIdleSample sample = source->Sample();
        // A desktop service that stops answering (the shell restarted) is
        // looked for anew after a while, the others with it.
        if (sample.idleMs) {
            silentSamples = 0;
        } else if (++silentSamples >= kSilentSamplesBeforeProbe) {
            silentSamples = 0;
            if (auto again = probe()) {
                source = std::move(again);
                std::fprintf(stderr, "glimmerbox-idle: idle time now from %s\n", qPrintable(source->Name()));
            }
        }
        if (sample.idleMs)
            lastIdleMs = *sample.idleMs;
        sample.inhibited = sample.inhibited || service.InhibitorCount() > 0;
        if (sample.inhibited != wasInhibited)
            std::fprintf(stderr, "glimmerbox-idle: idle %s\n", sample.inhibited ? "inhibited" : "no longer inhibited");
        wasInhibited = sample.inhibited;
        const bool running = Alive(showPid);
        if (!running && showPid) {
            std::fprintf(stderr, "glimmerbox-idle: the show ended\n");
            showPid = 0;
        }
        if (!starter.Step(sample, running))
            return;
        std::fprintf(stderr, "glimmerbox-idle: %lld s without input: starting %s\n",
                     static_cast<long long>(lastIdleMs / 1000), qPrintable(command.join(u' ')));
        // Detached: the show outlives this watcher if the watcher is stopped.
        if (!QProcess::startDetached(command.first(), command.mid(1), QString(), &showPid)) {
            std::fprintf(stderr, "glimmerbox-idle: could not start %s\n", qPrintable(command.first()));
            showPid = 0;
        }
    });
    poll.start(1000);
    // SIGTERM keeps its default action: the bus gives the name back and the
    // lock of a process that is gone counts as stale.
    return app.exec();
}
