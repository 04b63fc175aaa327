/*
 * Implements the two byte sources: a regular file read with pread at explicit offsets, and a
 * QByteArray held in memory. Both check the requested range against the size before touching any
 * data, so a read that would run past the end fails as a whole instead of returning part of the
 * range.
 */
#include "package/source.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gb {

TFileSource::TFileSource(const QString &path)
{
    // Opened without blocking and refused unless it is a regular file: a
    // FIFO would block the open (and every read) until a writer came.
    const QByteArray native = QFile::encodeName(path);
    fd_ = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        error_ = S_ISDIR(st.st_mode) ? EISDIR : 0;
        ::close(fd_);
        fd_ = -1;
        return;
    }
    // The size is taken once, at open. readAt checks ranges against this value, so bytes added to
    // the file later are not seen.
    size_ = st.st_size;
}

QString TFileSource::errorString() const
{
    if (isOpen())
        return {};
    // error_ is zero when the open succeeded but the file was not regular, which selects the fixed
    // message.
    return error_ ? QString::fromLocal8Bit(std::strerror(error_)) : QStringLiteral("not a regular file");
}

TFileSource::~TFileSource()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool TFileSource::readAt(int64_t off, char *dst, int64_t n) const
{
    // The test is n > size_ - off rather than off + n > size_, so a huge n cannot overflow the
    // sum.
    if (fd_ < 0 || off < 0 || n < 0 || off > size_ || n > size_ - off)
        return false;
    while (n > 0) {
        // pread may return fewer bytes than asked, and the loop resumes where it stopped. A zero
        // return means the file ended early, and the read fails.
        const ssize_t got = ::pread(fd_, dst, size_t(n), off);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        dst += got;
        off += got;
        n -= got;
    }
    return true;
}

bool TMemorySource::readAt(int64_t off, char *dst, int64_t n) const
{
    if (off < 0 || n < 0 || off > data_.size() || n > data_.size() - off)
        return false;
    std::memcpy(dst, data_.constData() + off, size_t(n));
    return true;
}

} // namespace gb
