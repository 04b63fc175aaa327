/*
 * Copies single blocks of a saver package, or an item's separate extra file, into a file on disk
 * or into a TMemoryStream. ExtractToFile and ExtractToStream do the reading: a compressed block is
 * inflated through InflateStream, a plain one is copied, and a plain block whose sizes are both 0
 * means the rest of the source file. The Block, sound, melody and item functions turn package
 * records into a source path, a compression flag and an absolute offset (packageStart plus the
 * record's offset) and pass them on. Picture items go through a size cap from MaxPictureBytes that
 * is checked before any read; video and Flash items are extracted whole.
 */
#include "package/extract.h"

#include "package/inflate.h"
#include "package/reader.h"
#include "package/source.h"
#include "gfx/bitmap32.h"
#include "platform/folders.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <cstring>
#include <memory>

namespace gb {
namespace {

// Both the plain copy loop and the free-space check work on 512 KiB pieces, so a copy holds one
// chunk in memory however large the block is.
constexpr int64_t kCopyChunk = 524288;
// A decoded pixel takes at most 8 bytes (16-bit RGBA); headers, palettes and
// colour profiles of a picture that large fit in the slack.
constexpr int64_t kMaxBytesPerPixel = 8;
constexpr int64_t kPictureHeaderSlack = 1 << 20;

// The item's extra file (a media update), or empty when its data is in the package.
QString ExtraFile(const TPackage &pkg, int index)
{
    // extras is indexed like items; an item past the end of extras has no extra file, so a shorter
    // extras list is allowed.
    return index < int(pkg.extras.size()) ? pkg.extras[size_t(index)].Path : QString();
}

} // namespace

// Overwrites bytes already at the position and grows the data only past its end. For example, 10
// bytes of data at position 8 and a write of 5 gives 13 bytes and position 13; n of zero or less
// changes nothing.
void TMemoryStream::Write(const char *p, int64_t n)
{
    if (n <= 0)
        return;
    if (position + n > data.size())
        data.resize(qsizetype(position + n));
    std::memcpy(data.data() + position, p, size_t(n));
    position += n;
}

bool ExtractToFile(const QString &source, const QString &destination, bool compressed, int64_t unpackedSize,
                   int64_t packedSize, int64_t offset, const std::atomic<bool> *cancel)
{
    TFileSource src(source);
    if (!src.isOpen())
        return false;
    // A block that claims more than the disk has (a sound or video of
    // compressed zeros that claims gigabytes) is refused before it fills it.
    const int64_t room = FreeSpace(QFileInfo(destination).absolutePath());
    // A negative room is taken as unknown and not checked. A plain call with both sizes 0 ("the
    // rest of the file") has no size yet, so it is not checked here either.
    if (room >= 0 && (compressed || unpackedSize > 0) && unpackedSize > room)
        return false;
    QFile out(destination);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Only the flag itself is read, with no other data handed over through it, so a relaxed load
    // is used; a null cancel never stops the work.
    const auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    if (compressed) {
        // Inflated in chunks straight into the file: same bytes as inflating
        // the whole block first, without holding it in memory.
        bool written = true;
        // Returning false from the sink makes InflateStream stop at once; written keeps whether
        // the stop came from a failed write or a cancel.
        const int64_t n = InflateStream(src, offset, packedSize, unpackedSize, [&](const char *p, int64_t k) {
            written = !cancelled() && out.write(p, k) == k;
            return written;
        });
        // A stream that inflates to fewer bytes than unpackedSize leaves those bytes in the file
        // but reports false.
        return written && n == unpackedSize;
    }
    if (unpackedSize == 0 && packedSize == 0)
        unpackedSize = src.size() - offset;
    if (offset < 0 || unpackedSize <= 0)
        return false;
    std::unique_ptr<char[]> buffer(new char[kCopyChunk]);
    // Copies no more than the file holds past offset; whole is false when the file ends first, so
    // a short copy is written and still reported as incomplete.
    int64_t left = std::min(unpackedSize, src.size() - offset);
    const bool whole = left == unpackedSize;
    int64_t pos = offset;
    while (left > 0) {
        const int64_t chunk = std::min(left, kCopyChunk);
        // Cancel is looked at before each chunk, so a cancel takes effect within one 512 KiB read
        // and write.
        if (cancelled() || !src.readAt(pos, buffer.get(), chunk) || out.write(buffer.get(), chunk) != chunk)
            return false;
        pos += chunk;
        left -= chunk;
    }
    return whole;
}

void ExtractToStream(TMemoryStream &stream, const QString &source, bool compressed, int64_t unpackedSize,
                     int64_t packedSize, int64_t offset)
{
    TFileSource src(source);
    if (!src.isOpen())
        return;
    // Where this call's bytes begin; every path below ends with the position back here.
    const int64_t start = stream.position;
    if (compressed) {
        // The block must lie inside the file before its sizes are trusted
        // for anything; then reserve only what the stream can really produce
        // (zlib expands at most about 1032:1), not what a size field claims.
        if (packedSize <= 0 || unpackedSize <= 0 || offset < 0 || offset > src.size() ||
            packedSize > src.size() - offset)
            return;
        // For example, a packedSize of 1000 with a claimed unpackedSize of 4 GB reserves at most
        // 1000 * 1032 + 65536 = 1,097,536 bytes past start.
        stream.data.reserve(qsizetype(start + std::min<int64_t>(unpackedSize, packedSize * 1032 + 65536)));
        InflateStream(src, offset, packedSize, unpackedSize, [&](const char *p, int64_t n) {
            stream.Write(p, n);
            return true;
        });
    } else {
        if (unpackedSize == 0 && packedSize == 0)
            unpackedSize = src.size() - offset;
        // The plain block is read straight into the stream's data at start; a failed read trims
        // the data back so nothing partial is left.
        if (offset >= 0 && offset <= src.size() && unpackedSize > 0) {
            const int64_t n = std::min(unpackedSize, src.size() - offset);
            if (start + n > stream.data.size())
                stream.data.resize(qsizetype(start + n));
            if (!src.readAt(offset, stream.data.data() + start, n))
                stream.data.resize(qsizetype(start));
            else
                stream.position = start + n;
        }
    }
    // The position goes back to start, so the caller reads the new bytes from their first one;
    // whether data.size() grew past start tells whether anything came.
    stream.position = start;
}

bool ReadFlashModule(TMemoryStream &stream, const QString &path)
{
    TFileSource src(path);
    TPackageHeader h;
    if (!src.isOpen() || !ReadHeaderOnly(src, h))
        return false;
    // No module is not an error: true with nothing written.
    if (h.FlashModuleSize <= 0)
        return true;
    // The package fills the last PackageSize bytes of the file and the module comes first in it.
    // For example, a 10,000,000-byte file with PackageSize 3,000,000 gives start 7,000,000.
    const int64_t start = src.size() - h.PackageSize;
    if (h.PackageSize < 0 || start < 0 || h.FlashModuleSize > src.size() - start)
        return false;
    QByteArray data(qsizetype(h.FlashModuleSize), '\0');
    if (!src.readAt(start, data.data(), h.FlashModuleSize))
        return false;
    stream.Write(data.constData(), data.size());
    return true;
}

int64_t GetFileSize64(const QString &path)
{
    TFileSource src(path);
    // A file that cannot be opened reads as size 0, the same as an empty one.
    return src.isOpen() ? src.size() : 0;
}

bool ExtractBlockToFile(const TPackage &pkg, const QString &destination, int64_t offsetFromStart,
                        int64_t unpackedSize, int64_t packedSize, const std::atomic<bool> *cancel)
{
    // A packedSize above 0 is what marks the block as compressed; the offset is made absolute by
    // adding packageStart.
    return ExtractToFile(pkg.path, destination, packedSize > 0, unpackedSize, packedSize,
                         pkg.packageStart + offsetFromStart, cancel);
}

void ExtractBlockToStream(const TPackage &pkg, TMemoryStream &stream, int64_t offsetFromStart, int64_t unpackedSize,
                          int64_t packedSize)
{
    ExtractToStream(stream, pkg.path, packedSize > 0, unpackedSize, packedSize, pkg.packageStart + offsetFromStart);
}

void ExtractEnterSoundToFile(const TPackage &pkg, int index, const QString &destination)
{
    if (index < 0 || size_t(index) >= pkg.sounds.size())
        return;
    const TEnterSoundRecord &r = pkg.sounds[size_t(index)];
    // An index outside the sound table does nothing, and no result is reported.
    ExtractBlockToFile(pkg, destination, r.DataOffset, r.DataSize, r.PackedSize);
}

void ExtractMelodyToFile(const TPackage &pkg, int index, const QString &destination)
{
    if (index < 0 || size_t(index) >= pkg.melodies.size())
        return;
    const TMelodyRecord &r = pkg.melodies[size_t(index)];
    // The melody's DataOffset counts from the melody section, whose offset is absolute; taking
    // packageStart away makes it relative as ExtractBlockToFile expects, which adds it back.
    ExtractBlockToFile(pkg, destination, pkg.SectionOffset(SectionMelodies) - pkg.packageStart + r.DataOffset,
                       r.DataSize, r.PackedSize);
}

bool ExtractItemToFile(const TPackage &pkg, int index, const QString &destination, const std::atomic<bool> *cancel)
{
    if (index < 0 || size_t(index) >= pkg.items.size())
        return false;
    const TItemRecord &r = pkg.items[size_t(index)];
    const QString extra = ExtraFile(pkg, index);
    if (!extra.isEmpty())
        return ExtractToFile(extra, destination, false, 0, 0, 0, cancel);
    return ExtractBlockToFile(pkg, destination, r.DataOffset, r.DataSize, r.PackedSize, cancel);
}

TPackage SingleItemPackage(const TPackage &pkg, int index)
{
    // The copy holds just this one item, so in it the item is index 0 and its extra file, if any,
    // is extras[0].
    TPackage one;
    one.path = pkg.path;
    one.fileSize = pkg.fileSize;
    one.packageStart = pkg.packageStart;
    if (index >= 0 && size_t(index) < pkg.items.size()) {
        one.items.push_back(pkg.items[size_t(index)]);
        const QString extra = ExtraFile(pkg, index);
        if (!extra.isEmpty())
            one.extras.push_back(TExtraIMGData{extra});
    }
    return one;
}

int64_t ItemDataSize(const TPackage &pkg, int index)
{
    if (index < 0 || size_t(index) >= pkg.items.size())
        return 0;
    const QString extra = ExtraFile(pkg, index);
    // For a media update the extra file's size counts, not the record's DataSize; a missing extra
    // file gives 0.
    return extra.isEmpty() ? pkg.items[size_t(index)].DataSize : GetFileSize64(extra);
}

void ExtractItemToStream(const TPackage &pkg, int index, TMemoryStream &stream)
{
    if (index < 0 || size_t(index) >= pkg.items.size())
        return;
    const TItemRecord &r = pkg.items[size_t(index)];
    const QString extra = ExtraFile(pkg, index);
    if (!extra.isEmpty()) {
        ExtractToStream(stream, extra, false, 0, 0, 0);
        return;
    }
    ExtractBlockToStream(pkg, stream, r.DataOffset, r.DataSize, r.PackedSize);
}

int64_t MaxPictureBytes()
{
    // Example: a 256 MB Qt limit gives 256 << 20 = 268,435,456 bytes when that is below 8 bytes
    // times kMaxPixels, then 1 MiB of slack is added.
    int64_t decoded = kMaxBytesPerPixel * TBitmap32::kMaxPixels;
    // allocationLimit is in megabytes, hence the shift to bytes; a limit of 0 means Qt has none,
    // so the pixel cap alone applies.
    const int64_t qtLimit = int64_t(QImageReader::allocationLimit()) << 20;
    if (qtLimit > 0)
        decoded = std::min(decoded, qtLimit);
    return decoded + kPictureHeaderSlack;
}

bool ExtractItemToStream(const TPackage &pkg, int index, TMemoryStream &stream, int64_t maxBytes)
{
    if (index < 0 || size_t(index) >= pkg.items.size())
        return false;
    const TItemRecord &r = pkg.items[size_t(index)];
    const QString extra = ExtraFile(pkg, index);
    // The size is judged before anything is read: a block is inflated to its
    // claimed size at most, so a claim within the cap bounds the buffer too.
    const int64_t claimed = ItemDataSize(pkg, index);
    // A claimed size of 0 is refused too, since a zero size with zero packed size would read the
    // rest of the package.
    if (claimed <= 0 || claimed > maxBytes)
        return false;
    const int64_t start = stream.position;
    if (!extra.isEmpty())
        ExtractToStream(stream, extra, false, claimed, 0, 0);
    else
        ExtractBlockToStream(pkg, stream, r.DataOffset, claimed, r.PackedSize);
    // True only when the stream grew; a short or broken block that still produced bytes counts as
    // taken.
    return stream.data.size() > start;
}

bool ExtractShowItem(const TPackage &pkg, int index, TMemoryStream &stream)
{
    if (index < 0 || size_t(index) >= pkg.items.size())
        return false;
    const QByteArray &ext = pkg.items[size_t(index)].Ext;
    // Only pictures get the size cap; video and Flash items go to the uncapped overload, which
    // reports nothing, so success is judged by growth below.
    if (!IsFlashExt(ext) && !IsVideoExt(ext))
        return ExtractItemToStream(pkg, index, stream, MaxPictureBytes());
    const int64_t start = stream.position;
    ExtractItemToStream(pkg, index, stream);
    return stream.data.size() > start;
}

} // namespace gb
