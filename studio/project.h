#pragma once
// Glimmerbox Studio's project: a builder manifest held in memory with every
// file name absolute, saved with file names relative to the project file, so
// a project is also a manifest that glimmerbox-pack builds.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

namespace gb {

struct TWriteProgress;

class TStudioProject {
public:
    QJsonObject root; // the manifest; file names absolute
    QString path;     // the project file; empty while untitled

    // Reads a manifest; its relative file names become absolute.
    bool Load(const QString &file, QString *error);
    // Writes the manifest to file (names relative to its folder) and takes
    // file as the project's path. Refuses to write over any file the project
    // names.
    bool Save(const QString &file, QString *error);
    // The manifest as written to file.
    QJsonObject Relative(const QString &file) const;

    QJsonArray Items() const { return root.value(QLatin1String("items")).toArray(); }
    void SetItems(const QJsonArray &items) { root.insert(QLatin1String("items"), items); }
    // Every file the project names.
    QStringList Files() const;
    // The folder relative names are taken from: the project file's, else the
    // current one.
    QString Folder() const;
};

// Calls map on every file name of a manifest (items, folder entries, masks,
// sounds, melodies, named data, single pictures, clock and calendar artwork)
// and puts back what it returns.
QJsonObject MapFileNames(QJsonObject root, const std::function<QString(const QString &)> &map);

// What a build did: pictures left out because they do not decode ("file:
// reason"), and the message of a failed build.
struct TStudioBuild {
    bool ok = false;
    QString error;
    QStringList leftOut;
    int items = 0;
};

// Builds the project's saver at output from engine: pictures that do not
// decode are left out (listed in leftOut), never failing the build; the
// output may not be any file the project names. A set cancel stops the
// build before its next block and leaves any older output as it was.
TStudioBuild BuildProject(const TStudioProject &project, const QString &output, const QString &engine,
                          const std::function<void(const TWriteProgress &)> &progress,
                          const std::atomic<bool> *cancel);

} // namespace gb
