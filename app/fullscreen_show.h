#pragma once
// The full-screen run (screen saver and presentation): one frameless window
// per monitor, the slideshow over the saver's package, the transition engine,
// and the input watch with the exit sequence. The main window owns one and
// forwards its paint and close events.
#include "app/exit_banner.h"
#include "app/exit_watch.h"
#include "app/pres_panel.h"
#include "app/screen_windows.h"
#include "app/wallpaper.h"
#include "app/x11host.h"
#include "display/media_items.h"
#include "display/slideshow.h"
#include "overlays/overlay_animation.h"
#include "package/named_data.h"
#include "rss/news_box.h"
#include "rss/rss_reader.h"
#include "sound/music.h"
#include "update/apply_updates.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QScreen;

#include <memory>
#include <optional>
#include <vector>

namespace gb {

struct TSaverData;
class TRegistry;

class TFullScreenShow : public QObject, public TSlideShowHost, public TPresentationControls {
    Q_OBJECT
public:
    // registry: the key store that takes the desktop's wallpaper values.
    TFullScreenShow(QWidget &mainWindow, TSaverData &data, TRegistry &registry, QObject *parent = nullptr);
    ~TFullScreenShow() override;

    // Screens, further monitor windows, backgrounds, logo, input watch and
    // the first item. Call once the main window has its full-screen geometry.
    void Start();
    TSlideShow &Show() { return show_; }

    // Set before Start for the hosted run: one output of this size drawn into
    // the main window, no input watch, no exit link or banner at the end.
    std::optional<QSize> HostSize;
    // Set before Start for an export (with HostSize): nothing is read from
    // the screens or the user's data folder, so every export of a saver
    // shows the same frames; desktop copies are black.
    bool Export = false;
    // The host window changed size: the screens, backgrounds and overlays are
    // made anew at the new size and the current item is shown again.
    void ResizeHost(QSize size);
    TExitWatch &Watch() { return watch_; }
    // The presentation panel; null outside the presentation run.
    TPresPanel *PresPanel() { return panel_.get(); }
    TWallpaper &Wallpaper() { return wallpaper_; }
    TExitBanner &ExitBanner() { return banner_; }

    // The window that shows a screen: the main window for 0, then the monitor windows.
    QWidget *MonitorWindow(int screen) { return windows_.Window(screen); }

    void FinishScreenSaver(bool exit) override;
    // The main window's close: stops everything and opens a pending exit link.
    void FormClose();
    // The run ends from outside (a signal, the session closing): the close
    // that follows opens no link and shows no banner.
    void EndFromOutside() { endedFromOutside_ = true; }
    bool Closing() const { return closing_; }

    // F2: the picture on screen becomes the desktop wallpaper; the show goes on.
    void SetCurrentImageAsWallpaper();

    // TPresentationControls
    void PresentationPlay() override;
    void PresentationPause() override;
    void PresentationBack() override;
    void PresentationNext() override;
    void PresentationClose() override;

    // TSlideShowHost
    void CaptureDesktop(int screen, TBitmap32 &out) override;
    bool StartTransition(int screen, const TBitmap32 &newPic, int effect, const TBitmap32 &oldPic,
                         int durationMs) override;
    bool TransitionBusy() override;
    bool StopRequested() override;
    void RequestSkip() override;
    bool WaitForTransition(int maxMs) override;
    void PaintScreen(int screen) override;
    void PaintScreenNow(int screen) override;
    void PaintScreenAreasNow(int screen, const std::vector<Rect> &areas) override;
    void PaintScreenRect(int screen, const Rect &r) override;
    void PrepareScreenFrame(int screen, bool keepPixels) override;
    void DisplayExitBanner() override;
    void NotifyItemChange() override;
    void DrawNewsBox(TBitmap32 &target) override;
    void PlayEnterSound(int enterSoundIndex) override;

    // The music; null before Start.
    TMusic *Music() { return music_.get(); }
    TMediaItems &Media() { return show_.Media(); }
    // The package's items as the show reads them.
    TItemSource &Items() { return items_; }

    // The clock and the calendar of output 0 (none when hidden or without artwork).
    TOverlaySet &Overlays() { return overlays_; }

private:
    // The data provider, then clock and calendar on output 0.
    void CreateOverlays();
    // Stored updates join the items; the update thread starts when allowed.
    void PrepareUpdates();
    void StartMediaUpdate();
    // Where the feeds' and the update description's copies are kept.
    THttpCache DownloadCache() const;
    void FreeOverlays();
    // The input hook's reaction to one message: cursor, presentation panel and
    // steps, F1 link, wallpaper, exit.
    void DeactivateScrSaver(const TInputDecision &d);
    void SetCursorVisible(bool visible);
    // Music and item sound stop; their temporary files go.
    void StopSounds();
    // glimmerbox-flash starts with a run whose package has Flash items.
    void PrepareFlash();
    // Asks where the pointer is until the main window is on screen (see the .cpp).
    void WatchPointerAtStart();

    QWidget &main_;
    TSaverData &data_;
    // Declared before the show, so they outlive the pointers its screens hold.
    std::unique_ptr<TSaverDataProvider> provider_;
    TOverlaySet overlays_;
    TNewsBox news_;
    // Flash playback, when the package has movies; outlives the show's players.
    std::unique_ptr<TFlashHelper> flashHelper_;
    TPackageItems items_;
    TSlideShow show_;
    TScreenWindows windows_{main_, show_};
    TExitWatch watch_;
    std::unique_ptr<TInputFilter> filter_;
    std::unique_ptr<TPresPanel> panel_;
    TRegistry &registry_;
    TWallpaper wallpaper_;
    TExitBanner banner_;
    // The news reader; a running one is not waited for at close.
    std::unique_ptr<TRssReaderThread> rss_;
    // The media update: its store, and the thread (frees itself when it ends).
    TUpdateTarget updates_;
    QPointer<TMediaUpdateThread> updateThread_;
    std::unique_ptr<TMusic> music_;
    std::unique_ptr<TEnterSound> enterSound_;
    QByteArray exitLink_;
    QTimer startPointerPoll_;
    int startPointerPolls_ = 0;
    int exposedPolls_ = 0;
    static constexpr int kStartPointerPollMs = 100;
    static constexpr int kStartPointerPolls = 100;
    bool closing_ = false;
    bool endedFromOutside_ = false;
    QSize pendingHostSize_;
    // Under Wayland: the desktop picture from the portal, taken at start.
    QImage portalDesktop_;
    bool wayland_ = false;
};

} // namespace gb
