#pragma once
// The month calendar: a background from the package with the month title,
// weekday names and six weeks of day numbers in the user's locale, today
// marked. The text layer is rendered once a day with true alpha.
#include "overlays/overlay_animation.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

namespace gb {

class TOverlayAnimationCalendar : public TOverlayAnimation {
public:
    // locale: month and day names and the first day of the week.
    explicit TOverlayAnimationCalendar(TOverlayDataProvider *provider, const QLocale &locale = QLocale::system());

    void DrawFrame(TBitmap32 &target, int32_t elapsedMs) override;
    void NotifyItemChange(bool flag) override;
    // Once drawn, the calendar changes only after midnight or when it moves.
    bool NeedsRedraw() const override;
    Rect LastBounds() const override;

    // Renders the text layer for the day of now into Face.
    void RenderTextLayer(const QDateTime &now);
    // Column index 1..7 of a date's weekday in this calendar's layout.
    int ColumnIndex(const QDate &date) const;
    // The date in the top-left cell of the month of date.
    QDate FirstCellDate(const QDate &date) const;

    static constexpr uint32_t kNoTodayColor = 0x1FFFFFFF;

    int32_t FirstDayOfWeek = 0;  // 0 Monday .. 6 Sunday; only 6 lays weeks out from Sunday
    int32_t PositionCode = 0;
    int32_t Spacing = 0;
    bool RandomPosition = false;
    int32_t MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
    QDateTime NextRefresh;
    TBitmapOverlay Face;  // the text layer, background-sized
    QString FontName;
    uint32_t MonthColor = 0, DayNameColor = 0, SundayNameColor = 0, OutDateColor = 0, DateColor = 0,
             SundayDateColor = 0, TodayColor = kNoTodayColor;
    int32_t MonthSize = 0, DayNameSize = 0, SundayNameSize = 0, OutDateSize = 0, DateSize = 0, SundayDateSize = 0;
    double Scale = 0;
    TBitmapOverlay Background, TodayTop, TodayBackground;
    bool PlacePending = false;
    int RenderCount = 0;

private:
    int32_t Scaled(int32_t v) const;
    // Sizes of 0 and colours left out take defaults that follow the dates.
    void ApplyDefaultStyles();
    bool drawn_ = false;
    // The local time (a time-zone lookup) is looked at once a second at most.
    mutable uint32_t lastDayCheckMs_ = 0;
    QLocale locale_;
};

} // namespace gb
