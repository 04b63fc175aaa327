#include "overlays/calendar.h"

#include "platform/clock.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace gb {
namespace {

// Text sizes are laid out for a 96 pixels-per-inch surface, whatever the screen.
constexpr int kPixelsPerInch = 96;
constexpr int kDotsPerMeter = 3780;
// A corrupt package may hold any number: sizes and offsets stay in a range
// where the layout arithmetic cannot overflow and the font system is not
// asked for a glyph the size of a house.
constexpr int32_t kMaxOffset = 100000;
constexpr int32_t kMaxFontSize = 2000;

int32_t RoundHalfEven(double v) { return int32_t(std::nearbyint(v)); }

// Sizes of 0 (or absent) are the default size, as a font of size 0 is on the
// original platform: day numbers a cell of 40 pixels, about half a row; the
// title the engine's default text size of 20 points (both before scaling).
constexpr int32_t kDefaultDateSize = 40;
constexpr int32_t kDefaultTitlePoints = 20;

// Day numbers are cell heights in pixels: as a font size, a negative number.
int32_t DateFontSize(int32_t size) { return RoundHalfEven(-72.0 * size / kPixelsPerInch); }

// Halfway from rgb to mid grey: days outside the month stand back from the
// month's own, on whatever background the dates' colour was chosen for.
uint32_t TowardGrey(uint32_t rgb)
{
    uint32_t out = 0;
    for (int shift : {0, 8, 16})
        out |= ((((rgb >> shift) & 0xFF) + 0x80) / 2) << shift;
    return out;
}

QImage View(TBitmap32 &b)
{
    QImage img = b.canvas();
    img.setDotsPerMeterX(kDotsPerMeter);
    img.setDotsPerMeterY(kDotsPerMeter);
    return img;
}

// A font size as the label routine takes it: positive in points, negative a
// character cell height in pixels, -1 the default of 20 points. Returns false
// for 0 (the calendar gives its texts their default sizes before this).
bool MakeFont(QFont &font, const QString &family, int32_t size, bool bold, const QPaintDevice *device)
{
    font = QFont(family.isEmpty() ? QStringLiteral("Verdana") : family);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setBold(bold);
    if (size == -1)
        size = 20;
    if (size == 0 || size > kMaxFontSize || size < -kMaxFontSize)
        return false;
    if (size > 0) {
        font.setPointSize(size);
        return true;
    }
    // Cell height (ascent + descent) in pixels; Qt sizes fonts by the em.
    const int cell = int((int64_t(-size) * kPixelsPerInch + 36) / 72);
    font.setPixelSize(std::max(1, cell));
    const int h = QFontMetrics(font, device).height();
    if (h > cell)
        font.setPixelSize(std::max(1, int(std::lround(double(cell) * cell / h))));
    return true;
}

// Draws text centred on (cx, cy), anti-aliased and fully opaque, on both layers.
void DrawCentred(TBitmap32 &dark, TBitmap32 &light, const QString &text, uint32_t rgb, const QString &family,
                 int32_t size, bool bold, int cx, int cy)
{
    for (TBitmap32 *layer : {&dark, &light}) {
        QImage img = View(*layer);
        QFont font;
        if (!MakeFont(font, family, size, bold, &img))
            return;
        const QFontMetrics fm(font, &img);
        const int x = cx - fm.horizontalAdvance(text) / 2;
        const int y = cy - fm.height() / 2;
        QPainter p(&img);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        p.setPen(QColor::fromRgb(0xFF000000u | rgb));
        p.drawText(x, y + fm.ascent(), text);
    }
}

} // namespace

TOverlayAnimationCalendar::TOverlayAnimationCalendar(TOverlayDataProvider *provider, const QLocale &locale)
    : TOverlayAnimation(provider), locale_(locale)
{
    if (!HasParam("o:cld:bg"))
        return;
    // Monday-first unless the locale starts its weeks on Sunday.
    FirstDayOfWeek = int(locale_.firstDayOfWeek()) - 1;
    LoadOverlayImage(Background, "o:cld:bg");
    LoadOverlayImage(TodayTop, "o:cld:todaytop");
    LoadOverlayImage(TodayBackground, "o:cld:todaybg");
    Face.Bitmap.setSize(Background.Width(), Background.Height());
    Face.Bitmap.clear(0);
    Scale = std::clamp(ReadParamInteger("o:cld:aspect") / 100000000.0, -100.0, 100.0);
    FontName = QString::fromLatin1(ReadParamString("o:cld:font"));
    if (FontName.isEmpty())
        FontName = QStringLiteral("Verdana");
    MonthColor = ReadParamColor("o:cld:monthc");
    MonthSize = Scaled(ReadParamInteger("o:cld:months"));
    DayNameColor = ReadParamColor("o:cld:daynamec");
    DayNameSize = Scaled(ReadParamInteger("o:cld:daynames"));
    SundayNameColor = ReadParamColor("o:cld:day7namec");
    SundayNameSize = Scaled(ReadParamInteger("o:cld:day7names"));
    if (HasParam("o:cld:todaynamec"))
        TodayColor = ReadParamColor("o:cld:todaynamec");
    OutDateColor = ReadParamColor("o:cld:outdatec");
    OutDateSize = Scaled(ReadParamInteger("o:cld:outdates"));
    DateColor = ReadParamColor("o:cld:datec");
    DateSize = Scaled(ReadParamInteger("o:cld:dates"));
    SundayDateColor = ReadParamColor("o:cld:date7c");
    SundayDateSize = Scaled(ReadParamInteger("o:cld:date7s"));
    ApplyDefaultStyles();
    PositionCode = ReadPositionCode("o:cld:position", "CalendPos", RandomPosition);
    PlacePending = RandomPosition;
    Spacing = std::clamp(ReadParamInteger("o:cld:spacing"), -kMaxOffset, kMaxOffset);
    MarginLeft = Scaled(ReadParamInteger("o:cld:marginleft"));
    MarginTop = Scaled(ReadParamInteger("o:cld:margintop"));
    // Keys over 16 characters are matched on their first 16 by the package lookup.
    MarginRight = Scaled(ReadParamInteger("o:cld:marginright"));
    MarginBottom = Scaled(ReadParamInteger("o:cld:marginbottom"));
    Initialized = true;
    RenderTextLayer(OverlayLocalNow());
}

int32_t TOverlayAnimationCalendar::Scaled(int32_t v) const
{
    return RoundHalfEven(std::clamp(v * Scale, double(-kMaxOffset), double(kMaxOffset)));
}

void TOverlayAnimationCalendar::ApplyDefaultStyles()
{
    // A text whose size is 0 would draw nothing; a colour left out would be black.
    auto unset = [this](const char *key) { return !HasParam(key) || ReadParamInteger(key) == 0; };
    if (unset("o:cld:dates"))
        DateSize = Scaled(kDefaultDateSize);
    if (unset("o:cld:date7s"))
        SundayDateSize = DateSize;
    if (unset("o:cld:outdates"))
        OutDateSize = DateSize;
    // The weekday names take the numbers' cell height unless they have a size of their own.
    if (unset("o:cld:daynames"))
        DayNameSize = DateFontSize(DateSize);
    if (unset("o:cld:day7names"))
        SundayNameSize = DayNameSize;
    if (unset("o:cld:months"))
        MonthSize = Scaled(kDefaultTitlePoints);
    // Colours: every text follows the dates' colour, Sunday's name the Sundays'.
    if (!HasParam("o:cld:date7c"))
        SundayDateColor = DateColor;
    if (!HasParam("o:cld:outdatec"))
        OutDateColor = TowardGrey(DateColor);
    if (!HasParam("o:cld:daynamec"))
        DayNameColor = DateColor;
    if (!HasParam("o:cld:day7namec"))
        SundayNameColor = SundayDateColor;
    if (!HasParam("o:cld:monthc"))
        MonthColor = DateColor;
}

void TOverlayAnimationCalendar::NotifyItemChange(bool flag)
{
    TOverlayAnimation::NotifyItemChange(flag);
    if (!flag)
        PlacePending = true;
}

bool TOverlayAnimationCalendar::NeedsRedraw() const
{
    if (!drawn_ || (RandomPosition && PlacePending))
        return true;
    const uint32_t now = NowMs();
    if (MsBetween(lastDayCheckMs_, now) < 1000)
        return false;
    lastDayCheckMs_ = now;
    return OverlayLocalNow() > NextRefresh;
}

Rect TOverlayAnimationCalendar::LastBounds() const
{
    if (!drawn_ || (RandomPosition && PlacePending))
        return Rect();
    return Background.GetRect();
}

int TOverlayAnimationCalendar::ColumnIndex(const QDate &date) const
{
    const int dow = date.dayOfWeek();  // 1 Monday .. 7 Sunday
    return FirstDayOfWeek == 6 ? dow % 7 + 1 : dow;
}

QDate TOverlayAnimationCalendar::FirstCellDate(const QDate &date) const
{
    const QDate first(date.year(), date.month(), 1);
    const int k = ColumnIndex(first);
    // The first row always shows at least one day of the month before.
    return first.addDays(k == 1 ? -7 : -(k - 1));
}

void TOverlayAnimationCalendar::RenderTextLayer(const QDateTime &now)
{
    ++RenderCount;
    const int BW = Face.Width(), BH = Face.Height();
    const QDate today = now.date();
    NextRefresh = QDateTime(today.addDays(1), QTime(0, 0));
    if (BW == 0 || BH == 0)
        return;
    TBitmap32 dark(BW, BH), light(BW, BH);
    dark.clear(0xFF000000u);
    light.clear(0xFFFFFFFFu);
    const int cx0 = BW / 2, cy0 = BH / 2;
    const int CX = RoundHalfEven(87 * Scale), RY = RoundHalfEven(77 * Scale), T = RoundHalfEven(330 * Scale);
    const int sundayColumn = FirstDayOfWeek == 6 ? 1 : 7;

    DrawCentred(dark, light, locale_.standaloneMonthName(today.month(), QLocale::LongFormat) + QLatin1Char(' ') +
                                 QString::number(today.year()).rightJustified(4, QLatin1Char('0')),
                MonthColor, FontName, MonthSize, false, cx0, cy0 - T);
    for (int index = 1; index <= 7; ++index) {
        // Column 1 is Sunday in a Sunday-first week, Monday otherwise.
        const int qtDay = FirstDayOfWeek == 6 ? (index == 1 ? 7 : index - 1) : index;
        const QString name = locale_.dayName(qtDay, QLocale::ShortFormat).left(2);
        const bool sunday = index == sundayColumn;
        DrawCentred(dark, light, name, sunday ? SundayNameColor : DayNameColor, FontName,
                    sunday ? SundayNameSize : DayNameSize, false, cx0 + (index - 4) * CX, cy0 - 3 * RY);
    }

    // Today's pictures cover the cell at (c, r) by their own size times the scale.
    auto drawOnCell = [&](const TBitmapOverlay &pic, int c, int r) {
        if (pic.Bitmap.isEmpty())
            return;
        const double PW = pic.Width(), PH = pic.Height();
        const double left = BW / 2.0 + Scale * (c * 87 - PW / 2), top = BH / 2.0 + Scale * (r * 77 - PH / 2);
        const Rect dst(RoundHalfEven(left), RoundHalfEven(top), RoundHalfEven(left + PW * Scale),
                       RoundHalfEven(top + PH * Scale));
        TBitmap32 src = pic.Bitmap;
        src.setStretchFilter(StretchFilter::Linear);
        src.setDrawMode(DrawMode::Blend);
        src.drawTo(dark, dst);
        src.drawTo(light, dst);
    };

    enum { Before, Inside, After } marker = Before;
    QDate date = FirstCellDate(today);
    int todayC = 0, todayR = 0;
    bool todaySeen = false;
    for (int r = -2; r <= 3; ++r) {
        for (int c = -3; c <= 3; ++c, date = date.addDays(1)) {
            if (marker == Before && date.month() == today.month())
                marker = Inside;
            else if (marker == Inside && date.month() != today.month())
                marker = After;
            uint32_t color = OutDateColor;
            int32_t size = OutDateSize;
            bool bold = false;
            if (marker == Inside) {
                const bool sunday = c + 4 == sundayColumn;
                color = sunday ? SundayDateColor : DateColor;
                size = sunday ? SundayDateSize : DateSize;
                if (date.day() == today.day()) {
                    bold = true;
                    if (TodayColor != kNoTodayColor)
                        color = TodayColor;
                    drawOnCell(TodayBackground, c, r);
                    todayC = c;
                    todayR = r;
                    todaySeen = true;
                }
            }
            DrawCentred(dark, light, QString::number(date.day()), color, FontName, DateFontSize(size), bold,
                        cx0 + c * CX, cy0 + r * RY);
        }
    }
    if (todaySeen)
        drawOnCell(TodayTop, todayC, todayR);

    Face.Bitmap.setSize(BW, BH);
    ExtractAlpha(Face.Bitmap, dark, light);
    Face.Bitmap.setDrawMode(DrawMode::Blend);
}

void TOverlayAnimationCalendar::DrawFrame(TBitmap32 &target, int32_t elapsedMs)
{
    TOverlayAnimation::DrawFrame(target, elapsedMs);
    const QDateTime now = OverlayLocalNow();
    if (now > NextRefresh)
        RenderTextLayer(now);
    const int32_t BW = Background.Width(), BH = Background.Height();
    const int32_t VW = BW + MarginRight - MarginLeft, VH = BH + MarginBottom - MarginTop;
    if (RandomPosition && PlacePending) {
        PositionCode = RandomPlacement(Provider, "CalendPos", "ClockPos");
        PlacePending = false;
    }
    const int32_t W = target.width(), H = target.height();
    switch (PositionCode) {
    case PlaceCenter: Background.Y = (H - VH) / 2; break;
    case PlaceTopLeft: case PlaceTopRight: case PlaceTopCenter: Background.Y = Spacing + MarginTop; break;
    case PlaceBottomLeft: case PlaceBottomRight: case PlaceBottomCenter:
        Background.Y = H - BH - Spacing - MarginBottom;
        break;
    default: break;  // an unknown code keeps the previous place
    }
    switch (PositionCode) {
    case PlaceTopLeft: case PlaceBottomLeft: Background.X = Spacing + MarginLeft; break;
    case PlaceTopRight: case PlaceBottomRight: Background.X = W - BW - Spacing - MarginRight; break;
    case PlaceCenter: case PlaceTopCenter: case PlaceBottomCenter: Background.X = (W - VW) / 2; break;
    default: break;
    }
    Face.X = Background.X;
    Face.Y = Background.Y;
    Background.Draw(target);
    Face.Draw(target);
    drawn_ = true;
    lastDayCheckMs_ = NowMs();
}

} // namespace gb
