/*
 * Gives the overlays a local time that can be swapped, picks random positions through the
 * provider's shared values, and reads package items so that a missing provider, an absent item or
 * a throwing reader all count as no value. TOverlaySet builds the clock and calendar in fixed
 * slots 0 and 1, drops any that did not initialize, and gives them out only for output 0.
 */
#include "overlays/overlay_animation.h"

#include "overlays/analog_clock.h"
#include "overlays/calendar.h"
#include "platform/random.h"
#include "platform/trace.h"

#include <QImage>

#include <algorithm>
#include <exception>

namespace gb {
namespace {

// A function-local static, so the hook exists at its first use from either function below; an
// empty function stands for the system clock.
std::function<QDateTime()> &LocalTimeSource()
{
    static std::function<QDateTime()> fn;
    return fn;
}

} // namespace

QDateTime OverlayLocalNow()
{
    const auto &fn = LocalTimeSource();
    return fn ? fn() : QDateTime::currentDateTime();
}

void SetOverlayLocalTime(std::function<QDateTime()> fn) { LocalTimeSource() = std::move(fn); }

int32_t RandomPlacement(TOverlayDataProvider *provider, const QByteArray &ownName, const QByteArray &otherName)
{
    bool ok = false;
    // With no provider, or a shared value that is not an integer, the other code becomes -1, which
    // no position code equals, so the first draw is kept.
    int32_t other = provider ? provider->GetSharedValue(otherName).toInt(&ok) : 0;
    if (!ok)
        other = -1;
    int32_t code = Random(7);
    // Redraws until the code differs: if the other overlay holds 3, every draw of 3 is rejected.
    while (code == other)
        code = Random(7);
    if (provider)
        provider->SetSharedValue(ownName, QByteArray::number(code));
    return code;
}

// The base only adds up running time; drawing is left to subclasses.
void TOverlayAnimation::DrawFrame(TBitmap32 &, int32_t elapsedMs) { RunningTimeMs += elapsedMs; }

// An entry that points outside the file makes the reader throw; for an
// overlay that is the same as an absent item, and the show goes on.
void TOverlayAnimation::LoadOverlayImage(TBitmapOverlay &overlay, const QByteArray &key)
{
    if (!Provider)
        return;
    TMemoryStream stream;
    try {
        if (!Provider->ReadItemStream(stream, key) || stream.data.isEmpty())
            return;
    } catch (const std::exception &e) {
        Trace(QByteArray("Overlay item unreadable: ") + key + ": " + e.what());
        return;
    }
    // Only PNG data is decoded; anything else is traced and leaves the overlay as it was.
    const QImage image = QImage::fromData(stream.data, "PNG");
    if (image.isNull()) {
        Trace(QByteArray("Overlay item not a PNG picture: ") + key);
        return;
    }
    // Converted to ARGB32 so each source row is packed 32-bit pixels; rows are copied one by one
    // because the two images' row strides need not match.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    TBitmap32 &b = overlay.Bitmap;
    if (!b.setSize(argb.width(), argb.height()))
        return;
    b.clear(0);
    for (int y = 0; y < argb.height(); ++y)
        std::copy_n(reinterpret_cast<const uint32_t *>(argb.constScanLine(y)), argb.width(), b.scanLine(y));
}

QByteArray TOverlayAnimation::ReadParamString(const QByteArray &key)
{
    QByteArray out;
    if (!Provider)
        return out;
    try {
        // A reader that reports the item absent yields an empty string, the same as a missing
        // provider.
        if (!Provider->ReadItemString(out, key))
            out.clear();
    } catch (const std::exception &e) {
        Trace(QByteArray("Overlay item unreadable: ") + key + ": " + e.what());
        out.clear();
    }
    return out;
}

int32_t TOverlayAnimation::ReadParamInteger(const QByteArray &key)
{
    int32_t v = 0;
    if (!Provider)
        return 0;
    try {
        if (!Provider->ReadItemInteger(v, key))
            v = 0;
    } catch (const std::exception &e) {
        Trace(QByteArray("Overlay item unreadable: ") + key + ": " + e.what());
        v = 0;
    }
    return v;
}

uint32_t TOverlayAnimation::ReadParamColor(const QByteArray &key)
{
    const auto bgr = uint32_t(ReadParamInteger(key));
    // Swaps the low and high bytes and drops the top byte: 0x00112233 gives 0x00332211.
    return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}

bool TOverlayAnimation::HasParam(const QByteArray &key)
{
    if (!Provider)
        return false;
    try {
        // A lookup that throws counts as an absent item.
        return Provider->ItemExists(key);
    } catch (const std::exception &) {
        return false;
    }
}

int32_t TOverlayAnimation::ReadPositionCode(const QByteArray &key, const QByteArray &sharedName,
                                            bool &randomPosition)
{
    const int32_t code = ReadParamInteger(key);
    // Code 7 marks random placement and publishes nothing; any other code, for example 2, is
    // stored at once as "2" under sharedName.
    randomPosition = code == PlaceRandom;
    if (!randomPosition && Provider)
        Provider->SetSharedValue(sharedName, QByteArray::number(code));
    return code;
}

void TOverlaySet::CreateOverlays(TOverlayDataProvider *provider, bool hideClock, bool hideCalendar)
{
    List.clear();
    // Two slots at fixed indices, left null when hidden, so the clock is always entry 0 and the
    // calendar entry 1.
    List.resize(2);
    if (!hideClock)
        List[0] = std::make_unique<TOverlayAnimationAnalogClock>(provider);
    if (!hideCalendar)
        List[1] = std::make_unique<TOverlayAnimationCalendar>(provider);
    // A constructor that found no artwork leaves Initialized false; such overlays are freed here.
    for (auto &o : List)
        if (o && !o->Initialized)
            o.reset();
}

void TOverlaySet::NotifyItemChange(bool flag)
{
    for (auto &o : List)
        if (o)
            o->NotifyItemChange(flag);
}

std::vector<TScreenOverlay *> TOverlaySet::ScreenOverlays(int output) const
{
    std::vector<TScreenOverlay *> out;
    // Any output but 0 gets an empty list.
    if (output != 0)
        return out;
    for (const auto &o : List)
        if (o)
            out.push_back(o.get());
    return out;
}

void TOverlaySet::FreeOverlays()
{
    List.clear();
}

} // namespace gb
