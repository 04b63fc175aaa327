#include "tools/picture_check.h"

#include "display/image_decode.h"

#include <QFile>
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

QString Decode(const TManifestPicture &p)
{
    QFile f(p.path);
    if (!f.open(QIODevice::ReadOnly))
        return f.errorString();
    TDecodedPicture decoded;
    QString why;
    // As small as the decoder allows: a JPEG is then decoded at 1/8 scale, as
    // the engine does for pictures much larger than the screen. Every byte of
    // its data is still read, at a fraction of the work.
    const TDrawSizeFn tiny = [](const QSize &) { return QSize(1, 1); };
    if (!DecodePicture(f.readAll(), p.ext, decoded, &why, tiny))
        return why.isEmpty() ? QStringLiteral("not a picture the engine can show") : why;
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
