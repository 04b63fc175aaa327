// glimmerbox-idle: starts a saver's show when the user has been away for a
// while. The show ends itself by its own exit rules; this program only
// watches the desktop's idle time and never starts a second show.
#include "idle/idle_policy.h"
#include "idle/idle_sources.h"
#include "idle/screensaver_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

// environ is handed to posix_spawn below, so the show inherits this process's environment
// unchanged.
extern char **environ;

namespace {

// Printed whole by --help and after an unknown argument, and trimmed as the whole message when
// --saver is missing; both error cases exit with 2.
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

// Every error leaves main through this: the message goes to standard error with the program's
// prefix, and the return value becomes the exit status, 2 by default for wrong usage and 1 where
// callers pass it for a missing file, a held lock, a failed write or no idle source.
int Fail(const QString &message, int code = 2)
{
    std::fprintf(stderr, "glimmerbox-idle: %s\n", qPrintable(message));
    return code;
}

// The show runs as a child in a session of its own: it outlives this watcher
// when the watcher is stopped, and while the watcher runs it sees the show's
// end and its exit status.
class TShow {
public:
    // Empty on success, else why the show could not be started.
    QString Start(const QStringList &command)
    {
        // The encoded arguments stay in bytes until posix_spawn returns, because argv only points
        // into their buffers; argv[0] is the program path itself, since posix_spawn, unlike
        // posix_spawnp, does not search PATH.
        QList<QByteArray> bytes;
        for (const QString &a : command)
            bytes << QFile::encodeName(a);
        std::vector<char *> argv;
        for (QByteArray &b : bytes)
            argv.push_back(b.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawnattr_t attr;
        posix_spawn_file_actions_init(&files);
        // Only the standard streams: not the bus connection, the X display or the lock.
        posix_spawn_file_actions_addclosefrom_np(&files, 3);
        posix_spawnattr_init(&attr);
        // The child starts with no signal blocked and with SIGPIPE and SIGCHLD back at their
        // default action, whatever mask and dispositions this process has when it spawns.
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGCHLD);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        pid_t pid = 0;
        const int error = posix_spawn(&pid, argv[0], &files, &attr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attr);
        // posix_spawn reports failure through its return value, not errno; on failure pid_ stays
        // as it was and the timer is not started.
        if (error != 0)
            return SpawnError(command.first(), error);
        pid_ = pid;
        started_.start();
        return {};
    }

    // True while the show runs.
    bool Running()
    {
        // pid_ is 0 before the first start and after the end has been seen, so later calls make no
        // system call and the end is reported only once.
        if (pid_ <= 0)
            return false;
        int status = 0;
        // With WNOHANG, waitpid returns 0 at once while the child lives; a positive pid means the
        // child has been reaped and its status is in status.
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == 0)
            return true;
        // An interrupted call says nothing about the child, so it counts as running and the next
        // call asks again.
        if (done < 0 && errno == EINTR)
            return true;
        // Whichever caller sees the end first, the poll or the service's callback in main, leaves
        // the message in ended_ for the poll's TakeEnded.
        pid_ = 0;
        // Any other -1 (the child is no longer waitable) gives a message without a status;
        // otherwise Describe turns the status and the run time into the line the poll prints.
        ended_ = done == -1 ? QStringLiteral("the show ended") : Describe(status, started_.elapsed());
        return false;
    }

    // How the show ended, once, after Running saw it end.
    QString TakeEnded() { return std::exchange(ended_, QString()); }

private:
    // Turns posix_spawn's error number into a message naming the program, with a hint for the
    // common causes and the system's own text in parentheses.
    static QString SpawnError(const QString &program, int error)
    {
        const QString why = QString::fromLocal8Bit(std::strerror(error));
        switch (error) {
        case ENOENT:
            return QStringLiteral("could not start %1: not found (%2)").arg(program, why);
        case EACCES:
        case EPERM:
            return QStringLiteral("could not start %1: not executable, or a folder on its path is not (%2)")
                .arg(program, why);
        case ENOEXEC:
            return QStringLiteral("could not start %1: not a program this system runs (%2)").arg(program, why);
        default:
            return QStringLiteral("could not start %1: %2").arg(program, why);
        }
    }

    // Worked cases: exit 0 after 3200 ms gives "the show ended (after 3.2 s)"; exit 1 after 1200
    // ms is under the 5000 ms limit and reads as a show that did not start; exit 1 after 12000 ms
    // gives "ended with exit status 1 (after 12.0 s)". An exit 0 is never reported as a failure,
    // however quick.
    static QString Describe(int status, qint64 ms)
    {
        // A show that fails within a few seconds on its own did not start
        // (a damaged saver, no display); one ended by a signal was ended.
        constexpr qint64 kAtOnceMs = 5000;
        const QString after = QStringLiteral("after %1 s").arg(double(ms) / 1000, 0, 'f', 1);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            return QStringLiteral("the show ended (%1)").arg(after);
        if (WIFEXITED(status) && ms < kAtOnceMs)
            return QStringLiteral("the show did not start: it ended at once with exit status %1 (%2); its own "
                                  "messages are above")
                .arg(WEXITSTATUS(status))
                .arg(after);
        if (WIFEXITED(status))
            return QStringLiteral("the show ended with exit status %1 (%2)").arg(WEXITSTATUS(status)).arg(after);
        if (WIFSIGNALED(status))
            return QStringLiteral("the show ended by signal %1, %2 (%3)")
                .arg(WTERMSIG(status))
                .arg(QString::fromLocal8Bit(strsignal(WTERMSIG(status))), after);
        return QStringLiteral("the show ended (%1)").arg(after);
    }

    // pid_ is the child's pid while it is unreaped, else 0; started_ times the run for Describe;
    // ended_ holds the end message until TakeEnded takes it.
    pid_t pid_ = 0;
    QElapsedTimer started_;
    QString ended_;
};

// A saver file that cannot be run itself (copied without its x bit) plays
// through the engine installed next to this program.
QStringList ShowCommand(const QString &saver)
{
    // An executable saver runs itself with /s; otherwise the engine beside this program is tried
    // first, then one found on PATH, and an empty list tells main that neither exists.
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
    // The lock is per user: with XDG_RUNTIME_DIR=/run/user/1000 and uid 1000 the path is
    // /run/user/1000/glimmerbox-idle-1000.lock; an unset or missing runtime folder falls back to
    // the temporary folder, where the uid in the name keeps users apart.
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QDir::tempPath();
    return dir + QStringLiteral("/glimmerbox-idle-%1.lock").arg(::getuid());
}

} // namespace

int main(int argc, char **argv)
{
    // --version and --help are answered before QCoreApplication exists and only as the sole
    // argument; with other arguments beside them they reach the loop and are rejected as unknown.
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
    // Each of --saver and --after takes the next argument and the last occurrence wins; one given
    // as the final argument has no value and is reported as an unknown argument.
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
    // afterMs is empty when the duration does not parse, with error saying why.
    const auto afterMs = gb::ParseIdleDuration(after, &error);
    if (!afterMs)
        return Fail(QStringLiteral("--after: ") + error);
    const QFileInfo saverInfo(saver);
    if (!saverInfo.isFile())
        return Fail(QStringLiteral("no saver file \"%1\"").arg(saver), 1);
    // The saver is made absolute before it goes into the command and the autostart entry, so
    // neither depends on the folder the session starts in.
    saver = saverInfo.absoluteFilePath();
    const QStringList command = ShowCommand(saver);
    if (command.isEmpty())
        return Fail(QStringLiteral("\"%1\" is not executable and no glimmerbox-engine is installed to play it")
                        .arg(saver),
                    1);

    // With --install-autostart the program writes the entry and exits without taking the lock or
    // watching; QSaveFile replaces an existing entry only when commit succeeds, so a failed write
    // leaves the old one in place.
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
    // With a stale time of 0 the lock's age alone never makes it stale, so a long-running watcher
    // keeps it; tryLock(0) fails at once rather than waiting when another process holds it.
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) {
        qint64 pid = 0;
        QString host, name;
        lock.getLockInfo(&pid, &host, &name);
        return Fail(QStringLiteral("already running (process %1)").arg(pid), 1);
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    QElapsedTimer clock;
    clock.start();
    // The factories are given GNOME's monitor first, then org.freedesktop.ScreenSaver, then X11;
    // the chain also gets a monotonic millisecond clock and a function that prints its lines with
    // this program's prefix.
    gb::TIdleSourceChain sources(
        {[&bus] { return gb::CreateMutterIdleSource(bus); }, [&bus] { return gb::CreateScreenSaverIdleSource(bus); },
         [] { return gb::CreateX11IdleSource(); }},
        [&clock] { return clock.elapsed(); },
        [](const QString &line) { std::fprintf(stderr, "glimmerbox-idle: %s\n", qPrintable(line)); });
    if (!sources.Start())
        return Fail(QStringLiteral("no idle time to watch: neither GNOME's idle monitor, org.freedesktop.ScreenSaver "
                                   "nor the X11 screen saver extension (X11 sessions only) answers (on sway and "
                                   "other wlroots compositors run the saver from swayidle, see the README)"),
                    1);

    TShow show;
    qint64 lastIdleMs = 0;
    // The service reports lastIdleMs in whole seconds (90500 ms as 90) and the show as active
    // while show.Running() is true; it is registered only after sources.Start, so the sources are
    // set up before this process offers org.freedesktop.ScreenSaver itself.
    gb::TScreenSaverService service(
        bus, [&] { return uint(lastIdleMs / 1000); }, [&] { return show.Running(); });
    // A failed Register does not stop the watcher; only the startup line below differs.
    const bool serving = service.Register();
    std::fprintf(stderr, "glimmerbox-idle: idle time from %s%s; the show starts after %s without input\n",
                 qPrintable(sources.Name()), serving ? ", inhibitions through org.freedesktop.ScreenSaver" : "",
                 qPrintable(after));

    gb::TIdleStarter starter(*afterMs);
    QStringList toldInhibitors;
    bool toldWaiting = false;
    QTimer poll;
    // Each tick reads one sample, merges the inhibitions held through this process's own service
    // with those the source reports, logs changes, reaps an ended show and lets starter decide
    // whether to start one.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        gb::TIdleSample sample = sources.Sample();
        // A sample without idle time keeps the last known value for the service and the messages.
        if (sample.idleMs)
            lastIdleMs = *sample.idleMs;
        // Who keeps the screen awake, said when it changes.
        QStringList inhibitors = sample.inhibitors + service.Holders();
        sample.inhibited = sample.inhibited || service.InhibitorCount() > 0;
        // An inhibition with no named holder is put down to the source itself, and names are
        // dropped when nothing inhibits, so the comparison below fires only on a real change.
        if (sample.inhibited && inhibitors.isEmpty())
            inhibitors << sources.Name();
        if (!sample.inhibited)
            inhibitors.clear();
        if (inhibitors != toldInhibitors) {
            if (inhibitors.isEmpty())
                std::fprintf(stderr, "glimmerbox-idle: idle no longer inhibited\n");
            else
                std::fprintf(stderr, "glimmerbox-idle: idle inhibited by %s\n", qPrintable(inhibitors.join(u"; ")));
            toldInhibitors = inhibitors;
        }
        const bool running = show.Running();
        if (const QString ended = show.TakeEnded(); !ended.isEmpty())
            std::fprintf(stderr, "glimmerbox-idle: %s\n", qPrintable(ended));
        const bool due = sample.idleMs && *sample.idleMs >= *afterMs && !running;
        // The waiting message is printed once per stretch: toldWaiting stays true while the show
        // is due and inhibited, and any tick that ends that stretch resets it.
        if (due && sample.inhibited && !toldWaiting)
            std::fprintf(stderr, "glimmerbox-idle: %lld s without input; the show waits while idle is inhibited by %s\n",
                         static_cast<long long>(lastIdleMs / 1000), qPrintable(inhibitors.join(u"; ")));
        toldWaiting = due && sample.inhibited;
        // A true result from starter.Step is the only way to a start; it gets the merged sample
        // and the running state read on this same tick.
        if (!starter.Step(sample, running))
            return;
        std::fprintf(stderr, "glimmerbox-idle: %lld s without input: starting %s\n",
                     static_cast<long long>(lastIdleMs / 1000), qPrintable(command.join(u' ')));
        // A failed start is logged and polling goes on; pid_ stays 0, so Running is false on the
        // next tick.
        if (const QString error = show.Start(command); !error.isEmpty())
            std::fprintf(stderr, "glimmerbox-idle: %s\n", qPrintable(error));
    });
    // The first sample is taken one second after the event loop starts, then one every second.
    poll.start(1000);
    // SIGTERM keeps its default action: the bus gives the name back and the
    // lock of a process that is gone counts as stale.
    return app.exec();
}
