#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <climits>
#include <mutex>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace gb {
namespace {

QString EnvPath(const char *name)
{
    const QByteArray v = qgetenv(name);
    return v.isEmpty() ? QString() : QString::fromLocal8Bit(v);
}

// True when dir is a real directory of ours (not a link planted by someone
// else), made private (0700) when it was not.
bool IsPrivateDir(const QString &dir)
{
    const QByteArray path = QFile::encodeName(dir);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 0077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

// Creates dir with mode 0700 and checks it is ours.
bool EnsurePrivateDir(const QString &dir)
{
    QDir().mkpath(QFileInfo(dir).path());
    ::mkdir(QFile::encodeName(dir).constData(), 0700);
    return IsPrivateDir(dir);
}

QString HomePath(const char *xdgVar, const char *fallback)
{
    QString base = EnvPath(xdgVar);
    if (base.isEmpty())
        base = QDir::homePath() + QLatin1Char('/') + QLatin1String(fallback);
    return base + QStringLiteral("/glimmerbox");
}

std::mutex tempMutex;
QString runFolder;  // this run's temporary folder; empty until first use

// A process that exists, even one we may not signal.
bool ProcessRuns(qint64 pid)
{
    return pid > 0 && pid <= INT_MAX && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Run folders in base whose run has ended: a run killed hard never removed its own.
void RemoveStaleRunFolders(const QString &base, const QString &prefix)
{
    const QRegularExpression name(QLatin1Char('^') + QRegularExpression::escape(prefix) +
                                  QStringLiteral("([0-9]{1,10})-[A-Za-z0-9]{6}$"));
    const QFileInfoList entries =
        QDir(base).entryInfoList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &entry : entries) {
        const QRegularExpressionMatch m = name.match(entry.fileName());
        if (!m.hasMatch() || entry.ownerId() != ::getuid())
            continue;
        const qint64 pid = m.captured(1).toLongLong();
        if (pid != ::getpid() && !ProcessRuns(pid))
            QDir(entry.filePath()).removeRecursively();
    }
}

// A new folder <base>/<prefix><pid>-XXXXXX, mode 0700 (mkdtemp), after the
// stale ones of ended runs are gone; empty when it cannot be made.
QString MakeRunFolder(const QString &base, const QString &prefix)
{
    RemoveStaleRunFolders(base, prefix);
    QByteArray name = QFile::encodeName(base + QLatin1Char('/') + prefix + QString::number(::getpid()) +
                                        QStringLiteral("-XXXXXX"));
    const char *made = ::mkdtemp(name.data());
    return made ? QFile::decodeName(made) + QLatin1Char('/') : QString();
}

} // namespace

QString GetTempFolder()
{
    const std::lock_guard<std::mutex> lock(tempMutex);
    if (!runFolder.isEmpty() && IsPrivateDir(runFolder.chopped(1)))
        return runFolder;
    runFolder.clear();
    const QString runtime = EnvPath("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        const QString base = runtime + QStringLiteral("/glimmerbox");
        if (EnsurePrivateDir(base))
            runFolder = MakeRunFolder(base, QStringLiteral("run-"));
    }
    if (runFolder.isEmpty()) {
        const QString base = HomePath("XDG_CACHE_HOME", ".cache") + QStringLiteral("/tmp");
        if (EnsurePrivateDir(base))
            runFolder = MakeRunFolder(base, QStringLiteral("run-"));
    }
    // Last resort: the system's temporary folder, where mkdtemp's name is
    // private and only our own folders are ever removed.
    if (runFolder.isEmpty())
        runFolder = MakeRunFolder(QDir::tempPath(), QStringLiteral("glimmerbox-run-"));
    return runFolder;
}

void RemoveTempFolder()
{
    const std::lock_guard<std::mutex> lock(tempMutex);
    if (runFolder.isEmpty())
        return;
    QDir(runFolder).removeRecursively();
    runFolder.clear();
}

QString GetWindowsFolder()
{
    const QString dir = HomePath("XDG_DATA_HOME", ".local/share");
    QDir().mkpath(dir);
    return dir;
}

QString GetAppDataFolder() { return GetWindowsFolder(); }

QString GetCacheFolder() { return HomePath("XDG_CACHE_HOME", ".cache"); }

QString GetConfigFolder()
{
    const QString dir = HomePath("XDG_CONFIG_HOME", ".config");
    QDir().mkpath(dir);
    return dir;
}

bool OpenRegularFile(QFile &file, const QString &path, QString *why)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (why)
            *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (why)
            *why = S_ISDIR(st.st_mode) ? QStringLiteral("a folder, not a file") : QStringLiteral("not a regular file");
        ::close(fd);
        return false;
    }
    // Reads of a regular file never block; the flag only mattered for the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.setFileName(path);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (why)
            *why = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}

namespace {

int64_t StatvfsFreeSpace(const QString &path)
{
    struct statvfs v {};
    // A file system without blocks (/proc, where /proc/self/fd/N names a
    // memfd) says nothing about room.
    if (::statvfs(QFile::encodeName(path).constData(), &v) != 0 || v.f_blocks == 0)
        return -1;
    return int64_t(v.f_bavail) * int64_t(v.f_frsize);
}

std::atomic<int64_t (*)(const QString &)> freeSpaceQuery{&StatvfsFreeSpace};

} // namespace

int64_t FreeSpace(const QString &path) { return freeSpaceQuery.load()(path); }

void SetFreeSpaceQuery(int64_t (*query)(const QString &path))
{
    freeSpaceQuery.store(query ? query : &StatvfsFreeSpace);
}

QString WriteErrorString(const QIODevice &device, int err)
{
    const auto *file = qobject_cast<const QFileDevice *>(&device);
    if (file && file->error() != QFileDevice::NoError && file->errorString() != QLatin1String("Unknown error"))
        return file->errorString();
    if (err != 0)
        return QString::fromLocal8Bit(std::strerror(err));
    return QStringLiteral("the write was cut short");
}

QString ByteCount(int64_t bytes)
{
    if (bytes < 1000000)
        return QStringLiteral("%1 KB").arg(double(bytes) / 1e3, 0, 'f', 1);
    if (bytes < 1000000000)
        return QStringLiteral("%1 MB").arg(double(bytes) / 1e6, 0, 'f', 1);
    return QStringLiteral("%1 GB").arg(double(bytes) / 1e9, 0, 'f', 1);
}

bool SameFile(const QString &a, const QString &b)
{
    struct stat x{}, y{};
    return ::stat(QFile::encodeName(a).constData(), &x) == 0 && ::stat(QFile::encodeName(b).constData(), &y) == 0 &&
           x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

} // namespace gb
