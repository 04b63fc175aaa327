#include "tools/picture_check.h"

#include "display/image_decode.h"
#include "platform/folders.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <tuple>

namespace gb {
namespace {

// A file's identity and state, so the same file under several names, or named
// by many items, is decoded once.
using TFileKey = std::tuple<dev_t, ino_t, off_t, int64_t, QString>;

bool KeyOf(const TManifestPicture &p, TFileKey &key)
{
    struct stat st{};
    if (::stat(QFile::encodeName(p.path).constData(), &st) != 0)
        return false;
    key = {st.st_dev, st.st_ino, st.st_size, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
           p.ext.toUpper()};
    return true;
}

// The largest picture the engine decodes, in pixels: its bitmaps' limit, and
// Qt's allocation limit for the decoded image at 4 bytes a pixel.
int64_t PixelLimit()
{
    int64_t pixels = TBitmap32::kMaxPixels;
    const int64_t qtBytes = int64_t(QImageReader::allocationLimit()) << 20;
    if (qtBytes > 0)
        pixels = std::min(pixels, qtBytes / 4);
    return pixels;
}

// A reason in the author's words when a picture failed because of its size
// (the readers would only say "Unable to read image data"); empty otherwise.
QString OverPixelLimit(const QByteArray &data, const QString &ext)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, ImageFormatForExt(ext));
    const QSize size = reader.size();
    const int64_t pixels = int64_t(size.width()) * size.height();
    if (!size.isValid() || (pixels <= PixelLimit() && size.width() <= TBitmap32::kMaxSide &&
                            size.height() <= TBitmap32::kMaxSide))
        return {};
    return QStringLiteral("%1x%2 is over the pixel limit (at most %3 million pixels, %4 on a side); make it smaller")
        .arg(size.width())
        .arg(size.height())
        .arg(double(PixelLimit()) / 1e6, 0, 'f', 1)
        .arg(TBitmap32::kMaxSide);
}

QString Decode(const TManifestPicture &p)
{
    QFile f;
    QString reason;
    if (!OpenRegularFile(f, p.path, &reason))
        return reason;
    TDecodedPicture decoded;
    QString why;
    // As small as the decoder allows: a JPEG is then decoded at 1/8 scale, as
    // the engine does for pictures much larger than the screen. Every byte of
    // its data is still read, at a fraction of the work.
    const TDrawSizeFn tiny = [](const QSize &) { return QSize(1, 1); };
    const QByteArray data = f.readAll();
    if (!DecodePicture(data, p.ext, decoded, &why, tiny)) {
        const QString limit = OverPixelLimit(data, p.ext);
        return !limit.isEmpty() ? limit : why.isEmpty() ? QStringLiteral("not a picture the engine can show") : why;
    }
    return {};
}

} // namespace

std::vector<TPictureFault> CheckPictures(const std::vector<TManifestPicture> &pictures)
{
    // One job per distinct file; each picture points at its job.
    std::map<TFileKey, size_t> jobOf;
    std::vector<size_t> first;        // a picture that names each job's file
    std::vector<size_t> job(pictures.size());
    std::vector<QString> unreadable(pictures.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
        TFileKey key;
        if (!KeyOf(pictures[i], key)) {
            unreadable[i] = QStringLiteral("cannot read it");
            job[i] = SIZE_MAX;
            continue;
        }
        const auto [it, added] = jobOf.emplace(key, first.size());
        if (added)
            first.push_back(i);
        job[i] = it->second;
    }
    std::vector<QString> reasons(first.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t j; (j = next++) < first.size();)
            reasons[j] = Decode(pictures[first[j]]);
    };
    const size_t threads = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), first.size());
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread &t : pool)
        t.join();

    std::vector<TPictureFault> faults;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const QString reason = job[i] == SIZE_MAX ? unreadable[i] : reasons[job[i]];
        if (!reason.isEmpty())
            faults.push_back({pictures[i], reason});
    }
    return faults;
}

} // namespace gb
