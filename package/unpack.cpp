/*
 * Takes a saver package apart into a new folder. Each data block becomes its own file, and a
 * saver.json manifest records the header, the strings, each record's fields and the file each
 * block went to. UnpackSaver parses the package and refuses a target that is a link, a file or a
 * non-empty folder. It then totals every block's claimed size through NeededBytes and compares the
 * total with free space. TUnpacker writes everything into a private mkdtemp folder beside the
 * target. Errors inside that work are thrown as UnpackError and caught once at the top, which
 * deletes the work folder, and only a complete folder is renamed to the target.
 */
#include "package/unpack.h"

#include "package/extract.h"
#include "package/fields.h"
#include "package/loaders.h"
#include "package/named_data.h"
#include "package/reader.h"
#include "platform/ansi.h"

#include "package/inflate.h"
#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <utility>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace gb {
namespace {

// The largest single read or write (512 KiB). PutBlock's copy buffer and TNewFile::Write both work
// in pieces of this size.
constexpr int64_t kCopyChunk = 524288;
// zlib's deflate cannot pack more than 1032 bytes into one: a block whose
// stream claims more than that (with a little slack for the smallest
// streams) is damaged, never real data.
constexpr int64_t kMaxInflateRatio = 1032;
// Example: a block with 10 packed bytes may claim up to 10 × 1032 + 65536 = 75856 bytes.
constexpr int64_t kInflateSlack = 1 << 16;
// Room kept free beside what the files take: folders, the manifest, the
// file system's own blocks.
constexpr int64_t kRoomSlack = 1 << 20;
// Cancellation is thrown as a message like any other error, so it takes the same cleanup path.
const QString kCancelled = QStringLiteral("cancelled");

// A type of its own, so UnpackSaver catches only these failures; any other exception type passes
// through that catch.
struct UnpackError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws instead of returning, so a helper several calls deep can end the whole unpack in one
// step.
[[noreturn]] void Fail(const QString &message) { throw UnpackError(message.toStdString()); }

QString Strerror(int e) { return QString::fromLocal8Bit(std::strerror(e)); }

// Extensions come from the package: only their letters and digits make the
// file name, so none can lead out of the folder.
QString SafeExt(const QByteArray &ext)
{
    // Example: "../x" gives ".x", and an empty extension gives just ".".
    QString out = QStringLiteral(".");
    for (const char c : ext)
        if (std::isalnum(static_cast<unsigned char>(c)))
            out += QLatin1Char(c);
    return out;
}

// A file that did not exist before (O_EXCL) and is no link (O_NOFOLLOW):
// nothing is ever written through a name someone else made. shown is the
// name messages give (the file's place in the finished folder).
class TNewFile {
public:
    TNewFile(const QString &path, const QString &shown) : shown_(shown)
    {
        // 0666 is reduced by the process umask in the usual way.
        fd_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ < 0)
            failure_ = QStringLiteral("cannot make \"%1\": %2").arg(shown_, Strerror(errno));
    }
    ~TNewFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // The move leaves the source with a descriptor of -1, so only one object ever closes the file;
    // Create depends on this to return the file by value.
    TNewFile(TNewFile &&o) noexcept : fd_(std::exchange(o.fd_, -1)), shown_(o.shown_), failure_(o.failure_) {}
    TNewFile &operator=(TNewFile &&) = delete;

    bool Write(const char *p, int64_t n)
    {
        // Ends at once after an earlier failure, so a caller that keeps calling Write writes
        // nothing more after an error.
        while (fd_ >= 0 && failure_.isEmpty() && n > 0) {
            const ssize_t put = ::write(fd_, p, size_t(std::min<int64_t>(n, kCopyChunk)));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                // A write that puts zero bytes without setting errno is reported as a full disk.
                failure_ = QStringLiteral("cannot write \"%1\": %2").arg(shown_, Strerror(put < 0 ? errno : ENOSPC));
                break;
            }
            p += put;
            n -= put;
        }
        return failure_.isEmpty();
    }
    // Closed with its data on the disk; a delayed write error (a full disk
    // on a network file system) is one too.
    void Close()
    {
        // fd_ is set to -1 before close runs, so a second Close does not close anything. A close
        // error is recorded only when no earlier failure exists, so the first cause is the one
        // reported.
        if (fd_ >= 0 && ::close(std::exchange(fd_, -1)) != 0 && failure_.isEmpty())
            failure_ = QStringLiteral("cannot write \"%1\": %2").arg(shown_, Strerror(errno));
        // Throws instead of returning, so a caller that reaches its next line knows the file is
        // complete.
        if (!failure_.isEmpty())
            Fail(failure_);
    }
    const QString &Failure() const { return failure_; }

private:
    int fd_ = -1;
    QString shown_;
    QString failure_;
};

// The bytes a block takes once unpacked, after the bounds its use sets:
// pictures (items other than videos and Flash movies, masks, the logo and
// the banners) no more than the largest picture the engine decodes
// (MaxPictureBytes), and no compressed block more than its stream can hold.
int64_t Claim(const QString &what, int64_t size, int64_t packed, bool picture)
{
    if (size < 0 || packed < 0)
        Fail(QStringLiteral("%1 has a negative size: the saver is damaged").arg(what));
    if (picture && size > MaxPictureBytes())
        Fail(QStringLiteral("%1 claims %2, more than the largest picture the engine shows (%3): the saver is "
                            "damaged or hostile")
                 .arg(what, ByteCount(size), ByteCount(MaxPictureBytes())));
    // Only compressed blocks face the ratio check. Example: 1,000,000 bytes claimed from 100
    // packed bytes exceeds 100 × 1032 + 65536 = 168736 and fails.
    if (packed > 0 && size > packed * kMaxInflateRatio + kInflateSlack)
        Fail(QStringLiteral("%1 claims %2 from %3 of compressed data, more than zlib can pack: the saver is "
                            "damaged or hostile")
                 .arg(what, ByteCount(size), ByteCount(packed)));
    return size;
}

// Every byte the unpacked folder will take, each block checked against its
// bound first: a saver that claims more than it may is refused before
// anything is written.
int64_t NeededBytes(const TPackage &pkg)
{
    const TPackageHeader &h = pkg.header;
    // The total starts at kRoomSlack, so the free-space check keeps that margin. A zero-size
    // single block passes Claim and adds nothing.
    int64_t total = kRoomSlack;
    // The Flash module, preview and banner are passed with packed 0: only the picture bound
    // applies to the last two, and no bound to the first.
    total += Claim(QStringLiteral("the Flash module"), h.FlashModuleSize, 0, false);
    total += Claim(QStringLiteral("the preview picture"), h.PreviewImageSize, 0, true);
    total += Claim(QStringLiteral("the banner"), h.BannerImageSize, 0, true);
    total += Claim(QStringLiteral("the exit banner"), h.ExitBannerSize, h.ExitBannerPackedSize, true);
    total += Claim(QStringLiteral("the logo"), h.LogoSize, h.LogoPackedSize, true);
    total += Claim(QStringLiteral("the background picture"), h.BackImageSize, h.BackImagePackedSize, true);
    for (size_t i = 0; i < pkg.items.size(); ++i) {
        const TItemRecord &r = pkg.items[i];
        // An item counts as a picture unless its extension marks a video or a Flash movie.
        const bool picture = !IsVideoExt(r.Ext) && !IsFlashExt(r.Ext);
        total += Claim(QStringLiteral("item %1").arg(i + 1), r.DataSize, r.PackedSize, picture);
    }
    for (size_t i = 0; i < pkg.masks.size(); ++i)
        total += Claim(QStringLiteral("mask %1").arg(i + 1), pkg.masks[i].DataSize, pkg.masks[i].PackedSize, true);
    for (size_t i = 0; i < pkg.sounds.size(); ++i)
        total += Claim(QStringLiteral("item sound %1").arg(i + 1), pkg.sounds[i].DataSize, pkg.sounds[i].PackedSize,
                       false);
    for (size_t i = 0; i < pkg.melodies.size(); ++i)
        total += Claim(QStringLiteral("melody %1").arg(i + 1), pkg.melodies[i].DataSize, pkg.melodies[i].PackedSize,
                       false);
    for (const TNamedDataEntry &e : pkg.namedData)
        total += std::max(0, e.EntrySize);
    return total;
}

// Writes one package's blocks into the work folder and builds the manifest as it goes. Manifest is
// its only public call, done_ only grows, and every failure throws.
class TUnpacker {
public:
    TUnpacker(const TPackage &pkg, const TByteSource &src, const QString &work, const QString &shown,
              const TUnpackControl &control, int64_t total)
        : pkg_(pkg), src_(src), work_(work), shown_(shown), control_(control), total_(total)
    {
    }

    // Files are written in the order of these calls (singles, items, masks, sounds, melodies,
    // named data), which is the order progress moves in. The header and strings enter the manifest
    // without writing any file.
    QJsonObject Manifest()
    {
        QJsonObject root;
        root.insert(QLatin1String("header"), Fields(pkg_.header, HeaderFields(), IsComputedHeaderField));
        root.insert(QLatin1String("strings"), Strings());
        Singles(root);
        root.insert(QLatin1String("items"), Items());
        root.insert(QLatin1String("masks"), Masks());
        root.insert(QLatin1String("sounds"), Sounds());
        root.insert(QLatin1String("melodies"), Melodies());
        root.insert(QLatin1String("named"), Named());
        return root;
    }

private:
    // Walks a field table and stores each member by its type. Bools become JSON booleans. Byte
    // strings become text through FromAnsi, except ItemEffects, which becomes a number list.
    // Colour fields become #RRGGBB strings, and other values become numbers. skip drops fields the
    // manifest carries in another form, such as an item's offsets, sizes and extension, which
    // become its file entry.
    template <typename R>
    QJsonObject Fields(const R &record, const std::vector<TFieldDef<R>> &defs, bool (*skip)(const char *))
    {
        QJsonObject o;
        for (const auto &def : defs) {
            if (skip(def.name))
                continue;
            const QString name = QLatin1String(def.name);
            std::visit(
                [&](auto member) {
                    using T = std::remove_cvref_t<decltype(record.*member)>;
                    const T &v = record.*member;
                    if constexpr (std::is_same_v<T, bool>) {
                        o.insert(name, v);
                    } else if constexpr (std::is_same_v<T, QByteArray>) {
                        if (name == QLatin1String("ItemEffects"))
                            o.insert(name, Effects(v));
                        else
                            o.insert(name, FromAnsi(v));
                    } else if constexpr (std::is_same_v<T, uint32_t>) {
                        // A colour with any bit set above the low 24 cannot be written as #RRGGBB,
                        // so the unpack fails rather than lose those bits.
                        if (def.colour && v > 0xFFFFFFu)
                            Fail(QStringLiteral("the colour %1 = 0x%2 has bits a manifest cannot hold")
                                     .arg(name)
                                     .arg(v, 8, 16, QLatin1Char('0')));
                        o.insert(name, def.colour ? WebColour(v) : QJsonValue(qint64(v)));
                    } else {
                        o.insert(name, qint64(v));
                    }
                },
                def.member);
        }
        return o;
    }

    // The colour is stored blue, green, red from the low byte up, so the bytes are emitted from
    // the low end. Example: 0x00FF8000 gives "#0080FF".
    static QString WebColour(uint32_t bgr)
    {
        return QStringLiteral("#%1%2%3")
            .arg(bgr & 0xFF, 2, 16, QLatin1Char('0'))
            .arg((bgr >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
            .arg((bgr >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
            .toUpper();
    }

    // Each byte becomes a number from 0 to 255; going through uint8_t first keeps bytes above 127
    // from turning negative.
    static QJsonArray Effects(const QByteArray &list)
    {
        QJsonArray a;
        for (const char e : list)
            a.append(int(uint8_t(e)));
        return a;
    }

    QJsonObject Strings()
    {
        QJsonObject o;
        for (int i = 0; i < kStringSlotCount; ++i) {
            const QByteArray &v = pkg_.strings[size_t(i)];
            // Empty slots are left out of the manifest entirely.
            if (v.isEmpty())
                continue;
            // The default-effects slot holds byte values like ItemEffects, so it is stored as a
            // number list too.
            o.insert(QLatin1String(kStringSlotNames[i]), i == SlotDefaultEffects ? QJsonValue(Effects(v))
                                                                                  : QJsonValue(FromAnsi(v)));
        }
        return o;
    }

    // Writes bytes to the folder under name; the manifest's entry for it.
    QString Put(const QString &name, const QByteArray &bytes)
    {
        // Used for bytes already in memory (named data). Progress advances by the whole size once
        // the file is closed.
        TNewFile f = Create(name);
        if (!f.Write(bytes.constData(), bytes.size()))
            Fail(f.Failure());
        f.Close();
        Advance(bytes.size());
        if (Cancelled())
            Fail(kCancelled);
        return name;
    }

    // A block of the package into a file; empty blocks cannot be built again.
    QString PutBlock(const QString &name, int64_t offset, int64_t size, int64_t packed)
    {
        // An empty block is refused rather than written as an empty file.
        if (size <= 0)
            Fail(QStringLiteral("%1 is empty, which a manifest cannot hold").arg(name));
        TNewFile f = Create(name);
        int64_t got = 0;
        // Returns false on cancellation or a write failure, which stops the inflater or the copy
        // loop. The checks after the loop tell which cause it was.
        auto sink = [&](const char *p, int64_t n) {
            if (Cancelled() || !f.Write(p, n))
                return false;
            got += n;
            Advance(n);
            return true;
        };
        // The record offsets count from the package's start inside the file, so packageStart is
        // added to reach a file position.
        const int64_t at = pkg_.packageStart + offset;
        if (packed > 0) {
            // got counts the bytes the sink accepted, and it is compared with size afterwards
            // whatever InflateStream returned.
            InflateStream(src_, at, packed, size, sink);
        } else {
            std::unique_ptr<char[]> buffer(new char[kCopyChunk]);
            while (got < size) {
                const int64_t n = std::min(kCopyChunk, size - got);
                // A failed read or a refused write ends the loop early, and the checks below
                // report which.
                if (!src_.readAt(at + got, buffer.get(), n) || !sink(buffer.get(), n))
                    break;
            }
        }
        // The checks run in order: cancellation first, so a cancelled unpack reports "cancelled"
        // and not a short block, then a write failure, then a short result. Example: a stored
        // block of 600000 bytes whose data ends at 550000 reads one full chunk, fails on the next,
        // and reports 524288 of 600000.
        if (Cancelled())
            Fail(kCancelled);
        if (!f.Failure().isEmpty())
            Fail(f.Failure());
        if (got != size)
            Fail(QStringLiteral("cannot take out %1: the saver's data is damaged (it ends after %2 of %3 bytes)")
                     .arg(name)
                     .arg(got)
                     .arg(size));
        f.Close();
        return name;
    }

    void Singles(QJsonObject &root)
    {
        const TPackageHeader &h = pkg_.header;
        struct Single {
            const char *key;
            const char *base;
            TPackageSection section;
            int32_t size, packed;
            QByteArray ext;
        };
        // The Flash module, preview and banner are never packed here. The preview and banner are
        // always named .bmp, and the Flash module keeps its fixed name because its ext is empty.
        const Single singles[] = {
            {"flashModule", "flash-module.bin", SectionFlashModule, h.FlashModuleSize, 0, {}},
            {"preview", "preview", SectionPreviewImage, h.PreviewImageSize, 0, ".bmp"},
            {"banner", "banner", SectionBannerImage, h.BannerImageSize, 0, ".bmp"},
            {"exitBanner", "exit-banner", SectionExitBanner, h.ExitBannerSize, h.ExitBannerPackedSize, h.ExitBannerExt},
            {"logo", "logo", SectionLogo, h.LogoSize, h.LogoPackedSize, h.LogoExt},
            {"backImage", "background", SectionBackImage, h.BackImageSize, h.BackImagePackedSize, h.BackImageExt},
        };
        for (const Single &s : singles) {
            // A single block that is absent is left out of the manifest instead of failing, as
            // PutBlock would for a size of zero.
            if (s.size <= 0)
                continue;
            const QString name = QLatin1String(s.base) + (s.ext.isEmpty() ? QString() : SafeExt(s.ext));
            // SectionOffset is a file position, so packageStart is taken off here and PutBlock
            // adds it back.
            root.insert(QLatin1String(s.key),
                        PutBlock(name, pkg_.SectionOffset(s.section) - pkg_.packageStart, s.size, s.packed));
        }
    }

    // Fields the manifest carries through the item's file entry instead.
    static bool ItemComputed(const char *name)
    {
        for (const char *c : {"DataOffset", "DataSize", "PackedSize", "Ext"})
            if (std::strcmp(c, name) == 0)
                return true;
        return false;
    }

    static QJsonObject Entry(const QString &file, int32_t packed)
    {
        return {{QLatin1String("file"), file}, {QLatin1String("compress"), packed > 0}};
    }

    QJsonArray Items()
    {
        QJsonArray a;
        for (size_t i = 0; i < pkg_.items.size(); ++i) {
            const TItemRecord &r = pkg_.items[i];
            QJsonObject o = Fields(r, ItemFields(), ItemComputed);
            // Item files are numbered from 1 with four digits. Example: the third item with ".jpg"
            // becomes items/0003.jpg.
            const QString file = QStringLiteral("items/%1%2").arg(i + 1, 4, 10, QLatin1Char('0')).arg(SafeExt(r.Ext));
            o.insert(QLatin1String("file"), PutBlock(file, r.DataOffset, r.DataSize, r.PackedSize));
            o.insert(QLatin1String("compress"), r.PackedSize > 0);
            a.append(o);
        }
        return a;
    }

    QJsonArray Masks()
    {
        QJsonArray a;
        for (size_t i = 0; i < pkg_.masks.size(); ++i) {
            const TMaskRecord &m = pkg_.masks[i];
            // The extension follows MaskFormat: 0 gives bmp, 1 gives png, and any other value
            // gives gif.
            const char *ext = m.MaskFormat == 0 ? "bmp" : m.MaskFormat == 1 ? "png" : "gif";
            const QString file = QStringLiteral("masks/%1.%2").arg(i + 1, 2, 10, QLatin1Char('0')).arg(QLatin1String(ext));
            a.append(Entry(PutBlock(file, m.DataOffset, m.DataSize, m.PackedSize), m.PackedSize));
        }
        return a;
    }

    QJsonArray Sounds()
    {
        QJsonArray a;
        for (size_t i = 0; i < pkg_.sounds.size(); ++i) {
            const TEnterSoundRecord &r = pkg_.sounds[i];
            const QString file =
                QStringLiteral("sounds/%1%2").arg(i + 1, 2, 10, QLatin1Char('0')).arg(SafeExt(r.SoundExt));
            a.append(Entry(PutBlock(file, r.DataOffset, r.DataSize, r.PackedSize), r.PackedSize));
        }
        return a;
    }

    QJsonArray Melodies()
    {
        QJsonArray a;
        // Melody offsets count from the melody section, unlike those of other records, so the
        // section's position within the package is added to each one.
        const int64_t base = pkg_.SectionOffset(SectionMelodies) - pkg_.packageStart;
        for (size_t i = 0; i < pkg_.melodies.size(); ++i) {
            const TMelodyRecord &r = pkg_.melodies[i];
            const QString file = QStringLiteral("music/%1%2").arg(i + 1, 2, 10, QLatin1Char('0')).arg(SafeExt(r.Ext));
            a.append(Entry(PutBlock(file, base + r.DataOffset, r.DataSize, r.PackedSize), r.PackedSize));
        }
        return a;
    }

    QJsonArray Named()
    {
        QJsonArray a;
        for (size_t i = 0; i < pkg_.namedData.size(); ++i) {
            QByteArray key = pkg_.namedData[i].EntryKey;
            // Keys are stored space-padded to 16 bytes. The padding is stripped for the manifest,
            // and a key made only of spaces fails.
            while (key.endsWith(' '))
                key.chop(1);
            if (key.isEmpty())
                Fail(QStringLiteral("named data %1 has an empty key").arg(i));
            QByteArray data;
            // Any exception from ReadNamedEntry becomes an UnpackError, so it takes the normal
            // cleanup path.
            try {
                data = ReadNamedEntry(pkg_, i);
            } catch (const std::exception &) {
                Fail(QStringLiteral("named data \"%1\" lies outside the saver").arg(FromAnsi(key)));
            }
            if (data.isEmpty())
                Fail(QStringLiteral("named data \"%1\" is empty, which a manifest cannot hold").arg(FromAnsi(key)));
            const QString file = Put(QStringLiteral("named/%1.bin").arg(i + 1, 2, 10, QLatin1Char('0')), data);
            a.append(QJsonObject{{QLatin1String("key"), FromAnsi(key)}, {QLatin1String("file"), file}});
        }
        return a;
    }

    // A new file at name (folders made as needed) inside the work folder.
    TNewFile Create(const QString &name)
    {
        const QString path = QDir(work_).filePath(name);
        const QString folder = QFileInfo(path).path();
        // mkpath also succeeds when the folder already exists, so many files can share items/,
        // masks/ and the like.
        if (!QDir().mkpath(folder))
            Fail(QStringLiteral("cannot make the folder \"%1\": %2")
                     .arg(QDir(shown_).filePath(QFileInfo(name).path()), Strerror(errno)));
        TNewFile f(path, QDir(shown_).filePath(name));
        if (!f.Failure().isEmpty())
            Fail(f.Failure());
        return f;
    }

    // A null cancel pointer means the unpack cannot be cancelled.
    bool Cancelled() const { return control_.cancel && control_.cancel->load(std::memory_order_relaxed); }

    // total_ includes kRoomSlack, so done_ normally stays below it; the clamp keeps any report
    // from going past it.
    void Advance(int64_t n)
    {
        done_ += n;
        if (control_.progress)
            control_.progress(std::min(done_, total_), total_);
    }

    const TPackage &pkg_;
    const TByteSource &src_;
    QString work_;   // the folder written, our own until it takes its name
    QString shown_;  // the name it takes, for messages
    const TUnpackControl &control_;
    int64_t total_ = 0;
    int64_t done_ = 0;
};

// Whether a folder holds no entry at all (hidden files and dangling links
// count, which QDir::isEmpty leaves out); false when it cannot be read.
bool FolderIsEmpty(const QString &path)
{
    DIR *d = ::opendir(QFile::encodeName(path).constData());
    if (!d)
        return false;
    bool empty = true;
    while (const dirent *e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            empty = false;
            break;
        }
    ::closedir(d);
    return empty;
}

} // namespace

// Returns true with manifest set to the finished saver.json path, or false with error set; either
// pointer may be null.
bool UnpackSaver(const QString &saver, const QString &folder, QString *manifest, QString *error,
                 const TUnpackControl &control)
{
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    TPackage pkg;
    QString why;
    // The package is parsed first and the file then opened again for the block reads. A size
    // different from the one the parse saw means the file changed between the two.
    if (!ReadPackageFile(saver, TReadScope::FullScreen, pkg, &why))
        return fail(QStringLiteral("%1 is not a readable saver: %2").arg(saver, why));
    TFileSource src(saver);
    if (!src.isOpen() || src.size() != pkg.fileSize)
        return fail(QStringLiteral("%1 is not a readable saver: it changed while it was read").arg(saver));

    // The folder is written under a name of our own beside the target and
    // renamed into place when complete: nothing goes through a link that
    // was there before, and a failure leaves nothing behind.
    const QString target = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString parent = QFileInfo(target).path();
    struct stat st {};
    // lstat, not stat, so a link at the target is seen as a link. A target that does not exist
    // passes, and the final rename creates it.
    if (::lstat(QFile::encodeName(target).constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            return fail(QStringLiteral("\"%1\" is a link; choose a new folder").arg(folder));
        if (!S_ISDIR(st.st_mode))
            return fail(QStringLiteral("\"%1\" is a file, not a folder; choose a new folder").arg(folder));
        if (!FolderIsEmpty(target))
            return fail(QStringLiteral("the folder \"%1\" is not empty; choose a new one").arg(folder));
    }
    if (!QDir().mkpath(parent))
        return fail(QStringLiteral("cannot make the folder \"%1\": %2").arg(parent, Strerror(errno)));
    int64_t needed = 0;
    try {
        needed = NeededBytes(pkg);
    } catch (const UnpackError &e) {
        return fail(QStringLiteral("cannot take %1 apart: %2").arg(saver, QString::fromStdString(e.what())));
    }
    // The comparison runs only when room is not negative.
    const int64_t room = FreeSpace(parent);
    if (room >= 0 && room < needed)
        return fail(QStringLiteral("taking %1 apart needs %2, but the file system of \"%3\" has %4 free")
                        .arg(saver, ByteCount(needed), parent, ByteCount(room)));

    // mkdtemp replaces the trailing XXXXXX with a unique name. The folder is made in the target's
    // own parent, so the final rename stays within one file system.
    QByteArray work = QFile::encodeName(parent + QStringLiteral("/.glimmerbox-unpack-XXXXXX"));
    if (!::mkdtemp(work.data()))
        return fail(QStringLiteral("cannot make a folder in \"%1\": %2").arg(parent, Strerror(errno)));
    const QString workPath = QFile::decodeName(work);
    try {
        TUnpacker unpacker(pkg, src, workPath, target, control, needed);
        const QJsonObject root = unpacker.Manifest();
        // saver.json is written after every block has been written, into the work folder.
        TNewFile f(QDir(workPath).filePath(QStringLiteral("saver.json")),
                   QDir(target).filePath(QStringLiteral("saver.json")));
        const QByteArray json = QJsonDocument(root).toJson();
        if (!f.Write(json.constData(), json.size()))
            Fail(f.Failure());
        f.Close();
        // mkdtemp's folder is private; the finished one gets a new folder's
        // permissions.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(work.constData(), 0777 & ~mask);
        // rename() replaces only an empty folder, and never follows a link.
        if (::rename(work.constData(), QFile::encodeName(target).constData()) != 0) {
            // errno is saved at once, before building the messages below can change it.
            const int e = errno;
            // rename reports a target that is a non-empty folder, or not a folder at all, with
            // these codes, for example one that appeared after the earlier check.
            Fail(e == ENOTEMPTY || e == EEXIST || e == ENOTDIR
                     ? QStringLiteral("the folder \"%1\" is not empty; choose a new one").arg(folder)
                     : QStringLiteral("cannot name the folder \"%1\": %2").arg(folder, Strerror(e)));
        }
        if (manifest)
            *manifest = QDir(target).filePath(QStringLiteral("saver.json"));
        return true;
    } catch (const UnpackError &e) {
        // Every failure after mkdtemp removes the partly written folder, so the target never
        // appears half-filled.
        QDir(workPath).removeRecursively();
        return fail(QString::fromStdString(e.what()));
    }
}

} // namespace gb
