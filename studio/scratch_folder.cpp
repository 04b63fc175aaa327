/*
 * Gives each running studio one private folder under the system temp folder, named with the
 * application's prefix, and marks it in use by holding an exclusive flock on a ".lock" file inside
 * it for as long as the folder lives. Every registered folder also sits in a static registry,
 * whose destructor removes what is left when statics are destroyed (as after exit()).
 * RemoveLeftOvers runs before each new folder is made and deletes this user's prefixed folders
 * whose lock can be taken. remove() deletes the folder before it lets go of the lock, so another
 * studio sweeping at that moment cannot take it for a left-over.
 */
#include "studio/scratch_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSet>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gb {
namespace {

constexpr char kLock[] = ".lock";

QString Prefix()
{
    const QString app = QCoreApplication::applicationName();
    // An empty application name falls back to "glimmerbox-studio-", so the prefix is never empty.
    return (app.isEmpty() ? QStringLiteral("glimmerbox-studio") : app) + QLatin1Char('-');
}

// Folders still to be removed should the program call exit(): the static's
// destructor runs then, where the owners' destructors do not.
struct TAtExit {
    QMutex mutex;
    QSet<QString> folders;
    ~TAtExit()
    {
        for (const QString &f : std::as_const(folders))
            QDir(f).removeRecursively();
    }
};

TAtExit &AtExit()
{
    // A function-local static is built on first use and destroyed with the other statics at exit.
    static TAtExit e;
    return e;
}

} // namespace

TScratchFolder::TScratchFolder()
{
    RemoveLeftOvers();
    // QTemporaryDir replaces the six X's with random characters.
    QTemporaryDir dir(QDir(QDir::tempPath()).filePath(Prefix() + QStringLiteral("XXXXXX")));
    if (!dir.isValid())
        return;
    // Locked under another name first, so a studio sweeping at this moment
    // never finds the lock untaken.
    const QByteArray taking = QFile::encodeName(dir.filePath(QStringLiteral(".lock-taking")));
    // O_CLOEXEC keeps the descriptor, and with it the lock, out of child processes such as the
    // preview engine. An engine that outlives the studio therefore cannot keep its folder looking
    // in use.
    const int fd = ::open(taking.constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    // LOCK_NB fails at once instead of waiting. On any failure, dir still has auto-remove on and
    // deletes the folder, and path_ stays empty, so isValid() is false.
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::rename(taking.constData(), QFile::encodeName(dir.filePath(QLatin1String(kLock))).constData()) != 0) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    dir.setAutoRemove(false);
    path_ = dir.path();
    // The descriptor stays open: closing it would release the lock.
    lock_ = fd;
    const QMutexLocker lock(&AtExit().mutex);
    AtExit().folders.insert(path_);
}

TScratchFolder::~TScratchFolder() { remove(); }

QString TScratchFolder::filePath(const QString &name) const { return QDir(path_).filePath(name); }

void TScratchFolder::remove()
{
    if (path_.isEmpty())
        return;
    QDir(path_).removeRecursively();
    {
        const QMutexLocker lock(&AtExit().mutex);
        AtExit().folders.remove(path_);
    }
    ::close(lock_);
    lock_ = -1;
    path_.clear();
}

void TScratchFolder::RemoveLeftOvers()
{
    const QDir temp(QDir::tempPath());
    for (const QString &name : temp.entryList({Prefix() + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString folder = temp.filePath(name);
        const QByteArray lockFile = QFile::encodeName(QDir(folder).filePath(QLatin1String(kLock)));
        struct stat st{};
        // lstat does not follow a symlink that carries the prefix, and folders owned by other
        // users are skipped.
        if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
            continue;
        // There is no O_CREAT, so a folder without a lock is never given one. O_NOFOLLOW refuses a
        // lock that is a symlink.
        const int fd = ::open(lockFile.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue; // not a folder this studio made, or one being made
        // The lock is granted only when no studio holds it, that is, when its owner has ended.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            QDir(folder).removeRecursively();
        ::close(fd);
    }
}

} // namespace gb
