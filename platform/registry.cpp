/*
 * Keeps a case-insensitive tree of keys and typed values in one text file. Opening a key loads the
 * whole file into snapshot_, and reads are served from it. Each write updates snapshot_ and also
 * records the change in pending_. Commit takes the lock, reloads the current file, applies only
 * pending_ to the open key, and has Save write a full copy that is renamed over the store.
 * DeleteKey follows the same lock, load and save path. Load rejects any file holding bytes that
 * Save never writes.
 */
#include "platform/registry.h"

#include "platform/folders.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace gb {
namespace {

// Turns a path given with either slash into the stored form, e.g. "/Software/Glimmerbox/" becomes
// "Software\Glimmerbox".
QByteArray NormalisePath(QByteArray path)
{
    path.replace('/', '\\');
    while (path.startsWith('\\'))
        path.remove(0, 1);
    while (path.endsWith('\\'))
        path.chop(1);
    return path;
}

// Lower-cased names are the map keys, which is what makes key and value lookups case-insensitive.
QByteArray Lower(const QByteArray &s) { return s.toLower(); }

// Bytes outside printable ASCII, quotes, brackets and backslashes are
// written as \xHH so every byte string survives the text form exactly.
QByteArray Escape(const QByteArray &s)
{
    QByteArray out;
    for (char ch : s) {
        const auto c = uint8_t(ch);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '[' && c != ']') {
            out.append(ch);
        } else {
            static const char hex[] = "0123456789abcdef";
            out.append("\\x");
            // High nibble, then low nibble: a line feed (0x0a) becomes the four characters \x0a.
            out.append(hex[c >> 4]);
            out.append(hex[c & 15]);
        }
    }
    return out;
}

// Inverse of Escape. Each backslash must start \x and two hex digits, otherwise it returns false
// with out partly filled.
bool Unescape(const QByteArray &s, QByteArray &out)
{
    out.clear();
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out.append(s[i]);
            continue;
        }
        // Needs s[i + 3] to exist: "\x4" at the end of the text fails, while "\x41" of size 4
        // passes with i + 3 = 3.
        if (i + 3 >= s.size() || s[i + 1] != 'x')
            return false;
        bool ok = false;
        const int v = s.mid(i + 2, 2).toInt(&ok, 16);
        if (!ok)
            return false;
        out.append(char(v));
        // Together with the loop's ++i, this skips all four characters of the escape.
        i += 3;
    }
    return true;
}

// Advisory lock held while a writer merges and replaces the store.
class FileLock {
public:
    explicit FileLock(const QString &path)
    {
        // flock blocks until the process holding the lock releases it.
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            ::flock(fd_, LOCK_EX);
    }
    // Lives for the whole scope, so one lock covers a writer's load, merge and rename together.
    ~FileLock()
    {
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_UN);
            ::close(fd_);
        }
    }

private:
    int fd_ = -1;
};

// A write of the store goes to a whole copy named STORE.saving-XXXXXX that
// is renamed over the store; a kill between the two leaves the copy for good.
// The name is ours alone, so no file of the user's (a STORE.backup, say) is
// ever taken for such a copy.
const QString kSavingInfix = QStringLiteral(".saving-");

// Removes what a killed write left. Only called under the store's lock, when
// no other writer can be half-way.
void RemoveStaleCopies(const QString &store)
{
    const QFileInfo info(store);
    // The glob below only pre-filters. The pattern also demands exactly the six letters or digits
    // that QTemporaryFile puts in place of XXXXXX.
    const QRegularExpression shape(QStringLiteral("^%1%2[A-Za-z0-9]{6}$")
                                       .arg(QRegularExpression::escape(info.fileName()),
                                            QRegularExpression::escape(kSavingInfix)));
    const QDir dir = info.absoluteDir();
    // Hidden is needed for a store whose name starts with a dot. Links are left in place.
    for (const QFileInfo &f : dir.entryInfoList({info.fileName() + kSavingInfix + QStringLiteral("*")},
                                                QDir::Files | QDir::Hidden | QDir::System))
        if (!f.isSymLink() && shape.match(f.fileName()).hasMatch())
            QFile::remove(f.absoluteFilePath());
}

} // namespace

TRegistry::TRegistry(QString file) : file_(file.isEmpty() ? DefaultFile() : std::move(file)) {}

// Destroying the registry commits the open key's pending changes; whether they were written is not
// reported.
TRegistry::~TRegistry() { CloseKey(); }

QString TRegistry::DefaultFile() { return GetConfigFolder() + QStringLiteral("/registry.txt"); }

// Both outputs are cleared first, so any early return leaves no keys. A missing file counts as an
// empty store, which lets the first save create it.
TRegistry::LoadResult TRegistry::Load(Keys &keys, QByteArray *kept) const
{
    keys.clear();
    if (kept)
        kept->clear();
    QFile f(file_);
    if (!f.exists())
        return LoadResult::Ok;
    if (!f.open(QIODevice::ReadOnly))
        return LoadResult::Unreadable;
    const QByteArray text = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return LoadResult::Unreadable;
    // Save writes printable ASCII and line breaks only: anything else is not
    // this store (another program's file, binary damage) and is left alone.
    for (char ch : text) {
        const auto c = uint8_t(ch);
        if ((c < 0x20 && c != '\n' && c != '\r' && c != '\t') || c >= 0x7F)
            return LoadResult::NotAStore;
    }
    Values *values = nullptr;
    bool skipping = false; // inside a section whose key line does not decode
    // Lines are split on \n, and the trailing \r is stripped below, so files with CRLF line ends
    // read the same.
    for (QByteArray line : text.split('\n')) {
        const QByteArray raw = line;
        while (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith('[')) {
            QByteArray path;
            // A key line carries its path escaped, so a backslash inside it arrives as \x5c:
            // "[Software\x5cDemo]" decodes to Software\Demo.
            skipping = !line.endsWith(']') || !Unescape(line.mid(1, line.size() - 2), path);
            // Cleared before the check, so values after a bad key line never land in the previous
            // key.
            values = nullptr;
            if (!skipping) {
                // Sections whose paths differ only in case merge into one entry, and the spelling
                // of the last one is kept.
                auto &entry = keys[Lower(path)];
                entry.first = path;
                values = &entry.second;
                continue;
            }
        }
        // A section that cannot be decoded is skipped whole (its values must
        // not land under the key before it) and kept verbatim for the next save.
        if (skipping) {
            // raw still holds any \r, so a kept section is written back byte for byte. Blank lines
            // inside it are dropped.
            if (kept && !line.isEmpty())
                kept->append(raw + '\n');
            continue;
        }
        // Comment lines are not kept; Save writes its own header each time.
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        // "name"=dword:XXXXXXXX or "name"=str:"..."
        if (!values || !line.startsWith('"'))
            continue;
        // Escape never leaves a bare quote in a name, so the first "= marks the name's end.
        const qsizetype close = line.indexOf("\"=", 1);
        if (close < 0)
            continue;
        TRegValue v;
        if (!Unescape(line.mid(1, close - 1), v.name))
            continue;
        const QByteArray rest = line.mid(close + 2);
        if (rest.startsWith("dword:")) {
            bool ok = false;
            // Hex without a prefix, e.g. "dword:ffffffff" gives 4294967295, which ReadInteger
            // returns as -1.
            v.dword = rest.mid(6).toUInt(&ok, 16);
            if (!ok)
                continue;
            v.type = TRegDataType::Dword;
        } else if (rest.startsWith("str:\"") && rest.endsWith('"') && rest.size() >= 6) {
            if (!Unescape(rest.mid(5, rest.size() - 6), v.bytes))
                continue;
            v.type = TRegDataType::String;
        } else {
            continue;
        }
        (*values)[Lower(v.name)] = v;
    }
    return LoadResult::Ok;
}

bool TRegistry::LoadForWrite(Keys &keys, QByteArray &kept) const
{
    switch (Load(keys, &kept)) {
    case LoadResult::Ok:
        return true;
    case LoadResult::Unreadable:
        std::fprintf(stderr, "glimmerbox: settings not saved: %s cannot be read\n", qPrintable(file_));
        return false;
    case LoadResult::NotAStore:
        std::fprintf(stderr, "glimmerbox: settings not saved: %s is not a settings store\n", qPrintable(file_));
        return false;
    }
    return false;
}

bool TRegistry::Save(const Keys &keys, const QByteArray &kept) const
{
    // The copy is made in the store's own folder, so rename stays on one file system and replaces
    // the store in a single step.
    QDir().mkpath(QFileInfo(file_).path());
    RemoveStaleCopies(file_);
    QTemporaryFile f(file_ + kSavingInfix + QStringLiteral("XXXXXX"));
    if (!f.open())
        return false;
    f.write("; Glimmerbox settings. Strings are bytes; \\xHH escapes the others.\n");
    // The map is ordered by lower-case path, so a key is written before its sub-keys, e.g.
    // "software" before "software\demo".
    for (const auto &[lower, entry] : keys) {
        f.write("\n[" + Escape(entry.first) + "]\n");
        for (const auto &[vlower, v] : entry.second) {
            f.write("\"" + Escape(v.name) + "\"=");
            // Always eight hex digits: 255 is written as 000000ff.
            if (v.type == TRegDataType::Dword)
                f.write("dword:" + QByteArray::number(v.dword, 16).rightJustified(8, '0') + "\n");
            else
                f.write("str:\"" + Escape(v.bytes) + "\"\n");
        }
    }
    // Undecodable sections go back at the end, after a blank line, unchanged.
    if (!kept.isEmpty())
        f.write("\n" + kept);
    // On disk before it replaces the store, so a crash leaves the old store
    // or the new one, never a torn file.
    const bool written = f.flush() && ::fsync(f.handle()) == 0 &&
                         ::rename(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(file_).constData()) == 0;
    // autoRemove is still set, so the copy is deleted when f goes out of scope.
    if (!written) {
        std::fprintf(stderr, "glimmerbox: settings not saved: cannot write %s\n", qPrintable(file_));
        return false;
    }
    f.setAutoRemove(false);  // its name is the store's now
    return true;
}

bool TRegistry::OpenKey(const QByteArray &path, bool canCreate)
{
    // Commits the previously open key first; its result is not checked here.
    CloseKey();
    // The result is ignored. An unreadable store leaves an empty snapshot, because Load clears it
    // first.
    Load(snapshot_);
    const QByteArray p = NormalisePath(path);
    const bool exists = snapshot_.count(Lower(p)) > 0;
    if (!exists && !canCreate)
        return false;
    current_ = Lower(p);
    currentName_ = p;
    // Makes Commit write the new key even though pending_ holds no values.
    createPending_ = !exists;
    if (!exists) {
        // Gives reads an empty key to see before anything is written.
        snapshot_[current_].first = p;
        // A store that cannot be read cannot take a new key either.
        if (!Commit()) {
            current_.clear();
            currentName_.clear();
            pending_.clear();
            createPending_ = false;
            snapshot_.clear();
            return false;
        }
    }
    return true;
}

bool TRegistry::IsKeyOpen(const QByteArray &path) const
{
    return !current_.isEmpty() && current_ == Lower(NormalisePath(path));
}

bool TRegistry::OpenKeyReadOnly(const QByteArray &path) { return OpenKey(path, false); }

// Reads the file as it is now, not the snapshot. An unreadable store reports false.
bool TRegistry::KeyExists(const QByteArray &path)
{
    Keys keys;
    Load(keys);
    return keys.count(Lower(NormalisePath(path))) > 0;
}

bool TRegistry::DeleteKey(const QByteArray &path)
{
    const QByteArray lower = Lower(NormalisePath(path));
    FileLock lock(file_ + QStringLiteral(".lock"));
    Keys keys;
    QByteArray kept;
    if (!LoadForWrite(keys, kept))
        return false;
    bool found = false;
    for (auto it = keys.begin(); it != keys.end();) {
        // The prefix includes the separator, so deleting "software\demo" removes "software\demo\x"
        // but not "software\demos".
        if (it->first == lower || it->first.startsWith(lower + '\\')) {
            it = keys.erase(it);
            found = true;
        } else {
            ++it;
        }
    }
    // Nothing matched: false, and the file is not rewritten.
    if (found)
        return Save(keys, kept);
    return false;
}

bool TRegistry::Commit()
{
    // Nothing open or nothing changed: no lock is taken and no file is written.
    if (current_.isEmpty() || (pending_.empty() && !createPending_))
        return true;
    FileLock lock(file_ + QStringLiteral(".lock"));
    Keys keys;
    QByteArray kept;
    // A store that exists but cannot be read as a whole is never replaced:
    // the merge would write only the open key over everyone else's.
    if (!LoadForWrite(keys, kept)) {
        // The changes are dropped, so a later Commit does not retry them.
        pending_.clear();
        createPending_ = false;
        return false;
    }
    // Recreates the key if another process removed it after this one opened it.
    auto &entry = keys[current_];
    // An existing key keeps the spelling already in the file; currentName_ only names a new key.
    if (entry.first.isEmpty())
        entry.first = currentName_;
    // Only names changed here are touched, so values that others wrote to the same key in the
    // meantime survive.
    for (const auto &[lower, change] : pending_) {
        if (change)
            entry.second[lower] = *change;
        else
            entry.second.erase(lower);
    }
    const bool saved = Save(keys, kept);
    // Cleared even when Save failed.
    pending_.clear();
    createPending_ = false;
    return saved;
}

bool TRegistry::CloseKey()
{
    const bool saved = Commit();
    current_.clear();
    currentName_.clear();
    return saved;
}

// Reads come from the snapshot: the file as it was at OpenKey, plus this object's own writes and
// deletes.
const TRegistry::Values *TRegistry::CurrentValues() const
{
    auto it = snapshot_.find(current_);
    return it == snapshot_.end() ? nullptr : &it->second.second;
}

bool TRegistry::ValueExists(const QByteArray &name) const { return GetDataType(name) != TRegDataType::None; }

TRegDataType TRegistry::GetDataType(const QByteArray &name) const
{
    const Values *values = CurrentValues();
    if (!values)
        return TRegDataType::None;
    auto it = values->find(Lower(name));
    return it == values->end() ? TRegDataType::None : it->second.type;
}

// In lower-case name order, each spelled as it was last written.
QList<QByteArray> TRegistry::GetValueNames() const
{
    QList<QByteArray> names;
    if (const Values *values = CurrentValues())
        for (const auto &[lower, v] : *values)
            names.append(v.name);
    return names;
}

// Opening "software" with keys Software\A\B and Software\C gives "A" and "C", in the stored
// spelling.
QList<QByteArray> TRegistry::GetKeyNames() const
{
    QList<QByteArray> names;
    const QByteArray prefix = current_ + '\\';
    for (const auto &[lower, entry] : snapshot_) {
        if (!lower.startsWith(prefix))
            continue;
        const QByteArray rest = entry.first.mid(prefix.size());
        const QByteArray child = rest.left(rest.indexOf('\\') < 0 ? rest.size() : rest.indexOf('\\'));
        if (!names.contains(child))
            names.append(child);
    }
    return names;
}

int32_t TRegistry::ReadInteger(const QByteArray &name) const
{
    const Values *values = CurrentValues();
    // When values is null the iterator is never compared, because the check below tests values
    // first.
    auto it = values ? values->find(Lower(name)) : Values::const_iterator();
    if (!values || it == values->end())
        throw TRegistryError("missing value " + name.toStdString());
    if (it->second.type != TRegDataType::Dword)
        throw TRegistryError("value of the wrong type: " + name.toStdString());
    // The stored 32 bits are reinterpreted, so 0xffffffff reads as -1.
    return int32_t(it->second.dword);
}

QByteArray TRegistry::ReadString(const QByteArray &name) const
{
    const Values *values = CurrentValues();
    auto it = values ? values->find(Lower(name)) : Values::const_iterator();
    if (!values || it == values->end())
        throw TRegistryError("missing value " + name.toStdString());
    if (it->second.type != TRegDataType::String)
        throw TRegistryError("value of the wrong type: " + name.toStdString());
    return it->second.bytes;
}

void TRegistry::WriteInteger(const QByteArray &name, int32_t value)
{
    if (current_.isEmpty())
        throw TRegistryError("no key open");
    // Stored as uint32_t: -1 becomes 0xffffffff, written as ffffffff.
    TRegValue v{name, TRegDataType::Dword, uint32_t(value), {}};
    // The snapshot makes the value readable at once; pending_ carries it into the file at Commit.
    snapshot_[current_].second[Lower(name)] = v;
    pending_[Lower(name)] = v;
}

void TRegistry::WriteString(const QByteArray &name, const QByteArray &value)
{
    if (current_.isEmpty())
        throw TRegistryError("no key open");
    TRegValue v{name, TRegDataType::String, 0, value};
    snapshot_[current_].second[Lower(name)] = v;
    pending_[Lower(name)] = v;
}

bool TRegistry::DeleteValue(const QByteArray &name)
{
    // Also false when no key is open, so the erase below never runs without a key.
    if (!ValueExists(name))
        return false;
    snapshot_[current_].second.erase(Lower(name));
    // nullopt tells Commit to erase the name from the file's copy of the key.
    pending_[Lower(name)] = std::nullopt;
    return true;
}

} // namespace gb
