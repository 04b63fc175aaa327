#include "update/apply_updates.h"

#include "platform/ansi.h"
#include "platform/registry.h"
#include "update/update_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

namespace gb {
namespace {

// Key-store strings are Windows-1252 bytes like the package's.
QByteArray ToAnsi(const QString &text)
{
    QStringEncoder encode("windows-1252");
    return encode(text);
}

QString Flag(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// Record value word -> parameter, in the record's order after "active" and "url".
const char *const kStringWords[] = {"caption",  "labelposition", "fontcolor", "labelx",    "labely",
                                    "labelbg",  "fontname",      "fontsize",  "imagesize", "imagepos"};
const char *const kBoolWords[] = {"labeltransparent", "labelantialiased", "labelshadow", "fontitalic", "fontbold"};

} // namespace

QHash<QString, QString> UpdateParams(const TUpdateCommand &c)
{
    return {{QStringLiteral("caption"), c.Caption},
            {QStringLiteral("labelposition"), c.LabelPosition},
            {QStringLiteral("fontcolor"), c.FontColor},
            {QStringLiteral("labelx"), c.LabelX},
            {QStringLiteral("labely"), c.LabelY},
            {QStringLiteral("labelbg"), c.FontBg},
            {QStringLiteral("labeltransparent"), Flag(c.Transparent)},
            {QStringLiteral("labelantialiased"), Flag(c.Antialiased)},
            {QStringLiteral("labelshadow"), Flag(c.Shadow)},
            {QStringLiteral("fontname"), c.FontName},
            {QStringLiteral("fontsize"), c.FontSize},
            {QStringLiteral("fontitalic"), Flag(c.Italic)},
            {QStringLiteral("fontbold"), Flag(c.Bold)},
            {QStringLiteral("imagesize"), c.ImageSize},
            {QStringLiteral("imagepos"), c.ImagePos}};
}

void ApplyDeleteCommand(const TUpdateTarget &target, const TUpdateCommand &c)
{
    if (!target.Registry || !target.Registry->OpenKey(target.UpdatesKey, true))
        return;
    DeactivateUpdateEntry(*target.Registry, ToAnsi(c.Url));
    target.Registry->CloseKey();
}

void ApplyAddCommand(const TUpdateTarget &target, const TUpdateCommand &c)
{
    TRegistry *reg = target.Registry;
    if (!reg || !reg->OpenKey(target.UpdatesKey, true))
        return;
    const int n = FindUpdateEntry(*reg, ToAnsi(c.Url));
    QString name;
    if (c.Data.isEmpty() || !StoreUpdateFile(target.Folder, c.FileName, c.Data, name)) {
        reg->CloseKey();
        return;
    }
    const QString path = QDir(target.Folder).filePath(name);
    const QByteArray ext = QFileInfo(name).suffix().toLatin1();
    const bool media = target.IsFlashOrVideo && target.IsFlashOrVideo(QString::fromLatin1(ext));
    if (!media && target.IsPicture && !target.IsPicture(path)) {
        reg->CloseKey();
        return;  // the file stays; no entry, no item
    }
    const QHash<QString, QString> params = UpdateParams(c);
    if (target.AddItem)
        target.AddItem(path, ext, params);
    const QByteArray k = QByteArray::number(n);
    reg->WriteBool("active" + k, true);
    reg->WriteString("url" + k, ToAnsi(c.Url));
    for (const char *w : kStringWords)
        reg->WriteString(w + k, ToAnsi(params.value(QLatin1String(w))));
    for (const char *w : kBoolWords)
        reg->WriteBool(w + k, params.value(QLatin1String(w)) == QLatin1String("true"));
    reg->WriteString("fname" + k, ToAnsi(name));
    reg->WriteString("fullfname" + k, QFile::encodeName(path));
    reg->CloseKey();
}

void LoadStoredUpdates(const TUpdateTarget &target)
{
    TRegistry *reg = target.Registry;
    if (!reg || !reg->OpenKeyReadOnly(target.UpdatesKey))
        return;
    ForEachUpdateEntry(*reg, [&](int n) {
        const QByteArray k = QByteArray::number(n);
        if (!reg->ReadBool("active" + k))
            return true;
        const QString path = QFile::decodeName(reg->ReadString("fullfname" + k));
        if (path.isEmpty() || !QFileInfo::exists(path))
            return true;
        QHash<QString, QString> params;
        for (const char *w : kStringWords)
            if (reg->ValueExists(w + k))
                params.insert(QLatin1String(w), FromAnsi(reg->ReadString(w + k)));
        for (const char *w : kBoolWords)
            params.insert(QLatin1String(w), Flag(reg->ReadBool(w + k)));
        if (target.AddItem)
            target.AddItem(path, QFileInfo(path).suffix().toLatin1(), params);
        return true;
    });
    reg->CloseKey();
}

void AddKnownUrls(const TUpdateTarget &target, TMediaUpdateThread &thread)
{
    TRegistry *reg = target.Registry;
    if (!reg || !reg->OpenKeyReadOnly(target.UpdatesKey))
        return;
    ForEachUpdateEntry(*reg, [&](int n) {
        const QByteArray k = QByteArray::number(n);
        thread.AddKnownUrl(FromAnsi(reg->ReadString("url" + k)), reg->ReadBool("active" + k));
        return true;
    });
    reg->CloseKey();
}

} // namespace gb
