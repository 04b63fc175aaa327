#include "display/slideshow.h"

#include "display/gradient.h"
#include "display/image_decode.h"
#include "display/media_items.h"
#include "display/picture_ops.h"
#include "display/placement.h"
#include "platform/clock.h"
#include "package/records.h"
#include "platform/random.h"
#include "platform/stats.h"
#include "platform/trace.h"
#include "trans/catalogue.h"

#include <algorithm>
#include <cmath>

namespace gb {

void PlaceBackgroundPicture(TBitmap32 &background, const TBitmap32 &picture, int32_t placement)
{
    if (background.isEmpty() || picture.isEmpty())
        return;
    const int W = background.width(), H = background.height();
    const int w = picture.width(), h = picture.height();
    TBitmap32 pic(picture);
    pic.resetAlpha();
    pic.setDrawMode(DrawMode::Opaque);
    if (placement == 0) {
        for (int y = 0; y < H; y += h)
            for (int x = 0; x < W; x += w)
                pic.drawTo(background, x, y);
        return;
    }
    if (placement == 2 && W - w >= 0 && H - h >= 0) {
        pic.drawTo(background, (W - w) / 2, (H - h) / 2);
        return;
    }
    const Rect r = placement == 1 || placement == 2 ? FitRect(W, H, w, h) : CoverRect(W, H, w, h);
    pic.setStretchFilter(StretchFilter::Linear);
    pic.drawStretched(background, r);
}

TSlideShow::TSlideShow(TSlideShowHost &host, TItemSource &items, QObject *parent)
    : QObject(parent), host_(host), items_(items), media_(std::make_unique<TMediaItems>(*this, host, items))
{
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(5000);
    connect(&timer_, &QTimer::timeout, this, &TSlideShow::TimerTimer);
    gifTimer_.setTimerType(Qt::PreciseTimer);
    gifTimer_.setInterval(kFrameIntervalMs);
    connect(&gifTimer_, &QTimer::timeout, this, [this] { AnimationStep(false); });
    Outputs.Invalidate = [this](int screen) { host_.PaintScreen(screen); };
    Outputs.InvalidateRect = [this](int screen, const Rect &r) { host_.PaintScreenRect(screen, r); };
    Outputs.BitmapOverlays = {&Logo.LogoOverlay, &Label.Overlay, nullptr, nullptr};
}

TSlideShow::~TSlideShow()
{
    timer_.stop();
    gifTimer_.stop();
    // Players and files go while the show is still whole.
    media_.reset();
}

void TSlideShow::SetupScreens(const std::vector<QRect> &monitors)
{
    Outputs.Setup(monitors);  // committed frames start cleared to 0
    Outputs.KeepOnBackground = Config.KeepOnBackground;
}

void TSlideShow::RegenerateBackgrounds(bool atStart)
{
    if (Config.RandomBackColors) {
        Config.BackColor1 = RandomBackColor();
        Config.BackColor2 = RandomBackColor();
    }
    if (Config.RandomGradient)
        Config.GradientStyle = RandomGradientStyle();
    ++Outputs.BackgroundVersion;
    for (int i = 0; i < Outputs.Count(); ++i) {
        TBitmap32 &bg = Outputs.Screen(i).ScreenBackground;
        if (Config.DesktopBackground) {
            if (atStart)
                host_.CaptureDesktop(i, bg);
        } else {
            bg.clear(0xFF000000u);
            QImage canvas = bg.canvas();
            DrawGradient(canvas, GradientStyleCode(Config.GradientStyle), Config.BackColor1, bg.width(), bg.height(),
                         Config.BackColor2);
        }
        if (Config.BackgroundPicture)
            PlaceBackgroundPicture(bg, *Config.BackgroundPicture, Config.BackImagePlacement);
        bg.resetAlpha();
    }
}

void TSlideShow::ApplyEffectEmptying(bool oneLeft)
{
    // Only one distinct item is left: it comes in as a plain cut from now on.
    if (oneLeft)
        Config.Effect.clear();
}

bool TSlideShow::ItemIsFlash(int index)
{
    TItemInfo info;
    return items_.ItemInfo(index, info) && IsFlashExt(info.Ext.toLatin1());
}

void TSlideShow::Start()
{
    const int n = items_.ItemCount();
    Scheduler.ItemCount = n;
    Scheduler.DisplayOrder = Config.DisplayOrder;
    Scheduler.IntroItem = Config.IntroItem;
    ApplyEffectEmptying(Scheduler.ChooseFirst());
    ShowDirect = true;
    const bool desktopStart = Config.DesktopStart;
    // Until the first picture is decoded the windows show what they show at
    // start, and its time has not begun.
    if (!desktopStart && FetchPicture(Scheduler.NextIndex, [this] { StartWithFirst(false); }))
        return;
    StartWithFirst(desktopStart);
}

void TSlideShow::StartWithFirst(bool desktopStart)
{
    const int n = items_.ItemCount();
    LoadImage(Scheduler.NextIndex, desktopStart);
    if (!desktopStart)
        ApplyEffectEmptying(Scheduler.ChooseNextCounter());
    if (n <= 0 || VideoPlaying) {
        timer_.stop();
    } else {
        StartSlideTimer();
        if (desktopStart) {
            timer_.setInterval(1);
        } else {
            TItemInfo info;
            const bool have = CurrentItem >= 0 && items_.ItemInfo(CurrentItem, info);
            timer_.setInterval(static_cast<int>(SlideIntervalMs(Config.Seconds, CurrentItem, n, have ? info.ItemSeconds : -1)));
            if (n == 1) {
                timer_.stop();
                if (ItemIsFlash(0))
                    StartSlideTimer();
            }
            if (Config.PresentationMode && !PresentationPlaying)
                timer_.stop();
        }
    }
    Config.DesktopStart = false;
}

void TSlideShow::StartSlideTimer()
{
    timer_.start();
    TimerStartMs = NowMs();
}

void TSlideShow::TimerTimer()
{
    TimerStartMs = NowMs();
    timer_.stop();
    if (host_.StopRequested()) {
        host_.FinishScreenSaver(true);
        return;
    }
    // The item to come is on its way already; it brings in itself.
    if (fetch_.Pending())
        return;
    // Its picture is decoded while the item on screen (its motion, its video,
    // the clock) goes on.
    if (FetchPicture(Scheduler.NextIndex, [this] { BringInNext(); }))
        return;
    BringInNext();
}

void TSlideShow::BringInNext()
{
    if (host_.StopRequested()) {
        fetched_.reset();
        return;
    }
    StopGif();
    if (FlashActive) {
        media_->CloseAndStopFlash();
        FlashActive = false;
        for (int i = 0; i < Outputs.Count(); ++i)
            host_.PaintScreen(i);
    }
    if (VideoPlaying) {
        media_->CloseVideo();
        VideoPlaying = false;
    }
    LoadImage(Scheduler.NextIndex, false);
    Scheduler.ItemCount = items_.ItemCount();
    ApplyEffectEmptying(Scheduler.ChooseNextCounter());
    TimeCurrentSlide();
}

TPictureRequest TSlideShow::PictureRequestFor(int index, const TItemInfo &info, const QByteArray &data,
                                              QSize screen) const
{
    TPictureRequest r;
    r.Index = index;
    r.Data = data;
    r.Ext = info.Ext;
    r.Mode = info.ItemStretch != -1 ? info.ItemStretch : Config.Stretch;
    r.Screen = screen;
    r.Zooms = Config.SlideZoom || Config.ImageFrame;
    return r;
}

bool TSlideShow::FetchPicture(int index, std::function<void()> then)
{
    fetched_.reset();
    if (fetch_.Mode == TDecodeMode::Inline || index < 0 || Outputs.Count() == 0)
        return false;
    TItemInfo info;
    if (!items_.ItemInfo(index, info))
        return false;
    const QByteArray ext = info.Ext.toLatin1();
    QByteArray data;
    if (IsFlashExt(ext) || IsVideoExt(ext) || !items_.ItemData(index, data))
        return false;
    // The screen the picture will go to (PictureRoute's turn) and its size.
    const int t = Outputs.TargetScreen + 1 >= Outputs.Count() ? 0 : Outputs.TargetScreen + 1;
    const TScreenOutput &main = Outputs.Screen(0);
    const TScreenOutput &target = Outputs.Screen(t);
    const TBitmap32 &background =
        t > 0 && target.Geometry.size() != main.Geometry.size() ? target.ScreenBackground : main.ScreenBackground;
    fetch_.Fetch(PictureRequestFor(index, info, data, QSize(background.width(), background.height())),
                 [this, then = std::move(then)](TFetchedPicture &picture) {
                     fetched_ = std::move(picture);
                     then();
                 });
    return true;
}

void TSlideShow::CancelLoad()
{
    fetch_.Cancel();
    fetched_.reset();
}

void TSlideShow::TimeCurrentSlide()
{
    const int n = items_.ItemCount();
    TItemInfo info;
    const bool have = CurrentItem >= 0 && CurrentItem < n && items_.ItemInfo(CurrentItem, info);
    timer_.setInterval(static_cast<int>(SlideIntervalMs(Config.Seconds, CurrentItem, n, have ? info.ItemSeconds : -1)));
    TTickState s;
    s.ItemCount = n;
    s.VideoPlaying = VideoPlaying;
    s.TransitionBusy = host_.TransitionBusy();
    s.PresentationMode = Config.PresentationMode;
    s.PresentationPlaying = PresentationPlaying;
    s.FirstItemIsFlash = n == 1 && ItemIsFlash(0);
    if (RestartTimerAfterTick(s))
        StartSlideTimer();
}

void TSlideShow::NextItemNow()
{
    timer_.setInterval(1);
    StartSlideTimer();
}

void TSlideShow::LoadImage(int index, bool desktopStart)
{
    RunStats().SlideChanges.fetch_add(1, std::memory_order_relaxed);
    // A broken item costs one slide: nothing here may escape into the event loop.
    try {
        if (Config.BackgroundPerItem && !Config.DesktopBackground)
            RegenerateBackgrounds(false);
        if (Outputs.Count() == 0)
            return;
        TScreenOutput &main = Outputs.Screen(0);
        // Kept between slides: a screen-sized buffer is filled, not allocated,
        // per slide. A picture is composed straight on its screen's buffer
        // (PictureRoute); the desktop and media items start from here.
        TBitmap32 &composition = composition_;
        const auto fromBackground = [&] {
            composition = main.ScreenBackground;
            composition.setDrawMode(DrawMode::Opaque);
        };
        std::vector<std::optional<TBitmap32>> own(Outputs.Count());
        for (int i = 1; i < Outputs.Count(); ++i) {
            const TScreenOutput &s = Outputs.Screen(i);
            if (s.Geometry.size() != main.Geometry.size())
                own[i] = s.ScreenBackground;
        }
        if (desktopStart) {
            fromBackground();
            host_.CaptureDesktop(0, composition);
            main.DisplayBuffer = composition;
            for (int i = 1; i < Outputs.Count(); ++i) {
                if (own[i]) {
                    host_.CaptureDesktop(i, *own[i]);
                    Outputs.Screen(i).DisplayBuffer = *own[i];
                }
            }
        }
        if (index < 0)
            return;
        TItemInfo info;
        if (!items_.ItemInfo(index, info))
            return;
        FlashActive = false;
        StopGif();
        const int32_t mode = info.ItemStretch != -1 ? info.ItemStretch : Config.Stretch;
        const QByteArray ext = info.Ext.toLatin1();
        QByteArray data;
        // A video goes from the package to its file without passing through
        // memory here (the media items write it, large ones off this thread).
        // A picture decoded ahead brings its bytes along.
        if (fetched_ && fetched_->Request.Index == index)
            data = fetched_->Request.Data;
        else if (!IsVideoExt(ext) && !items_.ItemData(index, data)) {
            Trace(QStringLiteral("LoadImage: item %1 (%2) not shown: no data").arg(index).arg(info.Ext));
            return;
        }
        if (IsFlashExt(ext) || IsVideoExt(ext)) {
            fromBackground();
            MediaFrame(composition, own);
            CurrentItem = index;
            CurrentPicture = -1;
            const bool video = IsVideoExt(ext);
            const bool playing = media_->ShowMediaItem(index, info, data);
            if (video)
                VideoPlaying = playing;
            else
                FlashActive = playing;
            ShowDirect = false;
            return;
        }
        TBitmap32 *frame = &composition;
        if (!desktopStart && !PictureRoute(index, info, data, mode, frame, own))
            return;
        // The desktop frame is not the item yet: its sound starts when the item comes in.
        if (!desktopStart && info.EnterSoundIndex >= 0)
            host_.PlayEnterSound(info.EnterSoundIndex);
        if (ShowDirect)
            DirectShow(*frame, own, !desktopStart);
        else
            Transition(*frame);
        ShowDirect = false;
    } catch (const std::exception &e) {
        Trace(QStringLiteral("LoadImage: item %1 failed: %2").arg(index).arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        Trace(QStringLiteral("LoadImage: item %1 failed").arg(index));
    }
}

bool TSlideShow::PictureRoute(int index, const TItemInfo &info, const QByteArray &data, int32_t mode,
                              TBitmap32 *&frame, std::vector<std::optional<TBitmap32>> &own)
{
    Outputs.TargetScreen = Outputs.TargetScreen + 1;
    if (Outputs.TargetScreen >= Outputs.Count())
        Outputs.TargetScreen = 0;
    const int t = Outputs.TargetScreen;
    Outputs.ActiveScreen = t;
    const TBitmap32 &background = t > 0 && own[t] ? *own[t] : Outputs.Screen(0).ScreenBackground;

    ItemImage = TBitmap32();
    ItemMask = TBitmap32();
    const int W = background.width(), H = background.height();
    // Decoded ahead when the decode was made for this screen, else now.
    const TPictureRequest request = PictureRequestFor(index, info, data, QSize(W, H));
    TFetchedPicture decoded;
    if (fetched_ && fetched_->Request.SameDecode(request))
        decoded = std::move(*fetched_);
    else
        DecodeRequest(request, decoded);
    fetched_.reset();
    TDecodedPicture &pic = decoded.Picture;
    if (!decoded.Ok) {
        Trace(QStringLiteral("LoadImage: item %1 (%2) not shown: %3").arg(index).arg(info.Ext, decoded.Why));
        return false;
    }
    const QString ext = info.Ext.toUpper();
    bool isGif = pic.IsGif && ext == QLatin1String(".GIF");
    bool hasAlpha = ext == QLatin1String(".PNG") && pic.HasAlpha;
    ItemImage = std::move(pic.Image);
    if (isGif) {
        if (pic.HasAlpha)
            ReplaceTransparentColor(ItemImage, Config.BackColor1);
        if (!pic.Animated || !motion_.LoadGif(data)) {
            // A GIF of one frame is a still picture: its transparency is its alpha.
            hasAlpha = pic.HasAlpha;
            isGif = false;
        }
    }
    ApplyPictureFlags(ItemImage, info.PictureFlags);
    if (info.MaskIndex >= 0)
        items_.LoadMask(info.MaskIndex, ItemMask);
    if (!ItemMask.isEmpty()) {
        TBitmap32 copy(ItemImage);
        ItemImage.clear(0);
        DrawScaled(copy, ItemImage, ItemImage.boundsRect(), true, !isGif && !hasAlpha, &ItemMask);
    } else if (!isGif && !hasAlpha) {
        ItemImage.resetAlpha();
    }
    ItemImage.setDrawMode(DrawMode::Opaque);
    // Placed by its natural size, also when it was decoded at a reduced scale.
    ImageRect = PlacePicture(mode, W, H, pic.NaturalSize.width(), pic.NaturalSize.height());
    const bool border = (info.PictureFlags & PictureWhiteBorder) && !isGif;
    const Rect pictureRect = ImageRect;
    motion_.BuildImageFrameBitmap(ItemImage, ImageRect, border);
    const TBitmap32 &framed = motion_.ImageFrameBitmap;
    // Composed straight on the screen's buffer, moved first into the memory
    // its window shows directly (so the cut or the frame loop's first frame
    // is a put of it, not a paint through Qt); a transition copies it, and
    // its window shows the old frame until the first transition frame.
    host_.PrepareScreenFrame(t, false);
    TScreenOutput &target = Outputs.Screen(t);
    const bool onDisplay = target.DisplayBuffer.width() == W && target.DisplayBuffer.height() == H;
    TBitmap32 &composition = onDisplay ? target.DisplayBuffer : composition_;
    composition.setSizeUninitialized(W, H);
    composition.setDrawMode(DrawMode::Opaque);
    const int m = Config.ImageFrame ? 1 : 0;
    // Under an opaque picture the background would only be overwritten.
    const bool opaquePicture = !framed.isEmpty() && !isGif && !hasAlpha && ItemMask.isEmpty() && m == 0;
    CopyAround(background, composition, composition.boundsRect(),
               opaquePicture ? Rect(ImageRect.left, ImageRect.top, ImageRect.left + framed.width(),
                                    ImageRect.top + framed.height())
                             : Rect());
    if (!framed.isEmpty()) {
        // The frame loop redraws the picture from ImageFrameBitmap; composing
        // from it too scales the picture once and leaves no seam between the
        // transition's last frame and the loop's first.
        framed.drawTo(composition, ImageRect.left - m, ImageRect.top - m);
    } else {
        DrawScaled(ItemImage, composition, pictureRect, false, false, nullptr);
        if (border)
            DrawWhiteBorder(composition, pictureRect);
    }
    CurrentPicture = CurrentItem = index;
    Logo.DrawLogo(composition);
    Label.DrawLabel(&info.Label, composition);
    host_.DrawNewsBox(composition);
    if (!onDisplay)
        target.DisplayBuffer = composition;
    frame = &composition;
    return true;
}

void TSlideShow::MediaFrame(TBitmap32 &composition, std::vector<std::optional<TBitmap32>> &own)
{
    StopGif();
    Logo.DrawLogo(composition);
    for (int i = 1; i < Outputs.Count(); ++i) {
        TScreenOutput &s = Outputs.Screen(i);
        const TBitmap32 &src = own[i] ? *own[i] : composition;
        s.DisplayBuffer = src;
        s.BaseFrame.assignOpaque(src);
        host_.PaintScreen(i);
    }
    TScreenOutput &main = Outputs.Screen(0);
    main.DisplayBuffer = composition;
    main.BaseFrame.assignOpaque(composition);
    host_.PaintScreen(0);
}

void TSlideShow::DirectShow(TBitmap32 &composition, std::vector<std::optional<TBitmap32>> &own, bool composed)
{
    for (int i = 1; i < Outputs.Count(); ++i) {
        TScreenOutput &s = Outputs.Screen(i);
        const TBitmap32 &src = own[i] ? *own[i] : composition;
        s.DisplayBuffer = src;
        s.BaseFrame.assignOpaque(src);
        s.BaseFrame.setDrawMode(DrawMode::Opaque);
        host_.PaintScreen(i);
    }
    Outputs.ActiveScreen = 0;
    TScreenOutput &main = Outputs.Screen(0);
    // PictureRoute has put the composition on the first target, screen 0.
    if (!composed || Outputs.TargetScreen != 0)
        main.DisplayBuffer = composition;
    main.BaseFrame.assignOpaque(composition);
    main.BaseFrame.setDrawMode(DrawMode::Opaque);
    // As after a cut: the first step paints a frame with animated overlays.
    const bool stepNow = !host_.TransitionBusy() && Outputs.HasAnimatedOverlays() && Outputs.TargetScreen == 0;
    if (!stepNow)
        host_.PaintScreen(0);
    AnimateGif(stepNow);
}

void TSlideShow::Transition(TBitmap32 &composition)
{
    std::string effects = Config.Effect;
    int32_t speed = Config.EffectSpeed;
    TItemInfo info;
    if (CurrentPicture >= 0 && items_.ItemInfo(CurrentPicture, info) && info.ItemEffectSpeed != -1) {
        effects = info.ItemEffects;
        speed = info.ItemEffectSpeed;
    }
    const int t = std::max(0, Outputs.TargetScreen);
    TScreenOutput &s = Outputs.Screen(t);
    // Until the first transition frame the window repaints the old frame.
    s.InTransition = true;
    s.HasTransitionFrame = false;
    const bool started = host_.StartTransition(t, composition, RandomEffect(effects), s.BaseFrame, SpeedDurations(speed));
    uncommitted_ = true;
    if (!started)
        RestartTimer();
}

void TSlideShow::TransitionFrame(const TBitmap32 &frame, const TDirtyRects *changed)
{
    const int t = std::max(0, Outputs.ActiveScreen);
    if (t >= Outputs.Count())
        return;
    TScreenOutput &s = Outputs.Screen(t);
    // The window's frame already holds the last one: only what the effect
    // changed since, and what the overlays covered, is copied and put.
    const bool partial = changed && !changed->Whole() && s.HasTransitionFrame && s.TransitionOverlayArea &&
                         s.TransitionFrame.width() == frame.width() && s.TransitionFrame.height() == frame.height();
    std::vector<Rect> areas;
    if (partial) {
        areas = changed->Rects();
        if (!s.TransitionOverlayArea->isEmpty())
            areas.push_back(*s.TransitionOverlayArea);
        for (const Rect &r : areas)
            CopyAround(frame, s.TransitionFrame, r, Rect());
    } else if (s.TransitionFrame.width() == frame.width() && s.TransitionFrame.height() == frame.height()) {
        CopyAround(frame, s.TransitionFrame, frame.boundsRect(), Rect());
    } else {
        s.TransitionFrame = frame;
    }
    s.HasTransitionFrame = true;
    host_.PrepareScreenFrame(t);
    Outputs.TransitionFrameHook(s.TransitionFrame);
    s.TransitionOverlayArea = Outputs.ScreenOverlayArea(t);
    if (partial && s.TransitionOverlayArea && !s.TransitionOverlayArea->isEmpty())
        areas.push_back(*s.TransitionOverlayArea);
    s.InTransition = true;
    // The transition waits until its frame is on screen, so no frame it
    // composes is thrown away unseen.
    if (partial) {
        if (!areas.empty())
            host_.PaintScreenAreasNow(t, areas);
    } else
        host_.PaintScreenNow(t);
}

const TBitmap32 &TSlideShow::PaintSource(int screen)
{
    TScreenOutput &s = Outputs.Screen(screen);
    if (!s.InTransition)
        return s.DisplayBuffer;
    if (s.HasTransitionFrame)
        return s.TransitionFrame;
    paintOnce_ = s.BaseFrame;
    Outputs.DrawScreenOverlays(&paintOnce_, screen, false);
    return paintOnce_;
}

void TSlideShow::RestartTimer()
{
    if (host_.StopRequested()) {
        host_.FinishScreenSaver(true);
        host_.DisplayExitBanner();
        return;
    }
    host_.NotifyItemChange();
    if (!(Config.PresentationMode && !PresentationPlaying))
        StartSlideTimer();
    // With animated overlays the frame loop's first step follows at once and
    // paints the target whole with them: painted here first, the frame would
    // show for a moment without its clock and calendar.
    const bool stepNow = !host_.TransitionBusy() && Outputs.HasAnimatedOverlays();
    const int target = std::max(0, Outputs.TargetScreen);
    bool unpainted = false;
    for (int i = 0; i < Outputs.Count(); ++i) {
        TScreenOutput &s = Outputs.Screen(i);
        if (s.InTransition) {
            s.InTransition = false;
            s.HasTransitionFrame = false;
            if (stepNow && i == target)
                unpainted = true;
            else
                host_.PaintScreen(i);
        }
    }
    AnimateGif(unpainted);
}

void TSlideShow::AnimateGif(bool unpainted)
{
    if (host_.TransitionBusy())
        return;
    // Called once the slide's frame is on the target's display buffer (a cut,
    // the end of a transition, the first picture).
    motion_.Begin(ImageRect, CurrentPicture >= 0, unpainted);
    gifTimer_.start();
    // The new frame reaches the screen with its clock and calendar, not a
    // timer period later without them.
    if (Outputs.HasAnimatedOverlays())
        AnimationStep(false);
}

void TSlideShow::AnimationStep(bool final)
{
    motion_.Step(final, timer_.interval());
    CheckOverdueTick();
}

void TSlideShow::CheckOverdueTick()
{
    if (SlideTickOverdue(timer_.isActive(), TimerStartMs, NowMs(), static_cast<uint32_t>(timer_.interval())))
        TimerTimer();
}

void TSlideShow::StopGif()
{
    if (gifTimer_.isActive() && !host_.StopRequested()) {
        AnimationStep(true);
    } else if (uncommitted_ && !host_.StopRequested() && !host_.TransitionBusy() && Outputs.Count() > 0) {
        // A transition skipped before its end left the new picture on screen
        // without a frame loop to commit it: the next transition starts from
        // that picture, not from the one before it.
        const int t = std::clamp(Outputs.TargetScreen, 0, Outputs.Count() - 1);
        Outputs.CommitFrame(t, Outputs.Screen(t).DisplayBuffer);
    }
    uncommitted_ = false;
    gifTimer_.stop();
    motion_.Clear();
}

void TSlideShow::Suspend()
{
    suspended_ = true;
    timer_.stop();
}

void TSlideShow::Resume()
{
    timer_.start();
    suspended_ = false;
}

bool TSlideShowHost::WaitForTransition(int maxMs)
{
    for (int waited = 0; TransitionBusy() && waited < maxMs; waited += 50)
        PauseMs(50);
    return !TransitionBusy();
}

void TSlideShow::PresentationNext()
{
    // The running transition ends first, so the frame kept for the next one
    // is the picture now on screen.
    if (host_.TransitionBusy()) {
        host_.RequestSkip();
        host_.WaitForTransition(500);
    }
    StopGif();
    NextItemNow();
}

void TSlideShow::PresentationBack()
{
    if (host_.TransitionBusy()) {
        host_.RequestSkip();
        host_.WaitForTransition(500);
    }
    StopGif();
    // The item on its way was never shown: back from the one on screen.
    CancelLoad();
    ApplyEffectEmptying(Scheduler.GoBack());
    NextItemNow();
}

void TSlideShow::PresentationPlay()
{
    PresentationPlaying = true;
    if (!host_.TransitionBusy())
        NextItemNow();
}

void TSlideShow::PresentationPause()
{
    PresentationPlaying = false;
    timer_.stop();
    host_.RequestSkip();
}

} // namespace gb
