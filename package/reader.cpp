/*
 * Parses the package appended to the end of a saver file. The trailer at the very end holds the
 * header and signature, PackageSize places the package start, and each section starts where the
 * sizes of the sections before it end. ReadPackage reads the header, the named-data table and the
 * string block, and for any scope but Configuration goes on to ReadPackageTables for the item,
 * mask, sound and melody tables and the background picture. Faults are thrown as exceptions and
 * the entry points turn them into false with the reason in *why.
 */
#include "package/reader.h"

#include "package/extract.h"
#include "package/inflate.h"

#include <QBuffer>
#include <QtEndian>
#include <QImageReader>
#include <cstring>
#include <stdexcept>

namespace gb {

const char kPackageErrorText[] =
    "The screen saver can not run because of one of the following reasons:\r\n\r\n"
    "* The file is corrupted\r\n* Your computer is out of resources\r\n* Windows error";

namespace {

struct PackageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void Read(const TByteSource &src, int64_t off, char *dst, int64_t n, const char *what)
{
    if (!src.readAt(off, dst, n))
        throw PackageError(std::string("read outside the file: ") + what);
}

QByteArray ReadBytes(const TByteSource &src, int64_t off, int64_t n, const char *what)
{
    // Checked before allocating, so a bogus size never costs memory.
    if (n < 0 || off < 0 || off > src.size() || n > src.size() - off)
        throw PackageError(std::string("read outside the file: ") + what);
    QByteArray b(qsizetype(n), '\0');
    Read(src, off, b.data(), n, what);
    return b;
}

// Fixed-size record tables: the count must fit in the bytes left in the file.
template <typename T, typename Decode>
void ReadTable(const TByteSource &src, int64_t off, int32_t count, int recordSize, std::vector<T> &out,
               Decode decode, const char *what)
{
    // Checked before the multiplication, which is done in 64 bits so it cannot overflow; 1000
    // records of 20 bytes need 20000 bytes left after off.
    if (count < 0)
        throw PackageError(std::string("negative count: ") + what);
    const QByteArray raw = ReadBytes(src, off, int64_t(count) * recordSize, what);
    out.assign(size_t(count), T{});
    for (int32_t i = 0; i < count; ++i)
        decode(raw.constData() + int64_t(i) * recordSize, out[size_t(i)]);
}

void CheckSizes(const TPackageHeader &h)
{
    // All the section sizes SectionOffset sums and all four table counts are among these, so none
    // can move a position backwards.
    const int32_t sizes[] = {h.PackageSize, h.ItemCount, h.MelodyCount, h.MaskCount, h.ItemTableSize,
                             h.BackImagePackedSize, h.BackImageSize, h.MaskTableSize, h.PreviewImageSize,
                             h.MelodySectionSize, h.StringBlockSize, h.BannerImageSize, h.FlashModuleSize,
                             h.ExitBannerPackedSize, h.ExitBannerSize, h.LogoSize, h.LogoPackedSize,
                             h.EnterSoundTableSize, h.EnterSoundCount};
    for (int32_t s : sizes)
        if (s < 0)
            throw PackageError("negative size or count in the header");
}

} // namespace

int64_t TPackage::SectionOffset(TPackageSection section) const
{
    const TPackageHeader &h = header;
    const int64_t sizes[] = {h.FlashModuleSize,  h.PreviewImageSize,    h.BannerImageSize,
                             h.ExitBannerPackedSize, h.LogoPackedSize,  h.ItemTableSize,
                             h.MaskTableSize,    h.EnterSoundTableSize, h.BackImagePackedSize,
                             h.MelodySectionSize, h.StringBlockSize};
    int64_t pos = packageStart;
    // sizes[i - 1] is section i's size. For SectionLogo (5) this adds the flash module, preview,
    // banner and packed exit banner sizes to packageStart; the SectionNamedData bound keeps the
    // index within the eleven sizes.
    for (int i = SectionFlashModule; i < section && i < SectionNamedData; ++i)
        pos += sizes[i - 1];
    return pos;
}

const char *BackImageFormat(const QByteArray &ext)
{
    // Compared upper-cased, so ".jpg" and ".Jpeg" both give "jpeg".
    const QByteArray e = ext.toUpper();
    if (e == ".GIF")
        return "gif";
    if (e == ".PNG")
        return "png";
    if (e == ".JPG" || e == ".JPEG")
        return "jpeg";
    if (e == ".BMP")
        return "bmp";
    return nullptr;
}

bool ReadHeaderOnly(const TByteSource &source, TPackageHeader &header)
{
    if (source.size() < kTrailerSize)
        return false;
    char trailer[kTrailerSize];
    if (!source.readAt(source.size() - kTrailerSize, trailer, kTrailerSize))
        return false;
    // The trailer is the header followed by the signature at offset kHeaderSize.
    if (std::memcmp(trailer + kHeaderSize, kSignature, kSignatureSize) != 0)
        return false;
    DecodeHeader(trailer, header);
    header.HostFileSize = int32_t(source.size());
    return true;
}

bool ReadPackageTables(const TByteSource &src, TPackage &pkg, QString *why)
{
    try {
        const TPackageHeader &h = pkg.header;
        ReadTable(src, pkg.SectionOffset(SectionItemTable), h.ItemCount, kItemRecordSize, pkg.items, DecodeItem,
                  "item table");
        pkg.extras.assign(pkg.items.size(), TExtraIMGData{});
        ReadTable(src, pkg.SectionOffset(SectionMaskTable), h.MaskCount, kMaskRecordSize, pkg.masks, DecodeMask,
                  "mask table");
        ReadTable(src, pkg.SectionOffset(SectionEnterSoundTable), h.EnterSoundCount, kEnterSoundRecordSize, pkg.sounds,
                  DecodeEnterSound, "item sound table");

        // Cleared first, so a package without a background leaves it null.
        pkg.backImage = QImage();
        if (h.BackImagePackedSize > 0) {
            const QByteArray packed =
                ReadBytes(src, pkg.SectionOffset(SectionBackImage), h.BackImagePackedSize, "background");
            const char *format = BackImageFormat(h.BackImageExt);
            if (!format)
                throw PackageError("unknown background picture type");
            // Inflated no further than the largest picture the decoders take:
            // a bomb of compressed zeros that claims gigabytes costs nothing.
            if (h.BackImageSize > MaxPictureBytes())
                throw PackageError("the background picture claims more bytes than any picture the engine decodes");
            // The declared unpacked size, checked just above, is the size InflateBlock receives;
            // the decoder then reads the inflated bytes in the format the extension names.
            QByteArray data = InflateBlock(packed.constData(), packed.size(), h.BackImageSize);
            QBuffer buffer(&data);
            QImageReader reader(&buffer, format);
            if (!reader.read(&pkg.backImage))
                throw PackageError("background picture does not decode");
        }

        ReadTable(src, pkg.SectionOffset(SectionMelodies), h.MelodyCount, kMelodyRecordSize, pkg.melodies, DecodeMelody,
                  "melody table");
        return true;
    } catch (const std::exception &e) {
        if (why)
            *why = QString::fromUtf8(e.what());
        return false;
    }
}

bool ReadPackage(const TByteSource &src, TReadScope scope, TPackage &pkg, QString *why)
{
    try {
        const int64_t S = src.size();
        if (!ReadHeaderOnly(src, pkg.header))
            throw PackageError("no package signature");
        pkg.fileSize = S;
        const TPackageHeader &h = pkg.header;
        CheckSizes(h);
        // The package is the last PackageSize bytes: a 5000-byte file with PackageSize 1200 has it
        // start at 3800.
        if (h.PackageSize > S)
            throw PackageError("package larger than the file");
        pkg.packageStart = S - h.PackageSize;

        // Named-data table.
        int64_t pos = pkg.SectionOffset(SectionNamedData);
        char countBytes[4];
        // A little-endian 32-bit count heads the section; entry data starts right after the last
        // entry, and each EntryOffset is added to that base.
        Read(src, pos, countBytes, 4, "named-data count");
        const auto n = int32_t(qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(countBytes)));
        ReadTable(src, pos + 4, n, kNamedDataEntrySize, pkg.namedData, DecodeNamedEntry, "named-data table");
        pkg.namedDataBase = pos + 4 + int64_t(kNamedDataEntrySize) * n;

        // String block, in file order.
        pos = pkg.SectionOffset(SectionStrings);
        // Each string is a 16-bit little-endian length then its bytes, read back to back in file
        // order and stored by slot; length bytes 05 01 give 261.
        for (int slot : kStringFileOrder) {
            unsigned char len[2];
            Read(src, pos, reinterpret_cast<char *>(len), 2, "string length");
            const int64_t length = len[0] | (len[1] << 8);
            pkg.strings[size_t(slot)] = ReadBytes(src, pos + 2, length, "string");
            pos += 2 + length;
        }
        // Needs the string loop to have filled the language slot first.
        pkg.language.Build(pkg.strings[SlotLanguageTable]);

        // Configuration stops before the tables; ReadPackageTablesFile can read them later from
        // the same file.
        if (scope != TReadScope::Configuration)
            return ReadPackageTables(src, pkg, why);
        return true;
    } catch (const std::exception &e) {
        if (why)
            *why = QString::fromUtf8(e.what());
        return false;
    }
}

bool ReadPackageFile(const QString &path, TReadScope scope, TPackage &pkg, QString *why)
{
    TFileSource source(path);
    if (!source.isOpen()) {
        if (why)
            *why = QStringLiteral("cannot open %1: %2").arg(path, source.errorString());
        return false;
    }
    // Set before reading so named data can later reopen the same file.
    pkg.path = path;
    return ReadPackage(source, scope, pkg, why);
}

bool ReadPackageTablesFile(const QString &path, TPackage &pkg, QString *why)
{
    TFileSource source(path);
    // Offsets come from the earlier read's header, so a different file size is taken as a changed
    // file.
    if (!source.isOpen() || source.size() != pkg.fileSize) {
        if (why)
            *why = QStringLiteral("the saver file changed while it was read");
        return false;
    }
    return ReadPackageTables(source, pkg, why);
}

} // namespace gb
