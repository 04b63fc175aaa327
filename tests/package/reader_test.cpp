// Package format: writer-to-reader round trips and the reader's refusals.
#include "package/fields.h"
#include "package/reader.h"
#include "support/fixtures.h"

#include "fuzz/package_input.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace gb;
using namespace gbtest;

namespace {

// Every settable header field gets a distinct non-default value.
TPackageHeader DistinctHeader()
{
    // The counter n advances only for settable fields, so values depend on a field's place in that
    // list. For example, the third settable field gets "font3" if it is a string, true if it is a
    // bool, and 1021 (1000 + 3·7) if it is a number.
    TPackageHeader h;
    int n = 1;
    for (const auto &f : HeaderFields()) {
        if (IsComputedHeaderField(f.name))
            continue;
        // f.member is a variant of pointers to members. The lambda is instantiated once per member
        // type, and if constexpr picks the assignment for that type at compile time.
        std::visit(
            [&](auto member) {
                using T = std::remove_cvref_t<decltype(h.*member)>;
                // For a bool, an odd n always gives true, and an even n flips the default.
                if constexpr (std::is_same_v<T, bool>)
                    h.*member = (n % 2) == 0 ? !(h.*member) : true;
                else if constexpr (std::is_same_v<T, QByteArray>)
                    h.*member = "font" + QByteArray::number(n);
                else
                    h.*member = T(1000 + n * 7);
            },
            f.member);
        ++n;
    }
    return h;
}

// Returns the whole file as bytes. It is used to compare the reader's reported sizes with the real
// file and to load test data.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

TEST(PackageReader, RoundTripsEveryField)
{
    QTemporaryDir dir;
    // Starts from the minimal content and then fills every part the writer can carry, so each
    // section of the reader is exercised in one file.
    TPackageContent c = MinimalContent();
    c.header = DistinctHeader();
    // Each slot gets its own text, "slot0", "slot1" and so on, so a slot read into the wrong place
    // shows up by name.
    for (int i = 0; i < kStringSlotCount; ++i)
        c.strings[size_t(i)] = "slot" + QByteArray::number(i);
    c.strings[3].clear(); // an empty string takes just its length
    // An explicit length keeps these bytes as binary data rather than text. This checks that the
    // slot is carried byte for byte.
    c.strings[SlotDefaultEffects] = QByteArray("\x01\x02\x78", 3);
    c.previewImage = EncodeImage(QImage(8, 6, QImage::Format_RGB32), "BMP");
    c.flashModule = QByteArray(33, 'F');
    QImage back(20, 10, QImage::Format_RGB32);
    back.fill(qRgb(10, 200, 30));
    c.backImage = EncodeImage(back, "PNG");
    // The extension must agree with the encoded picture. BackgroundPictureTypeAndDecodeFailures
    // shows the reader accepts or refuses the background by this extension.
    c.header.BackImageExt = ".png";
    c.logo = EncodeImage(back, "PNG");
    c.header.LogoExt = ".PNG";

    TPackItem item = PictureItem(back);
    int n = 0;
    // Each remaining item field gets a value from its place n: strings become "textN", bools
    // become true, and numbers become -3n (the fourth field gets -12). Negative numbers check that
    // the sign survives.
    for (const auto &f : ItemFields()) {
        ++n;
        // Fields starting with "Data", plus PackedSize, come from the encoded picture. Ext is left
        // as PictureItem set it.
        if (QByteArray(f.name).startsWith("Data") || QByteArray(f.name) == "PackedSize" || QByteArray(f.name) == "Ext")
            continue;
        std::visit(
            [&](auto member) {
                using T = std::remove_cvref_t<decltype(item.record.*member)>;
                if constexpr (std::is_same_v<T, QByteArray>)
                    item.record.*member = "text" + QByteArray::number(n);
                else if constexpr (std::is_same_v<T, bool>)
                    item.record.*member = true;
                else
                    item.record.*member = T(-n * 3);
            },
            f.member);
    }
    c.items = {item, PictureItem(back, "BMP", false)};
    c.masks = {TPackMask{1, {EncodeImage(back, "PNG"), true}}};
    c.sounds = {TPackSound{".wav", {QByteArray(100, 's'), false}}};
    c.melodies = {TPackMelody{".mid", {QByteArray(50, 'm'), true}}, TPackMelody{".mp3", {QByteArray(7, 'x'), false}}};
    c.named = {{"o:clock:face", QByteArray(12, 'c')}, {"exactly16chars!!", "x"}};
    const QString path = WriteSaverFile(dir, c);

    TPackage pkg;
    QString why;
    ASSERT_TRUE(ReadPackageFile(path, TReadScope::FullScreen, pkg, &why)) << why.toStdString();
    const QByteArray file = ReadAll(path);
    // Both reported sizes are the real file length, not a stored value;
    // StoredHostFileSizeIsIgnored checks this with a false stored size.
    EXPECT_EQ(pkg.fileSize, file.size());
    EXPECT_EQ(pkg.header.HostFileSize, file.size());
    // The package sits 4096 bytes into the file that WriteSaverFile writes.
    EXPECT_EQ(pkg.packageStart, 4096);

    for (const auto &f : HeaderFields()) {
        if (IsComputedHeaderField(f.name))
            continue;
        std::visit([&](auto member) { EXPECT_EQ(pkg.header.*member, c.header.*member) << f.name; }, f.member);
    }
    // The item count is not set on the header; it reads back as 2, the number of items written.
    EXPECT_EQ(pkg.header.ItemCount, 2);
    EXPECT_EQ(pkg.header.LogoExt, ".PNG");
    for (int i = 0; i < kStringSlotCount; ++i)
        EXPECT_EQ(pkg.strings[size_t(i)], c.strings[size_t(i)]) << "slot " << i;

    ASSERT_EQ(pkg.items.size(), 2u);
    for (const auto &f : ItemFields()) {
        if (QByteArray(f.name).startsWith("Data") || QByteArray(f.name) == "PackedSize")
            continue;
        std::visit([&](auto member) { EXPECT_EQ(pkg.items[0].*member, item.record.*member) << f.name; }, f.member);
    }
    EXPECT_GT(pkg.items[0].PackedSize, 0);
    EXPECT_EQ(pkg.items[1].PackedSize, 0);
    EXPECT_EQ(pkg.extras.size(), 2u);
    ASSERT_EQ(pkg.masks.size(), 1u);
    EXPECT_EQ(pkg.masks[0].MaskFormat, 1);
    ASSERT_EQ(pkg.sounds.size(), 1u);
    EXPECT_EQ(pkg.sounds[0].SoundExt, ".wav");
    ASSERT_EQ(pkg.melodies.size(), 2u);
    EXPECT_EQ(pkg.melodies[1].Ext, ".mp3");
    ASSERT_EQ(pkg.namedData.size(), 2u);
    EXPECT_EQ(pkg.namedData[0].EntryKey, "o:clock:face    ");
    ASSERT_FALSE(pkg.backImage.isNull());
    EXPECT_EQ(pkg.backImage.size(), QSize(20, 10));
    // Checking a pixel's colour proves the background was decoded, not just given the right size.
    EXPECT_EQ(QColor(pkg.backImage.pixel(3, 3)), QColor(10, 200, 30));
}

TEST(PackageReader, StringBlockWrittenInSlotOrderReadsShifted)
{
    // A block written by a builder in plain slot order 0..19 (position i holds
    // the text meant for slot i): the reader's file order puts slot 15 after
    // 17, so the texts of 15, 16 and 17 land in 16, 17 and 15.
    QTemporaryDir dir;
    TPackageContent c = MinimalContent();
    // "s<p>" names file position p. The reader puts position p into slot kStringFileOrder[p], so
    // the checks below show where positions 14 to 18 land.
    for (int position = 0; position < kStringSlotCount; ++position)
        c.strings[size_t(kStringFileOrder[size_t(position)])] = "s" + QByteArray::number(position);
    TPackage pkg;
    ASSERT_TRUE(ReadPackageFile(WriteSaverFile(dir, c), TReadScope::Configuration, pkg));
    EXPECT_EQ(pkg.strings[14], "s14");
    EXPECT_EQ(pkg.strings[16], "s15");
    EXPECT_EQ(pkg.strings[17], "s16");
    EXPECT_EQ(pkg.strings[15], "s17");
    EXPECT_EQ(pkg.strings[18], "s18");
}

TEST(PackageReader, LanguageTableTranslatesScreenSaverSectionOnly)
{
    TLanguage lang;
    EXPECT_EQ(lang.Translate("Close"), "Close"); // never built: unchanged
    // Only lines after the "Screen Saver" line and before the next section line are used. "#13" in
    // the key or the value matches or produces "\r\n". The later "Close=Second" never wins.
    lang.Build("Close=Outside\r\nScreen Saver\r\nClose=Schliessen\r\nClose=Second\r\n"
               "Line one#13Line two=Zeile eins#13Zeile zwei\r\nOther\r\nCancel=Abbrechen\r\n");
    EXPECT_EQ(lang.Translate("Close"), "Schliessen"); // first match wins
    EXPECT_EQ(lang.Translate("Line one\r\nLine two"), "Zeile eins\r\nZeile zwei");
    EXPECT_EQ(lang.Translate("Cancel"), "Cancel");    // another section
    EXPECT_EQ(lang.Translate("close"), "close");      // case-sensitive
}

TEST(PackageReader, ItemCountZeroAndEmptyPackageRead)
{
    QTemporaryDir dir;
    TPackage pkg;
    // Minimal content has no items and no background. The read still succeeds, with an empty list
    // and a null image.
    ASSERT_TRUE(ReadPackageFile(WriteSaverFile(dir, MinimalContent()), TReadScope::FullScreen, pkg));
    EXPECT_TRUE(pkg.items.empty());
    EXPECT_TRUE(pkg.backImage.isNull());
}

TEST(PackageReader, StoredHostFileSizeIsIgnored)
{
    QTemporaryDir dir;
    TPackageContent c = MinimalContent();
    // The 100 leading bytes come before the package, so the reader must find it from the trailer
    // at the end.
    QByteArray bytes = QByteArray(100, 'E') + BuildPackage(c);
    // Claim a wild host size in the stored header.
    const qsizetype header = bytes.size() - kTrailerSize;
    // With the little-endian layout used in RefusesCorruptHeaders, 0x7F in the top byte makes the
    // stored size large and positive.
    bytes[header + 4] = char(0xFF);
    bytes[header + 7] = char(0x7F);
    TPackage pkg;
    ASSERT_TRUE(ReadPackage(TMemorySource(bytes), TReadScope::FullScreen, pkg));
    // The reported size is the real source length: 100 plus the package length.
    EXPECT_EQ(pkg.header.HostFileSize, bytes.size());
}

// Corrupt headers: each patch of a valid package's header must make the read
// fail without crashing or allocating what the header claims.
TEST(PackageReader, RefusesCorruptHeaders)
{
    TPackageContent c = MinimalContent();
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    c.items = {PictureItem(img)};
    c.named = {{"k", "v"}};
    // Holds one item and one named entry, so counts and sections beyond the header have something
    // real to point at.
    const QByteArray good = QByteArray(64, 'E') + BuildPackage(c);
    struct Patch {
        const char *what;
        int offset;
        int32_t value;
    };
    // Offsets are relative to the header start, which is the source length minus kTrailerSize.
    const Patch patches[] = {
        {"package larger than the file", 0, 0x7FFFFFFF},
        {"negative package size", 0, -5},
        {"negative item count", 8, -1},
        {"item count beyond the file", 8, 0x7FFFFFFF},
        {"mask count beyond the file", 16, 1000000},
        {"melody count beyond the file", 12, 2000000000},
        {"string block outside the file", 52, 0x7FFFFFF0},
        {"negative section size", 44, -100},
        {"sound count beyond the file", 88, 50000000},
    };
    // Each patch goes into a fresh copy, so exactly one field is wrong per read.
    for (const Patch &p : patches) {
        QByteArray bytes = good;
        const qsizetype h = bytes.size() - kTrailerSize + p.offset;
        // Writes the value little-endian; for example, -5 becomes the bytes FB FF FF FF.
        for (int i = 0; i < 4; ++i)
            bytes[h + i] = char((uint32_t(p.value) >> (8 * i)) & 0xFF);
        TPackage pkg;
        EXPECT_FALSE(ReadPackage(TMemorySource(bytes), TReadScope::FullScreen, pkg)) << p.what;
    }
    // No signature, and a file shorter than the trailer.
    QByteArray unsigned_ = good;
    // Changing the last byte breaks the signature at the end of the source.
    unsigned_[unsigned_.size() - 1] = 'X';
    TPackage pkg;
    EXPECT_FALSE(ReadPackage(TMemorySource(unsigned_), TReadScope::FullScreen, pkg));
    EXPECT_FALSE(ReadPackage(TMemorySource(QByteArray(100, 0)), TReadScope::FullScreen, pkg));
    // An empty source must be refused rather than read from before its start.
    EXPECT_FALSE(ReadPackage(TMemorySource(QByteArray()), TReadScope::FullScreen, pkg));
}

TEST(PackageReader, BackgroundPictureTypeAndDecodeFailures)
{
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::blue);
    struct Case {
        const char *ext;
        QByteArray data;
        bool ok;
    };
    const Case cases[] = {
        {".JPEG", EncodeImage(img, "JPG"), true},
        {".gif", ReadAll(DataPath("package/four-colors.gif")), true},
        {".Bmp", EncodeImage(img, "BMP"), true},
        {".TIF", EncodeImage(img, "PNG"), false}, // not an allowed background type
        {".PNG", QByteArray("not a picture at all"), false},
    };
    // Accepting ".JPEG" and ".Bmp" shows the type check ignores case. ".TIF" is refused even with
    // valid picture data. Picture data that fails to decode fails the whole read.
    for (const Case &cs : cases) {
        TPackageContent c = MinimalContent();
        c.backImage = cs.data;
        c.header.BackImageExt = cs.ext;
        TPackage pkg;
        const QByteArray bytes = QByteArray(10, 'E') + BuildPackage(c);
        EXPECT_EQ(ReadPackage(TMemorySource(bytes), TReadScope::FullScreen, pkg), cs.ok) << cs.ext;
    }
}

// Every kept fuzz input (seeds and former failures) goes through the reader
// and every extraction, checked as the fuzzer checks it, in a child process
// with a bounded address space: a reservation for a size that the file
// cannot back fails here as it would fail a run. Under AddressSanitizer,
// whose shadow memory needs the whole address space, the bound is its
// allocation limit instead (max_allocation_size_mb, set by scripts/sanitize.sh).
TEST(PackageReader, FuzzCorpusRegression)
{
    const QDir corpus(QStringLiteral(GB_TEST_DATA "/../fuzz/corpus"));
    const QStringList files = corpus.entryList(QDir::Files);
    // Requiring at least three files keeps an empty or missing corpus folder from passing with
    // nothing checked.
    ASSERT_GE(files.size(), 3);
    // In the "threadsafe" style, gtest re-runs the test binary to run just this block in the
    // child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 0 only if every input passes without a crash or abort. The bound is 768
    // MiB (768 << 20 bytes). std::_Exit skips destructors and exit handlers in the child.
    EXPECT_EXIT(
        {
            if (!gbtest::UnderAddressSanitizer())
                gbtest::BoundAddressSpace(int64_t(768) << 20);
            for (const QString &name : files)
                gbfuzz::CheckPackageInput(ReadAll(corpus.filePath(name)));
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}
