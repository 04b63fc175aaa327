// A thumbnail fits its box the way the picture is seen: large pictures
// shrink, small ones grow, a picture stored turned (EXIF orientation) comes
// out upright, and a file that does not decode says why.
#include "studio/thumbnail_loader.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gb;

namespace {

// A JPEG of size whose EXIF orientation is orientation (6: to be turned a
// quarter clockwise to be seen).
QByteArray Jpeg(QSize size, int orientation = 0)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    if (orientation == 0)
        return bytes;
    // APP1 "Exif": a big-endian TIFF header and one IFD entry, Orientation (0x0112, SHORT).
    const QByteArray tiff = QByteArray("MM\0*\0\0\0\x08", 8) + QByteArray("\0\x01", 2) +
                            QByteArray("\x01\x12\0\x03\0\0\0\x01\0", 9) + char(orientation) + QByteArray("\0\0", 2) +
                            QByteArray("\0\0\0\0", 4);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(payload.size()) + 2;
    const QByteArray app1 = QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + payload;
    return bytes.left(2) + app1 + bytes.mid(2);
}

} // namespace

TEST(ThumbnailLoader, FitsTheBoxAsThePictureIsSeen)
{
    QTemporaryDir dir;
    const QSize box(120, 90);
    struct TCase {
        const char *name;
        QByteArray bytes;
        QSize expected;
    } cases[] = {
        {"wide.jpg", Jpeg({3000, 1000}), {120, 40}},
        {"tall.jpg", Jpeg({1000, 3000}), {30, 90}},
        {"turned.jpg", Jpeg({400, 100}, 6), {22, 90}},
        {"small.jpg", Jpeg({60, 45}), {120, 90}},
    };
    for (const TCase &c : cases) {
        QFile f(dir.filePath(c.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        QString problem;
        const QImage image = TThumbnailLoader::Decode(f.fileName(), box, &problem);
        EXPECT_EQ(image.size(), c.expected) << c.name << " came out " << image.width() << "x" << image.height();
        EXPECT_TRUE(problem.isEmpty()) << c.name;
    }
    QFile broken(dir.filePath("broken.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(Jpeg({64, 64}).left(20));
    broken.close();
    QString problem;
    EXPECT_TRUE(TThumbnailLoader::Decode(broken.fileName(), box, &problem).isNull());
    EXPECT_TRUE(problem.startsWith("does not decode")) << problem.toStdString();
}
