/*
 * Finds and runs the external Flash player program, sends it one movie item at a time on its
 * standard input, and reads its line messages from standard output to track whether it is alive
 * and what it shows. A 250 ms heartbeat drives every timed step: it restarts an ended helper once
 * its pause is over, drains pending output, asks TFlashHelperWatch whether the helper hangs, and
 * sends pings and page queries whose serials the watch matches to their answers. The heartbeat
 * also measures the helper's process tree with ProcessTreeKb. Past RenewAboveKb a spare helper is
 * launched beside it and replaces it between items once warm. Every helper that is replaced,
 * closed, failed or hanging goes through EndProcess, which never waits for it.
 */
#include "display/flash_helper.h"

#include "platform/clock.h"
#include "platform/trace.h"

#include <QCoreApplication>
#include <algorithm>
#include <csignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QProcessEnvironment>

namespace gb {

QString FindFlashHelper(QString *why)
{
#if GB_FLASH_HELPER
    // The build tree's first (tests, a developer's runs), then where
    // cmake --install and the Debian package put it.
    const QString appDir = QCoreApplication::applicationDirPath();
    // Tried in order: the first executable with ruffle/ruffle.js in its own directory wins. When
    // executables exist but none has Ruffle, the reason names the last of them in this order.
    const QStringList candidates = {
        QStringLiteral(GB_FLASH_BUILD_PATH),
        QDir(appDir).filePath(QStringLiteral("../libexec/glimmerbox/glimmerbox-flash")),
        QStringLiteral(GB_FLASH_INSTALL_PATH),
        QStringLiteral("/usr/libexec/glimmerbox/glimmerbox-flash"),
    };
    QString withoutRuffle;
    for (const QString &c : candidates) {
        const QFileInfo program(c);
        if (!program.isFile() || !program.isExecutable())
            continue;
        // The result is the canonical path (symlinks resolved), while the reason below uses the
        // path as found.
        if (QFileInfo::exists(QDir(program.absolutePath()).filePath(QStringLiteral("ruffle/ruffle.js"))))
            return program.canonicalFilePath();
        withoutRuffle = program.absoluteFilePath();
    }
    if (why)
        *why = withoutRuffle.isEmpty() ? QStringLiteral("glimmerbox-flash is not installed")
                                       : QStringLiteral("no Ruffle beside ") + withoutRuffle;
    return {};
#else
    // Without the helper built in, the reason is always filled, so callers can trace why Flash
    // items show their colour.
    if (why)
        *why = QStringLiteral("built without Flash playback (GB_FLASH=OFF)");
    return {};
#endif
}

void TFlashHelperWatch::Started(uint32_t nowMs)
{
    *this = TFlashHelperWatch();
    startedMs_ = nowMs;
    pageSinceMs_ = nowMs;
}

void TFlashHelperWatch::Reloading(uint32_t nowMs)
{
    ready_ = false;
    pageSinceMs_ = nowMs;
    // Dropping the outstanding query means its late answer is refused by Answer, and the reload is
    // not counted as a page stall; the ping is kept because the helper's own thread still answers
    // it.
    query_.Since.reset();
}

uint32_t TFlashHelperWatch::TAsk::Ask(bool allowed, uint32_t nowMs)
{
    // At most one request is outstanding per kind, so a slow answer delays the next ask instead of
    // piling up requests.
    if (!allowed || Since)
        return 0;
    Since = nowMs;
    // 0 means "nothing to send", so the wrap skips it: from 0xFFFFFFFF the serial becomes 0 and
    // then 1.
    if (++Serial == 0)
        ++Serial;
    return Serial;
}

bool TFlashHelperWatch::TAsk::Answer(uint32_t serial)
{
    // A duplicate or stale answer returns false and leaves an outstanding request untouched.
    if (!Since || serial != Serial)
        return false;
    Since.reset();
    return true;
}

// Pings start only once the helper has said anything, and queries only once its page is ready, so
// neither goes to a helper that cannot answer yet.
uint32_t TFlashHelperWatch::PingDue(uint32_t nowMs) { return ping_.Ask(heard_, nowMs); }

bool TFlashHelperWatch::Ponged(uint32_t serial) { return ping_.Answer(serial); }

uint32_t TFlashHelperWatch::QueryDue(uint32_t nowMs) { return query_.Ask(ready_, nowMs); }

bool TFlashHelperWatch::Answered(uint32_t serial) { return query_.Answer(serial); }

QString TFlashHelperWatch::Hangs(uint32_t nowMs) const
{
    // Checks run in stages: before the first word only the start limit applies, and before "ready"
    // only the ping and page-load limits apply. For example, with a start at 1000 and no word, now
    // = 61001 gives 60001 > 60000, so the helper hangs.
    if (!heard_)
        return MsBetween(startedMs_, nowMs) > int32_t(kStartMs)
                   ? QStringLiteral("no word %1 ms after its start").arg(kStartMs)
                   : QString();
    if (ping_.Since && MsBetween(*ping_.Since, nowMs) > int32_t(kPongMs))
        return QStringLiteral("no answer to a ping for %1 ms").arg(kPongMs);
    if (!ready_)
        return MsBetween(pageSinceMs_, nowMs) > int32_t(kReadyMs)
                   ? QStringLiteral("its page not ready after %1 ms").arg(kReadyMs)
                   : QString();
    if (query_.Since && MsBetween(*query_.Since, nowMs) > int32_t(kPageMs))
        return QStringLiteral("its page stalled for %1 ms").arg(kPageMs);
    return {};
}

namespace {

// Helpers being ended: each is deleted once it has gone (reaped by QProcess),
// and killed after its grace period when it has not. Whatever is left when
// the engine exits is killed then, and not waited for: a browser takes
// seconds to die on a busy machine, and the engine would wait in QProcess's
// destructor. Its QProcess is left behind for the exit to take; the kernel
// finishes the kill, and the browser's own processes end with it.
QList<QProcess *> &Ending()
{
    // A function-local static list holds the processes being ended; it outlives every
    // TFlashHelper, so a process being ended is not lost when its owner is destroyed.
    static QList<QProcess *> list;
    return list;
}

void KillLeftovers()
{
    for (QProcess *p : std::as_const(Ending())) {
        // Disconnecting first keeps the finished handler from removing entries from the list while
        // it is being iterated.
        p->disconnect();
        // A process that has not started or is already reaped has no pid, so nothing is signalled
        // for it.
        if (p->processId() > 0)
            ::kill(pid_t(p->processId()), SIGKILL);
    }
    Ending().clear();
}

void EndProcess(QProcess *p, int graceMs)
{
    // The post-routine is registered once, on the first end, and runs when the application object
    // is destroyed.
    static const bool hooked = [] {
        qAddPostRoutine(KillLeftovers);
        return true;
    }();
    (void)hooked;
    // Launch gives each QProcess its helper as parent; detaching it keeps the owner's destruction
    // from deleting it, and so from blocking in its destructor.
    p->setParent(nullptr);
    Ending().append(p);
    // With p as the connection's context, the handler goes away when p is deleted.
    QObject::connect(p, &QProcess::finished, p, [p] {
        Ending().removeOne(p);
        p->deleteLater();
    });
    // A process that never ran or has already been reaped gets no finished signal, so it is
    // removed and deleted now.
    if (p->state() == QProcess::NotRunning) {
        Ending().removeOne(p);
        p->deleteLater();
        return;
    }
    // The helper quits at the end of its input or at SIGTERM, taking the
    // browser's processes with it; SIGKILL only when it does not in time.
    p->closeWriteChannel();
    p->terminate();
    // The timer also has p as context, so it is cancelled when p is deleted before the grace
    // period ends.
    QTimer::singleShot(graceMs, p, [p] {
        if (p->state() != QProcess::NotRunning)
            p->kill();
    });
}

} // namespace

uint64_t ProcessTreeKb(int64_t pid)
{
    if (pid <= 0)
        return 0;
    // The kernel's list of each thread's children where it keeps one (a few
    // reads for the tree); else the parents of every process.
    const bool childLists = QFileInfo::exists(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    QHash<int64_t, QList<int64_t>> children;
    if (!childLists) {
        // Fallback: one pass over every process's stat builds a parent-to-children map for the
        // whole system.
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &e : entries) {
            bool ok = false;
            const int64_t p = e.toLongLong(&ok);
            if (!ok)
                continue;
            QFile f(QStringLiteral("/proc/%1/stat").arg(p));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray stat = f.readAll();
            // "pid (name) state ppid ...": the name may hold spaces and ')'.
            const qsizetype close = stat.lastIndexOf(')');
            // Skipping ") " leaves the state as field 0 and the parent pid as field 1. For
            // example, "123 (a b) S 1 ..." has ')' at index 8 and mid(10) gives "S 1 ...", so the
            // parent is 1.
            const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
            if (close > 0 && fields.size() > 1)
                children[fields[1].toLongLong()].append(p);
        }
    }
    const auto childrenOf = [&](int64_t p) {
        if (!childLists)
            return children.value(p);
        QList<int64_t> out;
        const QString tasks = QStringLiteral("/proc/%1/task").arg(p);
        // A children file lists only the children of its own thread, so the file of every thread
        // is read and the results are joined.
        for (const QString &t : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile f(tasks + QLatin1Char('/') + t + QStringLiteral("/children"));
            if (f.open(QIODevice::ReadOnly))
                for (const QByteArray &c : f.readAll().simplified().split(' '))
                    if (!c.isEmpty())
                        out.append(c.toLongLong());
        }
        return out;
    };
    // Returns the first number after the first line that starts with key. Both fields are reported
    // in kB, so the values can be added.
    const auto fieldKb = [](const QString &path, const QByteArray &key) -> std::optional<uint64_t> {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith(key))
                return line.mid(key.size()).trimmed().split(' ').value(0).toULongLong();
        return std::nullopt;
    };
    uint64_t kb = 0;
    QList<int64_t> todo{pid};
    // The seen set makes each pid count once, even when the lists repeat it or a reused pid
    // creates a loop.
    QSet<int64_t> seen;
    while (!todo.isEmpty()) {
        const int64_t p = todo.takeLast();
        if (seen.contains(p))
            continue;
        seen.insert(p);
        todo += childrenOf(p);
        std::optional<uint64_t> v = fieldKb(QStringLiteral("/proc/%1/smaps_rollup").arg(p), "Pss:");
        // A process without smaps_rollup falls back to its RSS; one that has vanished adds 0, so a
        // pid that is gone yields 0 overall.
        if (!v)
            v = fieldKb(QStringLiteral("/proc/%1/status").arg(p), "VmRSS:");
        kb += v.value_or(0);
    }
    return kb;
}

TFlashHelper::TFlashHelper(uint64_t parentWindow, QObject *parent) : QObject(parent), parentWindow_(parentWindow)
{
    // The interval sets the resolution of every timed decision here: restarts, hang limits,
    // measuring and pings.
    heartbeat_.setInterval(250);
    connect(&heartbeat_, &QTimer::timeout, this, &TFlashHelper::Heartbeat);
}

TFlashHelper::~TFlashHelper() { Close(); }

bool TFlashHelper::Start()
{
    // Clearing closed_ lets the heartbeat restart the helper again after a Close.
    closed_ = false;
    if (process_)
        return true;
    // A spare that has already said "ready" replaces a helper that ended, with no browser start to
    // wait for.
    if (spare_ && spare_->Ready) {
        // One is up already: it plays from now on.
        TakeSpare();
        return true;
    }
    // refused_ is permanent for this object. retryAtMs_ is in the future while the pause after a
    // failure lasts, and 0 means no pause.
    if (refused_ || (retryAtMs_ != 0 && MsBetween(NowMs(), retryAtMs_) > 0))
        return false;
    QString why;
    const QString program = Program.isEmpty() ? FindFlashHelper(&why) : Program;
    // An empty Program means the installed helper is searched for; tests set Program to a program
    // of their own.
    if (program.isEmpty() || parentWindow_ == 0) {
        refused_ = true;
        Trace(QStringLiteral("Flash items show their background colour: ") +
              (program.isEmpty() ? why : QStringLiteral("no X11 window to draw them in")));
        return false;
    }
    program_ = program;
    retryAtMs_ = 0;
    process_ = Launch();
    connect(process_, &QProcess::readyReadStandardOutput, this, &TFlashHelper::OnOutput);
    connect(process_, &QProcess::finished, this, &TFlashHelper::OnFinished);
    // A failed start emits no finished signal, so the failure is routed to OnFinished to count as
    // a failure and set the pause.
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            OnFinished();
    });
    reader_ = TFlashMessageReader();
    helperWindow_ = 0;
    watch_.Started(NowMs());
    nextMeasureMs_ = NowMs() + kMeasureMs;
    Trace(QStringLiteral("Flash helper: starting ") + program);
    process_->start(program, {QStringLiteral("--parent"), QString::number(parentWindow_)});
    heartbeat_.start();
    // process_ is null here only if OnFinished has already ended the helper after a failed start.
    return process_ != nullptr;
}

QProcess *TFlashHelper::Launch()
{
    auto *p = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The engine paints without OpenGL; the browser needs it.
    env.remove(QStringLiteral("QT_XCB_GL_INTEGRATION"));
    // The helper is forced onto X11 because it draws into the X11 window whose id is passed with
    // --parent.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    p->setProcessEnvironment(env);
    // Chromium talks a lot on standard error: only for the trace.
    if (qEnvironmentVariableIsSet("GB_TRACE"))
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    else
        p->setStandardErrorFile(QProcess::nullDevice());
    return p;
}

void TFlashHelper::StartSpare(uint64_t treeKb)
{
    Trace(QStringLiteral("Flash helper: its processes take %1 MB (over %2 MB): a new one starts, to take over "
                         "between items")
              .arg(treeKb / 1024)
              .arg(RenewAboveKb / 1024));
    // A spare has its own reader and is judged only by OnSpareOutput until it takes over. Its end
    // or failure to start drops it without counting as a helper failure.
    spare_ = std::make_unique<TSpare>();
    spare_->StartedMs = NowMs();
    spare_->Process = Launch();
    connect(spare_->Process, &QProcess::readyReadStandardOutput, this, &TFlashHelper::OnSpareOutput);
    connect(spare_->Process, &QProcess::finished, this, [this] { DropSpare(QStringLiteral("it ended")); });
    connect(spare_->Process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            DropSpare(QStringLiteral("it could not start"));
    });
    spare_->Process->start(program_, {QStringLiteral("--parent"), QString::number(parentWindow_)});
}

void TFlashHelper::OnSpareOutput()
{
    if (!spare_)
        return;
    TSpare &s = *spare_;
    s.Reader.Feed(s.Process->readAllStandardOutput());
    // Only what tells whether it can take over; the rest waits in its reader
    // for when it plays.
    while (spare_ && !s.Warm) {
        const std::optional<TFlashMessage> m = s.Reader.Next();
        if (!m)
            break;
        if (m->Verb == "window")
            s.Window = uint64_t(std::max<int64_t>(m->Number(0, 0), 0));
        else if (m->Verb == "ready")
            s.Ready = true;
        else if (m->Verb == "warm")
            s.Warm = true;
        else if (m->Verb == "error" || m->Verb == "panic")
            DropSpare(QString::fromUtf8(m->Args.value(0)));
    }
    if (spare_ && s.Reader.Broken())
        DropSpare(QStringLiteral("garbled output"));
    // Between items it takes over at once.
    if (spare_ && spare_->Warm && !itemOn_ && process_)
        TakeSpare();
}

void TFlashHelper::DropSpare(const QString &why)
{
    if (!spare_)
        return;
    Trace(QStringLiteral("Flash helper: the new one is ended (%1); the old one plays on").arg(why));
    QProcess *p = spare_->Process;
    // The spare is released first and then disconnected, so its finished handler cannot call
    // DropSpare again while it is being ended.
    spare_.reset();
    p->disconnect(this);
    EndProcess(p, EndGraceMs);
    // No new spare is tried for kSpareRetryMs, even if the tree is still too large.
    spareRetryAtMs_ = NowMs() + kSpareRetryMs;
}

void TFlashHelper::TakeSpare()
{
    // Callers must make sure spare_ is set; after the move spare_ is empty.
    std::unique_ptr<TSpare> s = std::move(spare_);
    if (process_) {
        QProcess *old = process_;
        process_ = nullptr;
        // The old helper is disconnected before it is ended, so its exit does not reach OnFinished
        // and is not counted as a failure.
        old->disconnect(this);
        EndProcess(old, EndGraceMs);
        Trace(QStringLiteral("Flash helper: the new one plays from now on"));
    }
    process_ = s->Process;
    // This removes the spare-stage connections (the DropSpare handlers and OnSpareOutput) before
    // the playing helper's handlers are attached.
    process_->disconnect(this);
    connect(process_, &QProcess::readyReadStandardOutput, this, &TFlashHelper::OnOutput);
    connect(process_, &QProcess::finished, this, &TFlashHelper::OnFinished);
    reader_ = std::move(s->Reader);
    helperWindow_ = s->Window;
    watch_.Started(NowMs());
    // The spare has already spoken, so the watch skips the start limit; without its "ready", the
    // page-load limit runs from now.
    watch_.Heard();
    if (s->Ready)
        watch_.Ready();
    nextMeasureMs_ = NowMs() + kMeasureMs;
    shown_ = false;
    heartbeat_.start();
    // Lines that came after the ones it was judged by.
    OnOutput();
}

void TFlashHelper::Close()
{
    closed_ = true;
    if (spare_) {
        QProcess *p = spare_->Process;
        spare_.reset();
        p->disconnect(this);
        // Close ends the spare too, so no helper keeps running after the run is over.
        EndProcess(p, EndGraceMs);
    }
    heartbeat_.stop();
    itemOn_ = false;
    // End(false) sets no retry pause, so a later Start can launch at once.
    End(false);
}

void TFlashHelper::End(bool failed)
{
    shown_ = false;
    if (failed) {
        ++failures_;
        // The pause doubles with each failure in a row: failures 1, 2 and 3 give 2000, 4000 and
        // 8000 ms, and the ninth (2000 << 8 = 512000) is capped at 300000. Capping the shift at 16
        // keeps 2000 << 16 within 32 bits.
        const int doublings = std::min(failures_ - 1, 16);
        retryAtMs_ = NowMs() + std::min<uint32_t>(kFirstRetryMs << doublings, kLongestRetryMs);
        // 0 means "start at once", so a deadline that wraps to 0 is moved to 1.
        if (retryAtMs_ == 0)
            retryAtMs_ = 1;
    }
    if (!process_)
        return;
    QProcess *p = process_;
    process_ = nullptr;
    p->disconnect(this);
    EndProcess(p, EndGraceMs);
}

void TFlashHelper::Kill(const QString &why)
{
    Trace(QStringLiteral("Flash helper ended: %1; Flash items show their background colour until it is back").arg(why));
    End(true);
}

void TFlashHelper::OnFinished()
{
    if (!process_)
        return;
    QProcess *p = process_;
    // The reason is read before End hands the process to EndProcess, and the trace comes after End
    // so that it shows the new pause.
    const QString how = p->error() == QProcess::FailedToStart ? QStringLiteral("could not start")
                        : p->exitStatus() == QProcess::CrashExit
                            ? QStringLiteral("crashed")
                            : QStringLiteral("ended with status %1").arg(p->exitCode());
    End(true);
    Trace(QStringLiteral("Flash helper %1; Flash items show their background colour; started again in %2 ms")
              .arg(how)
              .arg(MsBetween(NowMs(), retryAtMs_)));
}

void TFlashHelper::Send(const QByteArray &line)
{
    if (!process_)
        return;
    // Pings and queries go out every heartbeat and are left out of the trace; a load line is
    // traced only up to its first newline, since the movie bytes follow it.
    if (!line.startsWith("query ") && !line.startsWith("ping "))
        Trace(QByteArray("Flash helper <- ") +
              (line.startsWith("load ") ? line.left(line.indexOf('\n')) + " bytes" : line.trimmed()));
    process_->write(line);
}

void TFlashHelper::OnOutput()
{
    if (!process_)
        return;
    reader_.Feed(process_->readAllStandardOutput());
    // process_ is checked on each turn because handling a line can end the helper; lines left in
    // the reader are then dropped with it.
    while (process_) {
        const std::optional<TFlashMessage> m = reader_.Next();
        if (!m)
            break;
        Handle(*m);
    }
    if (process_ && reader_.Broken())
        Kill(QStringLiteral("garbled output"));
}

void TFlashHelper::Handle(const TFlashMessage &m)
{
    // Any line at all lifts the start limit, even one of an unknown verb.
    watch_.Heard();
    if (m.Verb == "pong") {
        watch_.Ponged(uint32_t(m.Number(0, 0)));
    } else if (m.Verb == "window") {
        helperWindow_ = uint64_t(std::max<int64_t>(m.Number(0, 0), 0));
    } else if (m.Verb == "renderer") {
        Trace(QStringLiteral("Flash helper: Ruffle draws with its %1 renderer: %2")
                  .arg(QString::fromUtf8(m.Args.value(0)), QString::fromUtf8(m.Args.value(1))));
    } else if (m.Verb == "ready") {
        watch_.Ready();
        Trace(QStringLiteral("Flash helper ready"));
    } else if (m.Verb == "playing") {
        watch_.Answered(uint32_t(m.Number(0, 0)));
        // Ruffle gave up on a movie it showed: its panel's colour instead.
        if (itemOn_ && shown_ && !movieFailed_ && m.Number(1, 1) == 0) {
            Trace(QStringLiteral("Flash helper: the movie stopped; its background colour shows"));
            GiveUpMovie();
        }
    } else if (m.Verb == "shown") {
        // Only the first "shown" of an item counts, and it sets failures_ back to 0, so the next
        // failure pauses for kFirstRetryMs again.
        if (itemOn_ && !shown_) {
            shown_ = true;
            shownAtMs_ = NowMs();
            still_ = false;
            failures_ = 0;
            Trace(QStringLiteral("Flash helper: first frame on screen %1 ms after the item began")
                      .arg(MsBetween(itemStartMs_, NowMs())));
        }
    } else if (m.Verb == "still") {
        if (itemOn_ && shown_)
            still_ = m.Number(0, 0) != 0;
    } else if (m.Verb == "panic") {
        // The helper reloads its page; the next movie waits for it.
        Trace(QStringLiteral("Flash helper: the player panicked (%1); its page starts again")
                  .arg(QString::fromUtf8(m.Args.value(0))));
        // The page clock restarts, so the reload gets the full kReadyMs before it counts as
        // hanging.
        watch_.Reloading(NowMs());
        if (itemOn_ && !movieFailed_)
            GiveUpMovie();
    } else if (m.Verb == "error") {
        Trace(QStringLiteral("Flash helper: ") + QString::fromUtf8(m.Args.value(0)));
        if (itemOn_ && !movieFailed_)
            GiveUpMovie();
    } else if (m.Verb == "fscommand") {
        Trace(QByteArray("Flash helper -> fscommand ") + m.Args.value(0));
        if (itemOn_ && onFSCommand)
            onFSCommand(QString::fromUtf8(m.Args.value(0)), QString::fromUtf8(m.Args.value(1)));
    }
}

void TFlashHelper::GiveUpMovie()
{
    // Plays turns false while the item stays on, so Play and SetMuted still reach the helper but
    // callers show the colour panel.
    movieFailed_ = true;
    if (helperWindow_ && HideWindow)
        HideWindow(helperWindow_);
    Send("stop\n");
}

void TFlashHelper::Heartbeat()
{
    if (!process_) {
        // After a failure the helper comes back by itself once its pause is
        // over, ready for the next movie.
        if (closed_ || refused_ || !Start())
            return;
    }
    // Answers that wait in the pipe (the engine itself was busy) count
    // before anything is judged; a poll, never a wait.
    process_->waitForReadyRead(0);
    OnOutput();
    if (!process_)
        return;
    const uint32_t now = NowMs();
    const QString hangs = watch_.Hangs(now);
    if (!hangs.isEmpty()) {
        Kill(hangs);
        return;
    }
    // A spare is given the same kReadyMs as a page load to become warm, measured from its own
    // start.
    if (spare_ && !spare_->Warm && MsBetween(spare_->StartedMs, now) > int32_t(TFlashHelperWatch::kReadyMs))
        DropSpare(QStringLiteral("not ready in time"));
    // Measuring stops while a spare exists, since one replacement at a time is enough.
    if (!spare_ && MsBetween(nextMeasureMs_, now) >= 0) {
        nextMeasureMs_ = now + kMeasureMs;
        const uint64_t kb = ProcessTreeKb(process_->processId());
        if (kb > RenewAboveKb && MsBetween(spareRetryAtMs_, now) >= 0 && !program_.isEmpty())
            StartSpare(kb);
    }
    if (const uint32_t serial = watch_.PingDue(now))
        Send(FormatFlashLine("ping", {QByteArray::number(serial)}));
    if (const uint32_t serial = watch_.QueryDue(now))
        Send(FormatFlashLine("query", {QByteArray::number(serial)}));
}

// A new item number is taken and the item's flags are cleared before Start, so when the helper
// cannot run the caller still gets a number for which Plays is false.
uint64_t TFlashHelper::BeginItem(const QByteArray &movie, uint32_t rgb, const Rect &panel, bool muted)
{
    ++lastItem_;
    item_ = lastItem_;
    itemOn_ = false;
    shown_ = false;
    still_ = false;
    movieFailed_ = false;
    // Between items: a warm new helper takes over from one grown too big.
    if (spare_ && spare_->Warm && process_)
        TakeSpare();
    if (!Start())
        return item_;
    itemOn_ = true;
    itemStartMs_ = NowMs();
    // The colour goes as six hex digits: 0x00FF00 gives "ff00", which is padded to "00ff00". The
    // order is background, place, mute, then load.
    Send(FormatFlashLine("background", {QByteArray::number(rgb & 0xFFFFFF, 16).rightJustified(6, '0')}));
    Send(FormatFlashLine("place", {QByteArray::number(panel.left), QByteArray::number(panel.top),
                                   QByteArray::number(panel.width()), QByteArray::number(panel.height())}));
    Send(FormatFlashLine("mute", {muted ? "1" : "0"}));
    Send(FormatFlashLoad(movie));
    return item_;
}

void TFlashHelper::Play(uint64_t item)
{
    // Calls for an earlier item, or for one whose start failed, are ignored; the same guard is
    // used in StopItem and SetMuted.
    if (item == item_ && itemOn_)
        Send("play\n");
}

void TFlashHelper::StopItem(uint64_t item)
{
    if (item != item_ || !itemOn_)
        return;
    itemOn_ = false;
    shown_ = false;
    // The window is hidden from the engine's side at once, without waiting for the helper to act
    // on "stop".
    if (helperWindow_ && HideWindow)
        HideWindow(helperWindow_);
    Send("stop\n");
}

void TFlashHelper::SetMuted(uint64_t item, bool muted)
{
    if (item == item_ && itemOn_)
        Send(FormatFlashLine("mute", {muted ? "1" : "0"}));
}

// True only while a helper runs, the item is current and on, and its movie has not been given up.
bool TFlashHelper::Plays(uint64_t item) const { return process_ && item == item_ && itemOn_ && !movieFailed_; }

} // namespace gb
