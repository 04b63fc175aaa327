// The video export: frames from the show as they are rendered, and the sound
// track mixed by the export's clock, go straight into the encoder; the file
// is written under a temporary name in its folder and takes its name only
// when complete, so an interrupted export leaves nothing behind.
#include "app/export_run.h"

#include "app/fullscreen_show.h"
#include "app/sswindow.h"
#include "display/scheduler.h"
#include "encode/video_writer.h"
#include "platform/stats.h"
#include "trans/catalogue.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gb {

TRoundsEnd::TRoundsEnd(TShowExport &run, int rounds)
    : run_(run), rounds_(rounds), loadsAtStart_(run.LoadsAtStart())
{
    TSlideShow &show = run.Show().Show();
    items_ = show.Items().ItemCount();
    for (int i = 0; i < items_; ++i) {
        TItemInfo info;
        const bool have = show.Items().ItemInfo(i, info);
        const int32_t speed = have && info.ItemEffectSpeed != -1 ? info.ItemEffectSpeed : show.Config.EffectSpeed;
        guessMs_ += SlideIntervalMs(show.Config.Seconds, i, items_, have ? info.ItemSeconds : -1) +
                    SpeedDurations(speed);
    }
    // A single item comes in once, without a transition, and stays: a round
    // is its time.
    if (items_ == 1) {
        TItemInfo info;
        const bool have = show.Items().ItemInfo(0, info);
        singleMs_ = SlideIntervalMs(show.Config.Seconds, 0, 1, have ? info.ItemSeconds : -1);
        guessMs_ = singleMs_;
    }
    guessMs_ *= rounds;
}

bool TRoundsEnd::Over(int k, int fps)
{
    if (items_ <= 0)
        return true;
    const uint64_t loads = RunStats().SlideChanges.load() - loadsAtStart_;
    if (loads > uint64_t(items_) * uint64_t(rounds_))
        return true;
    // A single video plays over and over without being brought in again.
    if (items_ == 1) {
        const int64_t video = run_.Media().FirstVideoMs();
        return int64_t(ExportFrameTime(k, fps)) >= (video > 0 ? video : singleMs_) * rounds_;
    }
    return false;
}

int TRoundsEnd::GuessFrames(int fps) const { return int(std::max<int64_t>(1, guessMs_ * fps / 1000)); }

TExportProgress::TExportProgress(int total, bool terminal) : terminal_(terminal) { shown_.start(); }

QString TExportProgress::BarLine(int done, int total, double secondsLeft)
{
    constexpr int kWidth = 30;
    total = std::max(total, std::max(done, 1));
    const int filled = int(int64_t(done) * kWidth / total);
    QString left = QStringLiteral("--:--");
    if (secondsLeft >= 0) {
        const int s = int(std::lround(secondsLeft));
        left = QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("export: [%1%2] %3% %4/%5 frames, %6 left")
        .arg(QString(filled, QLatin1Char('#')), QString(kWidth - filled, QLatin1Char('.')))
        .arg(int(int64_t(done) * 100 / total), 3)
        .arg(done)
        .arg(total)
        .arg(left);
}

void TExportProgress::Step(int done, int total, double secondsLeft)
{
    if (terminal_) {
        // Ten times a second is all a reader can follow.
        if (open_ && shown_.elapsed() < 100)
            return;
        shown_.restart();
        std::fprintf(stderr, "\r%s", qPrintable(BarLine(done, total, secondsLeft)));
        std::fflush(stderr);
        open_ = true;
        return;
    }
    const int tenth = int(int64_t(done) * 10 / std::max(total, 1));
    if (tenth > lastTenth_ && tenth < 10) {
        lastTenth_ = tenth;
        std::fprintf(stderr, "export: %d%%\n", tenth * 10);
    }
}

void TExportProgress::Finish(int done, bool complete)
{
    if (open_ && complete)
        std::fprintf(stderr, "\r%s", qPrintable(BarLine(done, done, 0)));
    if (open_)
        std::fputc('\n', stderr);
    open_ = false;
    if (!terminal_ && complete)
        std::fprintf(stderr, "export: 100%%\n");
}

namespace {

// Ctrl+C, SIGTERM and SIGHUP end the export between frames. A second one
// ends the process at once, its temporary file deleted first.
volatile sig_atomic_t stopSignal = 0;
char tempPath[4096];

void OnStopSignal(int sig)
{
    if (stopSignal) {
        if (tempPath[0])
            ::unlink(tempPath);
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    stopSignal = sig;
}

class TStopSignals {
public:
    TStopSignals()
    {
        stopSignal = 0;
        struct sigaction sa{};
        sa.sa_handler = OnStopSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        for (int i = 0; i < 3; ++i)
            ::sigaction(kSignals[i], &sa, &old_[i]);
    }
    ~TStopSignals()
    {
        for (int i = 0; i < 3; ++i)
            ::sigaction(kSignals[i], &old_[i], nullptr);
        tempPath[0] = 0;
    }

private:
    static constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction old_[3];
};

} // namespace

int RemoveStaleExportParts(const QString &folder)
{
    // The names QTemporaryFile gives below: "." + video name + "." + six
    // letters or digits + ".part".
    static const QRegularExpression partName(
        QStringLiteral("^\\..+\\.(mp4|webm|mkv)\\.[A-Za-z0-9]{6}\\.part$"), QRegularExpression::CaseInsensitiveOption);
    int removed = 0;
    const QFileInfoList parts = QDir(folder).entryInfoList({QStringLiteral(".*.part")},
                                                          QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &part : parts) {
        if (!partName.match(part.fileName()).hasMatch() || part.ownerId() != ::getuid())
            continue;
        const QByteArray path = QFile::encodeName(part.filePath());
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        // A running export holds its file's lock until it ends; the kernel
        // drops it with the process, however that ended.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

int RunVideoExport(const QString &saverPath, const TExportOptions &options)
{
    const QFileInfo target(options.Video);
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir() || !QFileInfo(folder).isWritable()) {
        std::fprintf(stderr, "export: cannot write to the folder \"%s\"\n", qPrintable(folder));
        return 1;
    }
    if (target.isDir()) {
        std::fprintf(stderr, "export: \"%s\" is a folder\n", qPrintable(options.Video));
        return 1;
    }
    const TStopSignals stopSignals;
    TShowExport run(saverPath, options);
    QString why;
    if (!run.Open(&why)) {
        TSSWindow::ShowPackageError(QStringLiteral("Screen Saver"), why);
        return 1;
    }
    RemoveStaleExportParts(folder);
    // Hidden, in the same folder, so the finished file takes its name in one step.
    QTemporaryFile temp(QDir(folder).filePath(QStringLiteral(".%1.XXXXXX.part").arg(target.fileName())));
    if (!temp.open()) {
        std::fprintf(stderr, "export: cannot write to the folder \"%s\": %s\n", qPrintable(folder),
                     qPrintable(temp.errorString()));
        return 1;
    }
    // Held open and locked while the export runs (the encoder writes it by
    // its name): the next export to this folder removes it only once this
    // one is gone, even if it was killed outright.
    ::flock(temp.handle(), LOCK_EX | LOCK_NB);
    const QByteArray tempName = QFile::encodeName(temp.fileName());
    if (size_t(tempName.size()) < sizeof tempPath)
        std::memcpy(tempPath, tempName.constData(), size_t(tempName.size()) + 1);

    TVideoWriter writer;
    if (!writer.Open(temp.fileName(), options.Video, options.Size, options.Fps, &why)) {
        std::fprintf(stderr, "export: %s\n", qPrintable(why));
        return 1;
    }
    std::optional<TRoundsEnd> rounds;
    if (options.Rounds > 0)
        rounds.emplace(run, options.Rounds);
    TExportProgress progress(options.Frames, ::isatty(STDERR_FILENO) == 1);
    QElapsedTimer wall;
    wall.start();
    TPcm sound;
    int frames = options.Frames;
    for (int k = 0; k < frames; ++k) {
        if (stopSignal)
            break;
        const TBitmap32 &frame = run.Frame(k);
        if (rounds && rounds->Over(k, options.Fps)) {
            frames = k;
            break;
        }
        // The sound up to this frame's time: everything that started by now
        // is known.
        run.Media().MixUpTo(TShowExport::kEpoch + ExportFrameTime(k, options.Fps), sound);
        if (!writer.PushSound(sound, &why) || !writer.PushFrame(frame, &why)) {
            progress.Finish(k, false);
            std::fprintf(stderr, "export: encoding failed: %s\n", qPrintable(why));
            return 1;
        }
        const int total = rounds ? std::max(rounds->GuessFrames(options.Fps), k + 1) : frames;
        const double perFrame = double(wall.elapsed()) / 1000.0 / (k + 1);
        progress.Step(k + 1, total, k >= 2 ? perFrame * (total - k - 1) : -1);
    }
    if (stopSignal) {
        writer.Abort();
        progress.Finish(0, false);
        std::fprintf(stderr, "export: interrupted; no video written\n");
        return 128 + int(stopSignal);
    }
    if (frames < 1) {
        std::fprintf(stderr, "export: the show has nothing to show\n");
        return 1;
    }
    // The sound track runs to the end of the last frame.
    const uint32_t endMs = ExportFrameTime(frames, options.Fps);
    run.RunTo(endMs);
    run.Media().MixUpTo(TShowExport::kEpoch + endMs, sound);
    if (!writer.PushSound(sound, &why) || !writer.Finish(&why, [] { return stopSignal != 0; })) {
        progress.Finish(frames, false);
        if (stopSignal)
            std::fprintf(stderr, "export: interrupted; no video written\n");
        else
            std::fprintf(stderr, "export: encoding failed: %s\n", qPrintable(why));
        return stopSignal ? 128 + int(stopSignal) : 1;
    }
    progress.Finish(frames, true);
    // A temporary file is the user's alone; the video gets a new file's
    // permissions, then takes its name (the temporary one is gone with it).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(tempName.constData(), 0666 & ~mask);
    if (::rename(tempName.constData(), QFile::encodeName(options.Video).constData()) != 0) {
        std::fprintf(stderr, "export: cannot name the video \"%s\": %s\n", qPrintable(options.Video),
                     std::strerror(errno));
        return 1;
    }
    temp.setAutoRemove(false);
    tempPath[0] = 0;
    const double seconds = double(wall.elapsed()) / 1000.0;
    std::fprintf(stderr, "export: %s: %d frames (%.2f s of video) in %.1f s, %s\n", qPrintable(options.Video), frames,
                 double(frames) / options.Fps, seconds, qPrintable(writer.Description()));
    return 0;
}

} // namespace gb
