// Item access: extraction into files and streams, named data, masks.
#include "package/extract.h"
#include "package/inflate.h"
#include "package/loaders.h"
#include "package/named_data.h"
#include "package/reader.h"
#include "gfx/bitmap32.h"
#include "platform/folders.h"
#include "support/fixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gb;
using namespace gbtest;

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString WriteFile(const QTemporaryDir &dir, const QString &name, const QByteArray &data)
{
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return f.fileName();
}

} // namespace

TEST(ItemAccess, ExtractPlainCompressedAndWholeFile)
{
    QTemporaryDir dir;
    QByteArray payload;
    for (int i = 0; i < 1200000; ++i) // over two copy chunks
        payload.append(char(i * 7));
    const QByteArray packed = DeflateBlock(payload);
    const QString src = WriteFile(dir, "src.bin", QByteArray("HEAD") + payload + packed);
    const QString out = dir.filePath("out.bin");

    EXPECT_TRUE(ExtractToFile(src, out, false, payload.size(), 0, 4));
    EXPECT_EQ(ReadAll(out), payload);
    EXPECT_TRUE(ExtractToFile(src, out, true, payload.size(), packed.size(), 4 + payload.size()));
    EXPECT_EQ(ReadAll(out), payload);
    // Both sizes 0, plain: the whole source from the offset.
    EXPECT_TRUE(ExtractToFile(src, out, false, 0, 0, 4));
    EXPECT_EQ(ReadAll(out), payload + packed);
    // A cancel stops either kind before its end and says so.
    const std::atomic<bool> cancel{true};
    EXPECT_FALSE(ExtractToFile(src, out, false, payload.size(), 0, 4, &cancel));
    EXPECT_LT(ReadAll(out).size(), payload.size());
    EXPECT_FALSE(ExtractToFile(src, out, true, payload.size(), packed.size(), 4 + payload.size(), &cancel));
    EXPECT_LT(ReadAll(out).size(), payload.size());

    // A stream that inflates short gives a shorter file, not an error.
    const QString shortSrc = WriteFile(dir, "short.bin", DeflateBlock("abc"));
    EXPECT_FALSE(ExtractToFile(shortSrc, out, true, 100, GetFileSize64(shortSrc), 0));
    EXPECT_EQ(ReadAll(out), "abc");
    // A stream broken off in the middle keeps what inflated so far.
    const QString cut = WriteFile(dir, "cut.bin", packed.left(packed.size() / 2));
    EXPECT_FALSE(ExtractToFile(cut, out, true, payload.size(), GetFileSize64(cut), 0));
    const QByteArray partial = ReadAll(out);
    EXPECT_LT(partial.size(), payload.size());
    EXPECT_EQ(partial, payload.left(partial.size()));
    // A missing source leaves no error, just nothing.
    EXPECT_FALSE(ExtractToFile(dir.filePath("missing"), dir.filePath("none"), false, 10, 0, 0));
    EXPECT_EQ(GetFileSize64(dir.filePath("missing")), 0);
}

TEST(ItemAccess, ExtractToStreamAppendsAndRewinds)
{
    QTemporaryDir dir;
    const QString src = WriteFile(dir, "s.bin", QByteArray("0123456789") + DeflateBlock("zipped"));
    TMemoryStream stream;
    ExtractToStream(stream, src, false, 4, 0, 2);
    EXPECT_EQ(stream.data, "2345");
    EXPECT_EQ(stream.position, 0);
    stream.position = 4;
    ExtractToStream(stream, src, true, 6, GetFileSize64(src) - 10, 10);
    EXPECT_EQ(stream.data, "2345zipped");
    EXPECT_EQ(stream.position, 4); // back at the start of the appended bytes
    // A claimed size past the end reads what is there, without a huge buffer.
    TMemoryStream big;
    ExtractToStream(big, src, false, 2000000000, 0, 8);
    EXPECT_LT(big.data.size(), 100);
}

TEST(ItemAccess, NamedDataLookupRules)
{
    QTemporaryDir dir;
    TPackageContent c = MinimalContent();
    c.named = {
        {"o:clock:face", "FACE"},
        {"abcdefghijklmnop", "SIXTEEN"},  // exactly 16
        {"o:clock:face", "SECOND"},       // a repeated key: the first wins
        {"three", QByteArray("\x01\x02\x03", 3)},
        {"four", QByteArray("\x78\x56\x34\x12", 4)},
    };
    TPackage pkg;
    ASSERT_TRUE(ReadPackageFile(WriteSaverFile(dir, c), TReadScope::FullScreen, pkg));

    QByteArray s;
    EXPECT_TRUE(ReadItemString(pkg, s, "o:clock:face"));
    EXPECT_EQ(s, "FACE");
    EXPECT_TRUE(ReadItemString(pkg, s, "abcdefghijklmnop"));
    EXPECT_EQ(s, "SIXTEEN");
    // A longer name is cut to its first 16 characters.
    EXPECT_TRUE(ReadItemString(pkg, s, "abcdefghijklmnopqrst"));
    EXPECT_EQ(s, "SIXTEEN");
    EXPECT_TRUE(ItemExists(pkg, "o:clock:face    "));
    EXPECT_FALSE(ItemExists(pkg, "O:CLOCK:FACE")); // case-sensitive
    s = "untouched";
    EXPECT_FALSE(ReadItemString(pkg, s, "absent"));
    EXPECT_EQ(s, "untouched");

    int32_t v = 77;
    EXPECT_FALSE(ReadItemInteger(pkg, v, "absent"));
    EXPECT_EQ(v, 77);
    EXPECT_FALSE(ReadItemInteger(pkg, v, "three")); // 3 bytes: false, output 0
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(ReadItemInteger(pkg, v, "four"));
    EXPECT_EQ(v, 0x12345678);

    TMemoryStream stream;
    stream.data = "old contents";
    EXPECT_TRUE(ReadItemStream(pkg, stream, "four"));
    EXPECT_EQ(stream.data.size(), 4);
    EXPECT_EQ(stream.position, 0);

    TSaverDataProvider provider(pkg);
    TOverlayDataProvider &p = provider;
    EXPECT_TRUE(p.ItemExists("three"));
    EXPECT_TRUE(p.ReadItemInteger(v, "four"));
}

TEST(ItemAccess, ItemsMasksPreviewAndExtraFiles)
{
    QTemporaryDir dir;
    TPackageContent c = MinimalContent();
    QImage red(6, 4, QImage::Format_ARGB32);
    red.fill(qRgba(255, 0, 0, 128));
    c.items = {PictureItem(red, "PNG"), PictureItem(red, "BMP", false)};
    c.masks = {TPackMask{0, {EncodeImage(red, "BMP"), false}}, TPackMask{1, {EncodeImage(red, "PNG"), true}},
               TPackMask{1, {QByteArray("broken"), true}}};
    c.previewImage = EncodeImage(red.convertToFormat(QImage::Format_RGB32), "BMP");
    const QString saver = WriteSaverFile(dir, c);
    TPackage pkg;
    ASSERT_TRUE(ReadPackageFile(saver, TReadScope::FullScreen, pkg));

    const QString out = dir.filePath("item.png");
    ExtractItemToFile(pkg, 0, out);
    EXPECT_EQ(ReadAll(out), c.items[0].block.data);
    TMemoryStream stream;
    ExtractItemToStream(pkg, 1, stream);
    EXPECT_EQ(stream.data, c.items[1].block.data);
    // An item with an extra file comes from that file.
    pkg.extras[1].Path = WriteFile(dir, "downloaded.jpg", "DOWNLOADED");
    ExtractItemToFile(pkg, 1, out);
    EXPECT_EQ(ReadAll(out), "DOWNLOADED");

    TBitmap32 mask;
    ASSERT_TRUE(LoadMask(pkg, 1, mask));
    EXPECT_EQ(mask.width(), 6);
    EXPECT_EQ(AlphaOf(mask.pixel(2, 2)), 255u); // PNG masks are made opaque
    ASSERT_TRUE(LoadMask(pkg, 0, mask));
    TBitmap32 kept(3, 3);
    EXPECT_FALSE(LoadMask(pkg, 2, kept)); // broken data leaves the target as it was
    EXPECT_EQ(kept.width(), 3);
    EXPECT_FALSE(LoadMask(pkg, 9, kept));

    TMemoryStream module;
    EXPECT_TRUE(ReadFlashModule(module, saver));
    EXPECT_TRUE(module.data.isEmpty()); // no module in this package
    c.flashModule = "PLAYER-MODULE";
    const QString withModule = WriteSaverFile(dir, c, "module.scr");
    EXPECT_TRUE(ReadFlashModule(module, withModule));
    EXPECT_EQ(module.data, "PLAYER-MODULE");
    EXPECT_FALSE(ReadFlashModule(module, dir.filePath("out.png"))); // no signature

    const QImage preview = LoadPreviewImage(withModule); // section 2 lies behind the module
    EXPECT_EQ(preview.size(), QSize(6, 4));
    EXPECT_FALSE(QFile::exists(TempFilePath("SSIMG.BMP"))); // deleted after loading
    EXPECT_TRUE(LoadPreviewImage(dir.filePath("out.png")).isNull());
}

TEST(ItemAccess, TempFolderIsPrivate)
{
    const QString folder = GetTempFolder();
    ASSERT_TRUE(folder.endsWith('/'));
    QFileInfo info(folder);
    EXPECT_TRUE(info.isDir());
    EXPECT_EQ(QFile::permissions(folder) & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions());
}

// Records whose sizes or offsets do not fit the file, for items, masks and
// item sounds alike: each extracts nothing or only what lies in the file,
// and never reserves memory for a size the file cannot back.
TEST(ItemAccess, CorruptRecordSizesDuringExtraction)
{
    QTemporaryDir dir;
    TPackageContent c = MinimalContent();
    QImage red(6, 4, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    c.items = {PictureItem(red, "PNG", true)};
    c.masks = {TPackMask{1, {EncodeImage(red, "PNG"), true}}};
    c.sounds = {TPackSound{".WAV", {EncodeImage(red, "PNG"), true}}};
    c.named = {{"tail", QByteArray(64, 'T')}};
    const QString saver = WriteSaverFile(dir, c);
    TPackage pkg;
    ASSERT_TRUE(ReadPackageFile(saver, TReadScope::FullScreen, pkg));
    const QByteArray file = ReadAll(saver);
    const int64_t P = pkg.packageStart, F = pkg.fileSize;
    const TItemRecord intact = pkg.items[0];
    const int32_t o = intact.DataOffset, s = intact.DataSize, k = intact.PackedSize;
    ASSERT_GT(k, 0);
    const QByteArray whole = c.items[0].block.data;
    const QByteArray tail = file.mid(qsizetype(P + o)); // a plain read to the end of the file
    const QByteArray raw = file.mid(qsizetype(P + o), s); // the packed bytes read as plain

    struct Case {
        const char *name;
        int32_t offset, size, packed;
        QByteArray expected;
    };
    const int32_t big = INT32_MAX;
    const Case cases[] = {
        {"intact", o, s, k, whole},
        {"packed one byte past the end", o, s, int32_t(F - P - o + 1), {}},
        {"packed size huge", o, s, big, {}},
        {"both sizes huge", o, big, big, {}},
        {"unpacked size huge, packed fits", o, big, k, whole},
        {"offset one before the file", int32_t(-P - 1), s, k, {}},
        {"offset most negative", INT32_MIN, s, k, {}},
        {"offset at the end", int32_t(F - P), s, k, {}},
        {"offset past the end", int32_t(F - P + 1), s, k, {}},
        {"negative unpacked size", o, -1, k, {}},
        {"negative packed size is plain", o, s, -5, raw},
        {"plain size past the end", o, big, 0, tail},
        {"plain negative size", o, -7, 0, {}},
        {"plain at a negative offset", int32_t(-P - 4), big, 0, {}},
        {"plain past the end", int32_t(F - P + 1), 10, 0, {}},
    };
    const QString out = dir.filePath("out.bin");
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.name);
        pkg.items[0].DataOffset = pkg.masks[0].DataOffset = pkg.sounds[0].DataOffset = cs.offset;
        pkg.items[0].DataSize = pkg.masks[0].DataSize = pkg.sounds[0].DataSize = cs.size;
        pkg.items[0].PackedSize = pkg.masks[0].PackedSize = pkg.sounds[0].PackedSize = cs.packed;

        TMemoryStream stream;
        ExtractItemToStream(pkg, 0, stream);
        EXPECT_EQ(stream.data, cs.expected);
        EXPECT_EQ(stream.position, 0);
        EXPECT_LT(stream.data.capacity(), 4 << 20); // never what a size field claims

        QFile::remove(out);
        ExtractItemToFile(pkg, 0, out);
        EXPECT_EQ(ReadAll(out), cs.expected);
        QFile::remove(out);
        ExtractEnterSoundToFile(pkg, 0, out);
        EXPECT_EQ(ReadAll(out), cs.expected);

        // The mask decodes only from its intact block, and only when it
        // claims no more than a picture may take; otherwise the target stays.
        TBitmap32 target(3, 3);
        const bool loaded = LoadMask(pkg, 0, target);
        EXPECT_EQ(loaded, cs.expected == whole && cs.size <= MaxPictureBytes());
        EXPECT_EQ(target.width(), loaded ? 6 : 3);
    }
}

// A picture item that claims 2,000,000,000 bytes and stores compressed
// zeros: the show refuses it before inflating anything, while a video of the
// same block is still taken whole and a real picture as it is.
TEST(ItemAccess, PictureBombFailsBeforeAnythingIsInflated)
{
    QTemporaryDir dir;
    const QByteArray zeros(1 << 20, '\0');
    TPackageContent c = MinimalContent();
    QImage red(6, 4, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    for (const char *ext : {".JPG", ".AVI"}) {
        TPackItem bomb;
        bomb.record.Ext = ext;
        bomb.block = {zeros, true};
        c.items.push_back(bomb);
    }
    c.items.push_back(PictureItem(red, "PNG", true));
    const QString saver = WriteSaverFile(dir, c);
    TPackage pkg;
    ASSERT_TRUE(ReadPackageFile(saver, TReadScope::FullScreen, pkg));
    ASSERT_LT(pkg.items[0].PackedSize, 8192);  // a small file that claims a lot
    pkg.items[0].DataSize = pkg.items[1].DataSize = 2000000000;
    ASSERT_GT(int64_t(pkg.items[0].DataSize), MaxPictureBytes());

    TMemoryStream picture;
    EXPECT_FALSE(ExtractShowItem(pkg, 0, picture));
    EXPECT_TRUE(picture.data.isEmpty());
    EXPECT_EQ(picture.data.capacity(), 0);  // not even reserved

    TMemoryStream video;
    EXPECT_TRUE(ExtractShowItem(pkg, 1, video));
    EXPECT_EQ(video.data, zeros);

    TMemoryStream real;
    EXPECT_TRUE(ExtractShowItem(pkg, 2, real));
    EXPECT_EQ(real.data, c.items[2].block.data);
}

// Item data under a byte cap, from the package and from an item's extra
// file: refused at once above the cap, and the buffer never outgrows the claim.
TEST(ItemAccess, ExtractionWithAByteCap)
{
    QTemporaryDir dir;
    const int64_t mib = 1 << 20;
    const QByteArray zeros(int(2 * mib), '\0');
    TPackageContent c = MinimalContent();
    TPackItem packed;
    packed.record.Ext = ".BMP";
    packed.block = {zeros, true};
    TPackItem plain = packed;
    plain.block.compress = false;
    c.items = {packed, plain};
    TPackage pkg;
    ASSERT_TRUE(ReadPackageFile(WriteSaverFile(dir, c), TReadScope::FullScreen, pkg));
    const TItemRecord intact[2] = {pkg.items[0], pkg.items[1]};
    const QString extraFile = WriteFile(dir, "extra.bmp", zeros);

    struct Case {
        const char *name;
        int index;
        int64_t claimed;  // the item's size field; -1 keeps it
        bool extra;
        int64_t cap;
        int64_t expected;  // bytes taken; -1 refused
    };
    const Case cases[] = {
        {"compressed, cap exactly its size", 0, -1, false, 2 * mib, 2 * mib},
        {"compressed, one byte over the cap", 0, -1, false, 2 * mib - 1, -1},
        {"compressed, claims less than it holds", 0, 64 * 1024, false, mib, 64 * 1024},
        {"compressed, claims nothing", 0, 0, false, mib, -1},
        {"plain, within the cap", 1, -1, false, 4 * mib, 2 * mib},
        {"plain, over the cap", 1, -1, false, mib, -1},
        {"extra file, within the cap", 0, -1, true, 2 * mib, 2 * mib},
        {"extra file, over the cap", 0, -1, true, mib, -1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        pkg.items[0] = intact[0];
        pkg.items[1] = intact[1];
        if (k.claimed >= 0)
            pkg.items[size_t(k.index)].DataSize = int32_t(k.claimed);
        pkg.extras.clear();
        if (k.extra)
            pkg.extras.push_back({extraFile});
        TMemoryStream stream;
        const bool taken = ExtractItemToStream(pkg, k.index, stream, k.cap);
        EXPECT_EQ(taken, k.expected >= 0);
        if (k.expected < 0) {
            EXPECT_EQ(stream.data.capacity(), 0);
            continue;
        }
        EXPECT_EQ(stream.data, zeros.left(qsizetype(k.expected)));
        // Qt may double a buffer as it grows, never more.
        EXPECT_LE(stream.data.capacity(), 2 * k.expected + 64 * 1024);
    }
}
