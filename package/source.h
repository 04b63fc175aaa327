#pragma once
// Random-access byte sources the package reader works over: the saver file
// itself, or a memory buffer (fuzzing, benchmarks).
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace gb {

class TByteSource {
public:
    virtual ~TByteSource() = default;
    virtual int64_t size() const = 0;
    // Reads exactly n bytes at off; false when the range is not inside the source.
    virtual bool readAt(int64_t off, char *dst, int64_t n) const = 0;
};

// The file opened read-only for the lifetime of the object; only a regular
// file opens (a FIFO or a device is refused without waiting on it).
class TFileSource : public TByteSource {
public:
    explicit TFileSource(const QString &path);
    ~TFileSource() override;
    TFileSource(const TFileSource &) = delete;
    TFileSource &operator=(const TFileSource &) = delete;
    bool isOpen() const { return fd_ >= 0; }
    // Why it did not open ("No such file or directory", "not a regular file").
    QString errorString() const;
    int64_t size() const override { return size_; }
    bool readAt(int64_t off, char *dst, int64_t n) const override;

private:
    int fd_ = -1;
    int error_ = 0;
    int64_t size_ = 0;
};

class TMemorySource : public TByteSource {
public:
    explicit TMemorySource(QByteArray data) : data_(std::move(data)) {}
    int64_t size() const override { return data_.size(); }
    bool readAt(int64_t off, char *dst, int64_t n) const override;

private:
    QByteArray data_;
};

} // namespace gb
