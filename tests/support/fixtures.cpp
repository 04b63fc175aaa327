/*
 * Test helpers for saver files. They give the smallest package content, turn an image into a
 * picture item, and write content as a saver file after 4096 filler bytes. PatchSaver reads a
 * saver back, lets the caller change the parsed package, and writes the changed records over the
 * same file.
 */
#include "support/fixtures.h"

#include <QBuffer>
#include <QFile>
#include "package/reader.h"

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
    // The extension follows the format, lowercased with a dot: "PNG" gives ".png".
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
    // The package follows these bytes, so code that reads the saver has to locate the package by
    // its header near the end of the file and not at offset zero.
    f.write(QByteArray(4096, 'E')); // stands in for the engine's own bytes
    QString error;
    const bool ok = gb::WritePackage(content, f, &error);
    EXPECT_TRUE(ok) << error.toStdString();
    return path;
}

void PatchSaver(const QString &path, const std::function<void(gb::TPackage &)> &change)
{
    gb::TPackage pkg;
    QString why;
    ASSERT_TRUE(gb::ReadPackageFile(path, gb::TReadScope::FullScreen, pkg, &why)) << why.toStdString();
    change(pkg);
    QFile f(path);
    // ReadWrite keeps the file's size and its data blocks. Only the header and the fixed-size
    // record tables are overwritten, so the change should alter fields and keep record counts.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    auto put = [&](int64_t at, const QByteArray &bytes) { ASSERT_TRUE(f.seek(at) && f.write(bytes) == bytes.size()); };
    put(pkg.fileSize - gb::kTrailerSize, gb::EncodeHeader(pkg.header));
    // Record i goes at its section's offset plus i record sizes: item 2 lands at
    // SectionOffset(SectionItemTable) + 2 * kItemRecordSize.
    for (size_t i = 0; i < pkg.items.size(); ++i)
        put(pkg.SectionOffset(gb::SectionItemTable) + int64_t(i) * gb::kItemRecordSize, gb::EncodeItem(pkg.items[i]));
    for (size_t i = 0; i < pkg.masks.size(); ++i)
        put(pkg.SectionOffset(gb::SectionMaskTable) + int64_t(i) * gb::kMaskRecordSize, gb::EncodeMask(pkg.masks[i]));
    for (size_t i = 0; i < pkg.sounds.size(); ++i)
        put(pkg.SectionOffset(gb::SectionEnterSoundTable) + int64_t(i) * gb::kEnterSoundRecordSize,
            gb::EncodeEnterSound(pkg.sounds[i]));
    for (size_t i = 0; i < pkg.melodies.size(); ++i)
        put(pkg.SectionOffset(gb::SectionMelodies) + int64_t(i) * gb::kMelodyRecordSize,
            gb::EncodeMelody(pkg.melodies[i]));
}

} // namespace gbtest
