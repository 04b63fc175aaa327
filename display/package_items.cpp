/*
 * Serves the show's items from the package in memory: the item count, each item's info copied from
 * its record, its extracted bytes, and jobs that write those bytes to a file. The default file job
 * extracts the data at once and only writes it when run. TPackageItems' job instead carries a
 * one-item copy of the package and extracts from that when run. Item indexes are checked against
 * ItemCount before use.
 */
#include "display/package_items.h"

#include "package/extract.h"
#include "package/loaders.h"
#include "package/reader.h"
#include "platform/ansi.h"

#include <QFile>

namespace gb {

TItemFileJob TItemSource::ItemFileJob(int index, const QString &path)
{
    QByteArray data;
    // When the data cannot be had, the job reports zero bytes and its Run only returns false.
    if (!ItemData(index, data))
        return {0, [](const std::atomic<bool> &) { return false; }};
    const int64_t bytes = data.size();
    // The lambda holds its own data and path; a failed open or short write makes Run false.
    return {bytes, [data, path](const std::atomic<bool> &) {
                QFile file(path);
                return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
            }};
}

int TPackageItems::ItemCount() { return static_cast<int>(pkg_.items.size()); }

bool TPackageItems::ItemInfo(int index, TItemInfo &out)
{
    if (index < 0 || index >= ItemCount())
        return false;
    const TItemRecord &r = pkg_.items[index];
    // Cleared first so nothing from an earlier use of out remains.
    out = TItemInfo();
    out.Ext = QString::fromLatin1(r.Ext);
    out.ItemSeconds = r.ItemSeconds;
    out.ItemStretch = r.ItemStretch;
    out.MaskIndex = r.MaskIndex;
    out.EnterSoundIndex = r.EnterSoundIndex;
    out.PictureFlags = r.PictureFlags;
    out.ItemEffects = r.ItemEffects.toStdString();
    out.ItemEffectSpeed = r.ItemEffectSpeed;
    TLabelStyle &l = out.Label;
    l.Caption = FromAnsi(r.LabelCaption);
    l.Position = r.LabelPosition;
    l.FontColor = r.LabelFontColor;
    l.BackColor = r.LabelBackColor;
    l.X = r.LabelX;
    l.Y = r.LabelY;
    l.FontName = FromAnsi(r.LabelFontName);
    l.FontStyle = r.LabelFontStyle;
    l.FontSize = r.LabelFontSize;
    l.Transparent = r.LabelTransparent != 0;
    l.Antialiased = r.LabelAntialiased != 0;
    l.Shadow = r.LabelShadow != 0;
    return true;
}

bool TPackageItems::ItemData(int index, QByteArray &out)
{
    if (index < 0 || index >= ItemCount())
        return false;
    TMemoryStream stream;
    ExtractShowItem(pkg_, index, stream);
    out = stream.data;
    // An extraction that yields no bytes counts as failure.
    return !out.isEmpty();
}

TItemFileJob TPackageItems::ItemFileJob(int index, const QString &path)
{
    if (index < 0 || index >= ItemCount())
        return {};
    // Media updates may add items while the job runs: it reads a copy.
    return {ItemDataSize(pkg_, index),
            [one = SingleItemPackage(pkg_, index), path](const std::atomic<bool> &cancel) {
                // Index 0, because the copy holds only this item; cancel is passed so extraction
                // can stop early.
                return ExtractItemToFile(one, 0, path, &cancel);
            }};
}

bool TPackageItems::LoadMask(int maskIndex, TBitmap32 &out)
{
    return gb::LoadMask(pkg_, maskIndex, out);
}

void TPackageItems::SetItemSeconds(int index, int32_t seconds)
{
    // An out-of-range index is ignored without notice.
    if (index >= 0 && index < ItemCount())
        pkg_.items[size_t(index)].ItemSeconds = seconds;
}

} // namespace gb
