#include "display/flash_helper.h"

#include "platform/clock.h"
#include "platform/trace.h"

#include <QCoreApplication>
#include <algorithm>
#include <csignal>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>

namespace gb {

QString FindFlashHelper(QString *why)
{
#if GB_FLASH_HELPER
    // The build tree's first (tests, a developer's runs), then where
    // cmake --install and the Debian package put it.
    const QString appDir = QCoreApplication::applicationDirPath();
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
        if (QFileInfo::exists(QDir(program.absolutePath()).filePath(QStringLiteral("ruffle/ruffle.js"))))
            return program.canonicalFilePath();
        withoutRuffle = program.absoluteFilePath();
    }
    if (why)
        *why = withoutRuffle.isEmpty() ? QStringLiteral("glimmerbox-flash is not installed")
                                       : QStringLiteral("no Ruffle beside ") + withoutRuffle;
    return {};
#else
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
    query_.Since.reset();
}

uint32_t TFlashHelperWatch::TAsk::Ask(bool allowed, uint32_t nowMs)
{
    if (!allowed || Since)
        return 0;
    Since = nowMs;
    if (++Serial == 0)
        ++Serial;
    return Serial;
}

bool TFlashHelperWatch::TAsk::Answer(uint32_t serial)
{
    if (!Since || serial != Serial)
        return false;
    Since.reset();
    return true;
}

uint32_t TFlashHelperWatch::PingDue(uint32_t nowMs) { return ping_.Ask(heard_, nowMs); }

bool TFlashHelperWatch::Ponged(uint32_t serial) { return ping_.Answer(serial); }

uint32_t TFlashHelperWatch::QueryDue(uint32_t nowMs) { return query_.Ask(ready_, nowMs); }

bool TFlashHelperWatch::Answered(uint32_t serial) { return query_.Answer(serial); }

QString TFlashHelperWatch::Hangs(uint32_t nowMs) const
{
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
    static QList<QProcess *> list;
    return list;
}

void KillLeftovers()
{
    for (QProcess *p : std::as_const(Ending())) {
        p->disconnect();
        if (p->processId() > 0)
            ::kill(pid_t(p->processId()), SIGKILL);
    }
    Ending().clear();
}

void EndProcess(QProcess *p, int graceMs)
{
    static const bool hooked = [] {
        qAddPostRoutine(KillLeftovers);
        return true;
    }();
    (void)hooked;
    p->setParent(nullptr);
    Ending().append(p);
    QObject::connect(p, &QProcess::finished, p, [p] {
        Ending().removeOne(p);
        p->deleteLater();
    });
    if (p->state() == QProcess::NotRunning) {
        Ending().removeOne(p);
        p->deleteLater();
        return;
    }
    // The helper quits at the end of its input or at SIGTERM, taking the
    // browser's processes with it; SIGKILL only when it does not in time.
    p->closeWriteChannel();
    p->terminate();
    QTimer::singleShot(graceMs, p, [p] {
        if (p->state() != QProcess::NotRunning)
            p->kill();
    });
}

} // namespace

TFlashHelper::TFlashHelper(uint64_t parentWindow, QObject *parent) : QObject(parent), parentWindow_(parentWindow)
{
    heartbeat_.setInterval(250);
    connect(&heartbeat_, &QTimer::timeout, this, &TFlashHelper::Heartbeat);
}

TFlashHelper::~TFlashHelper() { Close(); }

bool TFlashHelper::Start()
{
    closed_ = false;
    if (process_)
        return true;
    if (refused_ || (retryAtMs_ != 0 && MsBetween(NowMs(), retryAtMs_) > 0))
        return false;
    QString why;
    const QString program = Program.isEmpty() ? FindFlashHelper(&why) : Program;
    if (program.isEmpty() || parentWindow_ == 0) {
        refused_ = true;
        Trace(QStringLiteral("Flash items show their background colour: ") +
              (program.isEmpty() ? why : QStringLiteral("no X11 window to draw them in")));
        return false;
    }
    retryAtMs_ = 0;
    process_ = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The engine paints without OpenGL; the browser needs it.
    env.remove(QStringLiteral("QT_XCB_GL_INTEGRATION"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process_->setProcessEnvironment(env);
    // Chromium talks a lot on standard error: only for the trace.
    if (qEnvironmentVariableIsSet("GB_TRACE"))
        process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    else
        process_->setStandardErrorFile(QProcess::nullDevice());
    connect(process_, &QProcess::readyReadStandardOutput, this, &TFlashHelper::OnOutput);
    connect(process_, &QProcess::finished, this, &TFlashHelper::OnFinished);
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            OnFinished();
    });
    reader_ = TFlashMessageReader();
    helperWindow_ = 0;
    watch_.Started(NowMs());
    Trace(QStringLiteral("Flash helper: starting ") + program);
    process_->start(program, {QStringLiteral("--parent"), QString::number(parentWindow_)});
    heartbeat_.start();
    return process_ != nullptr;
}

void TFlashHelper::Close()
{
    closed_ = true;
    heartbeat_.stop();
    itemOn_ = false;
    End(false);
}

void TFlashHelper::End(bool failed)
{
    shown_ = false;
    if (failed) {
        ++failures_;
        const int doublings = std::min(failures_ - 1, 16);
        retryAtMs_ = NowMs() + std::min<uint32_t>(kFirstRetryMs << doublings, kLongestRetryMs);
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
    watch_.Heard();
    if (m.Verb == "pong") {
        watch_.Ponged(uint32_t(m.Number(0, 0)));
    } else if (m.Verb == "window") {
        helperWindow_ = uint64_t(std::max<int64_t>(m.Number(0, 0), 0));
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
    if (const uint32_t serial = watch_.PingDue(now))
        Send(FormatFlashLine("ping", {QByteArray::number(serial)}));
    if (const uint32_t serial = watch_.QueryDue(now))
        Send(FormatFlashLine("query", {QByteArray::number(serial)}));
}

uint64_t TFlashHelper::BeginItem(const QByteArray &movie, uint32_t rgb, const Rect &panel, bool muted)
{
    ++lastItem_;
    item_ = lastItem_;
    itemOn_ = false;
    shown_ = false;
    still_ = false;
    movieFailed_ = false;
    if (!Start())
        return item_;
    itemOn_ = true;
    itemStartMs_ = NowMs();
    Send(FormatFlashLine("background", {QByteArray::number(rgb & 0xFFFFFF, 16).rightJustified(6, '0')}));
    Send(FormatFlashLine("place", {QByteArray::number(panel.left), QByteArray::number(panel.top),
                                   QByteArray::number(panel.width()), QByteArray::number(panel.height())}));
    Send(FormatFlashLine("mute", {muted ? "1" : "0"}));
    Send(FormatFlashLoad(movie));
    return item_;
}

void TFlashHelper::Play(uint64_t item)
{
    if (item == item_ && itemOn_)
        Send("play\n");
}

void TFlashHelper::StopItem(uint64_t item)
{
    if (item != item_ || !itemOn_)
        return;
    itemOn_ = false;
    shown_ = false;
    if (helperWindow_ && HideWindow)
        HideWindow(helperWindow_);
    Send("stop\n");
}

void TFlashHelper::SetMuted(uint64_t item, bool muted)
{
    if (item == item_ && itemOn_)
        Send(FormatFlashLine("mute", {muted ? "1" : "0"}));
}

bool TFlashHelper::Plays(uint64_t item) const { return process_ && item == item_ && itemOn_ && !movieFailed_; }

} // namespace gb
