#pragma once
// The main window's side of the media update: storing an added file, the
// "\Updates" record, and bringing stored files back on later runs.
#include "update/media_update.h"

#include <QHash>

#include <functional>

namespace gb {

class TRegistry;

// Appends an item read from a stored file, with the label and size
// parameters in text form (the keys of the "\Updates" record).
using TAddItemFn = std::function<void(const QString &path, const QByteArray &ext, const QHash<QString, QString> &)>;

struct TUpdateTarget {
    TRegistry *Registry = nullptr;
    QByteArray UpdatesKey;  // "Software\Glimmerbox\<saver>\Updates"
    QString Folder;         // UpdateStorageFolder of the saver
    TAddItemFn AddItem;
    // Whether a stored file loads as a picture (Flash and video are not asked).
    std::function<bool(const QString &path)> IsPicture;
    std::function<bool(const QString &ext)> IsFlashOrVideo;
};

// The label and size parameters of a command, as the record stores them.
QHash<QString, QString> UpdateParams(const TUpdateCommand &c);

void ApplyAddCommand(const TUpdateTarget &target, const TUpdateCommand &c);
void ApplyDeleteCommand(const TUpdateTarget &target, const TUpdateCommand &c);
// Adds the active stored files whose file is still there.
void LoadStoredUpdates(const TUpdateTarget &target);
// Fills the thread's known list from the record.
void AddKnownUrls(const TUpdateTarget &target, TMediaUpdateThread &thread);

} // namespace gb
