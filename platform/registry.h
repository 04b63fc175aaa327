#pragma once
// The per-user key store: keys with typed values (32-bit numbers and byte
// strings) and sub-keys, in one text file under the config folder. Reads see
// the file as it was when the key was opened; changes are merged into the
// current file and written atomically (temporary file and rename) under a
// lock when the key is closed, so neither a crash nor a second process ever
// leaves a torn file. A store that exists but cannot be read, or holds bytes
// this store never writes, is never replaced. Key and value names compare
// case-insensitively.
#include <QByteArray>
#include <QList>
#include <QString>
#include <map>
#include <optional>
#include <stdexcept>

namespace gb {

// A value of another type than asked for, or a missing value.
struct TRegistryError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class TRegDataType { None, Dword, String };

struct TRegValue {
    QByteArray name;
    TRegDataType type = TRegDataType::None;
    uint32_t dword = 0;
    QByteArray bytes;
};

class TRegistry {
public:
    // file: the store; empty for the user's default store.
    explicit TRegistry(QString file = QString());
    ~TRegistry();
    TRegistry(const TRegistry &) = delete;
    TRegistry &operator=(const TRegistry &) = delete;

    static QString DefaultFile();
    // The store's file: another TRegistry on it (one per thread) sees the
    // same store.
    const QString &File() const { return file_; }

    // Key paths use backslashes ("Software\\Glimmerbox\\Demo"); a leading one is ignored.
    bool OpenKey(const QByteArray &path, bool canCreate);
    bool OpenKeyReadOnly(const QByteArray &path);
    bool KeyExists(const QByteArray &path);
    // Removes a key and its sub-keys at once.
    bool DeleteKey(const QByteArray &path);
    // Commits the changes made to the open key. False (with a message on
    // standard error) when they could not be written; a store that exists
    // but cannot be read or is not a store is then left as it was.
    bool CloseKey();
    bool HasCurrentKey() const { return !current_.isEmpty(); }
    // Whether path is the open key. A writer of many values keeps its key open
    // and closes it once, so the store is written once for the whole batch.
    bool IsKeyOpen(const QByteArray &path) const;

    bool ValueExists(const QByteArray &name) const;
    TRegDataType GetDataType(const QByteArray &name) const;
    QList<QByteArray> GetValueNames() const;
    QList<QByteArray> GetKeyNames() const; // direct sub-keys of the open key

    // Throw TRegistryError when the value is missing or of another type.
    int32_t ReadInteger(const QByteArray &name) const;
    bool ReadBool(const QByteArray &name) const { return ReadInteger(name) != 0; }
    QByteArray ReadString(const QByteArray &name) const;

    void WriteInteger(const QByteArray &name, int32_t value);
    void WriteBool(const QByteArray &name, bool value) { WriteInteger(name, value ? 1 : 0); }
    void WriteString(const QByteArray &name, const QByteArray &value);
    bool DeleteValue(const QByteArray &name);

private:
    using Values = std::map<QByteArray, TRegValue>;      // by lower-case name
    using Keys = std::map<QByteArray, std::pair<QByteArray, Values>>; // lower path -> (path, values)

    enum class LoadResult { Ok, Unreadable, NotAStore };
    // kept receives the sections whose key line does not decode, verbatim.
    LoadResult Load(Keys &keys, QByteArray *kept = nullptr) const;
    // Load for a merge: false, with a message, when the store must not be replaced.
    bool LoadForWrite(Keys &keys, QByteArray &kept) const;
    // Under the lock: replaces the store, and clears copies a killed writer left.
    bool Save(const Keys &keys, const QByteArray &kept) const;
    const Values *CurrentValues() const;
    bool Commit();

    QString file_;
    Keys snapshot_;
    QByteArray current_;      // lower-case path of the open key
    QByteArray currentName_;  // as given
    bool createPending_ = false;
    std::map<QByteArray, std::optional<TRegValue>> pending_; // nullopt = delete
};

} // namespace gb
