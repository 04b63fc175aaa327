#include "display/media_items.h"

#include "display/placement.h"
#include "package/records.h"
#include "display/flash_movie.h"
#include "display/helper_flash_player.h"
#include "platform/clock.h"
#include "platform/trace.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace gb {

TMediaItems::TMediaItems(TSlideShow &show, TSlideShowHost &host, TItemSource &items, QObject *parent)
    : QObject(parent), show_(show), host_(host), items_(items)
{
    flashTimer_.setInterval(100);
    connect(&flashTimer_, &QTimer::timeout, this, &TMediaItems::FlashTimerTimer);
    refresh_.setInterval(TSlideShow::kFrameIntervalMs);
    connect(&refresh_, &QTimer::timeout, this, &TMediaItems::RefreshStep);
    videoWatch_.setInterval(kVideoWatchMs);
    connect(&videoWatch_, &QTimer::timeout, this, &TMediaItems::VideoWatchStep);
}

TMediaItems::~TMediaItems()
{
    // The owner may be half gone by now: players and file only, no painting.
    flashTimer_.stop();
    refresh_.stop();
    videoWatch_.stop();
    if (flash_)
        flash_->Stop();
    if (video_) {
        video_->onEnd = nullptr;
        video_->Close();
    }
    StopExtraction();
    StopFlashRead();
    if (!videoFile_.isEmpty())
        QFile::remove(videoFile_);
}

bool TMediaItems::ShowMediaItem(int index, const TItemInfo &info, const QByteArray &data)
{
    const int32_t mode = info.ItemStretch != -1 ? info.ItemStretch : show_.Config.Stretch;
    const QByteArray ext = info.Ext.toLatin1();
    // A video still on screen (the presentation stepped on) goes first.
    if (videoActive_)
        CloseVideo();
    if (IsFlashExt(ext))
        return ShowFlash(index, info, data, mode);
    if (IsVideoExt(ext) && Config.PlayVideos)
        return ShowVideo(index, info, data, mode);
    return false;
}

bool TMediaItems::ShowFlash(int index, const TItemInfo &info, const QByteArray &data, int32_t mode)
{
    if (flash_)
        flash_->Stop();
    if (Config.FlashHelper)
        flash_ = std::make_unique<THelperFlashPlayer>(*Config.FlashHelper);
    else
        flash_ = CreateFlashPlayer();
    flash_->SetSoundEnabled(!Config.Mute);
    // Without a time of its own the item lasts as long as its movie: a movie
    // that visibly stopped ends it, not the day's limit.
    flash_->SetEndsWhenStill(info.ItemSeconds < 0);
    flash_->onFSCommand = [this](const QString &command, const QString &) {
        // "quit" ends the show as a key press does; other commands mean nothing
        // here. Queued: the close must not run inside the player's own call.
        if (command.compare(QLatin1String("quit"), Qt::CaseInsensitive) == 0)
            QMetaObject::invokeMethod(this, [this] { host_.FinishScreenSaver(true); }, Qt::QueuedConnection);
    };
    mode_ = mode;
    if (info.ItemSeconds < 0)
        items_.SetItemSeconds(index, kFlashDaySeconds);
    drawnOver_.assign(1, show_.Outputs.Screen(0).DisplayBuffer.boundsRect());
    show_.Label.DrawLabel(&info.Label, show_.Outputs.Screen(0).DisplayBuffer);
    StopFlashRead();
    const bool watched = info.ItemSeconds != kFlashUnwatched;
    const uint64_t showing = ++flashShowing_;
    // A compressed movie is inflated whole to be read (up to 64 MB, seconds):
    // while the helper plays movies that happens on a worker, and the show
    // goes on answering meanwhile; the movie starts when it has been read.
    const bool large = data.size() >= 8 && !data.startsWith("FWS") &&
                       qFromLittleEndian<uint32_t>(data.constData() + 4) >= kBackgroundReadBytes;
    if (Config.FlashHelper && large) {
        cancelFlashRead_ = false;
        flashRead_ = std::thread([this, data, showing, watched] {
            auto movie = std::make_shared<TSwfMovie>();
            const bool read = ReadSwfMovie(data, *movie, nullptr, &cancelFlashRead_);
            QMetaObject::invokeMethod(
                this,
                [this, data, showing, watched, read, movie] {
                    if (flashRead_.joinable())
                        flashRead_.join();
                    if (showing == flashShowing_ && show_.FlashActive)
                        StartFlash(data, read ? std::optional<TSwfMovie>(std::move(*movie)) : std::nullopt, watched);
                },
                Qt::QueuedConnection);
        });
        return true;
    }
    TSwfMovie movie;
    const bool read = ReadSwfMovie(data, movie);
    StartFlash(data, read ? std::optional<TSwfMovie>(std::move(movie)) : std::nullopt, watched);
    return true;
}

void TMediaItems::StartFlash(const QByteArray &data, std::optional<TSwfMovie> movie, bool watched)
{
    const bool loaded = movie ? flash_->LoadReadMovie(data, *movie) : flash_->LoadMovie(data);
    // The frame rectangle is read from the movie uncompressed: at offset 8 of
    // a compressed movie lie zlib or LZMA bytes, not the rectangle.
    const QSize size = ReadMovieSize(movie ? movie->Uncompressed : data);
    PlacePanel(size);
    flash_->Place(panel_);
    // A movie that cannot be loaded shows nothing; the watch then ends it.
    panelShown_ = loaded;
    if (watched)
        flashTimer_.start();
    flash_->Play();
    firstFrameWait_ = watched && flash_->WaitsForFirstFrame();
    firstFrameWaitMs_ = NowMs();
    if (panelShown_) {
        PresentPanel();
        refresh_.start();
    }
}

void TMediaItems::StopFlashRead()
{
    cancelFlashRead_ = true;
    if (flashRead_.joinable())
        flashRead_.join();
}

void TMediaItems::CloseAndStopFlash()
{
    ++flashShowing_;
    firstFrameWait_ = false;
    slideHeld_ = false;
    StopFlashRead();
    if (flash_)
        flash_->Stop();
    HidePanel();
    flashTimer_.stop();
}

void TMediaItems::FlashTimerTimer()
{
    if (show_.FlashActive && firstFrameWait_ && flash_) {
        // The item's time is for the movie: its slide waits for the first
        // frame (the browser's first start takes seconds on a busy
        // machine), at most kFirstFrameWaitMs, and then gets its whole time.
        QTimer &slide = show_.SlideTimer();
        if (flash_->WaitsForFirstFrame() &&
            MsBetween(firstFrameWaitMs_, NowMs()) < int32_t(THelperFlashPlayer::kFirstFrameWaitMs)) {
            if (slide.isActive()) {
                slide.stop();
                slideHeld_ = true;
            }
        } else {
            firstFrameWait_ = false;
            if (slideHeld_ || slide.isActive())
                show_.StartSlideTimer();
            slideHeld_ = false;
        }
    }
    if (!show_.FlashActive || (flash_ && flash_->IsPlaying()))
        return;
    show_.NextItemNow();
    for (int i = 0; i < show_.Outputs.Count(); ++i)
        host_.PaintScreen(i);
}

void TMediaItems::StartVideoPlayer()
{
    if (video_) {
        video_->onEnd = nullptr;
        video_->Close();
    }
    video_ = CreateMediaPlayer(TMediaKind::Video);
    video_->onEnd = [this](TMediaEnd end) { MPlayNotify(end); };
    video_->onVideoSize = [this](QSize size) { OnVideoSize(size); };
    video_->onVideoFrame = [this](const QImage &frame) { OnVideoFrame(frame); };
    video_->Open(videoFile_);
    video_->SetAutoRewind(items_.ItemCount() == 1);
    video_->SetMuted(Config.MuteVideo);
    WatchVideoFromNow();
    video_->Play();
}

void TMediaItems::WatchVideoFromNow()
{
    videoPlayedAtMs_ = videoPositionAtMs_ = NowMs();
    videoFrameSeen_ = false;
    videoPositionMs_ = 0;  // where a player starts
    videoWatch_.start();
}

void TMediaItems::VideoWatchStep()
{
    if (!videoActive_ || !video_) {
        videoWatch_.stop();
        return;
    }
    const uint32_t now = NowMs();
    QString why;
    if (!videoFrameSeen_) {
        // Black for the video's whole length is worse than a cut.
        if (MsBetween(videoPlayedAtMs_, now) >= kVideoFirstFrameMs)
            why = QStringLiteral("no frame %1 ms after it started playing").arg(kVideoFirstFrameMs);
    } else if (const int64_t position = video_->PositionMs(); position < 0 || position != videoPositionMs_) {
        videoPositionMs_ = position;
        videoPositionAtMs_ = now;
    } else if (MsBetween(videoPositionAtMs_, now) >= kVideoStallMs) {
        // A player that neither ends nor fails would hold the show for ever.
        why = QStringLiteral("its position has not moved for %1 ms").arg(kVideoStallMs);
    }
    if (why.isEmpty())
        return;
    Trace(QStringLiteral("Video item %1: ").arg(show_.CurrentItem) + why);
    videoWatch_.stop();
    // Failed like a player that says so: nothing more of it reaches the show.
    video_->onEnd = nullptr;
    video_->onVideoSize = nullptr;
    video_->onVideoFrame = nullptr;
    video_->Close();
    MPlayNotify(TMediaEnd::Failure);
}

bool TMediaItems::ShowVideo(int index, const TItemInfo &info, const QByteArray &, int32_t mode)
{
    if (video_)
        video_->Close();
    StopExtraction();
    // The player reads a file: the item's bytes go to the temporary folder.
    const QString path = QDir(Config.TempFolder).filePath(QStringLiteral("SSIMG") + info.Ext);
    videoFile_ = path;
    mode_ = mode;
    videoPlaced_ = false;
    frame_.setSize(0, 0);
    panelShown_ = false;
    drawnOver_.assign(1, show_.Outputs.Screen(0).DisplayBuffer.boundsRect());
    show_.Label.DrawLabel(&info.Label, show_.Outputs.Screen(0).DisplayBuffer);
    show_.SlideTimer().stop();
    videoActive_ = true;
    videoRetried_ = false;
    const uint64_t showing = ++videoShowing_;
    TItemFileJob job = items_.ItemFileJob(index, path);
    cancelExtraction_ = false;
    if (job.Run && job.Bytes >= kBackgroundExtractBytes) {
        // Inflating or copying hundreds of megabytes takes seconds: the show
        // keeps answering input meanwhile, and the player starts when it is done.
        extraction_ = std::thread([this, run = std::move(job.Run), showing] {
            const bool written = run(cancelExtraction_);
            QMetaObject::invokeMethod(
                this,
                [this, written, showing] {
                    if (showing == videoShowing_)
                        VideoWritten(written);
                },
                Qt::QueuedConnection);
        });
        return true;
    }
    VideoWritten(job.Run && job.Run(cancelExtraction_));
    // A player that failed at once has already handed over to the next slide.
    return videoActive_;
}

void TMediaItems::VideoWritten(bool written)
{
    if (extraction_.joinable())
        extraction_.join();
    if (!videoActive_)
        return;
    if (written) {
        StartVideoPlayer();
        return;
    }
    Trace(QStringLiteral("Video item %1 not written to %2").arg(show_.CurrentItem).arg(videoFile_));
    // No fresh player can help a file that is not there; the failure is
    // handled once the show has finished bringing the item in.
    videoRetried_ = true;
    LaterForThisVideo([this] { MPlayNotify(TMediaEnd::Failure); });
}

void TMediaItems::LaterForThisVideo(std::function<void()> fn)
{
    const uint64_t showing = videoShowing_;
    QMetaObject::invokeMethod(
        this,
        [this, showing, fn = std::move(fn)] {
            if (videoActive_ && showing == videoShowing_)
                fn();
        },
        Qt::QueuedConnection);
}

void TMediaItems::StopExtraction()
{
    cancelExtraction_ = true;
    if (extraction_.joinable())
        extraction_.join();
}

void TMediaItems::OnVideoSize(QSize size)
{
    if (!videoActive_ || videoPlaced_ || size.isEmpty())
        return;
    PlacePanel(size);
    videoPlaced_ = true;
}

void TMediaItems::OnVideoFrame(const QImage &frame)
{
    if (!videoActive_ || frame.isNull())
        return;
    if (!videoFrameSeen_) {
        videoFrameSeen_ = true;
        Trace(QStringLiteral("Video item %1: first frame %2 ms after play")
                  .arg(show_.CurrentItem)
                  .arg(MsBetween(videoPlayedAtMs_, NowMs())));
    }
    if (!videoPlaced_)
        OnVideoSize(frame.size());
    // The frame's pixels as they are: the 32-bit formats a decoder gives share
    // our layout, so a copy into the reused bitmap is all it takes.
    QImage converted;
    const QImage *src = &frame;
    if (frame.format() != QImage::Format_RGB32 && frame.format() != QImage::Format_ARGB32 &&
        frame.format() != QImage::Format_ARGB32_Premultiplied) {
        converted = frame.convertToFormat(QImage::Format_RGB32);
        src = &converted;
    }
    if (!frame_.setSizeUninitialized(src->width(), src->height()) || frame_.isEmpty())
        return;
    for (int y = 0; y < frame_.height(); ++y)
        std::memcpy(frame_.scanLine(y), src->constScanLine(y), size_t(frame_.width()) * 4);
    panelShown_ = true;
    PresentPanel();
    if (!refresh_.isActive())
        refresh_.start();
}

void TMediaItems::MPlayNotify(TMediaEnd end)
{
    if (!videoActive_) {
        if (video_)
            video_->Close();
        return;
    }
    if (end == TMediaEnd::Success) {
        // A single video plays over and over.
        if (items_.ItemCount() == 1) {
            WatchVideoFromNow();
            video_->Play();
            return;
        }
        EndVideo();
        show_.NextItemNow();
        return;
    }
    if (!videoRetried_) {
        // Once more on a fresh player before the item counts as broken.
        Trace(QStringLiteral("Video item %1 failed; trying a fresh player").arg(show_.CurrentItem));
        videoRetried_ = true;
        // Queued: the failing player is still inside its own report.
        LaterForThisVideo([this] { StartVideoPlayer(); });
        return;
    }
    // A video the player cannot play costs one slide, as a broken picture
    // does, instead of holding the show for ever.
    Trace(QStringLiteral("Video item %1 failed").arg(show_.CurrentItem));
    EndVideo();
    if (items_.ItemCount() == 1) {
        // The show's only item: tried again after a pause, not the background
        // for the rest of the session.
        if (!(show_.Config.PresentationMode && !show_.PresentationPlaying)) {
            show_.SlideTimer().setInterval(kVideoRetryPauseMs);
            show_.StartSlideTimer();
        }
        return;
    }
    show_.TimeCurrentSlide();
}

void TMediaItems::EndVideo()
{
    videoActive_ = false;
    videoWatch_.stop();
    StopExtraction();
    if (video_)
        video_->Close();
    HidePanel();
    if (!videoFile_.isEmpty())
        QFile::remove(videoFile_);
    videoFile_.clear();
    frame_.setSize(0, 0);
    show_.VideoPlaying = false;
}

void TMediaItems::CloseVideo()
{
    if (videoActive_ || !videoFile_.isEmpty())
        EndVideo();
}

void TMediaItems::CloseAll()
{
    ++flashShowing_;
    StopFlashRead();
    flashTimer_.stop();
    refresh_.stop();
    if (flash_)
        flash_->Stop();
    CloseVideo();
    if (video_)
        video_->Close();
    panelShown_ = false;
}

void TMediaItems::PlacePanel(QSize mediaSize)
{
    const TBitmap32 &display = show_.Outputs.Screen(0).DisplayBuffer;
    panel_ = PlaceMediaPanel(mode_, display.width(), display.height(),
                             Rect(0, 0, std::max(0, mediaSize.width()), std::max(0, mediaSize.height())));
}

void TMediaItems::PresentPanel()
{
    if (!panelShown_ || show_.Outputs.Count() == 0)
        return;
    host_.PrepareScreenFrame(0);
    TScreenOutput &s = show_.Outputs.Screen(0);
    TBitmap32 &display = s.DisplayBuffer;
    const Rect screen = display.boundsRect();
    // Put back the background where overlays were drawn over the last frame:
    // they are drawn anew, and alpha-blended twice they would darken.
    Rect dirty = panel_.intersected(screen);
    const auto grow = [&dirty](const Rect &r) {
        if (r.isEmpty())
            return;
        dirty = dirty.isEmpty() ? r
                                : Rect(std::min(dirty.left, r.left), std::min(dirty.top, r.top),
                                       std::max(dirty.right, r.right), std::max(dirty.bottom, r.bottom));
    };
    for (const Rect &r : drawnOver_) {
        const Rect c = r.intersected(screen);
        if (c.isEmpty())
            continue;
        s.ScreenBackground.drawTo(display, c.left, c.top, c);
        grow(c);
    }
    if (flash_ && !videoActive_) {
        const Rect c = panel_.intersected(screen);
        if (!flash_->DrawsPanel() && !c.isEmpty())
            s.ScreenBackground.drawTo(display, c.left, c.top, c);
        flash_->Paint(display, panel_);
    } else if (!frame_.isEmpty()) {
        // Straight from the decoded frame into the panel, filtered by our own
        // vectorised scaling (a fraction of what a painter's smooth scaling costs).
        frame_.setDrawMode(DrawMode::Opaque);
        frame_.setStretchFilter(StretchFilter::Linear);
        QTransform t = QTransform::fromTranslate(panel_.left, panel_.top);
        t.scale(double(panel_.width()) / frame_.width(), double(panel_.height()) / frame_.height());
        frame_.drawTransformed(display, t);
    }
    drawnOver_.clear();
    show_.Logo.LogoOverlay.Draw(display);
    drawnOver_.push_back(show_.Logo.LogoOverlay.GetRect());
    show_.Label.Overlay.Draw(display);
    drawnOver_.push_back(show_.Label.Overlay.GetRect());
    show_.Outputs.DrawScreenOverlays(&display, 0, false);
    for (const TScreenOverlay *o : s.Overlays) {
        // An overlay that cannot say where it drew gets the whole screen put back.
        const Rect b = o->LastBounds();
        drawnOver_.push_back(b.isEmpty() ? screen : b);
    }
    for (const Rect &r : drawnOver_)
        grow(r.intersected(screen));
    host_.PaintScreenRect(0, dirty);
}

void TMediaItems::RefreshStep()
{
    if (!panelShown_) {
        refresh_.stop();
        return;
    }
    bool due = flash_ && !videoActive_ && flash_->FrameChanged();
    for (const TScreenOverlay *o : show_.Outputs.Screen(0).Overlays)
        due = due || o->NeedsRedraw();
    if (due)
        PresentPanel();
}

void TMediaItems::HidePanel()
{
    refresh_.stop();
    if (!panelShown_)
        return;
    panelShown_ = false;
    if (show_.Outputs.Count() == 0)
        return;
    TScreenOutput &s = show_.Outputs.Screen(0);
    // The committed media frame (background and logo) with the clock and calendar.
    s.DisplayBuffer = s.BaseFrame;
    show_.Outputs.DrawScreenOverlays(&s.DisplayBuffer, 0, false);
    host_.PaintScreen(0);
}

} // namespace gb
