#include "app/fullscreen_show.h"
#include "app/desktop_portal.h"

#include "app/readdata.h"
#include "app/runstate.h"
#include "display/gradient.h"
#include "display/show_config.h"
#include "display/update_item.h"
#include "package/extract.h"
#include "package/loaders.h"
#include "platform/ansi.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/stats.h"
#include "platform/trace.h"
#include "settings/settings.h"
#include "update/update_store.h"
#include "trans/transition.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTimer>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include <cstring>

namespace gb {

TFullScreenShow::TFullScreenShow(QWidget &mainWindow, TSaverData &data, TRegistry &registry, QObject *parent)
    : QObject(parent), main_(mainWindow), data_(data), items_(data.package), show_(*this, items_), registry_(registry),
      wallpaper_(registry)
{
}

TFullScreenShow::~TFullScreenShow()
{
    if (filter_)
        qApp->removeEventFilter(filter_.get());
    StopRssReader(rss_);
    if (updateThread_)
        updateThread_->requestInterruption();
}

void TFullScreenShow::Start()
{
    const TPackageHeader &h = data_.package.header;
    const TSettings &s = data_.settings;
    show_.Config = ShowConfigFromSettings(s, data_.package);
    show_.Config.PresentationMode = RunState().PresentationMode;

    // Wayland lets no client read the screen: the desktop picture comes from
    // the desktop portal, once and before any window of the show is up.
    wayland_ = !Export && !HostSize && QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    if (wayland_ && (show_.Config.DesktopStart || show_.Config.DesktopBackground)) {
        QString why;
        portalDesktop_ = TakePortalScreenshot(3000, &why);
        if (portalDesktop_.isNull())
            Trace(QStringLiteral("No desktop picture under Wayland (%1): the background colour instead").arg(why));
        else
            Trace(QStringLiteral("Desktop picture from the desktop portal: %1x%2")
                      .arg(portalDesktop_.width())
                      .arg(portalDesktop_.height()));
    }

    // An export keeps Qt's painting (it has no window system).
    windows_.DirectAllowed = !Export;
    if (!Export)
        windows_.SetScreens(TScreenWindows::ShowScreens(s.DisableTwoMonitors));
    const std::vector<QRect> monitors = HostSize ? std::vector<QRect>{QRect(QPoint(0, 0), *HostSize)}
                                                 : TScreenWindows::ShowMonitors(s.DisableTwoMonitors);
    show_.SetupScreens(monitors);
    show_.RegenerateBackgrounds(true);

    if (h.LogoPackedSize > 0)
        show_.Logo.LoadLogo(LoadLogoData(data_.package), QString::fromLatin1(h.LogoExt));
    show_.Logo.Position = h.LogoPosition;
    show_.Logo.MarginX = h.LogoMarginX;
    show_.Logo.MarginY = h.LogoMarginY;
    news_.Style = {h.RssNoBackground != 0, h.RssPosition, h.RssMargin, h.RssAntialiased, h.RssShadow, h.RssFontColor,
                   FromAnsi(h.RssFontName), h.RssItalic, h.RssBold, h.RssFontSize};
    show_.Outputs.BitmapOverlays[2] = &news_.Background;
    show_.Outputs.BitmapOverlays[3] = &news_.Text;

    watch_.Settings = {s.ExitMouseMove, s.ExitMouseButton, s.ExitKeyboard, s.ExitESC};
    watch_.PresentationMode = RunState().PresentationMode;
    watch_.WallpaperKey = h.WallpaperKey;
    watch_.HasF1Link = !data_.package.strings[SlotF1Link].isEmpty();
    watch_.MouseStartPos = QCursor::pos();
    watch_.MouseStartKnown = !wayland_;
    if (watch_.PresentationMode) {
        panel_ = std::make_unique<TPresPanel>(*this, &main_);
        // The main window covers the main screen from its top-left.
        const QRect screen = windows_.Screen(0) ? windows_.Screen(0)->geometry() : main_.rect();
        panel_->PlaceOn(QRect(QPoint(0, 0), screen.size()));
        panel_->SetCursorVisible = [this](bool visible) { SetCursorVisible(visible); };
        watch_.PresPanelRect = QRect(screen.topLeft() + panel_->pos(), panel_->size());
    }
    if (!HostSize) {
        filter_ = std::make_unique<TInputFilter>(watch_);
        filter_->OnDecision = [this](const TInputDecision &d) { DeactivateScrSaver(d); };
        qApp->installEventFilter(filter_.get());
        WatchPointerAtStart();
    }

    windows_.OpenMonitorWindows(static_cast<int>(monitors.size()));
    CreateOverlays();
    if (!Export)
        PrepareUpdates();
    // An export's players run by its clock (app/export_media.h).
    music_ = std::make_unique<TMusic>(data_.package,
                                      TMusicOptions{s.Mute, s.Loop, s.ShuffleMelody, s.UseCustomPlaylist},
                                      data_.customPlaylist, data_.playlistCount);
    enterSound_ = std::make_unique<TEnterSound>(data_.package);
    music_->StartMusic();
    Media().Config = {s.Mute, h.MuteVideo, GetTempFolder(), true};
    PrepareFlash();
    // Pictures are decoded off the main thread, so the windows come up and
    // input is watched while the first one decodes. An export's frames
    // follow its clock, which a decode in flight would not.
    show_.Pictures().Mode = Export ? TDecodeMode::Inline : TDecodeMode::Worker;
    show_.Start();
    // Until its first frame the main screen shows the desktop unchanged (also
    // while the first picture decodes), and a show that brought nothing in (no
    // items, a broken first picture) keeps it.
    // The main window is not shown yet, so the copy is the desktop's; it is
    // only taken when no frame covers it yet, as grabbing a screen is slow.
    if (show_.CurrentItem < 0 && !s.DesktopStart && show_.Outputs.Count() > 0) {
        TBitmap32 &first = show_.Outputs.Screen(0).DisplayBuffer;
        CaptureDesktop(0, first);
        first.resetAlpha();
    }
    StartMediaUpdate();
    rss_ = StartRssReader(data_.package.strings[SlotNewsFeeds], h.RssOrder, s.DisableRSS, DownloadCache());
}

void TFullScreenShow::WatchPointerAtStart()
{
    // A pointer moved before the main window was on screen reached no window
    // as an event: its place is asked for until the window has been exposed
    // for a whole period. Wayland tells no client where the pointer is, and a
    // presentation's moves only show its panel.
    if (wayland_ || watch_.PresentationMode)
        return;
    startPointerPoll_.setInterval(kStartPointerPollMs);
    connect(&startPointerPoll_, &QTimer::timeout, this, [this] {
        TInputMessage m;
        m.Kind = TInputKind::MouseMove;
        m.Pos = QCursor::pos();
        DeactivateScrSaver(watch_.Decide(m));
        const QWindow *window = main_.windowHandle();
        exposedPolls_ = window && window->isExposed() ? exposedPolls_ + 1 : 0;
        if (closing_ || exposedPolls_ > 1 || ++startPointerPolls_ > kStartPointerPolls)
            startPointerPoll_.stop();
    });
    startPointerPoll_.start();
}

void TFullScreenShow::PrepareFlash()
{
    // An export keeps the colour panel: the browser's frames do not follow
    // the export's clock.
    if (Export)
        return;
    bool hasFlash = false;
    TItemInfo info;
    for (int i = 0; i < items_.ItemCount() && !hasFlash; ++i)
        hasFlash = items_.ItemInfo(i, info) && IsFlashExt(info.Ext.toLatin1());
    if (!hasFlash)
        return;
    // The browser takes seconds to come up: it starts now, not at the first movie.
    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    flashHelper_ = std::make_unique<TFlashHelper>(x11 ? uint64_t(main_.winId()) : 0);
    flashHelper_->HideWindow = [](uint64_t window) { X11MoveWindowAway(window); };
    flashHelper_->Start();
    Media().Config.FlashHelper = flashHelper_.get();
}

void TFullScreenShow::ResizeHost(QSize size)
{
    if (!HostSize || closing_ || size.isEmpty())
        return;
    const bool waiting = !pendingHostSize_.isEmpty();
    pendingHostSize_ = size;
    if (waiting)
        return;
    // A transition draws into the screens' buffers on its thread: swap them
    // only between transitions.
    if (gb::TransitionBusy.load()) {
        QTimer::singleShot(50, this, [this] {
            const QSize next = pendingHostSize_;
            pendingHostSize_ = QSize();
            ResizeHost(next);
        });
        return;
    }
    pendingHostSize_ = QSize();
    if (size == *HostSize)
        return;
    HostSize = size;
    FreeOverlays();
    show_.SetupScreens({QRect(QPoint(0, 0), size)});
    show_.RegenerateBackgrounds(false);
    CreateOverlays();
    if (show_.CurrentItem >= 0)
        show_.LoadImage(show_.CurrentItem, false);
    main_.update();
}

void TFullScreenShow::PrepareUpdates()
{
    const QByteArray saverName = data_.package.strings[SlotSaverName];
    updates_.Registry = &registry_;
    updates_.UpdatesKey = SettingsKeyPath(saverName) + "\\Updates";
    updates_.Folder = UpdateStorageFolder(FromAnsi(saverName));
    updates_.AddItem = [this](const QString &path, const QByteArray &ext, const QHash<QString, QString> &params) {
        AddUpdateItem(data_.package, path, ext, params);
    };
    updates_.IsPicture = [](const QString &path) { return !QImageReader(path).read().isNull(); };
    updates_.IsFlashOrVideo = [](const QString &ext) { return IsFlashExt(ext.toLatin1()) || IsVideoExt(ext.toLatin1()); };
    LoadStoredUpdates(updates_);
}

void TFullScreenShow::StartMediaUpdate()
{
    updateThread_ = CreateMediaUpdate(updates_, data_.package.strings[SlotUpdateAddress],
                                      data_.settings.DisableAutoupdate, data_.package.header.AutoUpdate);
    if (updateThread_) {
        updateThread_->Cache = DownloadCache();
        updateThread_->StartUpdate();
    }
}

THttpCache TFullScreenShow::DownloadCache() const
{
    const QByteArray saverName = data_.package.strings[SlotSaverName];
    return {registry_.File(), SettingsKeyPath(saverName), DownloadCacheFolder(FromAnsi(saverName))};
}

void TFullScreenShow::DrawNewsBox(TBitmap32 &target) { news_.BuildNewsBox(target, rss_.get()); }

void TFullScreenShow::PlayEnterSound(int enterSoundIndex)
{
    if (enterSound_ && !closing_ && !data_.settings.Mute && !RunState().PreviewMode)
        enterSound_->LoadEnterSound(enterSoundIndex);
}

void TFullScreenShow::StopSounds()
{
    if (music_)
        music_->Close();
    if (enterSound_)
        enterSound_->Close();
}

void TFullScreenShow::CreateOverlays()
{
    provider_ = std::make_unique<TSaverDataProvider>(data_.package);
    provider_->onItemChange = [this](bool flag) { overlays_.NotifyItemChange(flag); };
    overlays_.CreateOverlays(provider_.get(), data_.settings.HideClock, data_.settings.HideCalendar);
    for (int i = 0; i < show_.Outputs.Count(); ++i)
        show_.Outputs.Screen(i).Overlays = overlays_.ScreenOverlays(i);
}

void TFullScreenShow::FreeOverlays()
{
    for (int i = 0; i < show_.Outputs.Count(); ++i)
        show_.Outputs.Screen(i).Overlays.clear();
    overlays_.FreeOverlays();
    provider_.reset();
}

void TFullScreenShow::NotifyItemChange()
{
    // The engine only ever reports a new item (false).
    if (provider_)
        provider_->NotifyItemChange(false);
}

void TFullScreenShow::SetCursorVisible(bool visible)
{
    TRunState &rs = RunState();
    if (visible == rs.CursorShown)
        return;
    rs.CursorShown = visible;
    const QCursor cursor(visible ? Qt::ArrowCursor : Qt::BlankCursor);
    main_.setCursor(cursor);
    windows_.SetMonitorCursor(cursor);
}

void TFullScreenShow::DeactivateScrSaver(const TInputDecision &d)
{
    if (closing_)
        return;
    if (d.ShowCursor)
        SetCursorVisible(true);
    if (panel_) {
        if (d.ShowPresentationPanel)
            panel_->ShowPanel();
        if (d.PresentationNext)
            panel_->ActNextExecute();
        if (d.PresentationBack)
            panel_->ActBackExecute();
        if (d.PresentationPlayPause) {
            if (show_.PresentationPlaying)
                panel_->ActPauseExecute();
            else
                panel_->ActPlayExecute();
        }
    }
    if (d.UseF1Link)
        exitLink_ = data_.package.strings[SlotF1Link];
    if (d.SetWallpaper)
        SetCurrentImageAsWallpaper();
    FinishScreenSaver(d.Exit);
}

void TFullScreenShow::FinishScreenSaver(bool exit)
{
    if (closing_)
        return;
    if (exit && !gb::TransitionBusy.load()) {
        // Linux desktops lock the screen themselves; the password check agrees.
        watch_.Suspended = true;
        show_.Suspend();
        watch_.Suspended = false;
        show_.Resume();
    }
    if (!exit)
        return;
    try {
        gb::StopRequested = true;
        show_.StopGif();
        StopSounds();
        Media().CloseAll();
        if (!gb::TransitionBusy.load())
            main_.close();
        else
            gb::SkipFinalFrame = true;
    } catch (const std::exception &e) {
        Trace(QByteArray("Err: ") + e.what());
    }
}

void TFullScreenShow::FormClose()
{
    if (closing_)
        return;
    closing_ = true;
    windows_.DirectAllowed = false;
    // Every way out (the exit rules, Close, a signal, the host) comes here;
    // stopped first, so no melody end that arrives while the transition
    // finishes below starts the next one.
    StopSounds();
    gb::StopRequested = true;
    // A picture still decoding is dropped; its worker stops at its next read.
    show_.CancelLoad();
    startPointerPoll_.stop();
    show_.SlideTimer().stop();
    show_.FrameTimer().stop();
    Media().CloseAll();
    if (flashHelper_)
        flashHelper_->Close();
    if (filter_)
        qApp->removeEventFilter(filter_.get());
    // Let a running transition see the stop and finish before its pictures go.
    WaitForTransition(3000);
    StopRssReader(rss_);
    if (updateThread_)
        updateThread_->requestInterruption();
    FreeOverlays();
    if (panel_)
        panel_->HideTimer().stop();
    main_.hide();
    windows_.HideMonitorWindows();
    SetCursorVisible(true);
    QFile::remove(QDir(GetTempFolder()).filePath(QStringLiteral("SSDATA.DAT")));
    // A hosted run is ended by its host (unblank, another saver), and a run
    // ended by a signal or the session by whoever sent it: no browser and no
    // banner then.
    if (HostSize || endedFromOutside_) {
        Trace(HostSize ? "Form Close (hosted)" : "Form Close (ended from outside)");
        return;
    }
    if (exitLink_.isEmpty())
        exitLink_ = data_.package.strings[SlotExitLink];
    OpenWebLink(exitLink_);
    // The monitor windows stay (hidden) until the show itself goes: the close
    // may run inside one of their own input events, which Qt is still delivering.
    Trace("Form Close");
    if (!gb::TransitionBusy.load())
        DisplayExitBanner();
}

void TFullScreenShow::DisplayExitBanner() { banner_.DisplayExitBanner(data_.package); }

void TFullScreenShow::SetCurrentImageAsWallpaper()
{
    const int index = show_.CurrentPicture;
    TItemInfo info;
    if (index < 0 || show_.Outputs.Count() == 0 || !items_.ItemInfo(index, info))
        return;
    // The notice stays until the next frame is drawn over it.
    TBitmap32 &frame = show_.Outputs.Screen(0).DisplayBuffer;
    if (!frame.isEmpty()) {
        QImage canvas = frame.canvas();
        canvas.setDevicePixelRatio(main_.devicePixelRatioF());
        DrawWallpaperNotice(canvas);
        main_.repaint();
    }
    QByteArray data;
    QString why;
    const QString path = WallpaperFilePath();
    if (!items_.ItemData(index, data) || !WritePictureAsBmp(data, info.Ext, path, &why)) {
        // The wallpaper and the desktop values stay as they were.
        Trace(QStringLiteral("Wallpaper not written: ") + why);
        return;
    }
    wallpaper_.SetWallpaper(path, data_.settings.Stretch == StretchFull ? WallpaperStretched : WallpaperCentred, 0, 0);
}

void TFullScreenShow::PresentationPlay()
{
    show_.PresentationPlay();
}

void TFullScreenShow::PresentationPause()
{
    show_.PresentationPause();
}

void TFullScreenShow::PresentationBack() { show_.PresentationBack(); }
void TFullScreenShow::PresentationNext() { show_.PresentationNext(); }
void TFullScreenShow::PresentationClose() { main_.close(); }

void TFullScreenShow::CaptureDesktop(int screen, TBitmap32 &out)
{
    out.clear(0xFF000000u);
    if (screen < 0 || screen >= show_.Outputs.Count())
        return;
    QScreen *monitor = windows_.Screen(screen);
    if (!monitor)
        return;
    QImage shot;
    if (!wayland_) {
        shot = monitor->grabWindow(0).toImage();
    } else if (!portalDesktop_.isNull()) {
        // The portal's picture spans every output, at its own scale.
        QRect desktop;
        for (QScreen *s : QGuiApplication::screens())
            desktop |= s->geometry();
        const qreal scale = desktop.width() > 0 ? qreal(portalDesktop_.width()) / desktop.width() : 1;
        const QRect g = monitor->geometry().translated(-desktop.topLeft());
        shot = portalDesktop_.copy(QRectF(g.x() * scale, g.y() * scale, g.width() * scale, g.height() * scale)
                                       .toAlignedRect());
    } else {
        // No picture: the show starts from its background colour.
        QImage canvas = out.canvas();
        DrawGradient(canvas, GradientStyleCode(show_.Config.GradientStyle), show_.Config.BackColor1, out.width(),
                     out.height(), show_.Config.BackColor2);
        out.resetAlpha();
        return;
    }
    if (shot.isNull())
        return;
    // As a rule the screen comes at the frame's size and in its layout: its
    // rows are copied, which keeps the start of the show short.
    if (shot.width() == out.width() && shot.height() == out.height() &&
        (shot.format() == QImage::Format_RGB32 || shot.format() == QImage::Format_ARGB32)) {
        for (int y = 0; y < out.height(); ++y)
            std::memcpy(out.scanLine(y), shot.constScanLine(y), size_t(out.width()) * 4);
        out.resetAlpha();
        return;
    }
    TBitmap32 copy;
    if (!copy.assignImage(shot))
        return;
    copy.setDrawMode(DrawMode::Opaque);
    copy.setStretchFilter(StretchFilter::Linear);
    copy.drawStretched(out, out.boundsRect());
    out.resetAlpha();
}

bool TFullScreenShow::StartTransition(int screen, const TBitmap32 &newPic, int effect, const TBitmap32 &oldPic,
                                      int durationMs)
{
    // A plain cut has a single frame, the new picture, which the show has in
    // the screen's buffer already: no worker and no copies of both pictures.
    if (effect == 0)
        return false;
    const bool started = gb::StartTransition(
        [this](const TBitmap32 &frame, const TDirtyRects &changed) { show_.TransitionFrame(frame, &changed); }, newPic,
        effect, oldPic, nullptr, false, durationMs);
    if (!started)
        return false;
    TTransThread *t = gb::CurrentTransition.load();
    if (!t)
        return false;
    QPointer<TFullScreenShow> self(this);
    t->OnTerminate = [self] {
        // A transition skipped by Next or Back may report its end after the
        // next one has started: that one's own end restarts the show.
        if (self && !self->closing_ && !gb::TransitionBusy.load())
            self->show_.RestartTimer();
    };
    return true;
}

bool TFullScreenShow::TransitionBusy() { return gb::TransitionBusy.load(); }
bool TFullScreenShow::StopRequested() { return gb::StopRequested.load(); }
void TFullScreenShow::RequestSkip() { gb::SkipRequested = true; }

bool TFullScreenShow::WaitForTransition(int maxMs) { return gb::WaitForTransitionEnd(maxMs); }

void TFullScreenShow::PaintScreen(int screen) { windows_.Paint(screen); }
void TFullScreenShow::PaintScreenNow(int screen) { windows_.PaintNow(screen); }
void TFullScreenShow::PaintScreenAreasNow(int screen, const std::vector<Rect> &areas)
{
    windows_.PaintNow(screen, areas);
}
void TFullScreenShow::PaintScreenRect(int screen, const Rect &r) { windows_.PaintRect(screen, r); }

void TFullScreenShow::PrepareScreenFrame(int screen, bool keepPixels)
{
    // A transition's worker may hold the display buffer's pixels.
    windows_.PrepareFrame(screen, gb::TransitionBusy.load(), keepPixels);
}

} // namespace gb
