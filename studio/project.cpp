/*
 * Rewrites every file name a manifest holds through one mapping function, and builds load, save,
 * file listing and the saver build on it. Load maps names to absolute ones against the manifest's
 * folder, and Relative maps them back against whichever file is being written, so saving under a
 * new name moves the relative names with it. BuildProject hands the in-memory manifest to the
 * package loader, refuses an output that is one of the inputs or the engine, drops pictures that
 * fail the check, and writes the saver from a host engine.
 */
#include "studio/project.h"

#include "package/engine_copy.h"
#include "package/manifest.h"
#include "package/writer.h"
#include "platform/folders.h"
#include "tools/picture_check.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTemporaryDir>

namespace gb {
namespace {

// Only string values under the listed keys are mapped; a key that is absent, or that holds a
// number, array or object, is left as it was. o is taken by value, so the caller's object is never
// changed.
QJsonObject MapObject(QJsonObject o, const QStringList &keys, const std::function<QString(const QString &)> &map)
{
    for (const QString &k : keys)
        if (o.value(k).isString())
            o.insert(k, map(o.value(k).toString()));
    return o;
}

// Elements that are not objects are copied through unmapped, so an array of bare strings keeps its
// strings as they are.
QJsonArray MapArray(const QJsonArray &a, const QStringList &keys, const std::function<QString(const QString &)> &map)
{
    QJsonArray out;
    for (const QJsonValue &v : a)
        out.append(v.isObject() ? QJsonValue(MapObject(v.toObject(), keys, map)) : v);
    return out;
}

} // namespace

QJsonObject MapFileNames(QJsonObject root, const std::function<QString(const QString &)> &map)
{
    // Single pictures at the top level, each one name or absent.
    root = MapObject(root, {"preview", "banner", "exitBanner", "logo", "backImage", "flashModule"}, map);
    const QStringList file = {"file"};
    // Items name either a file or a folder, and both are mapped. A missing "items" reads as an
    // empty array, so the result always has an "items" key, even when the input had none.
    root.insert(QLatin1String("items"), MapArray(root.value(QLatin1String("items")).toArray(), {"file", "folder"}, map));
    // These tables are rewritten only when present, so mapping never adds an empty table to a
    // manifest that had none.
    for (const char *key : {"masks", "sounds", "melodies", "named"})
        if (root.contains(QLatin1String(key)))
            root.insert(QLatin1String(key), MapArray(root.value(QLatin1String(key)).toArray(), file, map));
    if (root.contains(QLatin1String("clock")))
        root.insert(QLatin1String("clock"), MapObject(root.value(QLatin1String("clock")).toObject(),
                                                      {"face", "hourHand", "minuteHand", "secondHand"}, map));
    if (root.contains(QLatin1String("calendar")))
        root.insert(QLatin1String("calendar"), MapObject(root.value(QLatin1String("calendar")).toObject(),
                                                         {"background", "todayTop", "todayBackground"}, map));
    return root;
}

// For example, a path of "/home/a/show.json" gives "/home/a". An untitled project falls back to
// the process's current folder.
QString TStudioProject::Folder() const
{
    return path.isEmpty() ? QDir::currentPath() : QFileInfo(path).absolutePath();
}

bool TStudioProject::Load(const QString &file, QString *error)
{
    QFile f;
    QString why;
    if (!OpenRegularFile(f, file, &why)) {
        *error = QStringLiteral("cannot read \"%1\": %2").arg(file, why);
        return false;
    }
    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &perr);
    // A null document means the bytes did not parse. Valid JSON that is an array or a scalar gets
    // its own message instead.
    if (!doc.isObject()) {
        *error = doc.isNull() ? QStringLiteral("\"%1\" is not valid JSON: %2").arg(file, perr.errorString())
                              : QStringLiteral("\"%1\" is not a manifest (a JSON object)").arg(file);
        return false;
    }
    // Relative names are read against the manifest's own folder, not against the current folder.
    const QDir dir = QFileInfo(file).absoluteDir();
    // cleanPath folds "." and ".." segments. For example, "pics/../a.jpg" in a manifest at
    // /p/show.json becomes "/p/a.jpg". A name that is already absolute passes through
    // absoluteFilePath unchanged.
    root = MapFileNames(doc.object(), [&](const QString &name) { return QDir::cleanPath(dir.absoluteFilePath(name)); });
    // Both root and path are set only after every check has passed, so a failed load leaves the
    // project as it was.
    path = QFileInfo(file).absoluteFilePath();
    return true;
}

QJsonObject TStudioProject::Relative(const QString &file) const
{
    const QDir dir = QFileInfo(file).absoluteDir();
    return MapFileNames(root, [&](const QString &name) {
        // A name equal to the folder itself comes back empty. It is written as "." so that a
        // folder item naming the project's folder keeps a name.
        const QString relative = dir.relativeFilePath(name);
        return relative.isEmpty() ? QStringLiteral(".") : relative;
    });
}

QStringList TStudioProject::Files() const
{
    QStringList files;
    // The mapping is used only to visit names: it returns each one unchanged, and the rewritten
    // manifest is thrown away. Names come out in MapFileNames's order: single pictures, items,
    // tables, clock, calendar.
    MapFileNames(root, [&](const QString &name) {
        files.append(name);
        return name;
    });
    return files;
}

bool TStudioProject::Save(const QString &file, QString *error)
{
    // The check comes before anything is written, so saving over a picture or sound the project
    // uses fails instead of replacing it with JSON.
    for (const QString &input : Files())
        if (SameFile(file, input)) {
            *error = QStringLiteral("\"%1\" is a file of the project; save the project under another name").arg(file);
            return false;
        }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any older project file intact.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(Relative(file)).toJson()) < 0 || !out.commit()) {
        *error = QStringLiteral("cannot write \"%1\": %2").arg(file, out.errorString());
        return false;
    }
    // The project's path changes only once the file is committed.
    path = QFileInfo(file).absoluteFilePath();
    return true;
}

TStudioBuild BuildProject(const TStudioProject &project, const QString &output, const QString &engine,
                          const std::function<void(const TWriteProgress &)> &progress,
                          const std::atomic<bool> *cancel)
{
    TStudioBuild result;
    TPackageContent content;
    TManifestInfo info;
    // On failure, LoadManifestObject's message is already in result.error and ok stays false.
    if (!LoadManifestObject(project.root, project.Folder(), content, &result.error, &info))
        return result;
    // The engine is added to the inputs, so a build that would write over the engine is refused as
    // well.
    for (const QString &input : info.inputFiles + QStringList{engine})
        if (SameFile(output, input)) {
            result.error = QStringLiteral("\"%1\" is one of the project's files; choose another saver file").arg(output);
            return result;
        }
    if (!IsEngine(engine)) {
        result.error = QStringLiteral("no Glimmerbox engine at \"%1\"").arg(engine);
        return result;
    }
    std::vector<TManifestPicture> broken;
    // Each faulty picture is reported as "path: reason" and also taken out of content; the build
    // carries on with the rest.
    for (const TPictureFault &f : CheckPictures(info.pictures)) {
        result.leftOut.append(QStringLiteral("%1: %2").arg(f.picture.path, f.reason));
        broken.push_back(f.picture);
    }
    LeaveOutPictures(content, broken);
    for (const QString &s : info.skipped)
        result.leftOut.append(s);
    // This is the last check before writing. WriteSaver is handed the same flag and watches it
    // from then on.
    if (cancel && cancel->load()) {
        result.error = QStringLiteral("the build was cancelled");
        return result;
    }
    // The temporary folder lives until the function returns, which is after WriteSaver has
    // finished with host.
    QTemporaryDir scratch;
    // When no temporary folder can be made, the engine file itself serves as the host.
    const QString host = scratch.isValid() ? StrippedEngine(engine, scratch.path()) : engine;
    // Counted after LeaveOutPictures has run.
    result.items = int(content.items.size());
    result.ok = WriteSaver(host, content, output, &result.error, progress, cancel);
    return result;
}

} // namespace gb
