#pragma once
// Taking single blocks out of the saver file, into a temporary file or into
// memory. Errors are not thrown: the result is then missing or short (the
// file writers also say whether it was complete), and the consumer finds out
// when it loads it.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>

namespace gb {

struct TPackage;

// A growable in-memory stream with a position, as the extraction and the
// named-data reads fill it.
struct TMemoryStream {
    QByteArray data;
    int64_t position = 0;
    void Clear()
    {
        data.clear();
        position = 0;
    }
    // Writes at the position (growing the data as needed) and moves past it.
    void Write(const char *p, int64_t n);
};

// Writes a block of source to destination (inflated when compressed). True
// when every byte of it was written; a block that claims more than the free
// space where it goes is refused before anything is written; cancel, when given, is looked at between
// chunks and stops the work, so another thread can end a long extraction.
bool ExtractToFile(const QString &source, const QString &destination, bool compressed, int64_t unpackedSize,
                   int64_t packedSize, int64_t offset, const std::atomic<bool> *cancel = nullptr);
void ExtractToStream(TMemoryStream &stream, const QString &source, bool compressed, int64_t unpackedSize,
                     int64_t packedSize, int64_t offset);

// Reads the Flash player module (SectionFlashModule) of the saver at path.
bool ReadFlashModule(TMemoryStream &stream, const QString &path);

// Size of a file; 0 when it cannot be opened.
int64_t GetFileSize64(const QString &path);

// The block of a package section or record, from P + offset; compressed when
// packedSize > 0.
bool ExtractBlockToFile(const TPackage &pkg, const QString &destination, int64_t offsetFromStart,
                        int64_t unpackedSize, int64_t packedSize, const std::atomic<bool> *cancel = nullptr);
void ExtractBlockToStream(const TPackage &pkg, TMemoryStream &stream, int64_t offsetFromStart,
                          int64_t unpackedSize, int64_t packedSize);

// Item sound index (from the item sound table) to a file.
void ExtractEnterSoundToFile(const TPackage &pkg, int index, const QString &destination);
// Built-in melody index to a file; its data offset counts from the melody section.
void ExtractMelodyToFile(const TPackage &pkg, int index, const QString &destination);

// Item data: from the item's extra file when it has one, else from the package.
bool ExtractItemToFile(const TPackage &pkg, int index, const QString &destination,
                       const std::atomic<bool> *cancel = nullptr);
// A package of the one item index (its file, place and extra file only): what
// a worker thread needs to extract it while the show's item table changes.
TPackage SingleItemPackage(const TPackage &pkg, int index);
// The bytes an item's data takes once extracted (its extra file's size for a
// media update).
int64_t ItemDataSize(const TPackage &pkg, int index);
void ExtractItemToStream(const TPackage &pkg, int index, TMemoryStream &stream);

// The most bytes an item picture can take: the largest picture the decoders
// accept (TBitmap32::kMaxPixels, lowered to Qt's image allocation limit),
// stored plainly at 16 bits a channel, plus room for its headers.
int64_t MaxPictureBytes();

// Item data of at most maxBytes: an item whose size (or extra file) claims
// more fails at once, before anything is read or inflated, and inflation
// stops at the claimed size. False when the item is refused or has no data.
bool ExtractItemToStream(const TPackage &pkg, int index, TMemoryStream &stream, int64_t maxBytes);

// Item data for the show: a picture within MaxPictureBytes (a block that
// claims more, such as a bomb of compressed zeros, costs nothing); a video
// or Flash movie whole. False when nothing was taken.
bool ExtractShowItem(const TPackage &pkg, int index, TMemoryStream &stream);

} // namespace gb
