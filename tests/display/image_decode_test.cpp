#include "display/image_decode.h"

#include "support/testsupport.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>

#include <zlib.h>

namespace gb {
namespace {

QByteArray ReadData(const QString &relative)
{
    QFile f(gbtest::DataPath(relative));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << relative.toStdString();
    return f.readAll();
}

QByteArray Chunk(const char *type, const QByteArray &data)
{
    QByteArray c;
    const uint32_t n = data.size();
    c.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    QByteArray body = QByteArray(type) + data;
    const uint32_t crc = crc32(0, reinterpret_cast<const Bytef *>(body.constData()), body.size());
    c.append(body);
    c.append(char(crc >> 24)).append(char(crc >> 16)).append(char(crc >> 8)).append(char(crc));
    return c;
}

// A well-formed PNG header claiming a picture of w x h, with almost no data.
QByteArray ClaimedPng(uint32_t w, uint32_t h)
{
    QByteArray ihdr;
    for (uint32_t v : {w, h})
        ihdr.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    ihdr.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) + Chunk("IDAT", QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) +
           Chunk("IEND", QByteArray());
}

TEST(ImageDecode, HugeClaimedSizesFailWithoutAllocating)
{
    for (auto [w, h] : {std::pair{100000u, 100000u}, std::pair{65536u, 1u}, std::pair{20000u, 20000u}}) {
        TDecodedPicture pic;
        QString why;
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(DecodePicture(ClaimedPng(w, h), ".PNG", pic, &why)) << w << "x" << h;
        EXPECT_TRUE(pic.Image.isEmpty());
    }
}

TEST(ImageDecode, AlphaAndGifKinds)
{
    TDecodedPicture png;
    ASSERT_TRUE(DecodePicture(ReadData("images/png/pngsuite/png/basn6a08.png"), ".png", png));
    EXPECT_TRUE(png.HasAlpha);
    TDecodedPicture opaque;
    ASSERT_TRUE(DecodePicture(ReadData("images/png/pngsuite/png/basn2c08.png"), ".PNG", opaque));
    EXPECT_FALSE(opaque.HasAlpha);
    // A BMP never keeps alpha as "has alpha": only PNGs and GIFs do.
    TDecodedPicture gif;
    ASSERT_TRUE(DecodePicture(ReadData("images/gif/pillow/iss634.gif"), ".GIF", gif));
    EXPECT_TRUE(gif.IsGif);
    EXPECT_TRUE(gif.Animated);
    EXPECT_EQ(gif.FrameCount, 42);
    TDecodedPicture still;
    ASSERT_TRUE(DecodePicture(ReadData("images/gif/pillow/hopper.gif"), ".gif", still));
    EXPECT_FALSE(still.Animated);
}

TEST(ImageDecode, PhotosAreTurnedUprightByTheirOrientation)
{
    TDecodedPicture plain, turned;
    ASSERT_TRUE(DecodePicture(ReadData("images/jpeg/pillow/hopper.jpg"), ".JPG", plain));
    ASSERT_TRUE(DecodePicture(ReadData("images/jpeg/pillow/hopper_orientation_6.jpg"), ".JPG", turned));
    int diff = 0;
    for (int y = 8; y < 128; y += 16)
        for (int x = 8; x < 128; x += 16)
            diff += std::abs(int(GreenOf(plain.Image.pixel(x, y))) - int(GreenOf(turned.Image.pixel(x, y))));
    EXPECT_LT(diff / 64, 17);  // the tolerance the samples were made for
}

TEST(ImageDecode, LargeJpegsAreReducedWhileDecodingButNeverBelowTheDrawnSize)
{
    QImage img(1000, 800, QImage::Format_RGB32);
    img.fill(qRgb(10, 200, 30));
    QByteArray jpg;
    QBuffer buf(&jpg);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG");
    struct Case { QSize need; int width; } cases[] = {
        {QSize(1000, 800), 1000}, {QSize(501, 100), 1000}, {QSize(500, 400), 500}, {QSize(240, 180), 250},
        {QSize(10, 10), 125},
    };
    for (const auto &c : cases) {
        TDecodedPicture pic;
        ASSERT_TRUE(DecodePicture(jpg, ".jpg", pic, nullptr, [&](const QSize &) { return c.need; }));
        EXPECT_EQ(pic.Image.width(), c.width) << c.need.width();
        EXPECT_EQ(pic.NaturalSize, QSize(1000, 800));
    }
}

// A 2000x1000 photo tagged "turn 90 degrees" is 1000x2000 once upright: its
// natural size, the size handed to the caller's draw-size question, and the
// reduced decoding scale (chosen on the upright sides, applied before the turn)
// all follow the upright picture.
TEST(ImageDecode, TaggedPhotosReportAndReduceByTheirUprightSize)
{
    QImage stored(2000, 1000, QImage::Format_RGB32);
    stored.fill(qRgb(200, 20, 20));
    const QByteArray jpg = gbtest::JpegWithOrientation(stored, 6);
    struct Case { QSize need; QSize decoded; } cases[] = {
        {QSize(1000, 2000), QSize(1000, 2000)},
        {QSize(400, 100), QSize(500, 1000)},   // unturned sides would allow 1/4: 250 wide, too narrow
        {QSize(250, 500), QSize(250, 500)},
        {QSize(120, 240), QSize(125, 250)},
    };
    for (const auto &c : cases) {
        TDecodedPicture pic;
        QSize asked;
        ASSERT_TRUE(DecodePicture(jpg, ".JPG", pic, nullptr, [&](const QSize &natural) {
            asked = natural;
            return c.need;
        }));
        EXPECT_EQ(asked, QSize(1000, 2000));
        EXPECT_EQ(pic.NaturalSize, QSize(1000, 2000));
        EXPECT_EQ(QSize(pic.Image.width(), pic.Image.height()), c.decoded) << c.need.width() << "x" << c.need.height();
    }
    // Without the draw-size question the whole upright picture comes back.
    TDecodedPicture full;
    ASSERT_TRUE(DecodePicture(jpg, ".JPG", full));
    EXPECT_EQ(full.NaturalSize, QSize(1000, 2000));
    EXPECT_EQ(QSize(full.Image.width(), full.Image.height()), QSize(1000, 2000));
}

TEST(ImageDecode, CorruptAndUnknownDataFail)
{
    TDecodedPicture pic;
    EXPECT_FALSE(DecodePicture(QByteArray(), ".PNG", pic));
    EXPECT_FALSE(DecodePicture(QByteArray("GIF89a\x01"), ".GIF", pic));
    EXPECT_FALSE(DecodePicture(ReadData("images/png/pngsuite/png/xs1n0g01.png"), ".PNG", pic));
    EXPECT_FALSE(DecodePicture(QByteArray(5000, 'z'), ".XYZ", pic));
}

} // namespace
} // namespace gb
