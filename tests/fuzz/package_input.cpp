#include "fuzz/package_input.h"

#include "package/extract.h"
#include "package/loaders.h"
#include "package/named_data.h"
#include "package/reader.h"
#include "gfx/bitmap32.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gbfuzz {
namespace {

// Records tried per table: enough to reach every branch, few enough that a
// table of thousands of records does not turn one input into minutes.
constexpr size_t kRecordsTried = 16;

void Check(bool ok, const char *rule)
{
    if (!ok) {
        std::fprintf(stderr, "package input broke a rule: %s\n", rule);
        std::abort();
    }
}

// A file in memory: extraction reads the saver and writes its results by path.
class MemFile {
public:
    explicit MemFile(const QByteArray &bytes = QByteArray())
    {
        fd_ = memfd_create("gbfuzz", MFD_CLOEXEC);
        Check(fd_ >= 0, "memfd_create");
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
            Check(n > 0, "write to memfd");
            done += n;
        }
        path_ = QStringLiteral("/proc/self/fd/%1").arg(fd_);
    }
    ~MemFile() { ::close(fd_); }
    MemFile(const MemFile &) = delete;
    MemFile &operator=(const MemFile &) = delete;
    const QString &Path() const { return path_; }
    int64_t Size() const
    {
        struct stat st {};
        return ::fstat(fd_, &st) == 0 ? st.st_size : -1;
    }
    void Truncate() { Check(::ftruncate(fd_, 0) == 0, "ftruncate"); }

private:
    int fd_ = -1;
    QString path_;
};

// The most a block may yield: its unpacked size, or the rest of the file for
// a plain block with both sizes 0; never more than the file can inflate to.
int64_t MostFromBlock(int32_t size, int32_t packed, int64_t fileSize)
{
    const int64_t claimed = (size == 0 && packed == 0) ? fileSize : std::max<int32_t>(size, 0);
    return std::min(claimed, fileSize * 1032 + 65536);
}

template <typename Record>
void CheckFileExtraction(MemFile &out, const Record &r, int64_t fileSize)
{
    Check(out.Size() <= MostFromBlock(r.DataSize, r.PackedSize, fileSize), "file extraction within its record");
    out.Truncate();
}

} // namespace

void CheckPackageInput(const QByteArray &bytes)
{
    const MemFile saver(bytes);
    MemFile out;
    gb::TPackage pkg;
    if (!gb::ReadPackageFile(saver.Path(), gb::TReadScope::FullScreen, pkg))
        return;
    const int64_t fileSize = bytes.size();
    pkg.language.Translate("Close");

    for (size_t i = 0; i < std::min(pkg.namedData.size(), kRecordsTried); ++i) {
        const QByteArray &key = pkg.namedData[i].EntryKey;
        Check(gb::FindNamedData(pkg, key) >= 0, "a key of the table is found");
        gb::TMemoryStream stream;
        int32_t value = 0;
        try {
            // A position outside the file is an input/output error for the caller.
            if (gb::ReadItemStream(pkg, stream, key))
                Check(stream.data.size() <= fileSize && stream.position == 0, "named data within the file");
            gb::ReadItemInteger(pkg, value, key);
        } catch (const std::runtime_error &) {
        }
    }

    for (size_t i = 0; i < std::min(pkg.items.size(), kRecordsTried); ++i) {
        const gb::TItemRecord &r = pkg.items[i];
        gb::TMemoryStream stream;
        gb::ExtractItemToStream(pkg, int(i), stream);
        Check(stream.position == 0, "stream back at the start of the block");
        Check(stream.data.size() <= MostFromBlock(r.DataSize, r.PackedSize, fileSize), "item within its record");
        Check(stream.data.capacity() <= std::max<int64_t>(stream.data.size(), 1) + fileSize * 1032 + 65536,
              "no reservation beyond what the file can inflate to");
        gb::TMemoryStream shown;
        gb::ExtractShowItem(pkg, int(i), shown);
        Check(gb::IsFlashExt(r.Ext) || gb::IsVideoExt(r.Ext) || shown.data.size() <= gb::MaxPictureBytes(),
              "a picture never beyond what the decoders accept");
        gb::ExtractItemToFile(pkg, int(i), out.Path());
        CheckFileExtraction(out, r, fileSize);
    }
    for (size_t i = 0; i < std::min(pkg.masks.size(), kRecordsTried); ++i) {
        gb::TBitmap32 target(2, 2);
        if (!gb::LoadMask(pkg, int(i), target))
            Check(target.width() == 2 && target.height() == 2, "a failed mask leaves the target");
    }
    for (size_t i = 0; i < std::min(pkg.sounds.size(), kRecordsTried); ++i) {
        gb::ExtractEnterSoundToFile(pkg, int(i), out.Path());
        CheckFileExtraction(out, pkg.sounds[i], fileSize);
    }
}

} // namespace gbfuzz
