/*
 * Turns a downloaded file's text parameters into an item record and appends it to the package,
 * keeping the item table, the extras table and the header's count in step.
 */
#include "display/update_item.h"

#include "display/labels.h"
#include "package/reader.h"
#include "platform/ansi.h"

namespace gb {

void AddUpdateItem(TPackage &pkg, const QString &fileName, const QByteArray &ext,
                   const QHash<QString, QString> &params)
{
    const TUpdateItemFields f = ParseUpdateItemParameters(params);
    TItemRecord r;
    r.DataOffset = r.DataSize = r.PackedSize = 0;
    r.Ext = ext.left(5);
    // -1 marks the timing, mask, sound and effect-speed fields as unset; the item has no data in
    // the package yet.
    r.ItemSeconds = r.MaskIndex = r.EnterSoundIndex = r.ItemEffectSpeed = -1;
    r.PictureFlags = 0;
    r.ItemEffects.clear();
    r.LabelCaption = ToAnsi(f.Label.Caption.left(250));
    r.LabelPosition = f.Label.Position;
    r.LabelFontColor = f.Label.FontColor;
    r.LabelX = f.Label.X;
    r.LabelY = f.Label.Y;
    r.LabelBackColor = f.Label.BackColor;
    r.LabelTransparent = f.Label.Transparent;
    r.LabelAntialiased = f.Label.Antialiased;
    r.LabelShadow = f.Label.Shadow;
    r.LabelFontName = ToAnsi(f.Label.FontName.left(250));
    r.LabelFontSize = f.Label.FontSize;
    r.LabelFontStyle = f.Label.FontStyle;
    r.ItemStretch = f.ItemStretch;
    // Extras is first resized to the item count, so the pushed extra gets the same index as the
    // pushed item.
    pkg.extras.resize(pkg.items.size());
    pkg.items.push_back(r);
    pkg.extras.push_back(TExtraIMGData{fileName});
    pkg.header.ItemCount = static_cast<int32_t>(pkg.items.size());
}

} // namespace gb
