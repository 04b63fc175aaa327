#include "support/fixtures.h"

#include <QBuffer>
#include <QFile>
#include <gtest/gtest.h>

namespace gbtest {

gb::TPackageContent MinimalContent(const QByteArray &name)
{
    gb::TPackageContent c;
    c.strings[gb::SlotSaverName] = name;
    c.header.DefSeconds = 5;
    c.header.DefEffectSpeed = 5;
    c.header.BackColor1 = 0x00000000;
    c.header.BackColor2 = 0x00FF0000;
    return c;
}

QByteArray EncodeImage(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

gb::TPackItem PictureItem(const QImage &image, const char *format, bool compress)
{
    gb::TPackItem item;
    item.record.Ext = QByteArray(".") + QByteArray(format).toLower();
    item.block.data = EncodeImage(image, format);
    item.block.compress = compress;
    return item;
}

QString WriteSaverFile(const QTemporaryDir &dir, const gb::TPackageContent &content, const QString &name)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'E')); // stands in for the engine's own bytes
    QString error;
    const bool ok = gb::WritePackage(content, f, &error);
    EXPECT_TRUE(ok) << error.toStdString();
    return path;
}

} // namespace gbtest
