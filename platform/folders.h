#pragma once
// The engine's folders on this platform.
#include <QString>
#include <cstdint>

class QFile;
class QIODevice;

namespace gb {

// This run's private folder for temporary files, mode 0700, ending in '/'.
// Made on first use as run-<pid>-XXXXXX inside a per-user folder
// ($XDG_RUNTIME_DIR/glimmerbox when that exists, else the user's cache
// folder), so savers running at the same time never share the fixed file
// names (SSIMG.AVI, SSSND.mp3). Making it also removes the folders of runs
// that no longer exist (killed hard). Never a fixed name in a shared /tmp
// that another user could pre-create.
QString GetTempFolder();

// Removes this run's temporary folder with everything in it; the program
// calls it at exit. A later GetTempFolder makes a new one.
void RemoveTempFolder();

// Holds the temporary folder for a scope: removes it when the scope ends,
// whichever way the program leaves it.
struct TTempFolderCleanup {
    TTempFolderCleanup() = default;
    TTempFolderCleanup(const TTempFolderCleanup &) = delete;
    TTempFolderCleanup &operator=(const TTempFolderCleanup &) = delete;
    ~TTempFolderCleanup() { RemoveTempFolder(); }
};

// Where the wallpaper picture is written (the engine's XDG data folder),
// without a trailing separator; created when missing.
QString GetWindowsFolder();

// Folder for downloaded media (the engine's XDG data folder), without a
// trailing separator; created when missing.
QString GetAppDataFolder();

// The engine's XDG cache folder ($XDG_CACHE_HOME/glimmerbox), without a
// trailing separator; not created.
QString GetCacheFolder();

// The folder that holds the key store (XDG config folder of the engine).
QString GetConfigFolder();

// Opens path read-only into file when it is a regular file (links
// followed). The open never waits: a FIFO, a socket or a device is refused
// with "not a regular file" in *why, where a plain open would block until
// a writer came. *why holds the reason (strerror) on any failure.
bool OpenRegularFile(QFile &file, const QString &path, QString *why = nullptr);

// The free bytes of the file system that holds path (statvfs, what an
// unprivileged writer may use); -1 when it cannot be asked or the file
// system has no blocks to count (/proc). Tests replace
// the query with SetFreeSpaceQuery (nullptr restores it).
int64_t FreeSpace(const QString &path);
void SetFreeSpaceQuery(int64_t (*query)(const QString &path));

// Why a write to device failed, given the errno read right after it: Qt
// reports a write that a full disk cut short as a short count with no
// error ("Unknown error"), where errno says "No space left on device".
QString WriteErrorString(const QIODevice &device, int err);

// "12.3 MB" for messages.
QString ByteCount(int64_t bytes);

// Whether two names are one existing file (links followed, hard links by
// their inode): the builders never write over one of their inputs.
bool SameFile(const QString &a, const QString &b);

} // namespace gb
