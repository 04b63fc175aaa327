#pragma once
// Where applied updates live: the stored media files in the user's data
// folder and the "\Updates" record of the key store, one numbered entry per
// file ("url0", "active0", ...).
#include <QByteArray>
#include <QString>

#include <functional>

namespace gb {

class TRegistry;

// Replaces / \ : * ? " < > | by "_".
QString SafeFileName(const QString &name);

// SafeFileName(name), and a name that names no folder of its own ("", ".",
// "..") with its dots as "_" ("_", "_", "__").
QString SafeFolderName(const QString &name);

// The data folder + "/Glimmerbox/" + SafeFolderName(saverName) + "/"; empty
// when the data folder is unknown. Always inside "Glimmerbox".
QString UpdateStorageFolder(const QString &saverName);

// Where the saver's copies of its news feeds and update description are
// kept (http_cache.h): the cache folder + "/" + SafeFolderName(saverName) +
// "/http".
QString DownloadCacheFolder(const QString &saverName);

// Writes data into folder under SafeFileName(fileName), or "0" + it, "1" +
// it ... when that name is taken. The file appears only complete (written
// under a temporary name, then renamed), so a cut run never leaves half a
// picture. A name that would name nothing or leave the folder ("", ".",
// "..") is refused. False on any fault; name is the stored file's name.
bool StoreUpdateFile(const QString &folder, const QString &fileName, const QByteArray &data, QString &name);

// Calls visit(n) for each entry n = 0, 1, ... of the open "\Updates" key
// until "url"n or "active"n is missing, visit returns false, or a value reads
// as missing or wrong-typed (the record ends there).
void ForEachUpdateEntry(const TRegistry &updates, const std::function<bool(int n)> &visit);

// Index of the entry whose "url" is url exactly (letter case counts), else
// the first free index: the entries end at the first n without "url"n or
// "active"n. The "\Updates" key must be open.
int FindUpdateEntry(const TRegistry &updates, const QByteArray &url);

// Sets "active"n false on the first entry whose "url" equals url without
// regard to letter case. The key must be open. False when none matched.
bool DeactivateUpdateEntry(TRegistry &updates, const QByteArray &url);

} // namespace gb
