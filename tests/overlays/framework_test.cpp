// The overlay base, the shared value store, random placement and the
// overlay lists.
#include "overlay_support.h"
#include "overlays/analog_clock.h"
#include "overlays/calendar.h"
#include "package/reader.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

using namespace gb;
using namespace gbtest;

namespace {

// Exposes the protected readers.
class Probe : public TOverlayAnimation {
public:
    using TOverlayAnimation::TOverlayAnimation;
    using TOverlayAnimation::HasParam;
    using TOverlayAnimation::LoadOverlayImage;
    using TOverlayAnimation::ReadParamColor;
    using TOverlayAnimation::ReadParamInteger;
    using TOverlayAnimation::ReadParamString;
};

// Registers only a 40 by 40 grey disc as the clock face plus a position code, with no hand images,
// so the clock has the least artwork it needs to be created.
void AddClock(FakeProvider &p, int32_t position)
{
    p.items["o:clock:face"] = Png(DiscFace(40, 40, 0xFF808080));
    p.SetInt("o:clock:position", position);
}

// Registers a 60 by 60 dark disc as the calendar background, an aspect value and a position code,
// which is the calendar artwork these tests need.
void AddCalendar(FakeProvider &p, int32_t position)
{
    p.items["o:cld:bg"] = Png(DiscFace(60, 60, 0xFF202020));
    p.SetInt("o:cld:aspect", 100000000);
    p.SetInt("o:cld:position", position);
}

} // namespace

// Setting a name again overwrites its value and a new name is added beside it. Lookups match the
// whole name, and a name never set reads back as an empty value.
TEST(OverlayFramework, SharedValueStoreReplacesAndAppends)
{
    FakeProvider p;
    EXPECT_EQ(p.GetSharedValue("ClockPos"), "");
    p.SetSharedValue("ClockPos", "3");
    p.SetSharedValue("CalendPos", "5");
    p.SetSharedValue("ClockPos", "6");
    EXPECT_EQ(p.GetSharedValue("ClockPos"), "6");
    EXPECT_EQ(p.GetSharedValue("CalendPos"), "5");
    EXPECT_EQ(p.GetSharedValue("Clock"), "");  // a prefix of a name is not the name
}

TEST(OverlayFramework, ParamReaders)
{
    FakeProvider p;
    p.SetInt("int", -42);
    // The reader swaps the red and blue bytes, so the stored 0x00332211 comes back as 0x00112233.
    p.SetInt("colour", 0x00332211);  // Windows 0x00BBGGRR
    p.items["text"] = "Verdana";
    p.items["short"] = "abc";
    QImage small(7, 5, QImage::Format_ARGB32);
    small.fill(0x80FF0000);
    small.setPixel(0, 0, 0);
    p.items["png"] = Png(small);
    p.items["notpng"] = "definitely not a picture";
    Probe o(&p);
    EXPECT_EQ(o.ReadParamInteger("int"), -42);
    // The stored value "abc" is only three bytes, so the integer reader returns 0, the same as for
    // an absent key.
    EXPECT_EQ(o.ReadParamInteger("short"), 0);  // not 4 bytes
    EXPECT_EQ(o.ReadParamInteger("absent"), 0);
    EXPECT_EQ(o.ReadParamColor("colour"), 0x00112233u);
    EXPECT_EQ(o.ReadParamColor("absent"), 0u);
    EXPECT_EQ(o.ReadParamString("text"), "Verdana");
    EXPECT_EQ(o.ReadParamString("absent"), "");
    EXPECT_TRUE(o.HasParam("text"));
    EXPECT_FALSE(o.HasParam("absent"));

    // A decodable PNG keeps its size and its per-pixel alpha. Bytes that do not decode leave the
    // bitmap empty instead of failing.
    TBitmapOverlay pic, broken;
    o.LoadOverlayImage(pic, "png");
    ASSERT_EQ(pic.Width(), 7);
    ASSERT_EQ(pic.Height(), 5);
    EXPECT_EQ(pic.Bitmap.pixel(0, 0), 0u);            // transparent corner
    EXPECT_EQ(AlphaOf(pic.Bitmap.pixel(3, 2)), 0x80u);  // alpha kept
    o.LoadOverlayImage(broken, "notpng");
    EXPECT_TRUE(broken.Bitmap.isEmpty());

    // With a null provider every reader reports the key absent or zero. DrawFrame still adds up
    // the elapsed time: 25 + 10 = 35.
    Probe none(nullptr);
    EXPECT_FALSE(none.HasParam("text"));
    EXPECT_EQ(none.ReadParamInteger("int"), 0);
    TBitmap32 frame(4, 4);
    none.DrawFrame(frame, 25);
    none.DrawFrame(frame, 10);
    EXPECT_EQ(none.RunningTimeMs, 35);
}

// An entry that points outside the file makes the package reader throw; the
// overlays take it as absent and the engine goes on.
TEST(OverlayFramework, NamedEntryOutsideTheFileIsAbsent)
{
    QTemporaryDir dir;
    TPackageContent c = MinimalContent();
    c.named = {{"o:clock:face", Png(DiscFace(40, 40, 0xFF808080))}, {"o:clock:spacing", QByteArray("\x0A\0\0\0", 4)}};
    TPackage pkg;
    ASSERT_TRUE(ReadPackageFile(WriteSaverFile(dir, c), TReadScope::FullScreen, pkg));
    ASSERT_EQ(pkg.namedData.size(), 2u);
    // Both entries are pointed 1 << 30 bytes into a file far smaller than that, so reading either
    // one throws.
    pkg.namedData[0].EntryOffset = 1 << 30;
    pkg.namedData[1].EntryOffset = 1 << 30;
    TSaverDataProvider provider(pkg);
    TMemoryStream s;
    EXPECT_THROW(provider.ReadItemStream(s, "o:clock:face"), std::exception);

    // The clock constructor absorbs the throw. The face stays empty and Spacing stays 0 even
    // though a value was stored, and drawing then leaves the frame untouched.
    TOverlayAnimationAnalogClock clock(&provider);
    EXPECT_TRUE(clock.Face.Bitmap.isEmpty());
    EXPECT_EQ(clock.Spacing, 0);
    TBitmap32 frame(100, 100);
    frame.clear(0xFF123456u);
    clock.DrawFrame(frame, 0);
    EXPECT_EQ(frame.pixel(50, 50), 0xFF123456u);

    // The fake provider marks the calendar background key as broken. The calendar ends up with an
    // empty background, and the frame's corner keeps its colour.
    FakeProvider fake;
    AddCalendar(fake, 1);
    fake.brokenKey = "o:cld:bg";
    TOverlayAnimationCalendar calendar(&fake);
    EXPECT_TRUE(calendar.Background.Bitmap.isEmpty());
    calendar.DrawFrame(frame, 0);
    EXPECT_EQ(frame.pixel(1, 1), 0xFF123456u);
}

// The list always holds two slots, clock first and then calendar. A slot is null when that overlay
// is hidden or its required artwork is missing. Only screen 0 receives overlays, and FreeOverlays
// empties the list.
TEST(OverlayFramework, CreationHidesAndFreesOverlays)
{
    struct Case {
        bool clockArt, calendarArt, hideClock, hideCalendar;
        bool clockThere, calendarThere;
    };
    const Case cases[] = {
        {true, true, false, false, true, true},
        {true, true, true, true, false, false},    // both hidden: two null entries
        {true, true, true, false, false, true},
        {false, true, false, false, false, true},  // no face: the clock is freed
        {true, false, false, false, true, false},
    };
    for (const Case &k : cases) {
        FakeProvider p;
        if (k.clockArt)
            AddClock(p, 1);
        if (k.calendarArt)
            AddCalendar(p, 5);
        TOverlaySet set;
        set.CreateOverlays(&p, k.hideClock, k.hideCalendar);
        ASSERT_EQ(set.List.size(), 2u);
        EXPECT_EQ(set.List[0] != nullptr, k.clockThere);
        EXPECT_EQ(set.List[1] != nullptr, k.calendarThere);
        for (int i = 1; i < 5; ++i)
            EXPECT_TRUE(set.ScreenOverlays(i).empty());  // other monitors never show them
        EXPECT_EQ(set.ScreenOverlays(0).size(), size_t(k.clockThere) + size_t(k.calendarThere));
        TBitmap32 frame(320, 240);
        // Drawing each listed overlay once checks that every non-null entry can render.
        for (TScreenOverlay *o : set.ScreenOverlays(0))
            o->DrawFrame(frame, 0);
        set.FreeOverlays();
        EXPECT_TRUE(set.List.empty());
    }
}

TEST(OverlayFramework, ItemChangeReachesOverlaysThroughTheProvider)
{
    QTemporaryDir dir;
    TPackageContent c = MinimalContent();
    c.named = {{"o:clock:face", Png(DiscFace(40, 40, 0xFF808080))}, {"o:clock:position", QByteArray("\x07\0\0\0", 4)}};
    TPackage pkg;
    ASSERT_TRUE(ReadPackageFile(WriteSaverFile(dir, c), TReadScope::FullScreen, pkg));
    TSaverDataProvider provider(pkg);
    TOverlaySet set;
    // This hook is the only link from the provider to the set, so provider.NotifyItemChange below
    // reaches the clock through it.
    provider.onItemChange = [&](bool flag) { set.NotifyItemChange(flag); };
    set.CreateOverlays(&provider, false, false);
    auto *clock = static_cast<TOverlayAnimationAnalogClock *>(set.List[0].get());
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(set.List[1], nullptr);  // no calendar artwork

    LocalTime t(QDateTime(QDate(2026, 3, 2), QTime(12, 0, 0)));
    ScriptedRandom r({2, 4});
    TBitmap32 frame(400, 300);
    // The stored position code is 7, so the place comes from the scripted random source. The first
    // draw takes 2 and publishes it as ClockPos.
    clock->DrawFrame(frame, 0);
    EXPECT_EQ(clock->PositionCode, 2);
    EXPECT_EQ(provider.GetSharedValue("ClockPos"), "2");
    clock->DrawFrame(frame, 16);
    EXPECT_EQ(clock->PositionCode, 2);  // placed once per item
    // After an item change the next draw takes 4, which is bottom left. With no spacing entry this
    // gives X 0 and Y 300 - 40 = 260.
    provider.NotifyItemChange(false);
    clock->DrawFrame(frame, 16);
    EXPECT_EQ(clock->PositionCode, 4);
    EXPECT_EQ(clock->Face.X, 0);
    EXPECT_EQ(clock->Face.Y, 300 - 40);
}

TEST(OverlayFramework, RandomClockAvoidsAFixedCalendar)
{
    FakeProvider p;
    AddClock(p, 7);
    AddCalendar(p, 3);
    TOverlaySet set;
    set.CreateOverlays(&p, false, false);
    // The calendar has the fixed code 3, so its constructor publishes CalendPos before any frame
    // is drawn.
    EXPECT_EQ(p.GetSharedValue("CalendPos"), "3");  // written by the constructor
    EXPECT_EQ(p.GetSharedValue("ClockPos"), "");    // nothing before the first placement
    // The random source offers the calendar's place first every time.
    ScriptedRandom r({3, 3, 1, 3, 5, 3, 3, 3, 0});
    auto *clock = static_cast<TOverlayAnimationAnalogClock *>(set.List[0].get());
    TBitmap32 frame(400, 300);
    const int expected[] = {1, 5, 0};
    for (int want : expected) {
        set.NotifyItemChange(false);
        clock->DrawFrame(frame, 0);
        EXPECT_EQ(clock->PositionCode, want);
        EXPECT_EQ(p.GetSharedValue("ClockPos"), QByteArray::number(want));
    }
}

TEST(OverlayFramework, TwoRandomOverlaysNeverCoincide)
{
    FakeProvider p;
    AddClock(p, 7);
    AddCalendar(p, 7);
    TOverlaySet set;
    set.CreateOverlays(&p, false, false);
    auto *clock = static_cast<TOverlayAnimationAnalogClock *>(set.List[0].get());
    auto *calendar = static_cast<TOverlayAnimationCalendar *>(set.List[1].get());
    // A fixed seed keeps all 200 random placements the same on every run.
    RandSeed(11);
    TBitmap32 frame(640, 480);
    for (int item = 0; item < 200; ++item) {
        set.NotifyItemChange(false);
        // The order matters: the clock publishes ClockPos first, and the calendar's placement then
        // avoids that value.
        clock->DrawFrame(frame, 0);     // the clock draws first
        calendar->DrawFrame(frame, 0);  // and the calendar avoids its new place
        ASSERT_NE(clock->PositionCode, calendar->PositionCode) << "item " << item;
        ASSERT_GE(clock->PositionCode, 0);
        ASSERT_LE(clock->PositionCode, 6);
        ASSERT_GE(calendar->PositionCode, 0);
        ASSERT_LE(calendar->PositionCode, 6);
    }
}

TEST(OverlayFramework, RandomPlacementTreatsNonNumericAsNoPlace)
{
    FakeProvider p;
    p.SetSharedValue("CalendPos", "x");
    ScriptedRandom r({0});
    // "x" is not a number, so it blocks no place. A draw of 0 is accepted and written back as "0".
    EXPECT_EQ(RandomPlacement(&p, "ClockPos", "CalendPos"), 0);
    EXPECT_EQ(p.GetSharedValue("ClockPos"), "0");
}
