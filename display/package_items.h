#pragma once
// The show's items: what the show needs to know of each (TItemInfo) and its
// bytes, read through TItemSource. TPackageItems reads them from the saver's
// package; tests keep an in-memory source.
#include "display/labels.h"
#include "gfx/bitmap32.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace gb {

struct TPackage;

// What the show needs to know of one item.
struct TItemInfo {
    QString Ext;
    int32_t ItemSeconds = -1;
    int32_t ItemStretch = -1;
    int32_t MaskIndex = -1;
    int32_t EnterSoundIndex = -1;
    int32_t PictureFlags = 0;
    std::string ItemEffects;
    int32_t ItemEffectSpeed = -1;
    TLabelStyle Label;
};

// Writing an item's data to a file, ready to run on any thread: it holds
// copies of what it reads, so the show's item table may change meanwhile.
struct TItemFileJob {
    int64_t Bytes = 0;  // what it writes; large jobs run off the main thread
    // True when every byte was written; cancel stops it between chunks.
    std::function<bool(const std::atomic<bool> &cancel)> Run;
};

class TItemSource {
public:
    virtual ~TItemSource() = default;
    virtual int ItemCount() = 0;
    virtual bool ItemInfo(int index, TItemInfo &out) = 0;
    // The item's bytes (inflated, or read from its extra local file).
    virtual bool ItemData(int index, QByteArray &out) = 0;
    // The item's bytes into a file (videos, which the player reads from
    // one). By default the data is taken here and the job only writes it.
    virtual TItemFileJob ItemFileJob(int index, const QString &path);
    virtual bool LoadMask(int maskIndex, TBitmap32 &out) { return false; }
    // The item table held in memory: a Flash item's time from its next showing on.
    virtual void SetItemSeconds(int index, int32_t seconds) {}
};

// The items of the saver's package (media updates join it as they come).
class TPackageItems : public TItemSource {
public:
    explicit TPackageItems(TPackage &pkg) : pkg_(pkg) {}

    int ItemCount() override;
    bool ItemInfo(int index, TItemInfo &out) override;
    // A picture is never inflated past what the decoders accept.
    bool ItemData(int index, QByteArray &out) override;
    TItemFileJob ItemFileJob(int index, const QString &path) override;
    bool LoadMask(int maskIndex, TBitmap32 &out) override;
    void SetItemSeconds(int index, int32_t seconds) override;

private:
    TPackage &pkg_;
};

} // namespace gb
