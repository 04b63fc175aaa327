#pragma once
// The animated overlays (clock, calendar): the base class with its readers of
// named package data, the random placement they share, and the per-output
// lists the main window owns.
//
// Everything here belongs to the main thread.
#include "package/named_data.h"
#include "gfx/bitmap_overlay.h"

#include <QDateTime>

#include <functional>
#include <memory>
#include <vector>

namespace gb {

// The local date-time the overlays follow. A test installs its own; nullptr
// restores the system clock.
QDateTime OverlayLocalNow();
void SetOverlayLocalTime(std::function<QDateTime()> fn);

// Position codes of the clock and the calendar.
enum TOverlayPlace : int32_t {
    PlaceCenter = 0,
    PlaceTopLeft = 1,
    PlaceTopRight = 2,
    PlaceTopCenter = 3,
    PlaceBottomLeft = 4,
    PlaceBottomRight = 5,
    PlaceBottomCenter = 6,
    PlaceRandom = 7,
};

// A new code 0..6 for a randomly placed overlay that is never the other
// overlay's current code; stored under ownName in the shared value store.
int32_t RandomPlacement(TOverlayDataProvider *provider, const QByteArray &ownName, const QByteArray &otherName);

class TOverlayAnimation : public TScreenOverlay {
public:
    explicit TOverlayAnimation(TOverlayDataProvider *provider) : Provider(provider) {}

    // Adds elapsedMs to RunningTimeMs; subclasses call it first.
    void DrawFrame(TBitmap32 &target, int32_t elapsedMs) override;
    virtual void NotifyItemChange(bool flag) {}

    // Set by a subclass only when its artwork is in the package; the engine
    // frees an overlay that stays uninitialized.
    bool Initialized = false;
    int32_t RunningTimeMs = 0;

protected:
    // Decodes the PNG under key into the overlay (alpha kept). Absent, empty,
    // unreadable or undecodable artwork leaves a 0 x 0 bitmap.
    void LoadOverlayImage(TBitmapOverlay &overlay, const QByteArray &key);
    QByteArray ReadParamString(const QByteArray &key);
    int32_t ReadParamInteger(const QByteArray &key);
    // A Windows colour 0x00BBGGRR as 0x00RRGGBB (alpha 0).
    uint32_t ReadParamColor(const QByteArray &key);
    bool HasParam(const QByteArray &key);
    // The position code under key. A fixed code is published under
    // sharedName at once; 7 sets randomPosition and publishes nothing yet.
    int32_t ReadPositionCode(const QByteArray &key, const QByteArray &sharedName, bool &randomPosition);

    TOverlayDataProvider *Provider;  // not owned; may be null
};

using TOverlayAnimations = std::vector<std::unique_ptr<TOverlayAnimation>>;

// The animated overlays of the show: the clock (entry 0) and the calendar
// (entry 1), either of which may be null, shown on output 0 only.
// The name is the system's, from when each output had a list of its own.
class TOverlaySet {
public:
    TOverlayAnimations List;

    // The clock and the calendar, unless hidden; overlays whose artwork is
    // missing are freed at once.
    void CreateOverlays(TOverlayDataProvider *provider, bool hideClock, bool hideCalendar);
    // Every overlay, in list order.
    void NotifyItemChange(bool flag);
    // The non-null overlays of an output, in drawing order: none but on output 0.
    std::vector<TScreenOverlay *> ScreenOverlays(int output) const;
    void FreeOverlays();
};

} // namespace gb
