#pragma once
// Pictures made by the display tests: encoded images and hand-built photo
// metadata, so each fixture shows exactly the case under test.
#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace gbtest {

inline QByteArray EncodeImage(const QImage &img, const char *format)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}

// A JPEG of img whose EXIF block carries the orientation tag (1..8; 6 is
// "turn 90 degrees clockwise to show"). img is stored as it is, unturned.
inline QByteArray JpegWithOrientation(const QImage &img, int orientation)
{
    // Little-endian TIFF header, one IFD entry: tag 0x0112, type SHORT, count 1.
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    tiff.append("\x01\x00", 2);
    tiff.append("\x12\x01\x03\x00\x01\x00\x00\x00", 8);
    tiff.append(char(orientation)).append(QByteArray(3, '\0'));
    tiff.append(QByteArray(4, '\0'));  // no next IFD
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(body.size()) + 2;
    QByteArray app1("\xFF\xE1", 2);
    app1.append(char(length >> 8)).append(char(length & 0xFF)).append(body);
    QByteArray jpg = EncodeImage(img, "JPG");
    jpg.insert(2, app1);  // right after the start-of-image marker
    return jpg;
}

} // namespace gbtest
