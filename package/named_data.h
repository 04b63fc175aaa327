#pragma once
// Named package data (overlay artwork and parameters) and the data provider
// through which the animated overlays read it.
#include "package/extract.h"

#include <QByteArray>
#include <functional>

namespace gb {

struct TPackage;

// Index of the first entry whose key equals the normalised name, or -1.
int FindNamedData(const TPackage &pkg, const QByteArray &name);

bool ItemExists(const TPackage &pkg, const QByteArray &name);
bool ReadItemStream(const TPackage &pkg, TMemoryStream &stream, const QByteArray &name);
bool ReadItemString(const TPackage &pkg, QByteArray &out, const QByteArray &name);
bool ReadItemInteger(const TPackage &pkg, int32_t &out, const QByteArray &name);

// What the animated overlays may ask of their host.
class TOverlayDataProvider {
public:
    virtual ~TOverlayDataProvider() = default;
    virtual bool ReadItemStream(TMemoryStream &stream, const QByteArray &name) = 0;
    virtual bool ReadItemString(QByteArray &out, const QByteArray &name) = 0;
    virtual bool ReadItemInteger(int32_t &out, const QByteArray &name) = 0;
    virtual bool ItemExists(const QByteArray &name) = 0;
    virtual void NotifyItemChange() = 0;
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
    void NotifyItemChange() override
    {
        if (onItemChange)
            onItemChange();
    }
    std::function<void()> onItemChange;

private:
    const TPackage &pkg_;
};

} // namespace gb
