/*
 * Finds named package entries by normalised key and reads their bytes straight from the saver
 * file, then offers these reads to the animated overlays through the provider classes. Every read
 * goes through ReadEntry, which reopens pkg.path, checks the entry's span against namedDataBase
 * and the file size, and throws on any fault. A lookup returns false only for an absent key or,
 * for integers, a wrong size. TSaverDataProvider forwards to the free functions over a package it
 * only references, so that package must outlive it.
 */
#include "package/named_data.h"

#include "package/reader.h"
#include "package/source.h"
#include "platform/trace.h"

#include <cstring>
#include <stdexcept>

namespace gb {
namespace {

// Reads an entry's bytes; a position outside the file is an input/output
// error for the caller, as for any other section read.
QByteArray ReadEntry(const TPackage &pkg, const TNamedDataEntry &e)
{
    // A fresh source per read needs only the package path; a source that fails to open is rejected
    // by the range check below.
    TFileSource src(pkg.path);
    const int64_t off = pkg.namedDataBase + e.EntryOffset;
    // The subtraction form cannot overflow: an entry of 100 bytes at off 950 in a 1000-byte file
    // gives 100 > 50 and throws.
    if (e.EntrySize < 0 || e.EntryOffset < 0 || !src.isOpen() || off > src.size() || e.EntrySize > src.size() - off)
        throw std::runtime_error("named data outside the file");
    QByteArray data(e.EntrySize, '\0');
    if (!src.readAt(off, data.data(), e.EntrySize))
        throw std::runtime_error("named data read failed");
    return data;
}

} // namespace

QByteArray ReadNamedEntry(const TPackage &pkg, size_t index) { return ReadEntry(pkg, pkg.namedData.at(index)); }

int FindNamedData(const TPackage &pkg, const QByteArray &name)
{
    // Normalised once so it compares with keys stored normalised; the first equal key wins, so a
    // later duplicate is never reached.
    const QByteArray key = NormaliseNamedKey(name);
    for (size_t i = 0; i < pkg.namedData.size(); ++i)
        if (pkg.namedData[i].EntryKey == key)
            return int(i);
    return -1;
}

bool ItemExists(const TPackage &pkg, const QByteArray &name) { return FindNamedData(pkg, name) >= 0; }

bool ReadItemStream(const TPackage &pkg, TMemoryStream &stream, const QByteArray &name)
{
    const int i = FindNamedData(pkg, name);
    if (i < 0)
        return false;
    const QByteArray data = ReadEntry(pkg, pkg.namedData[size_t(i)]);
    stream.Clear();
    stream.Write(data.constData(), data.size());
    stream.position = 0;
    return true;
}

bool ReadItemString(const TPackage &pkg, QByteArray &out, const QByteArray &name)
{
    const int i = FindNamedData(pkg, name);
    if (i < 0)
        return false;
    out = ReadEntry(pkg, pkg.namedData[size_t(i)]);
    return true;
}

bool ReadItemInteger(const TPackage &pkg, int32_t &out, const QByteArray &name)
{
    const int i = FindNamedData(pkg, name);
    if (i < 0)
        return false;
    // Zeroed as soon as the key is found, so out is 0 even when the size check below fails.
    out = 0;
    const TNamedDataEntry &e = pkg.namedData[size_t(i)];
    if (e.EntrySize != 4) {
        Trace(QByteArray("Corrupted data while reading ") + name);
        return false;
    }
    const QByteArray data = ReadEntry(pkg, e);
    const auto *b = reinterpret_cast<const uint8_t *>(data.constData());
    // Assembled little-endian whatever the host order: bytes 01 00 00 80 give 0x80000001, a
    // negative value.
    out = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return true;
}

QByteArray TOverlayDataProvider::GetSharedValue(const QByteArray &name) const
{
    // The '=' keeps "ClockPos" from matching a line "ClockPosX=..."; an absent name and an empty
    // value both give an empty result.
    const QByteArray prefix = name + '=';
    for (const QByteArray &line : shared_)
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return {};
}

void TOverlayDataProvider::SetSharedValue(const QByteArray &name, const QByteArray &value)
{
    // The first line with this name is rewritten, otherwise one is appended, so a name never gains
    // a second line.
    const QByteArray prefix = name + '=';
    for (QByteArray &line : shared_)
        if (line.startsWith(prefix)) {
            line = prefix + value;
            return;
        }
    shared_.append(prefix + value);
}

bool TSaverDataProvider::ReadItemStream(TMemoryStream &stream, const QByteArray &name)
{
    return gb::ReadItemStream(pkg_, stream, name);
}
bool TSaverDataProvider::ReadItemString(QByteArray &out, const QByteArray &name)
{
    return gb::ReadItemString(pkg_, out, name);
}
bool TSaverDataProvider::ReadItemInteger(int32_t &out, const QByteArray &name)
{
    return gb::ReadItemInteger(pkg_, out, name);
}
bool TSaverDataProvider::ItemExists(const QByteArray &name) { return gb::ItemExists(pkg_, name); }

} // namespace gb
