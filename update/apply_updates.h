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
    // Given the extension with its dot, as package items hold it (".swf").
    std::function<bool(const QString &ext)> IsFlashOrVideo;
    // While set, the commands leave "\Updates" open and EndUpdateBatch writes
    // all their changes at once: the record of a long-used saver holds
    // thousands of values, and the store is rewritten whole on every write.
    bool Batch = false;

    TUpdateTarget() = default;
    TUpdateTarget(const TUpdateTarget &) = delete;
    TUpdateTarget &operator=(const TUpdateTarget &) = delete;
    ~TUpdateTarget();  // ends a batch still open
};

// The label and size parameters of a command, as the record stores them.
QHash<QString, QString> UpdateParams(const TUpdateCommand &c);

// The extension of a stored file as items hold it: with its dot (".jpg"),
// empty without one.
QByteArray StoredFileExt(const QString &path);

void ApplyAddCommand(const TUpdateTarget &target, const TUpdateCommand &c);
void ApplyDeleteCommand(const TUpdateTarget &target, const TUpdateCommand &c);
// Writes what the batch's commands changed and ends the batch.
void EndUpdateBatch(TUpdateTarget &target);
// Adds the active stored files whose file is still there.
void LoadStoredUpdates(const TUpdateTarget &target);
// Fills the thread's known list from the record.
void AddKnownUrls(const TUpdateTarget &target, TMediaUpdateThread &thread);

// The run's media update, not started yet (StartUpdate): null when the user
// turned updates off (the setting "DisableAutoupdate"), the package's
// AutoUpdate is off or the package names no update address. Else a thread
// that frees itself when it ends, knows the record's URLs and hands its
// commands to target as one batch, written when the last is applied.
TMediaUpdateThread *CreateMediaUpdate(TUpdateTarget &target, const QByteArray &updateUrlAnsi,
                                      bool disableAutoupdate, bool autoUpdate);

} // namespace gb
