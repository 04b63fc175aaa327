/*
 * Keeps per-screen frame buffers for up to kMaxScreens monitors and the output chain that finishes
 * each frame. A frame in the target's DisplayBuffer gets bitmap overlays, an optional clean copy
 * and then the animated overlays. With commit, the frame is saved first as BaseFrame, and also
 * onto ScreenBackground when pictures pile up. Other screens keep their overlays moving by
 * redrawing BaseFrame plus overlays into their own buffers. PresentOverlayDamage is the cheaper
 * path over a still frame. BackgroundVersion tells UpdateBackgroundCopy when BackgroundCopy is
 * stale.
 */
#include "display/screens.h"

#include "gfx/row_split.h"
#include "platform/clock.h"

#include <algorithm>
#include <cstring>

namespace gb {

int ScreenCountFor(int monitorCount, bool disableTwoMonitors)
{
    if (disableTwoMonitors)
        return 1;
    // Example: 7 monitors give 5, and 0 reported monitors still give 1.
    return std::clamp(monitorCount, 1, kMaxScreens);
}

void CopyAround(const TBitmap32 &src, TBitmap32 &dst, const Rect &area, const Rect &keep)
{
    // Both bitmaps bound the area, so every scanLine read and write stays inside each of them.
    const Rect a = area.intersected(dst.boundsRect()).intersected(src.boundsRect());
    const Rect k = keep.intersected(a);
    auto copy = [&](const Rect &r) {
        if (r.isEmpty())
            return;
        // The callback copies each row's span with one memcpy of width times 4 bytes, one 32-bit
        // pixel each.
        SplitRows(r.top, r.bottom, int64_t(r.width()) * r.height(), [&](int begin, int end) {
            for (int y = begin; y < end; ++y)
                std::memcpy(dst.scanLine(y) + r.left, src.scanLine(y) + r.left, size_t(r.width()) * 4);
        });
    };
    if (k.isEmpty()) {
        copy(a);
        return;
    }
    // Four bands around keep: the full-width strip above, the parts left and right, and the
    // full-width strip below. Example: area (0,0,100,100) and keep (20,30,60,70) copy rows 0-30, x
    // 0-20 and 60-100 in rows 30-70, then rows 70-100.
    copy(Rect(a.left, a.top, a.right, k.top));
    copy(Rect(a.left, k.top, k.left, k.bottom));
    copy(Rect(k.right, k.top, a.right, k.bottom));
    copy(Rect(a.left, k.bottom, a.right, a.bottom));
}

void TScreenOutputs::Setup(const std::vector<QRect> &monitors)
{
    // Every background is replaced, so a BackgroundCopy taken before is marked stale.
    ++BackgroundVersion;
    Screens.clear();
    // With no monitors one screen is still made, at 640x480.
    Screens.resize(std::clamp<size_t>(monitors.size(), 1, kMaxScreens));
    for (size_t i = 0; i < Screens.size(); ++i) {
        TScreenOutput &s = Screens[i];
        s.Geometry = i < monitors.size() ? monitors[i] : QRect(0, 0, 640, 480);
        const int w = s.Geometry.width(), h = s.Geometry.height();
        // One pass over each fresh buffer: filled to its start colour, never zeroed first.
        s.ScreenBackground.setSizeUninitialized(w, h);
        s.ScreenBackground.clear(0xFF000000u);
        s.BaseFrame.setSize(w, h);
        s.DisplayBuffer.setSizeUninitialized(w, h);
        s.DisplayBuffer.clear(0xFF000000u);
    }
    // TargetScreen -1 is read as screen 0 by every method here that reads it.
    TargetScreen = -1;
    ActiveScreen = 0;
}

void TScreenOutputs::RequestPaint(int screen)
{
    if (Invalidate)
        Invalidate(screen);
}

int32_t TScreenOutputs::ElapsedSinceLastPass(const TScreenOutput &s, uint32_t now) const
{
    // 0 means no pass has run yet, so the first pass sees 0 ms; a negative difference is clamped
    // to 0.
    if (s.LastOverlayPass == 0)
        return 0;
    return std::max<int32_t>(0, MsBetween(s.LastOverlayPass, now));
}

void TScreenOutputs::DrawBitmapOverlays(TBitmap32 &buffer) const
{
    for (const TBitmapOverlay *o : BitmapOverlays)
        if (o)
            o->Draw(buffer);
}

void TScreenOutputs::CommitFrame(int screen, const TBitmap32 &frame)
{
    if (screen < 0 || screen >= Count())
        return;
    TScreenOutput &s = Screens[screen];
    // BaseFrame is set opaque so its later draws copy pixels rather than blend them.
    s.BaseFrame = frame;
    s.BaseFrame.setDrawMode(DrawMode::Opaque);
    if (KeepOnBackground) {
        // Pictures pile up: the next one on this screen comes in over this frame.
        s.BaseFrame.drawTo(s.ScreenBackground, 0, 0);
        // The background changed, so the cached BackgroundCopy must be taken again.
        ++BackgroundVersion;
    }
}

void TScreenOutputs::DrawScreenOverlays(TBitmap32 *buffer, int screen, bool commit)
{
    if (screen < 0 || screen >= Count())
        return;
    TScreenOutput &s = Screens[screen];
    // Committing before the overlays draw keeps them out of BaseFrame, so the next transition
    // starts from the picture alone.
    if (commit && buffer)
        CommitFrame(screen, *buffer);
    const uint32_t now = NowMs();
    const int32_t elapsed = ElapsedSinceLastPass(s, now);
    // With a null buffer only the pass time moves, so the next pass measures from now.
    if (buffer)
        for (TScreenOverlay *o : s.Overlays)
            o->DrawFrame(*buffer, elapsed);
    s.LastOverlayPass = now;
}

void TScreenOutputs::RefreshOtherScreens(int current)
{
    for (int i = 0; i < Count(); ++i)
        if (!Screens[i].Overlays.empty() && i != current)
            RefreshScreen(i);
}

void TScreenOutputs::RefreshScreen(int i)
{
    TScreenOutput &s = Screens[i];
    const uint32_t now = NowMs();
    const int32_t elapsed = ElapsedSinceLastPass(s, now);
    // The opaque copy replaces the display buffer, so overlays draw over a fresh frame each time
    // instead of piling up.
    s.BaseFrame.setDrawMode(DrawMode::Opaque);
    s.BaseFrame.drawTo(s.DisplayBuffer, 0, 0);
    for (TScreenOverlay *o : s.Overlays)
        o->DrawFrame(s.DisplayBuffer, elapsed);
    RequestPaint(i);
    s.LastOverlayPass = now;
}

void TScreenOutputs::PresentFrame(bool commit, bool bitmapOverlaysDrawn)
{
    const int a = TargetScreen < 0 ? 0 : TargetScreen;
    if (a >= Count())
        return;
    TScreenOutput &s = Screens[a];
    TBitmap32 &display = s.DisplayBuffer;
    // Bitmap overlays go in before CleanFrame is copied, so the clean frame holds them but not the
    // animated overlays.
    if (!bitmapOverlaysDrawn)
        DrawBitmapOverlays(display);
    // A committed frame gets no clean copy, so PresentOverlayDamage then returns false and a whole
    // frame is needed.
    s.HasCleanFrame = KeepCleanFrame && !commit;
    if (s.HasCleanFrame)
        s.CleanFrame = display;
    DrawScreenOverlays(&display, a, commit);
    RefreshOtherScreens(a);
}

void TScreenOutputs::UpdateBackgroundCopy()
{
    const int t = TargetScreen < 0 ? 0 : TargetScreen;
    // Copying is skipped when the copy already belongs to this screen and no background has
    // changed since.
    if (t >= Count() || (backgroundCopyOf_ == t && backgroundCopyVersion_ == BackgroundVersion))
        return;
    BackgroundCopy.assignOpaque(Screens[t].ScreenBackground);
    BackgroundCopy.setDrawMode(DrawMode::Opaque);
    backgroundCopyOf_ = t;
    backgroundCopyVersion_ = BackgroundVersion;
}

void TScreenOutputs::RestoreBackground(const Rect &area, const Rect &keep)
{
    UpdateBackgroundCopy();
    CopyAround(BackgroundCopy, TargetDisplay(), area, keep);
}

std::optional<Rect> TScreenOutputs::OverlayBounds() const
{
    Rect bounds;
    for (const TBitmapOverlay *o : BitmapOverlays)
        if (o && o->Width() > 0 && o->Height() > 0)
            bounds = bounds.united(o->GetRect());
    const std::optional<Rect> screen = ScreenOverlayArea(TargetScreen < 0 ? 0 : TargetScreen);
    if (!screen)
        return std::nullopt;
    return bounds.united(*screen);
}

std::optional<Rect> TScreenOutputs::ScreenOverlayArea(int screen) const
{
    Rect bounds;
    // An out-of-range screen has no overlays, so it gives an empty rectangle, not nullopt.
    if (screen < 0 || screen >= Count())
        return bounds;
    for (const TScreenOverlay *o : Screens[screen].Overlays) {
        const Rect b = o->LastBounds();
        // One overlay with an empty rectangle makes the whole area unknown.
        if (b.isEmpty())
            return std::nullopt;
        bounds = bounds.united(b);
    }
    return bounds;
}

void TScreenOutputs::TransitionFrameHook(TBitmap32 &frame)
{
    // Transition frames are never committed: the active screen's overlays draw over each one, and
    // other screens keep animating.
    DrawScreenOverlays(&frame, ActiveScreen, false);
    RefreshOtherScreens(ActiveScreen);
}

std::optional<Rect> TScreenOutputs::RedrawOverlayDamage(int screen, TBitmap32 &clean)
{
    TScreenOutput &s = Screens[screen];
    TBitmap32 &display = s.DisplayBuffer;
    // A clean frame of another size cannot be copied place for place; the caller then falls back
    // to a full redraw.
    if (clean.width() != display.width() || clean.height() != display.height())
        return std::nullopt;
    Rect damage;
    for (const TScreenOverlay *o : s.Overlays) {
        if (!o->NeedsRedraw())
            continue;
        const Rect b = o->LastBounds();
        if (b.isEmpty())
            return std::nullopt;
        damage = damage.united(b);
    }
    // Nothing changed: an empty rectangle, for which callers paint nothing.
    if (damage.isEmpty())
        return damage;
    // Every overlay touching the damage is redrawn whole, so none is blended twice.
    for (bool grown = true; grown;) {
        grown = false;
        for (const TScreenOverlay *o : s.Overlays) {
            const Rect b = o->LastBounds();
            const Rect u = damage.united(b);
            // Repeats while some overlay touches the damage yet reaches outside it, since each
            // growth can reach further overlays. Example: damage (0,0,10,10) and an overlay at
            // (5,5,20,20) give (0,0,20,20).
            if (!b.intersected(damage).isEmpty() && !(u == damage)) {
                damage = u;
                grown = true;
            }
        }
    }
    damage = damage.intersected(display.boundsRect());
    if (damage.isEmpty())
        return damage;
    clean.setDrawMode(DrawMode::Opaque);
    // Only the damaged rectangle of the clean frame is copied back, at the same place, before the
    // overlays touching it draw on top.
    clean.drawTo(display, damage.left, damage.top, damage);
    const uint32_t now = NowMs();
    const int32_t elapsed = ElapsedSinceLastPass(s, now);
    for (TScreenOverlay *o : s.Overlays)
        if (!o->LastBounds().intersected(damage).isEmpty())
            o->DrawFrame(display, elapsed);
    s.LastOverlayPass = now;
    return damage;
}

bool TScreenOutputs::PresentOverlayDamage()
{
    const int a = TargetScreen < 0 ? 0 : TargetScreen;
    // Without a clean frame of the target there is nothing to redraw from.
    if (a >= Count() || !Screens[a].HasCleanFrame)
        return false;
    const std::optional<Rect> own = RedrawOverlayDamage(a, Screens[a].CleanFrame);
    if (!own)
        return false;
    auto paint = [this](int i, const Rect &r) {
        if (r.isEmpty())
            return;
        // Without a rectangle callback the whole window is repainted.
        if (InvalidateRect)
            InvalidateRect(i, r);
        else
            RequestPaint(i);
    };
    paint(a, *own);
    for (int i = 0; i < Count(); ++i) {
        if (i == a || Screens[i].Overlays.empty())
            continue;
        // Other screens redraw from their committed frame; when that cannot be done they are
        // repainted whole.
        if (const std::optional<Rect> r = RedrawOverlayDamage(i, Screens[i].BaseFrame))
            paint(i, *r);
        else
            RefreshScreen(i);
    }
    return true;
}

bool TScreenOutputs::HasAnimatedOverlays() const
{
    return std::any_of(Screens.begin(), Screens.end(), [](const TScreenOutput &s) { return !s.Overlays.empty(); });
}

} // namespace gb
