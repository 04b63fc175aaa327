/*
 * Draws the built-in clock and calendar pictures with QPainter on transparent ARGB images, writes
 * them as PNG files into a folder, and returns JSON entries naming those files. Save keeps any
 * file already at a path instead of redrawing it, so repeated calls reuse the first set. Every
 * clock picture is 200 x 200 with its centre at the middle, so each hand turns about the same
 * point as the face.
 */
#include "studio/artwork.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QtMath>

namespace gb {
namespace {

constexpr int kClock = 200;

// Premultiplied ARGB, filled transparent, so everything left undrawn stays see-through in the PNG.
QImage Canvas(QSize size)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// A hand pointing at twelve, turning about the picture's centre.
QImage Hand(double length, double width, QColor colour)
{
    QImage img = Canvas({kClock, kClock});
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    // The line runs from 15% of its length below the centre up to its full length above it. The
    // hour hand (50) runs from y 107.5 to y 50.
    p.drawLine(QPointF(kClock / 2.0, kClock / 2.0 + length * 0.15), QPointF(kClock / 2.0, kClock / 2.0 - length));
    return img;
}

QImage Face()
{
    QImage img = Canvas({kClock, kClock});
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(kClock / 2.0, kClock / 2.0);
    p.setBrush(QColor(255, 255, 255, 215));
    p.setPen(QPen(QColor(0x20, 0x30, 0x40), 5));
    // A radius of 96 keeps the 5-wide outline, reaching 98.5 from the centre, inside the 200-pixel
    // square.
    p.drawEllipse(c, kClock / 2.0 - 4, kClock / 2.0 - 4);
    for (int i = 0; i < 60; ++i) {
        // Ticks are 6 degrees (pi/30) apart and measured clockwise from twelve, with sin for x and
        // -cos for y because y grows downwards. i = 15 gives a = pi/2, the three o'clock mark.
        const double a = i * M_PI / 30;
        // Each tick ends 88 from the centre. Every fifth tick is an hour mark 16 long and 4 wide;
        // the others are 6 long and 1.5 wide.
        const double outer = kClock / 2.0 - 12, inner = outer - (i % 5 == 0 ? 16 : 6);
        p.setPen(QPen(QColor(0x20, 0x30, 0x40), i % 5 == 0 ? 4 : 1.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(std::sin(a) * inner, -std::cos(a) * inner),
                   c + QPointF(std::sin(a) * outer, -std::cos(a) * outer));
    }
    return img;
}

QImage CalendarBack()
{
    // The calendar lays out its month for a background of about 640 x 760.
    QImage img = Canvas({640, 760});
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(255, 255, 255, 220));
    p.setPen(QPen(QColor(0x20, 0x30, 0x40), 6));
    // Inset 6 on every side (628 x 748 in 640 x 760), so the 6-wide outline is not cut at the
    // edges. The band drawn next is the coloured header strip.
    p.drawRoundedRect(QRectF(6, 6, 628, 748), 36, 36);
    p.setBrush(QColor(0x20, 0x50, 0x80, 230));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(12, 12, 616, 130), 30, 30);
    return img;
}

bool Save(const QImage &img, const QString &path)
{
    // An existing file counts as success and is never overwritten. Only a missing file is drawn
    // and written as PNG.
    return QFileInfo::exists(path) || img.save(path, "PNG");
}

} // namespace

QJsonObject BuiltInClock(const QString &folder, int position)
{
    QDir dir(folder);
    // mkpath(".") creates the folder and any missing parents. If it fails, the empty object
    // signals failure.
    if (!dir.mkpath(QStringLiteral(".")))
        return {};
    const QString face = dir.filePath(QStringLiteral("clock-face.png")), h = dir.filePath(QStringLiteral("clock-hour.png")),
                  m = dir.filePath(QStringLiteral("clock-minute.png")), s = dir.filePath(QStringLiteral("clock-second.png"));
    // The first failed write stops the chain and returns empty. Pictures already written stay on
    // disk.
    if (!Save(Face(), face) || !Save(Hand(50, 9, QColor(0x20, 0x30, 0x40)), h) ||
        !Save(Hand(78, 6, QColor(0x20, 0x30, 0x40)), m) || !Save(Hand(86, 2.5, QColor(0xc0, 0x20, 0x20)), s))
        return {};
    return {{QLatin1String("face"), face},       {QLatin1String("hourHand"), h},
            {QLatin1String("minuteHand"), m},    {QLatin1String("secondHand"), s},
            {QLatin1String("position"), position}, {QLatin1String("spacing"), 24}};
}

QJsonObject BuiltInCalendar(const QString &folder, int position)
{
    QDir dir(folder);
    const QString back = dir.filePath(QStringLiteral("calendar.png"));
    // The || means the background is only drawn once the folder exists.
    if (!dir.mkpath(QStringLiteral(".")) || !Save(CalendarBack(), back))
        return {};
    // The month is styled white at size 40.
    const QJsonObject white{{QLatin1String("color"), QStringLiteral("#FFFFFF")}, {QLatin1String("size"), 40}};
    return {{QLatin1String("background"), back},
            {QLatin1String("scale"), 0.5},
            {QLatin1String("font"), QStringLiteral("DejaVu Sans")},
            {QLatin1String("position"), position},
            {QLatin1String("spacing"), 24},
            {QLatin1String("month"), white}};
}

} // namespace gb
