/*
 * Keeps one child widget inside a black box at a fixed aspect, as large as fits and centred,
 * repositioning it on every resize. ScreenAspect supplies the primary screen's size as that
 * aspect.
 */
#include "studio/screen_shaped_box.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>

namespace gb {

TAspectBox::TAspectBox(QWidget *child, QSize aspect, QWidget *parent)
    : QWidget(parent), child_(child), aspect_(aspect.isEmpty() ? QSize(16, 9) : aspect)
{
    child_->setParent(this);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setMinimumSize(child_->minimumSize());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// For example, 16:9 scaled into 480x480 gives 480x270.
QSize TAspectBox::sizeHint() const { return aspect_.scaled(QSize(480, 480), Qt::KeepAspectRatio); }

void TAspectBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSize fit = aspect_.scaled(event->size(), Qt::KeepAspectRatio);
    // For example, a 1000x500 box at 16:9 fits 888x500 and places the child at (56, 0).
    child_->setGeometry((width() - fit.width()) / 2, (height() - fit.height()) / 2, fit.width(), fit.height());
}

QSize ScreenAspect()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // A screen that reports an empty size also gives 16:9.
    return screen && !screen->size().isEmpty() ? screen->size() : QSize(16, 9);
}

} // namespace gb
