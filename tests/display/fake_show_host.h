/*
 * Test doubles for the slide show without windows or threads: Encode and SolidImage make item
 * bytes, and FakeHost acts as both the show's host and its item source. Items and masks sit in
 * vectors, and each transition start and paint call is recorded for the test to inspect.
 * StartTransition succeeds, and TransitionBusy then answers true, only while RunTransitions is
 * set; Busy keeps the last start's answer until the test changes it.
 */
#pragma once
// A show host without windows or threads: items held in memory, transitions
// recorded (and reported running when asked), paints counted.
#include "display/slideshow.h"

#include <QBuffer>
#include <QImage>

#include <vector>

namespace gb {

// Saves the image through a QBuffer into the returned byte array, in the image format named by
// format (for example "PNG").
inline QByteArray Encode(const QImage &img, const char *format)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}

inline QImage SolidImage(int w, int h, QRgb c, QImage::Format f = QImage::Format_RGB32)
{
    QImage img(w, h, f);
    img.fill(c);
    return img;
}

// One stored item: the info ItemInfo hands out and the bytes ItemData hands out.
struct FakeItem {
    TItemInfo Info;
    QByteArray Data;
};

// The host and the item source in one: tests make a show as {host, host}.
class FakeHost : public TSlideShowHost, public TItemSource {
public:
    std::vector<FakeItem> Items;
    std::vector<TBitmap32> Masks;
    struct Started { int Screen; int Effect; int Duration; };
    std::vector<Started> Transitions;
    bool RunTransitions = false;  // report a running transition (RestartTimer is then the test's)
    bool Busy = false;
    int Paints = 0;
    int Notifies = 0;
    uint32_t DesktopColor = 0xFF808080u;

    int ItemCount() override { return static_cast<int>(Items.size()); }
    // An index outside Items answers false and leaves out as it was.
    bool ItemInfo(int index, TItemInfo &out) override
    {
        if (index < 0 || index >= ItemCount())
            return false;
        out = Items[index].Info;
        return true;
    }
    bool ItemData(int index, QByteArray &out) override
    {
        out = Items[index].Data;
        return true;
    }
    // Masks are indexed on their own, apart from Items; an index outside Masks answers false.
    bool LoadMask(int i, TBitmap32 &out) override
    {
        if (i < 0 || i >= static_cast<int>(Masks.size()))
            return false;
        out = Masks[i];
        return true;
    }
    // The captured desktop is one solid colour, by default opaque mid-grey 0xFF808080.
    void CaptureDesktop(int, TBitmap32 &out) override { out.clear(DesktopColor); }
    // Records screen, effect and duration whether or not it starts, then reports RunTransitions as
    // both the result and the new Busy state.
    bool StartTransition(int screen, const TBitmap32 &, int effect, const TBitmap32 &, int durationMs) override
    {
        Transitions.push_back({screen, effect, durationMs});
        Busy = RunTransitions;
        return RunTransitions;
    }
    bool TransitionBusy() override { return Busy; }
    void PaintScreen(int) override { ++Paints; }
    // Every paint call, whole screen, rectangle or area list, adds one to Paints; the rectangle
    // and area calls also keep what they were given.
    void PaintScreenRect(int, const Rect &r) override
    {
        ++Paints;
        RectPaints.push_back(r);
    }
    std::vector<Rect> RectPaints;
    void PaintScreenAreasNow(int, const std::vector<Rect> &areas) override
    {
        ++Paints;
        AreaPaints.push_back(areas);
    }
    std::vector<std::vector<Rect>> AreaPaints;
    void NotifyItemChange() override { ++Notifies; }

    // The extension goes in as given (such as ".PNG"), and ItemSeconds is -1 unless seconds is
    // passed.
    void Add(const QByteArray &data, const char *ext, int seconds = -1)
    {
        FakeItem it;
        it.Info.Ext = QString::fromLatin1(ext);
        it.Info.ItemSeconds = seconds;
        it.Data = data;
        Items.push_back(it);
    }
};

} // namespace gb
