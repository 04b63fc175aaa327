#pragma once
// Pictures made by the display tests: encoded images, hand-built photo
// metadata and GIFs, so each fixture shows exactly the case under test.
#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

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

// One image of a test GIF: its rectangle on the logical screen, its palette
// indices row by row (top to bottom, whatever the interlacing), and its
// graphic control extension.
struct TestGifFrame {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    std::vector<uint8_t> Pixels;
    int Disposal = 1;
    int Transparent = -1;
    int DelayCs = 10;
    bool Interlaced = false;
    bool Control = true;  // false: no graphic control extension before the image
};

// A GIF89a of a w x h screen with a global palette (2, 4, ... 256 colours),
// looping when loop is set. Pixels are coded as single-pixel LZW codes with a
// clear code before the table would widen the codes: valid for any decoder,
// and every code width stays that of the palette.
inline QByteArray MakeGif(int w, int h, const std::vector<QRgb> &palette, const std::vector<TestGifFrame> &frames,
                          bool loop = true)
{
    int bits = 1;
    while ((1 << bits) < int(palette.size()))
        ++bits;
    QByteArray g("GIF89a");
    auto le16 = [&g](int v) { g.append(char(v & 0xFF)).append(char(v >> 8)); };
    le16(w);
    le16(h);
    g.append(char(0x80 | 0x70 | (bits - 1))).append('\0').append('\0');
    for (int i = 0; i < (1 << bits); ++i) {
        const QRgb c = i < int(palette.size()) ? palette[size_t(i)] : 0;
        g.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
    }
    if (loop)
        g.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (const TestGifFrame &f : frames) {
        if (f.Control) {
            g.append("\x21\xF9\x04", 3);
            g.append(char((f.Disposal << 2) | (f.Transparent >= 0 ? 1 : 0)));
            le16(f.DelayCs);
            g.append(char(f.Transparent >= 0 ? f.Transparent : 0)).append('\0');
        }
        g.append(',');
        le16(f.Left);
        le16(f.Top);
        le16(f.Width);
        le16(f.Height);
        g.append(char(f.Interlaced ? 0x40 : 0));
        const int minSize = std::max(2, bits);
        const int clear = 1 << minSize;
        const int width = minSize + 1;
        std::vector<int> codes{clear};
        std::vector<int> rows;
        if (f.Interlaced) {
            for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
                for (int r = start; r < f.Height; r += step)
                    rows.push_back(r);
        } else {
            for (int r = 0; r < f.Height; ++r)
                rows.push_back(r);
        }
        int sinceClear = 0;
        for (int r : rows)
            for (int x = 0; x < f.Width; ++x) {
                if (sinceClear == clear - 2) {
                    codes.push_back(clear);
                    sinceClear = 0;
                }
                codes.push_back(f.Pixels[size_t(r * f.Width + x)]);
                ++sinceClear;
            }
        codes.push_back(clear + 1);
        QByteArray packed;
        uint32_t acc = 0;
        int nbits = 0;
        for (int c : codes) {
            acc |= uint32_t(c) << nbits;
            nbits += width;
            for (; nbits >= 8; nbits -= 8, acc >>= 8)
                packed.append(char(acc & 0xFF));
        }
        if (nbits > 0)
            packed.append(char(acc & 0xFF));
        g.append(char(minSize));
        for (qsizetype at = 0; at < packed.size(); at += 255) {
            const qsizetype n = std::min<qsizetype>(255, packed.size() - at);
            g.append(char(n)).append(packed.mid(at, n));
        }
        g.append('\0');
    }
    g.append(';');
    return g;
}

} // namespace gbtest
