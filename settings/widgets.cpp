#include "settings/widgets.h"

#include <QMouseEvent>
#include <QPainter>

namespace gb {

void TClickLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

TImageView::TImageView(QSize size, QWidget *parent) : QWidget(parent)
{
    // Sizes are logical pixels: at a device pixel ratio of 2 the picture is
    // drawn scaled up, never shrunk to half its designed size.
    setFixedSize(size);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TImageView::SetImage(const QImage &image)
{
    image_ = image;
    update();
}

void TImageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    if (!image_.isNull())
        p.drawImage(QPoint(0, 0), image_);
}

} // namespace gb
