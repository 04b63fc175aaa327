#pragma once
// Named package data (overlay artwork and parameters) and the data provider
// through which the animated overlays read it.
#include "package/extract.h"

#include <QByteArray>
#include <QList>
#include <functional>

namespace gb {

struct TPackage;

// Index of the first entry whose key equals the normalised name, or -1.
int FindNamedData(const TPackage &pkg, const QByteArray &name);

bool ItemExists(const TPackage &pkg, const QByteArray &name);
// The bytes of entry index; throws when it points outside the file.
QByteArray ReadNamedEntry(const TPackage &pkg, size_t index);
bool ReadItemStream(const TPackage &pkg, TMemoryStream &stream, const QByteArray &name);
bool ReadItemString(const TPackage &pkg, QByteArray &out, const QByteArray &name);
bool ReadItemInteger(const TPackage &pkg, int32_t &out, const QByteArray &name);

// What the animated overlays may ask of their host. The reads may throw when
// an entry points outside the file; the overlays catch that.
class TOverlayDataProvider {
public:
    virtual ~TOverlayDataProvider() = default;
    virtual bool ReadItemStream(TMemoryStream &stream, const QByteArray &name) = 0;
    virtual bool ReadItemString(QByteArray &out, const QByteArray &name) = 0;
    virtual bool ReadItemInteger(int32_t &out, const QByteArray &name) = 0;
    virtual bool ItemExists(const QByteArray &name) = 0;
    // Passes an item change on to every animated overlay of the engine.
    virtual void NotifyItemChange(bool flag) = 0;

    // name=value lines through which the clock and the calendar tell each
    // other where they stand ("ClockPos", "CalendPos"). Empty when absent.
    QByteArray GetSharedValue(const QByteArray &name) const;
    void SetSharedValue(const QByteArray &name, const QByteArray &value);

private:
    QList<QByteArray> shared_;
};

// The provider over the saver's own package.
class TSaverDataProvider : public TOverlayDataProvider {
public:
    explicit TSaverDataProvider(const TPackage &pkg) : pkg_(pkg) {}
    bool ReadItemStream(TMemoryStream &stream, const QByteArray &name) override;
    bool ReadItemString(QByteArray &out, const QByteArray &name) override;
    bool ReadItemInteger(int32_t &out, const QByteArray &name) override;
    bool ItemExists(const QByteArray &name) override;
    // Tells the overlays that a new item has come in.
    void NotifyItemChange(bool flag) override
    {
        if (onItemChange)
            onItemChange(flag);
    }
    std::function<void(bool)> onItemChange;

private:
    const TPackage &pkg_;
};

} // namespace gb
