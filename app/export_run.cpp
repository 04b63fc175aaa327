#include "app/export_run.h"

#include "app/fullscreen_show.h"
#include "app/runstate.h"
#include "app/sswindow.h"
#include "overlays/overlay_animation.h"
#include "platform/folders.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "platform/stats.h"
#include "trans/transition.h"

#include <QAbstractEventDispatcher>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace gb {
namespace {

constexpr uint32_t kExportEpoch = TShowExport::kEpoch;
constexpr uint64_t kExportSeed = 0x5EED0F5C4EE75ull;
constexpr int kMaxSide = 8192;
constexpr qint64 kMaxPixels = qint64(8192) * 4320;
constexpr int kMaxFps = 240;
constexpr int kMaxFrames = 99999;  // the five digits of the frame names
constexpr int kMaxVideoSeconds = 6 * 3600;
constexpr int kMaxRounds = 1000;

QString FrameName(int k) { return QStringLiteral("frame-%1.png").arg(k + 1, 5, 10, QLatin1Char('0')); }

} // namespace

bool IsExportRun(const QStringList &arguments)
{
    for (const QString &a : arguments)
        for (const char *name : {"--export", "--export-video"})
            if (a == QLatin1String(name) || a.startsWith(QLatin1String(name) + QLatin1Char('=')))
                return true;
    return false;
}

uint32_t ExportFrameTime(int k, int fps)
{
    if (fps <= 0 || k <= 0)
        return 0;
    return uint32_t((int64_t(k) * 2000 + fps) / (2 * int64_t(fps)));
}

bool ParseExportOptions(const QStringList &arguments, TExportOptions &out, QString *error)
{
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    TExportOptions o;
    bool haveDir = false;
    QString seconds;
    QString rounds;
    for (int i = 0; i < arguments.size(); ++i) {
        QString name = arguments.at(i);
        QString value;
        bool inlineValue = false;
        if (name.startsWith(QLatin1String("--")) && name.contains(QLatin1Char('='))) {
            value = name.mid(name.indexOf(QLatin1Char('=')) + 1);
            name = name.left(name.indexOf(QLatin1Char('=')));
            inlineValue = true;
        }
        static const QStringList known = {"--export", "--export-video", "--size", "--fps", "--seconds", "--rounds",
                                          "--start"};
        if (!known.contains(name))
            return fail(QStringLiteral("unknown export option \"%1\"").arg(name));
        if (!inlineValue) {
            if (i + 1 >= arguments.size())
                return fail(QStringLiteral("%1 needs a value").arg(name));
            value = arguments.at(++i);
        }
        if (name == QLatin1String("--export")) {
            if (value.isEmpty())
                return fail(QStringLiteral("--export needs a folder"));
            if (haveDir)
                return fail(QStringLiteral("--export and --export-video: only one of them"));
            o.Dir = value;
            haveDir = true;
        } else if (name == QLatin1String("--export-video")) {
            const QString ext = QFileInfo(value).suffix().toLower();
            if (ext != QLatin1String("mp4") && ext != QLatin1String("webm") && ext != QLatin1String("mkv"))
                return fail(QStringLiteral("--export-video \"%1\" does not end in .mp4, .webm or .mkv").arg(value));
            if (QFileInfo(value).fileName().startsWith(QLatin1Char('.')) && QFileInfo(value).completeBaseName().isEmpty())
                return fail(QStringLiteral("--export-video \"%1\" has no name before its ending").arg(value));
            if (haveDir)
                return fail(QStringLiteral("--export and --export-video: only one of them"));
            o.Video = value;
            haveDir = true;
        } else if (name == QLatin1String("--rounds")) {
            rounds = value;
        } else if (name == QLatin1String("--size")) {
            static const QRegularExpression form(QStringLiteral("^([0-9]{1,5})[xX]([0-9]{1,5})$"));
            const auto m = form.match(value);
            const int w = m.hasMatch() ? m.captured(1).toInt() : 0;
            const int h = m.hasMatch() ? m.captured(2).toInt() : 0;
            if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide || qint64(w) * h > kMaxPixels)
                return fail(QStringLiteral("--size \"%1\" is not WIDTHxHEIGHT with sides 1 to %2 (at most %3 pixels)")
                                .arg(value)
                                .arg(kMaxSide)
                                .arg(kMaxPixels));
            o.Size = QSize(w, h);
        } else if (name == QLatin1String("--fps")) {
            bool ok = false;
            o.Fps = value.toInt(&ok);
            if (!ok || o.Fps < 1 || o.Fps > kMaxFps)
                return fail(QStringLiteral("--fps \"%1\" is not a whole number from 1 to %2").arg(value).arg(kMaxFps));
        } else if (name == QLatin1String("--seconds")) {
            seconds = value;
        } else if (name == QLatin1String("--start")) {
            const QDateTime t = QDateTime::fromString(value, Qt::ISODate);
            if (!t.isValid())
                return fail(QStringLiteral("--start \"%1\" is not a date and time like 2026-01-01T12:00:00").arg(value));
            o.Start = QDateTime(t.date(), t.time(), QTimeZone::utc());
        }
    }
    if (!haveDir)
        return fail(QStringLiteral("--export needs a folder"));
    // PNG frames are numbered with five digits; a video may run for hours.
    const int maxFrames = o.Video.isEmpty() ? kMaxFrames : kMaxVideoSeconds * o.Fps;
    if (!rounds.isEmpty()) {
        if (!seconds.isEmpty())
            return fail(QStringLiteral("--seconds and --rounds: only one of them"));
        bool ok = false;
        o.Rounds = rounds.toInt(&ok);
        if (!ok || o.Rounds < 1 || o.Rounds > kMaxRounds)
            return fail(QStringLiteral("--rounds \"%1\" is not a whole number from 1 to %2").arg(rounds).arg(kMaxRounds));
        o.Frames = maxFrames;
        out = o;
        return true;
    }
    if (seconds.isEmpty())
        seconds = QStringLiteral("10");
    bool ok = false;
    const double s = seconds.toDouble(&ok);
    const double frames = s * o.Fps;
    if (!ok || !std::isfinite(s) || s <= 0 || frames > maxFrames)
        return fail(QStringLiteral("--seconds \"%1\" is not a length above 0 of at most %2 frames")
                        .arg(seconds)
                        .arg(maxFrames));
    if (std::abs(frames - std::round(frames)) > 1e-6 || std::round(frames) < 1)
        return fail(QStringLiteral("--seconds %1 at %2 frames a second is not a whole number of frames")
                        .arg(seconds)
                        .arg(o.Fps));
    o.Frames = int(std::round(frames));
    out = o;
    return true;
}

TShowExport::TShowExport(const QString &saverPath, const TExportOptions &options)
    : path_(saverPath), options_(options), clock_(kExportEpoch)
{
}

TShowExport::~TShowExport()
{
    // A transition waiting for a later time is let go and ended before the
    // show and its pictures go.
    clock_.release();
    if (show_) {
        StopRequested = true;
        WaitForTransitionEnd(5000);
        show_->FormClose();
    }
    show_.reset();
    // Reports of players that are gone find nothing to call.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    media_.reset();
    SetOverlayLocalTime(nullptr);
    SetSeedSource(nullptr);
}

bool TShowExport::Open(QString *why)
{
    clock_.OnPause = [] {
        if (QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance(qApp->thread()))
            d->wakeUp();
    };
    clock_.install();
    RandSeed(kExportSeed);
    // Each transition reseeds; from the show time, so the same transition
    // of two exports draws the same numbers.
    SetSeedSource([] { return kExportSeed ^ (uint64_t(NowMs()) * 0x9E3779B97F4A7C15ull); });
    const QDateTime start = options_.Start;
    SetOverlayLocalTime([start] { return start.addMSecs(MsBetween(kExportEpoch, NowMs())); });

    // A key store that holds nothing: the saver as its author made it. It
    // lives in the run's own folder, which goes with the run (and after a
    // hard kill, with the next one).
    registry_ = std::make_unique<TRegistry>(GetTempFolder() + QStringLiteral("export-settings"));
    if (!LoadSaverData(path_, TReadScope::FullScreen, *registry_, data_, why))
        return false;
    TSettings &s = data_.settings;
    s.DisableRSS = true;
    s.DisableAutoupdate = true;
    // PNG frames have no sound track: nothing is decoded for one.
    const bool sound = !options_.Video.isEmpty();
    if (!sound)
        s.Mute = true;
    s.DisableTwoMonitors = true;
    // Music, item sounds and videos play by this clock from now on.
    const int64_t maxMs = int64_t(options_.Frames) * 1000 / std::max(1, options_.Fps) + 1000;
    media_ = std::make_unique<TExportMedia>(kExportEpoch, maxMs, sound);

    RunState() = TRunState();
    RunState().SaverActive = true;
    StopRequested = false;
    SkipRequested = false;
    SkipFinalFrame = false;
    window_ = std::make_unique<QWidget>();
    window_->resize(options_.Size);
    show_ = std::make_unique<TFullScreenShow>(*window_, data_, *registry_);
    show_->HostSize = options_.Size;
    show_->Export = true;
    // The show's timers are run by the export at show times; the real ones
    // keep their state (active, interval) but their ticks go nowhere.
    show_->Show().SlideTimer().blockSignals(true);
    show_->Show().FrameTimer().blockSignals(true);
    loadsAtStart_ = RunStats().SlideChanges.load();
    show_->Start();
    Settle();
    nextLoopStep_ = kExportEpoch + TSlideShow::kFrameIntervalMs;
    return true;
}

bool TShowExport::InTransition()
{
    TSlideShow &show = show_->Show();
    return TransitionBusy.load() || (show.Outputs.Count() > 0 && show.Outputs.Screen(0).InTransition);
}

void TShowExport::Settle()
{
    // The worker hands each frame to this thread and waits; its end notice
    // (RestartTimer) is queued here too. It runs only meanwhile, so its
    // random numbers and this thread's come in the same order every time.
    clock_.letRun(true);
    while (true) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!InTransition())
            break;
        const std::optional<uint32_t> wake = clock_.nextWake();
        if (wake && MsBetween(clock_.now(), *wake) > 0)
            break;
        // Until the worker hands over a frame, ends, or pauses (which wakes
        // the event loop too).
        if (!wake)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    clock_.letRun(false);
}

void TShowExport::AdvanceTo(uint32_t target)
{
    TSlideShow &show = show_->Show();
    while (true) {
        const uint32_t now = clock_.now();
        // The next moment anything is due: the target, the transition's next
        // frame, the slide tick, the frame loop's next step.
        uint32_t t = target;
        auto consider = [&](uint32_t when) {
            if (MsBetween(now, when) < 0)
                when = now;
            if (MsBetween(when, t) > 0)
                t = when;
        };
        if (const std::optional<uint32_t> wake = clock_.nextWake())
            consider(*wake);
        if (const std::optional<uint32_t> end = media_->NextEnd())
            consider(*end);
        QTimer &slide = show.SlideTimer();
        if (slide.isActive())
            consider(show.TimerStartMs + uint32_t(slide.interval()));
        if (show.FrameTimer().isActive())
            consider(nextLoopStep_);
        clock_.advanceTo(t);
        Settle();
        media_->ReportEnds(t);
        Settle();
        if (slide.isActive() && MsBetween(show.TimerStartMs + uint32_t(slide.interval()), t) >= 0) {
            show.TimerTimer();
            Settle();
        }
        // The frame loop steps at the screen's pace and at every exported
        // frame, so motion and overlays are where they belong at that time.
        const bool loopDue = MsBetween(nextLoopStep_, t) >= 0;
        if (show.FrameTimer().isActive() && (loopDue || t == target)) {
            show.AnimationStep(false);
            Settle();
        }
        while (MsBetween(nextLoopStep_, t) >= 0)
            nextLoopStep_ += TSlideShow::kFrameIntervalMs;
        if (t == target) {
            // Videos show the frame of this moment, overlays drawn over it.
            media_->DeliverFrames(t);
            Settle();
            return;
        }
    }
}

const TBitmap32 &TShowExport::Frame(int k)
{
    AdvanceTo(kExportEpoch + ExportFrameTime(k, options_.Fps));
    return show_->Show().PaintSource(0);
}

namespace {

bool WriteFrame(const TBitmap32 &frame, const QString &path, QString *why)
{
    // Frames are opaque whatever their alpha bytes say, as on the screen.
    const QImage view(reinterpret_cast<const uchar *>(frame.bits()), frame.width(), frame.height(), frame.stride(),
                      QImage::Format_RGB32);
    // Encoded in memory and written by us: Qt's image writer says only
    // "Unknown error" when the disk is full.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(view.convertToFormat(QImage::Format_RGB888))) {
        *why = writer.errorString();
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *why = file.errorString();
        return false;
    }
    errno = 0;
    if (file.write(png) == png.size() && file.flush())
        return true;
    *why = WriteErrorString(file, errno);
    file.remove(); // a cut frame is no frame
    return false;
}

// ffmpeg from an argument list in the frames' folder, so neither a shell
// nor a '%' in the folder's name changes what it does.
bool MakeVideo(const QString &ffmpeg, const TExportOptions &o, int frames)
{
    QProcess p;
    p.setWorkingDirectory(o.Dir);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardInputFile(QProcess::nullDevice());
    const QStringList args = {QStringLiteral("-nostdin"), QStringLiteral("-y"),
                              QStringLiteral("-loglevel"), QStringLiteral("error"),
                              QStringLiteral("-framerate"), QString::number(o.Fps),
                              QStringLiteral("-start_number"), QStringLiteral("1"),
                              QStringLiteral("-i"), QStringLiteral("frame-%05d.png"),
                              QStringLiteral("-frames:v"), QString::number(frames),
                              // Common players want even sides and 4:2:0.
                              QStringLiteral("-vf"), QStringLiteral("pad=ceil(iw/2)*2:ceil(ih/2)*2"),
                              QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                              QStringLiteral("show.mp4")};
    p.start(ffmpeg, args);
    if (!p.waitForStarted()) {
        std::fprintf(stderr, "export: cannot run %s: %s\n", qPrintable(ffmpeg), qPrintable(p.errorString()));
        return false;
    }
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "export: ffmpeg failed (status %d); the frames are in %s\n", p.exitCode(),
                     qPrintable(o.Dir));
        return false;
    }
    return true;
}

} // namespace

QString ExportOverwritesSaver(const QString &saverPath, const TExportOptions &options)
{
    if (!options.Video.isEmpty())
        return SameFile(options.Video, saverPath)
                   ? QStringLiteral("the video \"%1\" is the saver itself; exporting would replace it, choose "
                                    "another name")
                         .arg(options.Video)
                   : QString();
    const QDir dir(options.Dir);
    QStringList outputs = {QStringLiteral("show.mp4")};
    // Frames are named by number: only a saver whose real name is one can be one.
    const QString name = QFileInfo(QFileInfo(saverPath).canonicalFilePath()).fileName();
    static const QRegularExpression frame(QStringLiteral("^frame-[0-9]{5}\\.png$"));
    if (frame.match(name).hasMatch())
        outputs << name;
    for (const QString &out : outputs)
        if (SameFile(dir.filePath(out), saverPath))
            return QStringLiteral("\"%1\" in the folder \"%2\" is the saver itself; exporting would replace it, "
                                  "choose another folder")
                .arg(out, options.Dir);
    return {};
}

int RunExport(const QString &saverPath, const TExportOptions &options)
{
    const QString overwrite = ExportOverwritesSaver(saverPath, options);
    if (!overwrite.isEmpty()) {
        std::fprintf(stderr, "export: %s\n", qPrintable(overwrite));
        return 1;
    }
    if (!options.Video.isEmpty())
        return RunVideoExport(saverPath, options);
    // The saver first: a package that cannot be read leaves no folder behind.
    TShowExport run(saverPath, options);
    QString why;
    if (!run.Open(&why)) {
        TSSWindow::ShowPackageError(QStringLiteral("Screen Saver"), why);
        return 1;
    }
    const QString dir = options.Dir;
    if (!QDir().mkpath(dir) || !QFileInfo(dir).isDir() || !QFileInfo(dir).isWritable()) {
        std::fprintf(stderr, "export: cannot write to the folder \"%s\"\n", qPrintable(dir));
        return 1;
    }
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    std::optional<TRoundsEnd> rounds;
    if (options.Rounds > 0)
        rounds.emplace(run, options.Rounds);
    int frames = options.Frames;
    for (int k = 0; k < frames; ++k) {
        const QString path = QDir(dir).filePath(FrameName(k));
        const TBitmap32 &frame = run.Frame(k);
        if (rounds && rounds->Over(k, options.Fps)) {
            frames = k;
            break;
        }
        if (!WriteFrame(frame, path, &why)) {
            std::fprintf(stderr, "%sexport: cannot write \"%s\": %s\n", terminal ? "\n" : "", qPrintable(path),
                         qPrintable(why));
            return 1;
        }
        const int total = rounds ? std::max(rounds->GuessFrames(options.Fps), k + 1) : frames;
        const bool last = !rounds && k + 1 == frames;
        if (terminal)
            std::fprintf(stderr, "\rexport: frame %d/%d%s", k + 1, total, last ? "\n" : "");
        else if (last || (k + 1) % options.Fps == 0)
            std::fprintf(stderr, "export: frame %d/%d\n", k + 1, total);
    }
    if (rounds && terminal)
        std::fputc('\n', stderr);
    if (frames < 1) {
        std::fprintf(stderr, "export: the show has nothing to show\n");
        return 1;
    }
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        std::fprintf(stderr, "export: %d frames in %s (ffmpeg not found: no show.mp4)\n", frames,
                     qPrintable(dir));
        return 0;
    }
    if (!MakeVideo(ffmpeg, options, frames))
        return 1;
    std::fprintf(stderr, "export: %d frames and show.mp4 in %s\n", frames, qPrintable(dir));
    return 0;
}

} // namespace gb
