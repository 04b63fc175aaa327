#pragma once
// Flash and video items of the show. Both play in a panel on screen 0 that is
// placed by the item's size mode: the panel is drawn into the screen's display
// buffer (the movie's frame, or each decoded video frame scaled to it), with
// the logo, the item's label, clock and calendar on top as on pictures.
//
// A Flash item ends at its slide time, or earlier when the movie stops
// playing (watched every 100 ms); a video ends when it has played to its end,
// and the next item follows at once. A video player that shows no frame or
// stops moving is failed by a watch of its own. Main thread only.
#include "display/slideshow.h"
#include "display/flash_helper.h"
#include "display/flash_player.h"
#include "platform/media_player.h"

#include <QImage>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace gb {

struct TMediaConfig {
    bool Mute = false;       // the user's sound switch: Flash movies play without sound
    bool MuteVideo = false;  // the package's: videos play without sound
    QString TempFolder;      // where a video's temporary file goes
    // Off: a video item shows its background and logo for the item's time.
    bool PlayVideos = true;
    // Plays Flash movies for real when the run has it; null: the colour panel.
    TFlashHelper *FlashHelper = nullptr;
};

// ItemSeconds of a Flash item that is not watched for its end the first time.
inline constexpr int32_t kFlashUnwatched = -2;
// A Flash item without a time of its own counts as one of a day from its
// first showing on.
inline constexpr int32_t kFlashDaySeconds = 86400;

class TMediaItems : public QObject {
    Q_OBJECT
public:
    // Made and owned by the show.
    TMediaItems(TSlideShow &show, TSlideShowHost &host, TItemSource &items, QObject *parent = nullptr);
    ~TMediaItems() override;

    TMediaConfig Config;

    // The show's media route, after the media frame: starts the item. True
    // while it is on (a Flash movie was started, or a video plays).
    bool ShowMediaItem(int index, const TItemInfo &info, const QByteArray &data);
    // Ends a Flash item: movie stopped, panel gone, the watch off.
    void CloseAndStopFlash();
    // Ends a video before its end (the show moved on): player closed, file deleted.
    void CloseVideo();
    // End of the show: both players closed, the temporary file deleted.
    void CloseAll();
    // The 100 ms watch of a Flash movie: a movie that no longer plays brings
    // the next item at once.
    void FlashTimerTimer();

    // The watch of a playing video (every kVideoWatchMs): a player that has
    // shown no frame kVideoFirstFrameMs after it started playing, or whose
    // position has not moved for kVideoStallMs, has failed.
    void VideoWatchStep();

    // After a single video fails, the show tries it again after this pause.
    static constexpr int kVideoRetryPauseMs = 3000;
    static constexpr int kVideoWatchMs = 250;
    static constexpr int32_t kVideoFirstFrameMs = 2000;
    static constexpr int32_t kVideoStallMs = 4000;
    // Videos from this size on are written to their file off the main thread.
    static constexpr int64_t kBackgroundExtractBytes = 16 << 20;
    // Compressed movies that claim this size uncompressed or more are read
    // off the main thread (when the helper plays movies).
    static constexpr uint32_t kBackgroundReadBytes = 4 << 20;

    bool PanelShown() const { return panelShown_; }
    Rect PanelRect() const { return panel_; }
    QTimer &FlashTimer() { return flashTimer_; }
    QTimer &VideoWatch() { return videoWatch_; }
    TFlashPlayer *FlashPlayer() { return flash_.get(); }
    TMediaPlayer *VideoPlayer() { return video_.get(); }
    // The temporary file of the video on screen; empty when none.
    QString VideoFile() const { return videoFile_; }
    // Redraws the panel with its overlays (also the clock's steps over a still movie).
    void PresentPanel();

private:
    bool ShowFlash(int index, const TItemInfo &info, const QByteArray &data, int32_t mode);
    bool ShowVideo(int index, const TItemInfo &info, const QByteArray &data, int32_t mode);
    // The movie read (or not: nullopt): its player loads and plays it.
    void StartFlash(const QByteArray &data, std::optional<TSwfMovie> movie, bool watched);
    // Ends a running read of a movie (cancelled between chunks) and waits for it.
    void StopFlashRead();
    void MPlayNotify(TMediaEnd end);
    // The video's file is complete (or could not be written): its player
    // starts, or the item fails.
    void VideoWritten(bool written);
    // Runs fn from the event loop, if the same video is still on by then.
    void LaterForThisVideo(std::function<void()> fn);
    // Ends a running extraction (cancelled between chunks) and waits for it.
    void StopExtraction();
    // A fresh player for the video on screen (its file stays): playback
    // errors of a pipeline that come and go do not survive a new one.
    void StartVideoPlayer();
    // The watch starts over: a player just asked to play.
    void WatchVideoFromNow();
    void OnVideoSize(QSize size);
    void OnVideoFrame(const QImage &frame);
    void PlacePanel(QSize mediaSize);
    // The panel hidden: screen 0 shows its committed media frame again.
    void HidePanel();
    void EndVideo();
    void RefreshStep();

    TSlideShow &show_;
    TSlideShowHost &host_;
    TItemSource &items_;
    std::unique_ptr<TFlashPlayer> flash_;
    std::unique_ptr<TMediaPlayer> video_;
    QTimer flashTimer_;
    QTimer refresh_;  // overlays over a still panel
    QTimer videoWatch_;
    uint32_t videoPlayedAtMs_ = 0;   // when the player was asked to play
    bool videoFrameSeen_ = false;    // a frame came since then
    int64_t videoPositionMs_ = 0;    // the last position read, and since when
    uint32_t videoPositionAtMs_ = 0;
    Rect panel_;
    bool panelShown_ = false;
    int32_t mode_ = 0;
    bool videoActive_ = false;
    bool videoPlaced_ = false;
    bool videoRetried_ = false;  // this showing already had its fresh player
    uint64_t videoShowing_ = 0;  // counts the videos shown, so late queued work knows its own
    // The worker that writes a large video's file, and its stop flag.
    std::thread extraction_;
    std::atomic<bool> cancelExtraction_{false};
    // The worker that reads a large movie, its stop flag, and the Flash
    // items shown, so a late read knows its own.
    std::thread flashRead_;
    std::atomic<bool> cancelFlashRead_{false};
    uint64_t flashShowing_ = 0;
    // The Flash item's slide waits for the movie's first frame since then;
    // the slide timer was stopped for it.
    bool firstFrameWait_ = false;
    uint32_t firstFrameWaitMs_ = 0;
    bool slideHeld_ = false;
    QString videoFile_;
    TBitmap32 frame_;  // the last decoded video frame, reused from frame to frame
    // Where the logo, label and animated overlays were drawn over the last
    // panel frame: put back from the background before the next one.
    std::vector<Rect> drawnOver_;
};

} // namespace gb
