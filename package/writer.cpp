/*
 * Builds a saver file by copying the engine executable and appending a package to it. The package
 * holds the head pictures, zeroed item, mask and sound tables, the back image, the melody section,
 * the string block and the named-data section. Then come the item, mask and sound data blocks, and
 * the header and signature close it. Content is validated before anything is written.
 * TBlockPipeline reads and compresses the data blocks on worker threads, and WritePackage takes
 * them strictly in list order. Record tables that sit before their data are reserved as zeros and
 * filled in by seeking back once offsets and stored sizes are known.
 */
#include "package/writer.h"

#include "package/inflate.h"
#include "platform/folders.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <zlib.h>

namespace gb {
namespace {

// Sets *error only when a pointer is given and always returns false, so callers can write "return
// Fail(...)".
bool Fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

// A block as the package records it: size is the unpacked length and packed the stored compressed
// length. A packed of 0 means the block is stored as-is, either from bytes or by copying its file
// at write time.
struct Stored {
    QByteArray bytes; // empty for a plain block from a file: copied when written
    int32_t packed = 0; // 0 = plain
    int32_t size = 0;
};

// One MiB: the most read at once, both for deflate input and for file copies.
constexpr int64_t kChunk = 1 << 20;

// zlib stream (level 6, as DeflateBlock) of size bytes handed in by read,
// chunk by chunk, so only the compressed result is held in full. False with
// the reason when read gives fewer bytes than promised.
bool Deflate(const std::function<int64_t(char *, int64_t)> &read, int64_t size, QByteArray &out, QString *why)
{
    z_stream zs{};
    if (deflateInit(&zs, 6) != Z_OK) {
        *why = QStringLiteral("zlib cannot start");
        return false;
    }
    // The input buffer never exceeds one chunk; a 300-byte block gets a 300-byte buffer.
    std::unique_ptr<char[]> in(new char[size_t(std::min(size, kChunk))]);
    out.clear();
    int64_t done = 0;
    int ret = Z_OK;
    while (ret != Z_STREAM_END) {
        // New input is fetched only after zlib has consumed the previous chunk, and never once all
        // size bytes have been handed in.
        if (zs.avail_in == 0 && done < size) {
            const int64_t n = std::min(kChunk, size - done);
            const int64_t got = read(in.get(), n);
            // A negative count is a read error; a short positive count means the file shrank since
            // it was measured.
            if (got != n) {
                deflateEnd(&zs);
                *why = got < 0 ? QStringLiteral("cannot read it") : QStringLiteral("it changed while the saver was built");
                return false;
            }
            done += n;
            zs.next_in = reinterpret_cast<Bytef *>(in.get());
            zs.avail_in = uInt(n);
        }
        // Keeps at least 64 KiB of free output, growing by doubling: an empty array becomes 65536
        // bytes, and with 60000 used it grows to max(131072, 125536).
        if (out.size() - qsizetype(zs.total_out) < 65536)
            out.resize(std::max<qsizetype>(out.size() * 2, qsizetype(zs.total_out) + 65536));
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + zs.total_out);
        zs.avail_out = uInt(out.size() - qsizetype(zs.total_out));
        // Z_FINISH is passed only after the last chunk is in, and the loop repeats it with no new
        // input until zlib reports Z_STREAM_END.
        ret = deflate(&zs, done == size ? Z_FINISH : Z_NO_FLUSH);
        if (ret == Z_STREAM_ERROR) {
            deflateEnd(&zs);
            *why = QStringLiteral("zlib failed");
            return false;
        }
    }
    // Trims the spare capacity so out holds exactly the compressed stream.
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return true;
}

// Empty data stays plain even when compression is asked for, giving size 0 and packed 0; otherwise
// packed is the compressed length.
Stored StoreInMemory(const QByteArray &data, bool compress)
{
    Stored s;
    s.size = int32_t(data.size());
    if (compress && !data.isEmpty()) {
        s.bytes = DeflateBlock(data);
        s.packed = int32_t(s.bytes.size());
    } else {
        s.bytes = data;
    }
    return s;
}

// A block as it will be stored; a plain block from a file is only measured.
bool Store(const TPackBlock &b, Stored &s, QString *error)
{
    // In-memory blocks are stored straight from their data.
    if (!b.fromFile()) {
        s = StoreInMemory(b.data, b.compress);
        return true;
    }
    // The unpacked size must fit the 32-bit size field of its record.
    if (b.fileSize > INT32_MAX)
        return Fail(error, QStringLiteral("\"%1\" is larger than 2 GiB, which the format cannot hold").arg(b.path));
    s.size = int32_t(b.fileSize);
    // Plain or empty file blocks are only measured here; bytes stay empty and CopyFile reads the
    // file when it is written.
    if (!b.compress || b.fileSize == 0)
        return true;
    QFile f;
    QString why;
    if (!OpenRegularFile(f, b.path, &why))
        return Fail(error, QStringLiteral("cannot read \"%1\": %2").arg(b.path, why));
    if (!Deflate([&](char *dst, int64_t n) { return int64_t(f.read(dst, n)); }, b.fileSize, s.bytes, &why))
        return Fail(error, QStringLiteral("\"%1\": %2").arg(b.path, why));
    // Exactly fileSize bytes were read, so any bytes left mean the file grew after it was
    // measured.
    if (!f.atEnd())
        return Fail(error, QStringLiteral("\"%1\": it changed while the saver was built").arg(b.path));
    s.packed = int32_t(std::min<int64_t>(s.bytes.size(), INT32_MAX));
    return true;
}

// Prepares blocks in order on worker threads (one per core): each worker
// takes the next block, reads and compresses it, and the writer takes them in
// order. Blocks are started only while those waiting to be written hold less
// than kBudget bytes (the next one to write always starts), so memory follows
// the largest block, not the sum of them.
class TBlockPipeline {
public:
    // ready_ holds one empty slot per block; a worker fills it and take empties it.
    explicit TBlockPipeline(std::vector<const TPackBlock *> blocks) : blocks_(std::move(blocks)), ready_(blocks_.size())
    {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        // Never more threads than blocks, so an empty block list starts none.
        const size_t workers = std::min<size_t>(cores, blocks_.size());
        for (size_t i = 0; i < workers; ++i)
            threads_.emplace_back([this] { Work(); });
    }
    // Sets stop_ and wakes every worker; a worker inside Store finishes that block first and exits
    // at its next wait. This lets WritePackage return early on an error without leaving threads
    // running.
    ~TBlockPipeline()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread &t : threads_)
            t.join();
    }
    TBlockPipeline(const TBlockPipeline &) = delete;
    TBlockPipeline &operator=(const TBlockPipeline &) = delete;

    // Waits for block i (taken in order) and hands it over.
    bool take(size_t i, Stored &out, QString *error)
    {
        std::unique_lock lock(mutex_);
        // Blocks must be taken in increasing order, because taken_ is set to i + 1 and workers use
        // it to decide which block may start.
        changed_.wait(lock, [&] { return ready_[i].has_value(); });
        Result r = std::move(*ready_[i]);
        ready_[i].reset();
        // Releasing the block's cost and notifying may let a waiting worker start the next block.
        held_ -= Cost(i);
        taken_ = i + 1;
        lock.unlock();
        changed_.notify_all();
        // A failed block is reported only when its turn comes, so earlier blocks are still written
        // in order first.
        if (!r.ok)
            return Fail(error, r.error);
        out = std::move(r.stored);
        return true;
    }

private:
    struct Result {
        bool ok = false;
        Stored stored;
        QString error;
    };

    static constexpr int64_t kBudget = 64 << 20;

    // Only blocks marked compress count against the budget, at their full size().
    int64_t Cost(size_t i) const { return blocks_[i]->compress ? blocks_[i]->size() : 0; }

    void Work()
    {
        for (;;) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] {
                // next_ == taken_ means nothing started is still waiting to be written, so the
                // block the writer needs next starts even alone above the budget. Example: with
                // blocks of 40 and 30 MiB, block 1 waits, since 40 + 30 > 64, until block 0 is
                // taken.
                return stop_ || next_ >= blocks_.size() || next_ == taken_ || held_ + Cost(next_) <= kBudget;
            });
            if (stop_ || next_ >= blocks_.size())
                return;
            // The index is claimed under the lock, so each block is stored by one worker.
            const size_t i = next_++;
            held_ += Cost(i);
            lock.unlock();
            // Store runs unlocked so several blocks are read and compressed at once.
            Result r;
            r.ok = Store(*blocks_[i], r.stored, &r.error);
            lock.lock();
            ready_[i] = std::move(r);
            lock.unlock();
            changed_.notify_all();
        }
    }

    // Pointers into the content's vectors, which must outlive the pipeline.
    const std::vector<const TPackBlock *> blocks_;
    std::vector<std::optional<Result>> ready_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t next_ = 0;  // the next block a worker starts
    size_t taken_ = 0; // blocks the writer has taken
    int64_t held_ = 0; // bytes of started blocks not yet taken
    bool stop_ = false;
};

// Little-endian low 16 bits: 300 is written as 0x2C, 0x01.
void PutU16(QByteArray &b, int v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

// Little-endian two's complement: -1 is written as FF FF FF FF.
void PutI32(QByteArray &b, int32_t v)
{
    const auto u = uint32_t(v);
    for (int i = 0; i < 4; ++i)
        b.append(char((u >> (8 * i)) & 0xFF));
}

bool WriteAll(QIODevice &out, const QByteArray &b, QString *error)
{
    // errno is cleared first, so the value read after a failed or short write comes from this
    // write.
    errno = 0;
    if (out.write(b) == b.size())
        return true;
    const int e = errno;
    return Fail(error, QStringLiteral("cannot write the saver: ") + WriteErrorString(out, e));
}

bool SeekTo(QIODevice &out, int64_t pos, QString *error)
{
    if (out.seek(pos))
        return true;
    return Fail(error, QStringLiteral("cannot write the saver: ") + out.errorString());
}

// Copies a plain block from its file, exactly the size measured before.
bool CopyFile(const TPackBlock &b, QIODevice &out, QString *error)
{
    QFile f;
    QString why;
    if (!OpenRegularFile(f, b.path, &why))
        return Fail(error, QStringLiteral("cannot read \"%1\": %2").arg(b.path, why));
    int64_t left = b.fileSize;
    while (left > 0) {
        // An empty read before left reaches zero means the file shrank after Store measured it.
        const QByteArray chunk = f.read(std::min(left, kChunk));
        if (chunk.isEmpty())
            return Fail(error, QStringLiteral("\"%1\": it changed while the saver was built").arg(b.path));
        if (!WriteAll(out, chunk, error))
            return false;
        left -= chunk.size();
    }
    // All measured bytes were copied, so any bytes left mean the file grew.
    if (!f.atEnd())
        return Fail(error, QStringLiteral("\"%1\": it changed while the saver was built").arg(b.path));
    return true;
}

} // namespace

// Returns the first field that does not fit, or an empty string when all fit. String lengths are
// limited to 65535 because WritePackage stores them with PutU16.
QString ValidatePackage(const TPackageContent &c)
{
    for (int i = 0; i < kStringSlotCount; ++i)
        if (c.strings[size_t(i)].size() > 65535)
            return QStringLiteral("string %1 is longer than 65535 bytes").arg(i);
    auto shortString = [](const QByteArray &s, int limit, const QString &what) -> QString {
        if (s.size() > limit)
            return QStringLiteral("%1 is longer than %2 characters (%3)").arg(what).arg(limit).arg(s.size());
        return {};
    };
    auto ext = [](const QByteArray &s, const QString &what) -> QString {
        if (s.size() > 5)
            return QStringLiteral("%1 extension \"%2\" is longer than 5 characters").arg(what, QString::fromLatin1(s));
        return {};
    };
    QString e;
    if (!(e = shortString(c.header.RssFontName, 250, QStringLiteral("news font name"))).isEmpty())
        return e;
    // The extensions of the three header pictures.
    for (const QByteArray *x : {&c.header.BackImageExt, &c.header.ExitBannerExt, &c.header.LogoExt})
        if (!(e = ext(*x, QStringLiteral("picture"))).isEmpty())
            return e;
    for (size_t i = 0; i < c.items.size(); ++i) {
        const TItemRecord &r = c.items[i].record;
        const QString where = QStringLiteral("item %1: ").arg(i);
        if (!(e = ext(r.Ext, where + QStringLiteral("item"))).isEmpty() ||
            !(e = shortString(r.LabelFontName, 250, where + QStringLiteral("label font name"))).isEmpty() ||
            !(e = shortString(r.LabelCaption, 250, where + QStringLiteral("label caption"))).isEmpty() ||
            !(e = shortString(r.ItemEffects, 250, where + QStringLiteral("effect list"))).isEmpty())
            return e;
    }
    for (size_t i = 0; i < c.sounds.size(); ++i)
        if (!(e = shortString(c.sounds[i].ext, 7, QStringLiteral("item sound %1 extension").arg(i))).isEmpty())
            return e;
    for (size_t i = 0; i < c.melodies.size(); ++i)
        if (!(e = ext(c.melodies[i].ext, QStringLiteral("melody %1").arg(i))).isEmpty())
            return e;
    for (const TPackNamed &n : c.named)
        if (n.key.size() > kNamedDataKeyLength)
            return QStringLiteral("named-data key \"%1\" is longer than 16 characters").arg(QString::fromLatin1(n.key));
    return {};
}

bool WritePackage(const TPackageContent &c, QIODevice &out, QString *error, const TProgressFn &progress,
                  const std::atomic<bool> *cancel)
{
    // Validation comes before any write, so invalid content leaves out untouched.
    const QString invalid = ValidatePackage(c);
    if (!invalid.isEmpty())
        return Fail(error, invalid);
    TPackageHeader h = c.header;

    const Stored exitBanner = StoreInMemory(c.exitBanner, true);
    const Stored logo = StoreInMemory(c.logo, true);
    const Stored back = StoreInMemory(c.backImage, true);

    QByteArray stringBlock;
    // Each string is written in kStringFileOrder as a 16-bit length followed by its bytes.
    for (int slot : kStringFileOrder) {
        const QByteArray &s = c.strings[size_t(slot)];
        PutU16(stringBlock, int(s.size()));
        stringBlock += s;
    }

    QByteArray namedSection;
    // The named section is a count, then every entry, then all data concatenated. Offsets are
    // relative to the start of that data, so entries of 10 and 4 bytes get offsets 0 and 10.
    PutI32(namedSection, int32_t(c.named.size()));
    QByteArray namedData;
    for (const TPackNamed &n : c.named) {
        TNamedDataEntry e;
        e.EntryKey = n.key;
        e.EntryOffset = int32_t(namedData.size());
        e.EntrySize = int32_t(n.data.size());
        namedSection += EncodeNamedEntry(e);
        namedData += n.data;
    }
    namedSection += namedData;

    h.FlashModuleSize = int32_t(c.flashModule.size());
    h.PreviewImageSize = int32_t(c.previewImage.size());
    h.BannerImageSize = int32_t(c.bannerImage.size());
    h.ExitBannerPackedSize = exitBanner.packed;
    h.ExitBannerSize = exitBanner.size;
    h.LogoPackedSize = logo.packed;
    h.LogoSize = logo.size;
    h.ItemCount = int32_t(c.items.size());
    // Each table's size is its record size times its count.
    h.ItemTableSize = kItemRecordSize * h.ItemCount;
    h.MaskCount = int32_t(c.masks.size());
    h.MaskTableSize = kMaskRecordSize * h.MaskCount;
    h.EnterSoundCount = int32_t(c.sounds.size());
    h.EnterSoundTableSize = kEnterSoundRecordSize * h.EnterSoundCount;
    h.BackImagePackedSize = back.packed;
    h.BackImageSize = back.size;
    h.MelodyCount = int32_t(c.melodies.size());
    h.StringBlockSize = int32_t(stringBlock.size());

    // Data blocks in file order: melodies (inside SectionMelodies), then items,
    // masks and item sounds behind SectionNamedData. Their records come before
    // them in the file, so the tables are reserved first and filled in once
    // the stored sizes are known.
    std::vector<const TPackBlock *> blocks;
    for (const TPackMelody &m : c.melodies)
        blocks.push_back(&m.block);
    for (const TPackItem &it : c.items)
        blocks.push_back(&it.block);
    for (const TPackMask &m : c.masks)
        blocks.push_back(&m.block);
    for (const TPackSound &s : c.sounds)
        blocks.push_back(&s.block);
    // Workers start on construction, so compression overlaps the writing of the head sections
    // below.
    TBlockPipeline pipeline(blocks);

    // Offsets are measured from the package start, since out may already hold the engine before
    // it.
    const int64_t base = out.pos();
    TWriteProgress state;
    state.blocksTotal = blocks.size();
    auto where = [&] { return out.pos() - base; };
    auto tooLarge = [&] {
        return Fail(error, QStringLiteral("the package would be larger than 2 GiB, which the format cannot address"));
    };
    // Index of the next block; the writeBlock calls below must follow the order in which blocks
    // was filled.
    size_t next = 0;
    // Writes the next data block; offset and sizes as the records hold them.
    auto writeBlock = [&](int64_t &offset, int32_t &size, int32_t &packed) {
        // Cancellation is checked once per block.
        if (cancel && cancel->load())
            return Fail(error, QStringLiteral("the build was cancelled"));
        Stored s;
        if (!pipeline.take(next, s, error))
            return false;
        const TPackBlock &b = *blocks[next++];
        offset = where();
        size = s.size;
        packed = s.packed;
        // Compressed or in-memory blocks are written from their bytes; plain file blocks are
        // copied from the file.
        const bool ok = s.packed > 0 || !b.fromFile() ? WriteAll(out, s.bytes, error) : CopyFile(b, out, error);
        if (!ok)
            return false;
        // After every block, the package plus kTrailerSize must still be addressable by a 32-bit
        // offset.
        if (where() + kTrailerSize > INT32_MAX)
            return tooLarge();
        ++state.blocksDone;
        state.bytesWritten = where();
        if (progress)
            progress(state);
        return true;
    };

    const QByteArray *head[] = {&c.flashModule, &c.previewImage, &c.bannerImage, &exitBanner.bytes, &logo.bytes};
    for (const QByteArray *p : head)
        if (!WriteAll(out, *p, error))
            return false;
    // Zero placeholders for the item, mask and sound tables, filled in at the end.
    const int64_t tablesAt = out.pos();
    if (!WriteAll(out, QByteArray(h.ItemTableSize + h.MaskTableSize + h.EnterSoundTableSize, '\0'), error) ||
        !WriteAll(out, back.bytes, error))
        return false;

    // SectionMelodies: melody records, then their data; offsets from the section start.
    const int64_t melodiesAt = out.pos();
    // The melody records are reserved as zeros and written once every melody block is placed.
    if (!WriteAll(out, QByteArray(qsizetype(kMelodyRecordSize) * h.MelodyCount, '\0'), error))
        return false;
    QByteArray melodyTable;
    for (const TPackMelody &m : c.melodies) {
        TMelodyRecord r;
        int64_t offset = 0;
        if (!writeBlock(offset, r.DataSize, r.PackedSize))
            return false;
        // Melody offsets are relative to the section start: a section at package offset 1000 and a
        // block at 1200 give 200.
        r.DataOffset = int32_t(offset - (melodiesAt - base));
        r.Ext = m.ext;
        melodyTable += EncodeMelody(r);
    }
    const int64_t melodiesEnd = out.pos();
    h.MelodySectionSize = int32_t(melodiesEnd - melodiesAt);
    // Seeks back to write the melody table, returns to the end, and then appends the strings and
    // the named section.
    if (!SeekTo(out, melodiesAt, error) || !WriteAll(out, melodyTable, error) || !SeekTo(out, melodiesEnd, error) ||
        !WriteAll(out, stringBlock, error) || !WriteAll(out, namedSection, error))
        return false;

    QByteArray itemTable, maskTable, soundTable;
    for (const TPackItem &it : c.items) {
        TItemRecord r = it.record;
        int64_t offset = 0;
        if (!writeBlock(offset, r.DataSize, r.PackedSize))
            return false;
        // Item, mask and sound offsets are relative to the package start.
        r.DataOffset = int32_t(offset);
        itemTable += EncodeItem(r);
    }
    for (const TPackMask &m : c.masks) {
        TMaskRecord r;
        r.MaskFormat = m.format;
        int64_t offset = 0;
        if (!writeBlock(offset, r.DataSize, r.PackedSize))
            return false;
        r.DataOffset = int32_t(offset);
        maskTable += EncodeMask(r);
    }
    for (const TPackSound &s : c.sounds) {
        TEnterSoundRecord r;
        r.SoundExt = s.ext;
        int64_t offset = 0;
        if (!writeBlock(offset, r.DataSize, r.PackedSize))
            return false;
        r.DataOffset = int32_t(offset);
        soundTable += EncodeEnterSound(r);
    }
    const int64_t end = out.pos();
    if (end - base + kTrailerSize > INT32_MAX)
        return tooLarge();
    // PackageSize counts everything from base through the header and signature written last.
    h.PackageSize = int32_t(end - base + kTrailerSize);
    h.HostFileSize = 0; // the engine takes the real file size
    // The concatenated tables fill the placeholder in the order it was reserved: items, masks,
    // sounds.
    if (!SeekTo(out, tablesAt, error) || !WriteAll(out, itemTable + maskTable + soundTable, error) ||
        !SeekTo(out, end, error))
        return false;
    // The header and signature go last, after every size and offset in h is known.
    return WriteAll(out, EncodeHeader(h), error) && WriteAll(out, QByteArray(kSignature, kSignatureSize), error);
}

// Builds a package in memory with no progress or cancellation; an empty array means failure, with
// *error set.
QByteArray BuildPackage(const TPackageContent &content, QString *error)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!WritePackage(content, buffer, error))
        return {};
    return bytes;
}

// Writes the engine as-is and appends the package, so the package base is the engine's length.
bool WriteSaver(const QString &enginePath, const TPackageContent &content, const QString &outPath, QString *error,
                const TProgressFn &progress, const std::atomic<bool> *cancel)
{
    QFile engine;
    QString why;
    if (!OpenRegularFile(engine, enginePath, &why))
        return Fail(error, QStringLiteral("cannot read the engine %1: %2").arg(enginePath, why));
    // QSaveFile writes an unnamed file (O_TMPFILE) in the target's folder and
    // links it into place on commit; the destructor drops it on any failure.
    QSaveFile out(outPath);
    if (!out.open(QIODevice::WriteOnly))
        return Fail(error, QStringLiteral("cannot write %1: %2").arg(outPath, out.errorString()));
    while (!engine.atEnd()) {
        const QByteArray chunk = engine.read(kChunk);
        // An empty read before the end is a read error.
        if (chunk.isEmpty())
            return Fail(error, QStringLiteral("cannot read the engine %1: %2").arg(enginePath, engine.errorString()));
        if (!WriteAll(out, chunk, error))
            return false;
    }
    if (!WritePackage(content, out, error, progress, cancel))
        return false;
    // Adds read and execute bits for all users to whatever permissions the file already has.
    out.setPermissions(out.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther | QFile::ReadOwner |
                       QFile::ReadGroup | QFile::ReadOther);
    // Only a successful commit puts the file in place at outPath.
    if (!out.commit())
        return Fail(error, QStringLiteral("cannot write %1: %2").arg(outPath, out.errorString()));
    return true;
}

} // namespace gb
