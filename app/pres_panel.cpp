#include "app/pres_panel.h"

#include "platform/clock.h"

#include <QCursor>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace gb {
namespace {

// Button grid of the panel: 32-pixel buttons (the 28-pixel picture and a
// 2-pixel rim), a gap with an etched line between the groups.
constexpr int kButton = 32;
constexpr int kTop = 4;
constexpr int kButtonX[] = {8, 40, 80, 112, 152};  // Play, Pause, Back, Next, Close
constexpr int kSeparatorX[] = {76, 148};

const QColor kFace(0xD4, 0xD0, 0xC8);
const QColor kLight(0xFF, 0xFF, 0xFF);
const QColor kShadow(0x80, 0x80, 0x80);

// Back and Next: a bar and a triangle whose base stands at baseX and whose
// tip points to tipX.
void AddStepPicture(QPainterPath &path, qreal barX, qreal baseX, qreal tipX)
{
    path.addRect(barX, 6, 3, 16);
    path.moveTo(baseX, 6);
    path.lineTo(baseX, 22);
    path.lineTo(tipX, 14);
    path.closeSubpath();
}

// The pictures in a 28-unit square. Vertical and horizontal edges lie on
// whole units, so they fall on pixel edges at every integer ratio.
QPainterPath PicturePath(int index)
{
    QPainterPath path;
    switch (index) {
    case PresImagePlay:
        path.moveTo(8, 5);
        path.lineTo(23, 14);
        path.lineTo(8, 23);
        path.closeSubpath();
        break;
    case PresImagePause:
        path.addRect(7, 6, 5, 16);
        path.addRect(16, 6, 5, 16);
        break;
    case PresImageBack: AddStepPicture(path, 6, 22, 10); break;
    case PresImageNext: AddStepPicture(path, 19, 6, 18); break;
    case PresImageClose: {
        // Two crossed bars of width 4.
        QPainterPath bar;
        bar.addRect(-2, -10, 4, 20);
        QTransform t;
        t.translate(14, 14);
        t.rotate(45);
        path = t.map(bar);
        t.rotate(90);
        path = path.united(t.map(bar));
        break;
    }
    default: break;
    }
    return path;
}

QColor PictureColour(int index)
{
    switch (index) {
    case PresImagePlay: return QColor(0x1E, 0x8C, 0x32);
    case PresImageClose: return QColor(0xC0, 0x28, 0x20);
    default: return QColor(0x20, 0x30, 0x60);
    }
}

} // namespace

QPixmap PresImage(int index, qreal dpr)
{
    const int side = qRound(kPresImageSize * dpr);
    QPixmap pixmap(side, side);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(PictureColour(index));
    p.drawPath(PicturePath(index));
    return pixmap;
}

QIcon PresIcon(int index)
{
    QIcon icon;
    icon.addPixmap(PresImage(index, 1.0));
    icon.addPixmap(PresImage(index, 2.0));
    return icon;
}

TPresPanel::TPresPanel(TPresentationControls &controls, QWidget *parent) : QWidget(parent), controls_(controls)
{
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
    struct Def {
        QAction *TPresPanel::*action;
        const char *caption;
        const char *hint;
        int picture;
        bool enabled;
        void (TPresPanel::*handler)();
    };
    const Def defs[] = {
        {&TPresPanel::ActPlay, "&Play", "Play", PresImagePlay, false, &TPresPanel::ActPlayExecute},
        {&TPresPanel::ActPause, "P&ause", "Pause", PresImagePause, true, &TPresPanel::ActPauseExecute},
        {&TPresPanel::ActBack, "&Back", "Back", PresImageBack, true, &TPresPanel::ActBackExecute},
        {&TPresPanel::ActNext, "&Next", "Next", PresImageNext, true, &TPresPanel::ActNextExecute},
        {&TPresPanel::ActClose, "&Close", "Close", PresImageClose, true, &TPresPanel::ActCloseExecute},
    };
    for (int i = 0; i < PresImageCount; ++i) {
        const Def &d = defs[i];
        auto *action = new QAction(PresIcon(d.picture), QString::fromLatin1(d.caption), this);
        action->setToolTip(QString::fromLatin1(d.hint));
        action->setEnabled(d.enabled);
        connect(action, &QAction::triggered, this, d.handler);
        this->*d.action = action;
        auto *button = new QToolButton(this);
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        // No focus: Space and the arrows belong to the show, not to a button.
        button->setFocusPolicy(Qt::NoFocus);
        button->setIconSize(QSize(kPresImageSize, kPresImageSize));
        button->setCursor(Qt::ArrowCursor);
        button->setGeometry(kButtonX[i], kTop, kButton, kButton);
    }
    hideTimer_.setSingleShot(true);
    hideTimer_.setTimerType(Qt::PreciseTimer);
    connect(&hideTimer_, &QTimer::timeout, this, &TPresPanel::PresPanelHideTimerTimer);
    CursorPos = [] { return QCursor::pos(); };
    hide();
}

void TPresPanel::PlaceOn(const QRect &screen)
{
    move(screen.x() + (screen.width() - kWidth) / 2, screen.bottom() + 1 - 20 - kHeight);
}

void TPresPanel::ShowPanel()
{
    show();
    raise();
    shownAtMs_ = NowMs();
    hideTimer_.start(kHideMs);
    if (SetCursorVisible)
        SetCursorVisible(true);
}

void TPresPanel::PresPanelHideTimerTimer()
{
    hideTimer_.stop();
    // The hide is timed by the engine's clock; a timer that fires early only waits on.
    const int32_t left = kHideMs - MsBetween(shownAtMs_, NowMs());
    if (left > 0) {
        hideTimer_.start(left);
        return;
    }
    if (QRect(mapToGlobal(QPoint(0, 0)), size()).contains(CursorPos()))
        return;
    hide();
    if (SetCursorVisible)
        SetCursorVisible(false);
}

void TPresPanel::ActPlayExecute()
{
    ActPlay->setEnabled(false);
    ActPause->setEnabled(true);
    controls_.PresentationPlay();
}

void TPresPanel::ActPauseExecute()
{
    ActPlay->setEnabled(true);
    ActPause->setEnabled(false);
    controls_.PresentationPause();
}

void TPresPanel::ActBackExecute() { controls_.PresentationBack(); }
void TPresPanel::ActNextExecute() { controls_.PresentationNext(); }
void TPresPanel::ActCloseExecute() { controls_.PresentationClose(); }

void TPresPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, kFace);
    // Raised bevel: light along the top and left, shadow along the bottom and right.
    p.setPen(kLight);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(kShadow);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    for (int x : kSeparatorX) {
        p.setPen(kShadow);
        p.drawLine(x, 6, x, kHeight - 7);
        p.setPen(kLight);
        p.drawLine(x + 1, 6, x + 1, kHeight - 7);
    }
}

} // namespace gb
