#pragma once
// Items appended by the media update: a downloaded file with its label and
// size parameters in text form.
#include <QByteArray>
#include <QHash>
#include <QString>

namespace gb {

struct TPackage;

// Appends an item read from fileName to the item table (the item count grows
// by one); its label and size fields come from the text parameters
// ("caption", "labelposition", "fontcolor", ..., "imagesize", "imagepos").
void AddUpdateItem(TPackage &pkg, const QString &fileName, const QByteArray &ext,
                   const QHash<QString, QString> &params);

} // namespace gb
