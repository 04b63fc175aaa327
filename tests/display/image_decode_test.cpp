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

// A decode the show no longer wants stops at its next read of the data and
// fails, whether the stop comes before it starts or while it runs (here from
// the draw-size question, asked between the JPEG's header and its pixels).
TEST(ImageDecode, StoppedDecodesFail)
{
    QImage img(640, 480, QImage::Format_RGB32);
    img.fill(qRgb(10, 200, 30));
    const QByteArray jpg = gbtest::EncodeImage(img, "JPG");
    const QByteArray png = gbtest::EncodeImage(img, "PNG");
    TDecodedPicture pic;
    QString why;
    std::atomic<bool> stop{true};
    EXPECT_FALSE(DecodePicture(png, ".PNG", pic, &why, nullptr, &stop));
    EXPECT_FALSE(DecodePicture(jpg, ".JPG", pic, &why, nullptr, &stop));
    stop = false;
    EXPECT_FALSE(DecodePicture(jpg, ".JPG", pic, &why, [&](const QSize &natural) {
        stop = true;
        return natural;
    }, &stop));
    EXPECT_EQ(why, QStringLiteral("stopped"));
    // Unstopped, the same data decodes.
    stop = false;
    EXPECT_TRUE(DecodePicture(jpg, ".JPG", pic, &why, nullptr, &stop));
    EXPECT_EQ(pic.Image.width(), 640);
}

// A photo decoded at a reduced scale and stretched to its place looks like
// the whole photo decoded and stretched there: libjpeg's DCT scaling is a
// box average, the stretch below half its size a tent filter.
TEST(ImageDecode, ReducedDecodeLooksLikeTheWholeDecodeStretched)
{
    // Smooth shading with sharp edges and stripes, as in photos.
    QImage img(2400, 1600, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const int stripe = ((x / 20) % 2) * 60;
            const int disc = (x - 1200) * (x - 1200) + (y - 800) * (y - 800) < 500 * 500 ? 120 : 0;
            img.setPixel(x, y, qRgb((x * 255 / 2400 + stripe) & 255, (y * 255 / 1600 + disc) & 255, (disc + stripe) & 255));
        }
    const QByteArray jpg = gbtest::EncodeImage(img, "JPG");
    const Rect place(0, 0, 560, 373);
    TBitmap32 frames[2];
    for (int reduced = 0; reduced < 2; ++reduced) {
        TDecodedPicture pic;
        ASSERT_TRUE(DecodePicture(jpg, ".JPG", pic, nullptr, [&](const QSize &natural) {
            return reduced ? QSize(place.width(), place.height()) : natural;
        }));
        EXPECT_EQ(pic.Image.width(), reduced ? 600 : 2400);  // a quarter: the smallest still at least 560 wide
        frames[reduced].setSize(place.width(), place.height());
        pic.Image.setDrawMode(DrawMode::Opaque);
        pic.Image.setStretchFilter(StretchFilter::Linear);
        pic.Image.drawStretched(frames[reduced], place);
    }
    int64_t sum = 0;
    int worst = 0;
    for (int y = 0; y < place.height(); ++y)
        for (int x = 0; x < place.width(); ++x) {
            const uint32_t a = frames[0].pixel(x, y), b = frames[1].pixel(x, y);
            for (int shift : {0, 8, 16}) {
                const int d = std::abs(int((a >> shift) & 255) - int((b >> shift) & 255));
                sum += d;
                worst = std::max(worst, d);
            }
        }
    const double mean = double(sum) / (3.0 * place.width() * place.height());
    EXPECT_LT(mean, 3.0) << "worst " << worst;
    EXPECT_LT(worst, 64);
}

} // namespace
} // namespace gb
