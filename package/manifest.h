#pragma once
// The builder's manifest: a JSON file that names every part of a saver. See
// README.md ("Building a saver") for the format.
#include "package/writer.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <vector>

namespace gb {

// A picture the manifest names, for the builder to decode before it writes.
struct TManifestPicture {
    enum Kind { Item, Mask, Logo, ExitBanner, BackImage, Preview, Banner } kind;
    int index = 0;   // of the item or mask in the manifest
    QString where;   // "items[3]", "logo", ...
    QString path;    // absolute
    QString ext;     // with its dot, as written
    bool fromFolder = false; // one of a folder entry's files, not named one by one
};

// What the builder needs besides the content: every file the manifest named
// (the manifest first) and the pictures among them.
struct TManifestInfo {
    QStringList inputFiles;
    std::vector<TManifestPicture> pictures;
    QStringList skipped; // files of folder entries left out: "\"path\": why"
};

// Reads a manifest; relative file names are taken from the manifest's folder.
// Small parts (texts, logo, banners, named data) are read into content; items,
// masks, sounds and melodies are named by path and read when written.
// False with a message for the author on any fault: a missing or empty file,
// a number that is not whole or out of its field's range, a value of the wrong
// type, a string over its limit, a key over 16 characters, an unknown
// extension or field.
bool LoadManifest(const QString &manifestPath, TPackageContent &content, QString *error,
                  TManifestInfo *info = nullptr);

// Leaves the given pictures out of content: items and masks are dropped (the
// other masks renumbered, items that used a dropped mask go without), the
// logo, banners, background and preview emptied.
// The same for a manifest held in memory; relative file names are taken from
// folder.
bool LoadManifestObject(const QJsonObject &root, const QString &folder, TPackageContent &content, QString *error,
                        TManifestInfo *info = nullptr);

// The manifest of a saver made of one folder: its pictures and videos as
// items, its sounds as melodies, with defaults that look good (every picture
// fitted to the screen and moving, gentle transitions, captions at the bottom
// when asked for). effects: a list of effect numbers, "all", or undefined for
// the default set.
struct TFolderShow {
    QString folder;
    int seconds = 6;
    QJsonValue effects{QJsonValue::Undefined};
    bool captions = false;
};
QJsonObject FolderManifest(const TFolderShow &show);

// The order of a folder's files, as a file manager lists them and the same
// under every locale: runs of digits compare as numbers ("img_9" before
// "img_10"), letters without regard to case. Negative, 0 or positive.
int FileNameOrder(const QString &a, const QString &b);

void LeaveOutPictures(TPackageContent &content, const std::vector<TManifestPicture> &broken);

// What builds but is likely not what the author meant, one line each for the
// builder to print: a saver without items, a header that turns every exit
// default off.
QStringList ManifestWarnings(const TPackageContent &content);

// Prints a saver's header fields, tables, strings and named-data keys.
bool DumpSaver(const QString &saverPath, QString &out, QString *error);

} // namespace gb
