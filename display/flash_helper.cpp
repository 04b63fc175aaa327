#include "display/flash_helper.h"

#include "platform/clock.h"
#include "platform/trace.h"

#include <QCoreApplication>
#include <algorithm>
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
}

uint32_t TFlashHelperWatch::QueryDue(uint32_t nowMs)
{
    if (!ready_ || outstanding_)
        return 0;
    if (++serial_ == 0)
        ++serial_;
    outstanding_ = nowMs;
    return serial_;
}

bool TFlashHelperWatch::Answered(uint32_t serial)
{
    if (!outstanding_ || serial != serial_)
        return false;
    outstanding_.reset();
    return true;
}

bool TFlashHelperWatch::Hangs(uint32_t nowMs) const
{
    if (!ready_)
        return MsBetween(startedMs_, nowMs) > int32_t(kStartMs);
    return outstanding_ && MsBetween(*outstanding_, nowMs) > int32_t(kAnswerMs);
}

TFlashHelper::TFlashHelper(uint64_t parentWindow, QObject *parent) : QObject(parent), parentWindow_(parentWindow)
{
    heartbeat_.setInterval(250);
    connect(&heartbeat_, &QTimer::timeout, this, &TFlashHelper::Heartbeat);
}

TFlashHelper::~TFlashHelper() { Close(); }

bool TFlashHelper::Start()
{
    if (process_)
        return true;
    if (refused_ || starts_ >= kMaxStarts)
        return false;
    QString why;
    const QString program = Program.isEmpty() ? FindFlashHelper(&why) : Program;
    if (program.isEmpty() || parentWindow_ == 0) {
        refused_ = true;
        Trace(QStringLiteral("Flash items show their background colour: ") +
              (program.isEmpty() ? why : QStringLiteral("no X11 window to draw them in")));
        return false;
    }
    ++starts_;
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
    if (process_)
        heartbeat_.start();
    return process_ != nullptr;
}

void TFlashHelper::Close()
{
    heartbeat_.stop();
    itemOn_ = false;
    if (!process_)
        return;
    QProcess *p = process_;
    process_ = nullptr;
    p->disconnect(this);
    p->kill();
    p->waitForFinished(1000);
    delete p;
}

void TFlashHelper::Kill(const QString &why)
{
    Trace(QStringLiteral("Flash helper killed: %1; Flash items show their background colour").arg(why));
    Close();
}

void TFlashHelper::OnFinished()
{
    if (!process_)
        return;
    QProcess *p = process_;
    process_ = nullptr;
    heartbeat_.stop();
    shown_ = false;
    const QString how = p->error() == QProcess::FailedToStart ? QStringLiteral("could not start")
                        : p->exitStatus() == QProcess::CrashExit
                            ? QStringLiteral("crashed")
                            : QStringLiteral("ended with status %1").arg(p->exitCode());
    Trace(QStringLiteral("Flash helper %1; Flash items show their background colour").arg(how));
    p->disconnect(this);
    p->deleteLater();
}

void TFlashHelper::Send(const QByteArray &line)
{
    if (!process_)
        return;
    if (!line.startsWith("query "))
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
    if (m.Verb == "window") {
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
            Trace(QStringLiteral("Flash helper: first frame on screen %1 ms after the item began")
                      .arg(MsBetween(itemStartMs_, NowMs())));
        }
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
        heartbeat_.stop();
        return;
    }
    const uint32_t now = NowMs();
    if (watch_.Hangs(now)) {
        Kill(watch_.IsReady() ? QStringLiteral("no answer for %1 ms").arg(TFlashHelperWatch::kAnswerMs)
                              : QStringLiteral("not ready after %1 ms").arg(TFlashHelperWatch::kStartMs));
        return;
    }
    if (const uint32_t serial = watch_.QueryDue(now))
        Send(FormatFlashLine("query", {QByteArray::number(serial)}));
}

uint64_t TFlashHelper::BeginItem(const QByteArray &movie, uint32_t rgb, const Rect &panel, bool muted)
{
    ++lastItem_;
    item_ = lastItem_;
    itemOn_ = false;
    shown_ = false;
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
