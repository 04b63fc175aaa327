/*
 * Builds test artwork in memory: a QImage encoded as PNG bytes, an antialiased disc filling its
 * image, and a hand pointing straight up to twelve.
 */
#include "overlay_support.h"

#include <QBuffer>
#include <QPainter>

namespace gbtest {

QByteArray Png(const QImage &image)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "PNG");
    return out;
}

QImage DiscFace(int w, int h, QRgb colour)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(colour));
    p.drawEllipse(QRectF(0, 0, w, h));
    return img;
}

QImage TwelveHand(int w, int h, QRgb colour)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    // The bar is 5 pixels wide, centred on w / 2, and runs from y 2 down to h / 2 - 1. For 121 by
    // 121 that covers x 58 to 62 and y 2 to 59.
    p.fillRect(QRect(w / 2 - 2, 2, 5, h / 2 - 2), QColor::fromRgba(colour));
    return img;
}

} // namespace gbtest
