#include "display/screens.h"

#include "platform/clock.h"

#include <algorithm>

namespace gb {

int ScreenCountFor(int monitorCount, bool disableTwoMonitors)
{
    if (disableTwoMonitors)
        return 1;
    return std::clamp(monitorCount, 1, kMaxScreens);
}

void TScreenOutputs::Setup(const std::vector<QRect> &monitors)
{
    Screens.clear();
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

void TScreenOutputs::DrawScreenOverlays(TBitmap32 *buffer, bool immediate, int screen, bool commit)
{
    if (screen < 0 || screen >= Count())
        return;
    TScreenOutput &s = Screens[screen];
    if (commit && buffer) {
        s.BaseFrame = *buffer;
        s.BaseFrame.setDrawMode(DrawMode::Opaque);
        if (KeepOnBackground) {
            // Pictures pile up: the next one on this screen comes in over this frame.
            s.BaseFrame.drawTo(s.ScreenBackground, 0, 0);
        }
    }
    const uint32_t now = NowMs();
    const int32_t elapsed = ElapsedSinceLastPass(s, now);
    const int kind = screen == 0 ? 1 : screen == 1 ? 2 : 3;
    if (buffer)
        for (TScreenOverlay *o : s.Overlays)
            o->DrawFrame(*buffer, immediate, kind, elapsed);
    s.LastOverlayPass = now;
}

void TScreenOutputs::RefreshOtherScreens(bool useHardware, int current)
{
    for (int i = 0; i < Count(); ++i) {
        TScreenOutput &s = Screens[i];
        if (s.Overlays.empty() || i == current)
            continue;
        const uint32_t now = NowMs();
        const int32_t elapsed = ElapsedSinceLastPass(s, now);
        s.BaseFrame.setDrawMode(DrawMode::Opaque);
        s.BaseFrame.drawTo(s.DisplayBuffer, 0, 0);
        const int kind = i == 0 ? 1 : i == 1 ? 2 : 3;
        for (TScreenOverlay *o : s.Overlays)
            o->DrawFrame(s.DisplayBuffer, useHardware, kind, elapsed);
        RequestPaint(i);
        s.LastOverlayPass = now;
    }
}

void TScreenOutputs::PresentFrame(bool commit)
{
    const int a = TargetScreen < 0 ? 0 : TargetScreen;
    if (a >= Count())
        return;
    TBitmap32 &display = Screens[a].DisplayBuffer;
    DrawBitmapOverlays(display);
    DrawScreenOverlays(&display, false, a, commit);
    RefreshOtherScreens(true, a);
}

void TScreenOutputs::TransitionFrameHook(TBitmap32 &frame)
{
    DrawScreenOverlays(&frame, true, ActiveScreen, false);
    RefreshOtherScreens(true, ActiveScreen);
}

bool TScreenOutputs::HasAnimatedOverlays() const
{
    return std::any_of(Screens.begin(), Screens.end(), [](const TScreenOutput &s) { return !s.Overlays.empty(); });
}

} // namespace gb
