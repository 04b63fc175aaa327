#include "studio/preview_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTimer>
#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace gb {

TPreviewProcess::TPreviewProcess(QObject *parent) : QObject(parent) {}

TPreviewProcess::~TPreviewProcess()
{
    const QList<QProcess *> engines = findChildren<QProcess *>(QString(), Qt::FindDirectChildrenOnly);
    for (QProcess *p : engines) {
        p->disconnect(this);
        if (p->state() != QProcess::NotRunning)
            p->terminate();
    }
    // The engine ends in order within a moment (its own files removed); the
    // studio is ending, so a short wait is all it gets.
    const QDeadlineTimer deadline(1000);
    for (QProcess *p : engines)
        if (p->state() != QProcess::NotRunning && !p->waitForFinished(int(std::max<qint64>(deadline.remainingTime(), 1))))
            p->kill();
    for (QProcess *p : engines)
        if (p->state() != QProcess::NotRunning)
            p->waitForFinished(500);
}

void TPreviewProcess::Start(const QString &program, const QStringList &args)
{
    Stop();
    auto *p = new QProcess(this);
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    const pid_t studio = ::getpid();
    // The engine runs below the window and its thumbnails, and gets SIGTERM
    // when the studio ends in any way, a SIGKILL included; a studio gone
    // before the call leaves it to end at once.
    p->setChildProcessModifier([studio] {
        ::setpriority(PRIO_PROCESS, 0, kNice);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != studio)
            ::_exit(1);
    });
    connect(p, &QProcess::finished, this, [this, p](int code, QProcess::ExitStatus status) {
        if (p == current_) {
            current_ = nullptr;
            if (status == QProcess::CrashExit)
                emit Failed(tr("the engine crashed"));
            else if (code != 0)
                emit Failed(tr("the engine ended with status %1").arg(code));
        }
        p->deleteLater();
    });
    connect(p, &QProcess::errorOccurred, this, [this, p](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        if (p == current_) {
            current_ = nullptr;
            emit Failed(p->errorString());
        }
        p->deleteLater();
    });
    current_ = p;
    p->start(program, args);
}

void TPreviewProcess::Stop()
{
    QProcess *p = current_;
    current_ = nullptr;
    if (!p || p->state() == QProcess::NotRunning)
        return;
    p->terminate();
    // The timer goes with the process once it has ended and been deleted.
    QTimer::singleShot(kStopGraceMs, p, [p] { p->kill(); });
}

bool TPreviewProcess::Running() const { return current_ && current_->state() != QProcess::NotRunning; }

qint64 TPreviewProcess::Pid() const { return current_ ? current_->processId() : 0; }

int TPreviewProcess::Alive() const
{
    int n = 0;
    for (const QProcess *p : findChildren<QProcess *>(QString(), Qt::FindDirectChildrenOnly))
        n += p->state() != QProcess::NotRunning;
    return n;
}

} // namespace gb
