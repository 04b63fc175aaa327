/*
 * Draws the two sample pictures on first use and runs the preview as a request-and-poll loop. A
 * list click only raises StopRequested and marks a request. The timer, connected in the
 * constructor, picks the request up once no transition is busy and a row is selected, then hands
 * both pictures to Start. Start is a public member that defaults to StartTransition, so whatever
 * is stored there runs instead.
 */
#include "trans/effect_preview.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

namespace gb {
namespace {

TBitmap32 DrawSunset()
{
    TBitmap32 b(TEffectPreview::kWidth, TEffectPreview::kHeight);
    QImage img = b.canvas();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 60);
    sky.setColorAt(0, QColor(40, 40, 120));
    sky.setColorAt(1, QColor(250, 150, 60));
    p.fillRect(0, 0, 119, 60, sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 220, 90));
    p.drawEllipse(QPointF(60, 58), 16, 16);
    // The sun is painted before the sea, so the sea rectangle over rows 60 to 94 hides the part of
    // the sun below row 60 and it sits on the horizon.
    QLinearGradient sea(0, 60, 0, 95);
    sea.setColorAt(0, QColor(30, 90, 150));
    sea.setColorAt(1, QColor(10, 30, 70));
    p.fillRect(0, 60, 119, 35, sea);
    p.end();
    b.resetAlpha();
    return b;
}

TBitmap32 DrawCheckers()
{
    TBitmap32 b(TEffectPreview::kWidth, TEffectPreview::kHeight);
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            // Squares are 12 pixels, coloured by the parity of square column plus square row: x
            // 13, y 5 gives 1 + 0, odd, so dark.
            const bool dark = ((x / 12) + (y / 12)) % 2 != 0;
            b.setPixel(x, y, dark ? Argb(255, 30, 120, 40) : Argb(255, 200, 230, 120));
        }
    return b;
}

} // namespace

TEffectPreview::TEffectPreview(std::function<int()> selectedRow, TransitionTarget target, QObject *parent)
    : QObject(parent), selectedRow_(std::move(selectedRow)), target_(std::move(target))
{
    // The default starter passes no frame hook and false for waiting.
    Start = [](TransitionTarget t, const TBitmap32 &newPic, int32_t effect, const TBitmap32 &oldPic,
               int32_t durationMs) {
        // No frame hook: the configuration run has no clock or calendar.
        return StartTransition(std::move(t), newPic, effect, oldPic, nullptr, false, durationMs);
    };
    timer_.setInterval(kIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &TEffectPreview::TimerTick);
}

TEffectPreview::~TEffectPreview()
{
    // The timer stops first, so no tick can start another preview while the running one is waited
    // for.
    timer_.stop();
    if (TransitionBusy.load()) {
        StopRequested = true;
        WaitForTransitionEnd(5000);
    }
}

const TBitmap32 &TEffectPreview::SamplePicture(int which)
{
    // Each picture is built on the first call and kept; any value other than 1 gives the checkered
    // field.
    static const TBitmap32 first = DrawSunset();
    static const TBitmap32 second = DrawCheckers();
    return which == 1 ? first : second;
}

void TEffectPreview::Open()
{
    if (target_)
        target_(SamplePicture(2));
    timer_.start();
}

void TEffectPreview::ListClick()
{
    StopRequested = true;
    // Repeated clicks before a tick collapse into one request.
    requested_ = true;
}

void TEffectPreview::TimerTick()
{
    if (TransitionBusy.load() || !requested_)
        return;
    const int row = selectedRow_ ? selectedRow_() : -1;
    // A request made with no row selected stays pending until a row is selected.
    if (row < 0)
        return; // the request waits for a selection
    requested_ = false;
    // toggle_ starts false, so the first preview goes from the checkered field that Open shows to
    // the sunset, and each later one runs the other way.
    const TBitmap32 &newPic = SamplePicture(toggle_ ? 2 : 1);
    const TBitmap32 &oldPic = SamplePicture(toggle_ ? 1 : 2);
    if (Start)
        Start(target_, newPic, row + 1, oldPic, kDurationMs);
    // toggle_ flips even when Start is empty.
    toggle_ = !toggle_;
}

} // namespace gb
