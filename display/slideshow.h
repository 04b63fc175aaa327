#pragma once
// The full-screen show: brings items onto the screens one slide tick at a
// time (LoadImage), keeps the slide timer, and runs the frame loop that keeps
// the target screen and its overlays alive between ticks.
//
// Items are read through a TItemSource; the windows and the transition
// engine are reached through TSlideShowHost, so the whole show runs in tests
// without windows, threads or a package.
// Everything here belongs to the main thread.
#include "display/gif_animator.h"
#include "display/package_items.h"
#include "display/picture_fetch.h"
#include "display/picture_motion.h"
#include "display/labels.h"
#include "display/scheduler.h"
#include "display/screens.h"
#include "gfx/bitmap32.h"
#include "gfx/dirty_rects.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace gb {

// What only the window system and the run can do for the show: transitions
// on the screens' windows, painting, the desktop, the end of the run, and the
// features wired above the show (sounds, news, overlays' item notices).
class TSlideShowHost {
public:
    virtual ~TSlideShowHost() = default;
    // Copy of a monitor's desktop; black where the platform forbids it.
    virtual void CaptureDesktop(int screen, TBitmap32 &out) { out.clear(0xFF000000u); }
    // Brings newPic in over oldPic on a screen. Returns true when a transition
    // runs on; its end must then call TSlideShow::RestartTimer. Returns false
    // for an immediate cut.
    virtual bool StartTransition(int screen, const TBitmap32 &newPic, int effect, const TBitmap32 &oldPic,
                                 int durationMs) = 0;
    virtual bool TransitionBusy() { return false; }
    virtual bool StopRequested() { return false; }
    // Asks a running transition to end at once (presentation controls).
    virtual void RequestSkip() {}
    // Waits up to maxMs for a running transition to end; true when none runs.
    // The real host keeps the main thread's events flowing meanwhile, since the
    // transition hands every frame to the main thread and would stall.
    virtual bool WaitForTransition(int maxMs);
    virtual void PaintScreen(int screen) = 0;
    // Repaints only a rectangle of a screen (overlay redraws over a still frame).
    virtual void PaintScreenRect(int screen, const Rect &r) { PaintScreen(screen); }
    // Paints a screen before returning (transition frames).
    virtual void PaintScreenNow(int screen) { PaintScreen(screen); }
    // The same when only these rectangles changed.
    virtual void PaintScreenAreasNow(int screen, const std::vector<Rect> &areas) { PaintScreenNow(screen); }
    // Before a slide's frame or a frame of a moving picture or a video is
    // composed in the screen's display buffer, and when a transition frame
    // has come: the host may move the buffers to memory its window shows
    // directly, keeping the display buffer's pixels unless the caller is
    // about to overwrite all of them (keepPixels false).
    virtual void PrepareScreenFrame(int screen, bool keepPixels = true) {}
    virtual void FinishScreenSaver(bool exit) {}
    virtual void DisplayExitBanner() {}
    // Tells the animated overlays that a new item has come in.
    virtual void NotifyItemChange() {}
    virtual void PlayEnterSound(int enterSoundIndex) {}
    virtual void DrawNewsBox(TBitmap32 &target) {}
};

struct TShowConfig {
    int32_t Seconds = 5;
    int32_t Stretch = 0;
    int32_t DisplayOrder = 0;
    int32_t EffectSpeed = 5;
    std::string Effect;
    bool DesktopStart = false;
    bool IntroItem = false;
    uint32_t BackColor1 = 0;
    uint32_t BackColor2 = 0;
    int32_t GradientStyle = 0;
    bool DesktopBackground = false;
    bool RandomBackColors = false;
    bool RandomGradient = false;
    bool BackgroundPerItem = false;
    std::optional<TBitmap32> BackgroundPicture;
    int32_t BackImagePlacement = 0;
    bool KeepOnBackground = false;
    bool ImageFrame = false;
    bool SlideZoom = false;
    bool PresentationMode = false;
};

// Draws a background picture over a screen background: 0 tile, 1 fit,
// 2 centre (fit when larger), 3 and others fill.
void PlaceBackgroundPicture(TBitmap32 &background, const TBitmap32 &picture, int32_t placement);

class TMediaItems;

class TSlideShow : public QObject {
    Q_OBJECT
public:
    TSlideShow(TSlideShowHost &host, TItemSource &items, QObject *parent = nullptr);
    ~TSlideShow() override;

    TShowConfig Config;
    TScreenOutputs Outputs;
    TSlideScheduler Scheduler;
    TLogo Logo;
    TLabelOverlay Label;

    // State read by the window and the tests.
    int32_t CurrentItem = -1;
    int32_t CurrentPicture = -1;
    bool ShowDirect = true;
    bool VideoPlaying = false;
    bool FlashActive = false;
    bool PresentationPlaying = true;
    uint32_t TimerStartMs = 0;
    Rect ImageRect;
    TBitmap32 ItemImage;
    TBitmap32 ItemMask;

    // Screens for the monitors (primary first), then the backgrounds.
    void SetupScreens(const std::vector<QRect> &monitors);
    // Fills every screen background (start and, with BackgroundPerItem, each item).
    void RegenerateBackgrounds(bool atStart);
    // The first item and the slide timer. With pictures decoded off the main
    // thread (Pictures().Mode) a first picture comes in, and its time starts,
    // once it is decoded; Start returns before.
    void Start();

    void LoadImage(int index, bool desktopStart);
    // The slide tick. Off the main thread the next picture is decoded first
    // while the item on screen goes on; the rest of the tick follows when it
    // is ready, and ticks meanwhile do nothing.
    void TimerTimer();
    void RestartTimer();
    void StartSlideTimer();
    // The next item comes at the next turn of the event loop.
    void NextItemNow();
    // The slide timer for the current item: its time, and whether it runs
    // (not while a video plays, a transition runs or a presentation pauses).
    void TimeCurrentSlide();

    // Flash and video items, played in a panel of screen 0.
    TMediaItems &Media() { return *media_; }
    TItemSource &Items() { return items_; }
    // The frame loop of the picture brought in (its motion, its GIF frames),
    // a step of it, and its end (the last frame committed).
    // unpainted: the target's window does not show the slide's frame yet (the
    // first step, which follows at once, paints it whole).
    void AnimateGif(bool unpainted = false);
    void StopGif();
    void AnimationStep(bool final);
    TPictureMotion &Motion() { return motion_; }
    const TPictureMotion &Motion() const { return motion_; }

    // A transition frame for the screen being brought in: animated overlays
    // are drawn on it, then it is what that screen's window paints.
    // changed: where the frame differs from the one before (null: anywhere).
    void TransitionFrame(const TBitmap32 &frame, const TDirtyRects *changed = nullptr);
    // The picture a screen's window paints now.
    const TBitmap32 &PaintSource(int screen);

    void Suspend();
    void Resume();
    bool Suspended() const { return suspended_; }
    // Presentation controls.
    void PresentationNext();
    void PresentationBack();
    void PresentationPlay();
    void PresentationPause();

    // How pictures are decoded: while their item loads (Inline, the default),
    // or ahead of it on a worker (the full-screen run).
    TPictureFetch &Pictures() { return fetch_; }
    // A picture of the item to come is being decoded.
    bool LoadPending() const { return fetch_.Pending(); }
    // Drops a pending decode (the run ends): nothing of it comes in.
    void CancelLoad();

    QTimer &SlideTimer() { return timer_; }
    QTimer &FrameTimer() { return gifTimer_; }
    // Frame loop period: the screen refresh, not a busy 1 ms.
    static constexpr int kFrameIntervalMs = 16;

private:
    // Decodes, places and composes the picture; frame: the bitmap that holds
    // the composed frame (the target screen's display buffer, as a rule).
    bool PictureRoute(int index, const TItemInfo &info, const QByteArray &data, int32_t mode, TBitmap32 *&frame,
                      std::vector<std::optional<TBitmap32>> &own);
    // What decoding item index's picture for a target screen of size screen needs.
    TPictureRequest PictureRequestFor(int index, const TItemInfo &info, const QByteArray &data, QSize screen) const;
    // Off the main thread: starts decoding item index's picture and runs then
    // once it is ready; false when nothing is decoded ahead (not a picture,
    // decoding inline) and the caller goes on at once.
    bool FetchPicture(int index, std::function<void()> then);
    // Start and the tick once the item to come can be loaded at once.
    void StartWithFirst(bool desktopStart);
    void BringInNext();
    void MediaFrame(TBitmap32 &composition, std::vector<std::optional<TBitmap32>> &own);
    // composed: screen 0's display buffer holds the composition already.
    void DirectShow(TBitmap32 &composition, std::vector<std::optional<TBitmap32>> &own, bool composed);
    void Transition(TBitmap32 &composition);
    void ApplyEffectEmptying(bool oneLeft);
    bool ItemIsFlash(int index);
    void CheckOverdueTick();

    TSlideShowHost &host_;
    TItemSource &items_;
    std::unique_ptr<TMediaItems> media_;
    QTimer timer_;
    QTimer gifTimer_;
    bool suspended_ = false;
    TPictureMotion motion_{Outputs, host_, Config};
    // A transition put a picture on screen that no frame loop step has
    // committed yet (it was skipped before its end).
    bool uncommitted_ = false;
    TBitmap32 paintOnce_;
    TBitmap32 composition_;
    TPictureFetch fetch_;
    // The picture decoded ahead for the item coming in.
    std::optional<TFetchedPicture> fetched_;
};

} // namespace gb
