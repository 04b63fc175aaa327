/*
 * Keeps the files and record entries that applied updates leave behind. Names taken from the
 * description pass SafeFileName before they reach the disk, and StoreUpdateFile writes each file
 * atomically under a free name. The record is walked by ForEachUpdateEntry, on which
 * FindUpdateEntry and DeactivateUpdateEntry build; both expect the "\Updates" key to be open
 * already.
 */
#include "update/update_store.h"

#include "platform/folders.h"
#include "platform/registry.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace gb {
QString SafeFileName(const QString &name)
{
    QString out = name;
    for (QChar &c : out)
        if (QStringView(u"/\\:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    return out;
}

namespace {

// Names that, as a path part, stay where they are or leave the folder.
bool NamesNoEntry(const QString &name)
{
    return name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..");
}

} // namespace

QString SafeFolderName(const QString &name)
{
    QString out = SafeFileName(name);
    if (NamesNoEntry(out))
        out = out.isEmpty() ? QStringLiteral("_") : QString(out.size(), QLatin1Char('_'));
    return out;
}

QString UpdateStorageFolder(const QString &saverName)
{
    const QString base = GetAppDataFolder();
    if (base.isEmpty())
        return {};
    return QDir(base).filePath(QStringLiteral("Glimmerbox/") + SafeFolderName(saverName)) + QLatin1Char('/');
}

QString DownloadCacheFolder(const QString &saverName)
{
    // "http" keeps the copies apart from the temporary run folders that the
    // cache folder may hold ("tmp", a saver's name too).
    return GetCacheFolder() + QLatin1Char('/') + SafeFolderName(saverName) + QStringLiteral("/http");
}

bool StoreUpdateFile(const QString &folder, const QString &fileName, const QByteArray &data, QString &name)
{
    name.clear();
    const QString safe = SafeFileName(fileName);
    // SafeFileName has taken out every separator; what is left must still name a file.
    if (folder.isEmpty() || NamesNoEntry(safe))
        return false;
    const QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")))
        return false;
    QString candidate = safe;
    // A taken name gets a number in front: "a.jpg", then "0a.jpg", "1a.jpg" and so on; after
    // 100000 tries the store gives up.
    for (int k = 0; QFileInfo::exists(dir.filePath(candidate)); ++k) {
        if (k == 100000)
            return false;
        candidate = QString::number(k) + safe;
    }
    QSaveFile file(dir.filePath(candidate));
    // QSaveFile writes to a temporary file and renames it only on commit; a short write returns
    // false before the commit.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return false;
    name = candidate;
    return true;
}

void ForEachUpdateEntry(const TRegistry &updates, const std::function<bool(int n)> &visit)
{
    // A registry error while reading ends the walk quietly, as if the record ended there.
    try {
        for (int n = 0;; ++n) {
            const QByteArray k = QByteArray::number(n);
            if (!updates.ValueExists("url" + k) || !updates.ValueExists("active" + k) || !visit(n))
                return;
        }
    } catch (const TRegistryError &) {
    }
}

int FindUpdateEntry(const TRegistry &updates, const QByteArray &url)
{
    // With entries 0 to 2, a match at 1 returns 1, no match returns 3, and an empty record returns
    // 0.
    int found = 0;
    ForEachUpdateEntry(updates, [&](int n) {
        found = n;
        if (updates.ReadString("url" + QByteArray::number(n)) == url)
            return false;
        found = n + 1;
        return true;
    });
    return found;
}

bool DeactivateUpdateEntry(TRegistry &updates, const QByteArray &url)
{
    bool done = false;
    ForEachUpdateEntry(updates, [&](int n) {
        // Both sides are widened as Latin-1 only so they can be compared without case; only the
        // first match is deactivated.
        if (QString::fromLatin1(updates.ReadString("url" + QByteArray::number(n)))
                .compare(QString::fromLatin1(url), Qt::CaseInsensitive) != 0)
            return true;
        updates.WriteBool("active" + QByteArray::number(n), false);
        done = true;
        return false;
    });
    return done;
}

} // namespace gb
