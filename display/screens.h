#pragma once
// The screens of the show and their frame buffers: per screen the background,
// the last committed frame and the buffer its window paints, plus the output
// chain that puts bitmap and animated overlays on them.
//
// Everything here belongs to the main thread.
#include "gfx/bitmap_overlay.h"
#include "gfx/bitmap32.h"

#include <QRect>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace gb {

inline constexpr int kMaxScreens = 5;

struct TScreenOutput {
    QRect Geometry;              // the monitor, in desktop coordinates
    TBitmap32 ScreenBackground;  // background of every new picture on this screen
    TBitmap32 BaseFrame;         // last committed frame: old picture of the next transition
    TBitmap32 DisplayBuffer;     // what the window paints
    std::vector<TScreenOverlay *> Overlays;  // not owned
    uint32_t LastOverlayPass = 0;
    // While a transition brings a picture in on this screen, its window paints
    // the transition's frames from here.
    // Kept allocated between transitions; HasTransitionFrame says whether it
    // holds a frame of the current one.
    TBitmap32 TransitionFrame;
    // A still frame before its animated overlays (PresentFrame keeps it when
    // KeepCleanFrame is set): the source of overlay-only redraws.
    TBitmap32 CleanFrame;
    bool HasCleanFrame = false;
    bool HasTransitionFrame = false;
    // Where the animated overlays were drawn on TransitionFrame; unknown:
    // the next transition frame is copied whole.
    std::optional<Rect> TransitionOverlayArea;
    bool InTransition = false;
};

// Copies src onto dst (same places) within area, except within keep.
void CopyAround(const TBitmap32 &src, TBitmap32 &dst, const Rect &area, const Rect &keep);

// Number of screens: the monitors, at most five; one when the second and
// further monitors are disabled.
int ScreenCountFor(int monitorCount, bool disableTwoMonitors);

class TScreenOutputs {
public:
    // Sets up screens for the monitor rectangles (primary first); buffers get
    // each monitor's size, backgrounds and committed frames are cleared.
    void Setup(const std::vector<QRect> &monitors);
    int Count() const { return static_cast<int>(Screens.size()); }
    TScreenOutput &Screen(int i) { return Screens[i]; }

    std::vector<TScreenOutput> Screens;
    // The target screen's background with every alpha 255, what the frame
    // loop restores from; current after UpdateBackgroundCopy.
    TBitmap32 BackgroundCopy;
    // Moves on whenever a screen background changes (Setup, a pile-up commit;
    // the show's regeneration): copies taken of an older one are stale.
    uint64_t BackgroundVersion = 0;
    int TargetScreen = -1;
    int ActiveScreen = 0;
    bool KeepOnBackground = false;
    // Logo, label, news box and news text, in drawing order (not owned; null: none).
    std::array<const TBitmapOverlay *, 4> BitmapOverlays{};
    // Asks the window of a screen to repaint from its buffers (all of it, or a rectangle).
    std::function<void(int)> Invalidate;
    std::function<void(int, const Rect &)> InvalidateRect;
    // Set while a still picture is shown: PresentFrame then keeps CleanFrame.
    bool KeepCleanFrame = false;

    TBitmap32 &TargetDisplay() { return Screens[TargetScreen < 0 ? 0 : TargetScreen].DisplayBuffer; }
    TBitmap32 &TargetBase() { return Screens[TargetScreen < 0 ? 0 : TargetScreen].BaseFrame; }

    void DrawBitmapOverlays(TBitmap32 &buffer) const;
    // Draws the screen's animated overlays on buffer; with commit, buffer is
    // first kept as the screen's committed frame.
    void DrawScreenOverlays(TBitmap32 *buffer, int screen, bool commit);
    // Keeps frame as the screen's committed frame (the old picture of its
    // next transition).
    void CommitFrame(int screen, const TBitmap32 &frame);
    // Keeps the animated overlays of the other screens running: committed
    // frame plus overlays into their display buffers. Screens without overlays
    // are not touched.
    void RefreshOtherScreens(int current);
    // Output chain of the frame loop for the target screen; bitmapOverlaysDrawn:
    // the frame has its logo, label and news box already (the slide's composition).
    void PresentFrame(bool commit, bool bitmapOverlaysDrawn = false);
    // Called with each transition frame before it is shown.
    void TransitionFrameHook(TBitmap32 &frame);
    // True when any screen has animated overlays (the frame loop then redraws).
    bool HasAnimatedOverlays() const;
    // A frame loop step over a still frame: on every screen, only the overlays
    // that change are redrawn (over the clean frame of the target, the
    // committed frame of the others) and only their rectangles repainted.
    // False when the target needs a whole new frame instead.
    bool PresentOverlayDamage();
    // Makes BackgroundCopy the target's background, copying it only when
    // it changed since the last copy (a still picture never needs one).
    void UpdateBackgroundCopy();
    // Puts BackgroundCopy back on the target display within area, except
    // within keep (what the next draw sets whatever lies beneath).
    void RestoreBackground(const Rect &area, const Rect &keep);
    // Where PresentFrame's overlays drew on the target display; nullopt when
    // an overlay cannot say.
    std::optional<Rect> OverlayBounds() const;
    // Where the animated overlays of a screen last drew (empty: it has none;
    // nullopt: not known).
    std::optional<Rect> ScreenOverlayArea(int screen) const;

private:
    int backgroundCopyOf_ = -1;
    uint64_t backgroundCopyVersion_ = 0;
    int32_t ElapsedSinceLastPass(const TScreenOutput &s, uint32_t now) const;
    void RequestPaint(int screen);
    // Damage pass of one screen from clean; nullopt when it cannot be done.
    std::optional<Rect> RedrawOverlayDamage(int screen, TBitmap32 &clean);
    // Committed frame plus overlays into a screen's display buffer.
    void RefreshScreen(int screen);
};

} // namespace gb
