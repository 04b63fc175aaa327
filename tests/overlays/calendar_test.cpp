// The calendar: weeks by locale, colours by cell, today's marks, placement
// and the refresh after midnight.
#include "overlay_support.h"
#include "overlays/calendar.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

using namespace gb;
using namespace gbtest;

namespace {

// Windows colours 0x00BBGGRR of pure red, green and blue.
constexpr int32_t kRedBgr = 0x0000FF, kGreenBgr = 0x00FF00, kBlueBgr = 0xFF0000;

// A calendar with a background, a scale and a font, and no text styles.
FakeProvider UnstyledProvider(int w, int h, int64_t aspect = 100000000)
{
    FakeProvider p;
    QImage bg(w, h, QImage::Format_ARGB32);
    bg.fill(0xFFFFFFFF);
    p.items["o:cld:bg"] = Png(bg);
    p.SetInt("o:cld:aspect", int32_t(aspect));
    p.items["o:cld:font"] = "DejaVu Sans";
    return p;
}

FakeProvider CalendarProvider(int w, int h, int64_t aspect = 100000000)
{
    FakeProvider p = UnstyledProvider(w, h, aspect);
    p.SetInt("o:cld:months", 12);
    p.SetInt("o:cld:daynames", 10);
    p.SetInt("o:cld:day7names", 10);
    p.SetInt("o:cld:outdatec", kRedBgr);
    p.SetInt("o:cld:outdates", 20);
    p.SetInt("o:cld:datec", kGreenBgr);
    p.SetInt("o:cld:dates", 20);
    p.SetInt("o:cld:date7c", kBlueBgr);
    p.SetInt("o:cld:date7s", 20);
    p.SetInt("o:cld:position", 1);
    return p;
}

enum Ink { None = 0, Red = 1, Green = 2, Blue = 4, Other = 8 };

// The inks found in the text layer around the centre of cell (c, r).
int InksOfCell(const TOverlayAnimationCalendar &cal, int c, int r)
{
    const TBitmap32 &f = cal.Face.Bitmap;
    const int cx = f.width() / 2 + c * 87, cy = f.height() / 2 + r * 77;
    int inks = None;
    for (int y = cy - 30; y <= cy + 30; ++y)
        for (int x = cx - 40; x <= cx + 40; ++x) {
            const uint32_t p = f.pixel(x, y);
            if (AlphaOf(p) < 200)
                continue;
            const uint32_t rgb = p & 0xFFFFFFu;
            inks |= rgb == 0xFF0000u ? Red : rgb == 0x00FF00u ? Green : rgb == 0x0000FFu ? Blue : Other;
        }
    return inks;
}

// What text of one colour covers in a region of the text layer: its pixels
// (alpha 128 or more, each channel within 3 of rgb) and their bounding box.
struct TextInk {
    int pixels = 0;
    Rect box;
};

TextInk InkIn(const TBitmap32 &f, const Rect &region, uint32_t rgb)
{
    TextInk ink;
    for (int y = std::max(0, region.top); y < std::min(f.height(), region.bottom); ++y)
        for (int x = std::max(0, region.left); x < std::min(f.width(), region.right); ++x) {
            const uint32_t p = f.pixel(x, y);
            bool near = AlphaOf(p) >= 128;
            for (int shift : {0, 8, 16})
                near = near && std::abs(int((p >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) <= 3;
            if (near) {
                ++ink.pixels;
                ink.box = ink.box.united(Rect(x, y, x + 1, y + 1));
            }
        }
    return ink;
}

// The region of cell (c, r) of a 700 x 700 calendar at natural size; row -3
// is the weekday names.
Rect CellRegion(int c, int r)
{
    const int cx = 350 + c * 87, cy = 350 + r * 77;
    return Rect(cx - 43, cy - 38, cx + 44, cy + 39);
}

} // namespace

// The manual's own example gives only the month, the dates and today's
// colour: the weekday names, the Sundays and the days of the neighbouring
// months are still drawn, at the dates' size, in the colours that follow them.
TEST(Calendar, TextsWithoutSizeOrColourTakeTheirDefaults)
{
    constexpr uint32_t green = 0x00FF00, magenta = 0xFF00FF, grey = 0x40BF40;  // green halfway toward grey
    struct Case {
        const char *name;
        int32_t dateSize;
    };
    TextInk sundays[2], weekdays[2], outside[2], names[2];
    const Case cases[] = {{"dates of 20 pixels", 20}, {"dates of 40 pixels", 40}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].name);
        FakeProvider p = UnstyledProvider(700, 700);
        p.SetInt("o:cld:monthc", 0xFF00FF);
        p.SetInt("o:cld:months", 28);
        p.SetInt("o:cld:datec", kGreenBgr);
        p.SetInt("o:cld:dates", cases[i].dateSize);
        p.SetInt("o:cld:todaynamec", 0x4DD3FF);
        LocalTime t(QDateTime(QDate(2025, 9, 10), QTime(12, 0)));
        TOverlayAnimationCalendar cal(&p, QLocale(QLocale::German, QLocale::Germany));
        const TBitmap32 &f = cal.Face.Bitmap;
        EXPECT_GT(InkIn(f, Rect(0, 0, 700, 60), magenta).pixels, 100);  // the title
        for (int c = -3; c <= 3; ++c)
            EXPECT_GT(InkIn(f, CellRegion(c, -3), green).pixels, 20) << "weekday name, column " << c;
        for (int r = -1; r <= 2; ++r)
            EXPECT_GT(InkIn(f, CellRegion(3, r), green).pixels, 20) << "Sunday, row " << r;
        for (int c = -3; c <= 3; ++c) {
            EXPECT_GT(InkIn(f, CellRegion(c, -2), grey).pixels, 20) << "August, column " << c;
            EXPECT_EQ(InkIn(f, CellRegion(c, -2), green).pixels, 0) << "August, column " << c;
        }
        EXPECT_GT(InkIn(f, CellRegion(-1, 3), grey).pixels, 20);  // 1 October
        sundays[i] = InkIn(f, CellRegion(3, -1), green);           // 7 September
        weekdays[i] = InkIn(f, CellRegion(-2, 0), green);          // 9 September
        outside[i] = InkIn(f, CellRegion(-2, -2), grey);           // 26 August
        names[i] = InkIn(f, CellRegion(-3, -3), green);            // "Mo"
        // Sundays and the days outside the month are the dates' size.
        EXPECT_EQ(sundays[i].box.height(), weekdays[i].box.height());
        EXPECT_EQ(outside[i].box.height(), weekdays[i].box.height());
    }
    // Every default follows the dates' size: twice the cell, about twice the text.
    for (const auto &ink : {weekdays, names}) {
        const double ratio = double(ink[1].box.height()) / ink[0].box.height();
        EXPECT_GT(ratio, 1.7);
        EXPECT_LT(ratio, 2.3);
    }
}

// Without the dates' size and colour either, the numbers are 40-pixel cells
// (times the scale) in black, and the title is 20 points.
TEST(Calendar, DefaultSizesWithNoStyleAtAll)
{
    FakeProvider p = UnstyledProvider(700, 700, 50000000);
    LocalTime t(QDateTime(QDate(2025, 9, 10), QTime(12, 0)));
    TOverlayAnimationCalendar cal(&p, QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(cal.DateSize, 20);
    EXPECT_EQ(cal.SundayDateSize, 20);
    EXPECT_EQ(cal.OutDateSize, 20);
    EXPECT_EQ(cal.DayNameSize, -15);  // the numbers' font: a 20-pixel cell
    EXPECT_EQ(cal.SundayNameSize, -15);
    EXPECT_EQ(cal.MonthSize, 10);
    EXPECT_EQ(cal.DateColor, 0u);
    EXPECT_EQ(cal.OutDateColor, 0x404040u);
    // Sizes the package gives are kept, 0 among them taken as unset.
    p.SetInt("o:cld:daynames", 9);
    p.SetInt("o:cld:date7s", 0);
    TOverlayAnimationCalendar sized(&p, QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(sized.DayNameSize, 4);  // 9 points at half the scale, rounded half to even
    EXPECT_EQ(sized.SundayNameSize, 4);
    EXPECT_EQ(sized.SundayDateSize, 20);
}

// The title: the locale's month name and the year, in the month colour,
// centred across the background and raised 330 steps (times the scale).
TEST(Calendar, MonthTitleCentredAboveTheGrid)
{
    constexpr uint32_t magenta = 0xFF00FF;
    struct Case {
        QDate day;
        int64_t aspect;
        int centreY;  // 350 - round(330 x scale)
    };
    const Case cases[] = {
        {QDate(2025, 9, 10), 100000000, 20},
        {QDate(2025, 5, 10), 100000000, 20},
        {QDate(2025, 9, 10), 50000000, 185},
    };
    int widths[3] = {};
    for (int i = 0; i < 3; ++i) {
        const Case &k = cases[i];
        FakeProvider p = CalendarProvider(700, 700, k.aspect);
        p.SetInt("o:cld:monthc", 0xFF00FF);
        p.SetInt("o:cld:months", 16);
        LocalTime t(QDateTime(k.day, QTime(12, 0)));
        TOverlayAnimationCalendar cal(&p, QLocale(QLocale::English, QLocale::UnitedStates));
        const TextInk title = InkIn(cal.Face.Bitmap, Rect(0, k.centreY - 40, 700, k.centreY + 40), magenta);
        ASSERT_GT(title.pixels, 100) << i;
        EXPECT_NEAR((title.box.left + title.box.right) / 2.0, 350, 1) << i;
        EXPECT_NEAR((title.box.top + title.box.bottom) / 2.0, k.centreY, 2) << i;  // ink sits a little below the line's middle
        widths[i] = title.box.width();
        // Nothing else of the title's colour anywhere.
        EXPECT_EQ(InkIn(cal.Face.Bitmap, Rect(0, k.centreY + 40, 700, 700), magenta).pixels, 0) << i;
    }
    EXPECT_GT(widths[0], widths[1] + 40);  // "September 2025" is longer than "May 2025"
    EXPECT_NEAR(widths[2] * 2, widths[0], 8);  // half the size at half the scale
}

// The weekday row starts on the locale's first day: the same names of the
// same language move one column between a Monday-first and a Sunday-first
// locale; the names are the locale's own (German "So" is not English "Su").
TEST(Calendar, WeekdayRowInTheLocalesOrder)
{
    LocalTime t(QDateTime(QDate(2025, 9, 10), QTime(12, 0)));
    auto face = [](const QLocale &locale) {
        FakeProvider p = CalendarProvider(700, 700);
        p.SetInt("o:cld:daynamec", kGreenBgr);
        p.SetInt("o:cld:day7namec", kBlueBgr);
        p.SetInt("o:cld:daynames", 14);
        p.SetInt("o:cld:day7names", 14);
        TOverlayAnimationCalendar cal(&p, locale);
        return cal.Face.Bitmap;
    };
    const TBitmap32 gb = face(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const TBitmap32 us = face(QLocale(QLocale::English, QLocale::UnitedStates));
    const TBitmap32 de = face(QLocale(QLocale::German, QLocale::Germany));
    // The name drawn in column c, as pixels relative to the column's centre.
    auto name = [](const TBitmap32 &f, int c) {
        QByteArray px;
        const Rect r = CellRegion(c, -3);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const uint32_t v = f.pixel(x, y);
                px.append(reinterpret_cast<const char *>(&v), 4);
            }
        return px;
    };
    for (int c = -3; c <= 3; ++c) {
        EXPECT_GT(InkIn(gb, CellRegion(c, -3), c == 3 ? 0x0000FF : 0x00FF00).pixels, 20) << "column " << c;
        for (int d = c + 1; d <= 3; ++d)
            EXPECT_NE(name(gb, c), name(gb, d)) << "columns " << c << " and " << d;
    }
    for (int c = -3; c <= 2; ++c)  // Monday to Saturday, one column to the right
        EXPECT_EQ(name(us, c + 1), name(gb, c)) << "column " << c;
    EXPECT_EQ(name(us, -3), name(gb, 3));  // Sunday, in its colour, moves to the front
    EXPECT_GT(InkIn(gb, CellRegion(3, -3), 0x0000FF).pixels, 20);
    EXPECT_GT(InkIn(us, CellRegion(-3, -3), 0x0000FF).pixels, 20);
    EXPECT_EQ(InkIn(us, CellRegion(3, -3), 0x0000FF).pixels, 0);
    EXPECT_EQ(name(de, -3), name(gb, -3));  // "Mo" in both languages
    EXPECT_NE(name(de, 3), name(gb, 3));    // "So", not "Su"
    EXPECT_NE(name(de, 0), name(gb, 0));    // "Do", not "Th"
}

// Today's number is bold: more ink than the same number outside the month
// at the same size, while another number is alike in both places.
TEST(Calendar, TodaysNumberIsBold)
{
    constexpr uint32_t red = 0xFF0000, green = 0x00FF00;
    FakeProvider p = CalendarProvider(700, 700);
    p.SetInt("o:cld:dates", 40);
    p.SetInt("o:cld:outdates", 40);
    LocalTime t(QDateTime(QDate(2025, 9, 2), QTime(12, 0)));
    // Monday-first: 2 and 3 September in row -1, columns -2 and -1; 2 and 3
    // October in row 3, columns 0 and 1.
    TOverlayAnimationCalendar cal(&p, QLocale(QLocale::German, QLocale::Germany));
    const TBitmap32 &f = cal.Face.Bitmap;
    const TextInk today = InkIn(f, CellRegion(-2, -1), green), october2 = InkIn(f, CellRegion(0, 3), red);
    const TextInk third = InkIn(f, CellRegion(-1, -1), green), october3 = InkIn(f, CellRegion(1, 3), red);
    ASSERT_GT(october2.pixels, 50);
    EXPECT_GT(today.pixels, october2.pixels * 5 / 4);
    EXPECT_GT(today.box.width(), october2.box.width());
    EXPECT_NEAR(third.pixels, october3.pixels, 2);
    EXPECT_EQ(third.box.width(), october3.box.width());
}

// The picture over today's number covers it, at its own size times the
// scale, centred on the cell by the unrounded steps (87 and 77 times the scale).
TEST(Calendar, TodayPictureCoversTheNumber)
{
    constexpr uint32_t magenta = 0xFF00FF;
    QImage top(40, 40, QImage::Format_ARGB32);
    top.fill(0xFF00FFFF);
    // 13 September 2025, a Saturday: Monday-first column 2, row 0.
    LocalTime t(QDateTime(QDate(2025, 9, 13), QTime(12, 0)));
    // Left 350 + 0.5 x (2 x 87 - 40 / 2), top 350 + 0.5 x (0 x 77 - 40 / 2), 20 by 20.
    const Rect square(427, 340, 447, 360);
    for (bool withTop : {false, true}) {
        SCOPED_TRACE(withTop ? "with the picture" : "without");
        FakeProvider p = CalendarProvider(700, 700, 50000000);
        p.SetInt("o:cld:dates", 80);  // a 40-pixel cell at half the scale
        p.SetInt("o:cld:todaynamec", 0xFF00FF);
        if (withTop)
            p.items["o:cld:todaytop"] = Png(top);
        TOverlayAnimationCalendar cal(&p, QLocale(QLocale::German, QLocale::Germany));
        const TBitmap32 &f = cal.Face.Bitmap;
        const Rect cell(438 - 43, 350 - 38, 438 + 43, 350 + 38);  // the number's centre: 350 + 2 x round(43.5)
        const TextInk number = InkIn(f, cell, magenta), under = InkIn(f, square, magenta);
        ASSERT_GT(number.pixels, 40);
        EXPECT_GT(number.pixels, under.pixels);  // the number reaches past the picture
        if (!withTop) {
            EXPECT_GT(under.pixels, 20);
            continue;
        }
        EXPECT_EQ(under.pixels, 0);
        EXPECT_EQ(InkIn(f, square, 0x00FFFF).pixels, 20 * 20);
        for (auto [x, y] : {std::pair{square.left - 1, 350}, std::pair{square.right, 350},
                            std::pair{437, square.top - 1}, std::pair{437, square.bottom}})
            EXPECT_NE(f.pixel(x, y), 0xFF00FFFFu) << x << "," << y;
    }
}

TEST(Calendar, WeekLayoutByLocale)
{
    const QLocale monday(QLocale::German, QLocale::Germany), sunday(QLocale::English, QLocale::UnitedStates);
    FakeProvider p = CalendarProvider(700, 700);
    LocalTime t(QDateTime(QDate(2025, 9, 10), QTime(12, 0)));
    TOverlayAnimationCalendar de(&p, monday), us(&p, sunday);
    EXPECT_NE(de.FirstDayOfWeek, 6);
    EXPECT_EQ(us.FirstDayOfWeek, 6);
    const QDate sun(2025, 9, 7), mon(2025, 9, 1);
    EXPECT_EQ(de.ColumnIndex(mon), 1);
    EXPECT_EQ(de.ColumnIndex(sun), 7);
    EXPECT_EQ(us.ColumnIndex(sun), 1);
    EXPECT_EQ(us.ColumnIndex(mon), 2);
    // 1 September 2025 is a Monday: Monday-first shows the whole last week of August first.
    EXPECT_EQ(de.FirstCellDate(mon), QDate(2025, 8, 25));
    EXPECT_EQ(us.FirstCellDate(mon), QDate(2025, 8, 31));
    // Sundays of the month in the Sunday colour: the rightmost column Monday-first,
    // the leftmost Sunday-first (row -1 holds 7 September in both).
    EXPECT_EQ(InksOfCell(de, 3, -1), Blue);
    EXPECT_EQ(InksOfCell(de, -3, -1), Green);
    EXPECT_EQ(InksOfCell(us, -3, -1), Blue);
    EXPECT_EQ(InksOfCell(us, 3, -1), Green);
    EXPECT_EQ(InksOfCell(de, -3, -2), Red);  // 25 August
}

// February 2026 starts on a Sunday, the first column of a Sunday-first week:
// the first row is January, rows 2 to 5 February, the last row March.
TEST(Calendar, FebruaryOfANonLeapYear)
{
    FakeProvider p = CalendarProvider(700, 700);
    p.SetInt("o:cld:todaynamec", 0x00FF00FF);  // magenta, which none of the checks below accept
    LocalTime t(QDateTime(QDate(2026, 2, 14), QTime(9, 0)));
    TOverlayAnimationCalendar cal(&p, QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(cal.FirstCellDate(QDate(2026, 2, 14)), QDate(2026, 1, 25));
    for (int c = -3; c <= 3; ++c) {
        EXPECT_EQ(InksOfCell(cal, c, -2), Red) << "January, column " << c;
        EXPECT_EQ(InksOfCell(cal, c, 3), Red) << "March, column " << c;
    }
    for (int r = -1; r <= 2; ++r)
        for (int c = -3; c <= 3; ++c) {
            if (r == 0 && c == 3)
                continue;  // the 14th, today
            EXPECT_EQ(InksOfCell(cal, c, r), c == -3 ? Blue : Green) << "February, row " << r << " column " << c;
        }
    EXPECT_EQ(InksOfCell(cal, 3, 0), Other);  // today in its own colour
}

TEST(Calendar, TodayPicturesOnTheThirtyFirstOnly)
{
    FakeProvider p = CalendarProvider(700, 700);
    QImage mark(40, 40, QImage::Format_ARGB32);
    mark.fill(0xFFFFFF00);  // yellow square under today's number
    p.items["o:cld:todaybg"] = Png(mark);
    // 31 March 2026 is a Tuesday; Monday-first it is in row 3, column -2.
    LocalTime t(QDateTime(QDate(2026, 3, 31), QTime(18, 0)));
    TOverlayAnimationCalendar cal(&p, QLocale(QLocale::German, QLocale::Germany));
    const TBitmap32 &f = cal.Face.Bitmap;
    int yellowCells = 0;
    for (int r = -2; r <= 3; ++r)
        for (int c = -3; c <= 3; ++c) {
            const uint32_t corner = f.pixel(350 + c * 87 - 18, 350 + r * 77 - 18);
            if ((corner & 0xFFFFFFu) == 0xFFFF00u) {
                ++yellowCells;
                EXPECT_EQ(c, -2);
                EXPECT_EQ(r, 3);
            }
        }
    EXPECT_EQ(yellowCells, 1);
    // The 31st of the month before (in the first row) is not today.
    EXPECT_EQ(cal.FirstCellDate(QDate(2026, 3, 31)), QDate(2026, 2, 23));
}

TEST(Calendar, RefreshAfterMidnight)
{
    FakeProvider p = CalendarProvider(200, 200);
    LocalTime t(QDateTime(QDate(2026, 1, 31), QTime(23, 59, 59)));
    TOverlayAnimationCalendar cal(&p);
    EXPECT_EQ(cal.RenderCount, 1);
    EXPECT_EQ(cal.NextRefresh, QDateTime(QDate(2026, 2, 1), QTime(0, 0)));
    TBitmap32 frame(800, 600);
    t.now = t.now.addMSecs(900);
    cal.DrawFrame(frame, 16);
    EXPECT_EQ(cal.RenderCount, 1);
    t.now = QDateTime(QDate(2026, 2, 1), QTime(0, 0, 1));
    cal.DrawFrame(frame, 16);
    EXPECT_EQ(cal.RenderCount, 2);
    EXPECT_EQ(cal.NextRefresh, QDateTime(QDate(2026, 2, 2), QTime(0, 0)));
    cal.DrawFrame(frame, 16);
    EXPECT_EQ(cal.RenderCount, 2);
}

TEST(Calendar, PlacementWithSpacingAndScaledMargins)
{
    struct Case {
        int32_t code;
        int x, y;
    };
    // 1920 x 1080, background 300 x 200, spacing 10 (not scaled), margins
    // 8, 6, 20, 4 halved by the scale of one half.
    const Case cases[] = {
        {5, 1920 - 300 - 10 - 10, 1080 - 200 - 10 - 2},
        {1, 10 + 4, 10 + 3},
        {0, (1920 - (300 + 10 - 4)) / 2, (1080 - (200 + 2 - 3)) / 2},
        {3, (1920 - 306) / 2, 13},
    };
    for (const Case &k : cases) {
        FakeProvider p = CalendarProvider(300, 200, 50000000);
        p.SetInt("o:cld:position", k.code);
        p.SetInt("o:cld:spacing", 10);
        p.SetInt("o:cld:marginleft", 8);
        p.SetInt("o:cld:margintop", 6);
        p.SetInt("o:cld:marginright", 20);
        p.SetInt("o:cld:marginbottom", 4);
        TOverlayAnimationCalendar cal(&p);
        EXPECT_DOUBLE_EQ(cal.Scale, 0.5);
        EXPECT_EQ(cal.DateSize, 10);
        TBitmap32 frame(1920, 1080);
        cal.DrawFrame(frame, 0);
        EXPECT_EQ(cal.Background.X, k.x) << "code " << k.code;
        EXPECT_EQ(cal.Background.Y, k.y) << "code " << k.code;
        EXPECT_EQ(cal.Face.X, k.x);
        EXPECT_EQ(p.GetSharedValue("CalendPos"), QByteArray::number(k.code));
    }
}

// Text over the transparent part of the background keeps its own soft edges.
TEST(Calendar, TextLayerCarriesItsOwnAlpha)
{
    FakeProvider p = CalendarProvider(700, 700);
    QImage clear(700, 700, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    p.items["o:cld:bg"] = Png(clear);
    LocalTime t(QDateTime(QDate(2026, 6, 15), QTime(12, 0)));
    TOverlayAnimationCalendar cal(&p);
    int opaque = 0, soft = 0, empty = 0;
    const TBitmap32 &f = cal.Face.Bitmap;
    for (int y = 0; y < f.height(); ++y)
        for (int x = 0; x < f.width(); ++x) {
            const uint32_t a = AlphaOf(f.pixel(x, y));
            a == 255 ? ++opaque : a == 0 ? ++empty : ++soft;
        }
    EXPECT_GT(opaque, 500);
    EXPECT_GT(soft, 500);  // anti-aliased edges
    EXPECT_GT(empty, 700 * 700 / 2);
    TBitmap32 frame(800, 800);
    frame.clear(0xFF000000u);
    cal.DrawFrame(frame, 0);
    EXPECT_EQ(frame.pixel(5, 5), 0xFF000000u);
}

TEST(Calendar, NoBackgroundNoCalendar)
{
    FakeProvider p = CalendarProvider(100, 100);
    p.items.erase("o:cld:bg");
    TOverlayAnimationCalendar cal(&p);
    EXPECT_FALSE(cal.Initialized);
}

TEST(Calendar, AsksForARedrawOnlyAfterMidnightOrAMove)
{
    FakeProvider p = CalendarProvider(120, 100);
    p.SetInt("o:cld:position", 7);
    ManualClock ms;
    ms.install();
    LocalTime t(QDateTime(QDate(2026, 4, 30), QTime(23, 59, 58)));
    TOverlayAnimationCalendar cal(&p);
    EXPECT_TRUE(cal.NeedsRedraw());
    TBitmap32 frame(400, 300);
    ScriptedRandom r({1, 5});
    cal.DrawFrame(frame, 0);
    EXPECT_FALSE(cal.NeedsRedraw());
    EXPECT_EQ(cal.LastBounds(), Rect(0, 0, 120, 100));
    t.now = t.now.addSecs(1);
    ms.advance(1000);
    EXPECT_FALSE(cal.NeedsRedraw());
    t.now = t.now.addSecs(2);  // past midnight: seen within a second
    ms.advance(500);
    EXPECT_FALSE(cal.NeedsRedraw());
    ms.advance(500);
    EXPECT_TRUE(cal.NeedsRedraw());
    cal.DrawFrame(frame, 0);
    EXPECT_FALSE(cal.NeedsRedraw());
    cal.NotifyItemChange(false);  // random: it moves
    EXPECT_TRUE(cal.NeedsRedraw());
    EXPECT_TRUE(cal.LastBounds().isEmpty());
    cal.DrawFrame(frame, 0);
    EXPECT_EQ(cal.LastBounds(), Rect(400 - 120, 300 - 100, 400, 300));
}

// Numbers from a corrupt package: no overflow, no giant glyphs, no hang.
TEST(Calendar, AbsurdParametersFromACorruptPackage)
{
    for (int32_t v : {INT32_MAX, INT32_MIN}) {
        FakeProvider p = CalendarProvider(200, 150, v);
        for (const char *k : {"o:cld:months", "o:cld:daynames", "o:cld:dates", "o:cld:outdates", "o:cld:date7s",
                              "o:cld:spacing", "o:cld:marginleft", "o:cld:margintop", "o:cld:marginright",
                              "o:cld:marginbottom"})
            p.SetInt(k, v);
        for (int32_t code : {0, 5}) {
            p.SetInt("o:cld:position", code);
            TOverlayAnimationCalendar cal(&p);
            TBitmap32 frame(640, 480);
            cal.DrawFrame(frame, 0);
            EXPECT_LE(std::abs(cal.Background.X), 1000000);
            EXPECT_LE(std::abs(cal.Background.Y), 1000000);
        }
    }
}
