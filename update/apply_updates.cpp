/*
 * Connects the media update thread to the main window's key store and item list. CreateMediaUpdate
 * builds the thread, fills its known URLs from the "\Updates" record and routes its add and delete
 * commands to ApplyAddCommand and ApplyDeleteCommand, which run on the main thread. Inside a batch
 * those commands leave the key open, and EndUpdateBatch closes it once, called from OnCommandsDone
 * or the target's destructor. On later runs LoadStoredUpdates turns the active entries back into
 * items. The thread's handlers hold the TUpdateTarget by reference, so it must outlive them.
 */
#include "update/apply_updates.h"

#include "platform/ansi.h"
#include "platform/registry.h"
#include "update/update_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace gb {
namespace {

// Key-store strings are Windows-1252 bytes like the package's; entries have
// always held the substitute byte where a character does not fit.
QByteArray StoreText(const QString &text) { return ToAnsi(text, TAnsiUnmappable::Substitute); }

// Booleans travel in the parameter hash as "true" or "false" text; ApplyAddCommand turns them back
// by comparing with "true", so any other text reads as false.
QString Flag(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// "\Updates" opened for writing, or left open by the batch's last command.
bool OpenForWrite(const TUpdateTarget &target)
{
    if (!target.Registry)
        return false;
    // In a batch the key stays open from the previous command, so reopening it is skipped; the
    // batch's first command finds it closed and opens it below.
    if (target.Batch && target.Registry->IsKeyOpen(target.UpdatesKey))
        return true;
    return target.Registry->OpenKey(target.UpdatesKey, true);
}

// Commits at once outside a batch; a batch writes at its end.
void DoneWriting(const TUpdateTarget &target)
{
    // Closing the key is what writes it; in a batch the close is left to EndUpdateBatch.
    if (!target.Batch)
        target.Registry->CloseKey();
}

// Record value word -> parameter, in the record's order after "active" and "url".
const char *const kStringWords[] = {"caption",  "labelposition", "fontcolor", "labelx",    "labely",
                                    "labelbg",  "fontname",      "fontsize",  "imagesize", "imagepos"};
// Both lists drive both the writing and the reading of an entry, so a new word must also be a key
// of UpdateParams; each is stored as the word followed by the entry index.
const char *const kBoolWords[] = {"labeltransparent", "labelantialiased", "labelshadow", "fontitalic", "fontbold"};

} // namespace

QHash<QString, QString> UpdateParams(const TUpdateCommand &c)
{
    // The record's "labelbg" holds the command's FontBg.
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

// Destroying the target closes a key that a batch still holds, so the batch's changes are written
// even if OnCommandsDone never ran.
TUpdateTarget::~TUpdateTarget() { EndUpdateBatch(*this); }

QByteArray StoredFileExt(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    // Only the last dot counts: "a.tar.gz" gives ".gz" and "photo" gives an empty array; letter
    // case is kept.
    return suffix.isEmpty() ? QByteArray() : "." + suffix.toLatin1();
}

void ApplyDeleteCommand(const TUpdateTarget &target, const TUpdateCommand &c)
{
    if (!OpenForWrite(target))
        return;
    // The URL goes through the same key form and code page as when it was written, so it meets the
    // stored "url" value.
    DeactivateUpdateEntry(*target.Registry, StoreText(UpdateUrlKey(c.Url)));
    DoneWriting(target);
}

void ApplyAddCommand(const TUpdateTarget &target, const TUpdateCommand &c)
{
    if (!OpenForWrite(target))
        return;
    TRegistry *reg = target.Registry;
    const QByteArray url = StoreText(UpdateUrlKey(c.Url));
    // Looked up before the file is stored: the index of the entry already holding this URL, which
    // is then overwritten, or else the first free index, which appends. With entries 0 to 2 and no
    // match, n is 3.
    const int n = FindUpdateEntry(*reg, url);
    QString name;
    // An empty download or a failed store ends here without an entry, so the URL stays unknown to
    // later runs.
    if (c.Data.isEmpty() || !StoreUpdateFile(target.Folder, c.FileName, c.Data, name)) {
        DoneWriting(target);
        return;
    }
    const QString path = QDir(target.Folder).filePath(name);
    const QByteArray ext = StoredFileExt(name);
    // Flash and video skip the picture test; IsFlashOrVideo receives the extension with its dot.
    const bool media = target.IsFlashOrVideo && target.IsFlashOrVideo(QString::fromLatin1(ext));
    if (!media && target.IsPicture && !target.IsPicture(path)) {
        DoneWriting(target);
        return;  // the file stays; no entry, no item
    }
    const QHash<QString, QString> params = UpdateParams(c);
    if (target.AddItem)
        target.AddItem(path, ext, params);
    // Every value of the entry ends in n, for example "caption3" and "active3" when n is 3.
    const QByteArray k = QByteArray::number(n);
    // "active" and "url" together make the entry visible to ForEachUpdateEntry, which stops at the
    // first index missing either.
    reg->WriteBool("active" + k, true);
    reg->WriteString("url" + k, url);
    for (const char *w : kStringWords)
        reg->WriteString(w + k, StoreText(params.value(QLatin1String(w))));
    for (const char *w : kBoolWords)
        reg->WriteBool(w + k, params.value(QLatin1String(w)) == QLatin1String("true"));
    reg->WriteString("fname" + k, StoreText(name));
    // The full path is kept in the local file-name encoding, and LoadStoredUpdates reads it back
    // with decodeName.
    reg->WriteString("fullfname" + k, QFile::encodeName(path));
    DoneWriting(target);
}

void EndUpdateBatch(TUpdateTarget &target)
{
    if (!target.Batch)
        return;
    // Cleared before the close, so a second call, from OnCommandsDone and then the destructor,
    // does nothing.
    target.Batch = false;
    if (target.Registry && target.Registry->IsKeyOpen(target.UpdatesKey))
        target.Registry->CloseKey();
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
        // Entries whose file has gone are skipped but stay in the record.
        if (path.isEmpty() || !QFileInfo::exists(path))
            return true;
        QHash<QString, QString> params;
        // String values are inserted only when present, so a missing one is absent from params
        // rather than empty; the flags are always inserted.
        for (const char *w : kStringWords)
            if (reg->ValueExists(w + k))
                params.insert(QLatin1String(w), FromAnsi(reg->ReadString(w + k)));
        for (const char *w : kBoolWords)
            params.insert(QLatin1String(w), Flag(reg->ReadBool(w + k)));
        if (target.AddItem)
            target.AddItem(path, StoredFileExt(path), params);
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
        // Inactive entries are passed too, so the thread can tell a URL deleted earlier from a new
        // one.
        thread.AddKnownUrl(FromAnsi(reg->ReadString("url" + k)), reg->ReadBool("active" + k));
        return true;
    });
    reg->CloseKey();
}

TMediaUpdateThread *CreateMediaUpdate(TUpdateTarget &target, const QByteArray &updateUrlAnsi,
                                      bool disableAutoupdate, bool autoUpdate)
{
    const QByteArray url = updateUrlAnsi.trimmed();
    // The address is trimmed first, so one made only of spaces counts as absent.
    if (disableAutoupdate || !autoUpdate || url.isEmpty())
        return nullptr;
    auto *t = new TMediaUpdateThread(FromAnsi(url));
    // The thread deletes itself once run ends, so the returned pointer must not be used after
    // that.
    QObject::connect(t, &QThread::finished, t, &QObject::deleteLater);
    // Every download is allowed; the other handlers capture target by reference, so target must
    // stay alive while the thread runs.
    t->OnQueryDownload = [](bool &allowed, TMediaUpdateThread &, const TUpdateCommand &) { allowed = true; };
    t->OnAddCommand = [&target](TMediaUpdateThread &, const TUpdateCommand &c) { ApplyAddCommand(target, c); };
    t->OnDeleteCommand = [&target](TMediaUpdateThread &, const TUpdateCommand &c) { ApplyDeleteCommand(target, c); };
    t->OnCommandsDone = [&target](TMediaUpdateThread &) { EndUpdateBatch(target); };
    AddKnownUrls(target, *t);
    // Set after AddKnownUrls, so that read opens and closes the key normally; from here on the
    // commands keep the key open until EndUpdateBatch.
    target.Batch = true;
    return t;
}

} // namespace gb
