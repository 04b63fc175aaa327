#include "platform/folders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/stat.h>
#include <unistd.h>

namespace gb {
namespace {

QString EnvPath(const char *name)
{
    const QByteArray v = qgetenv(name);
    return v.isEmpty() ? QString() : QString::fromLocal8Bit(v);
}

// Creates dir with mode 0700 and checks it is ours and a real directory
// (not a link planted by someone else).
bool EnsurePrivateDir(const QString &dir)
{
    const QByteArray path = QFile::encodeName(dir);
    QDir().mkpath(QFileInfo(dir).path());
    ::mkdir(path.constData(), 0700);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 0077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

QString HomePath(const char *xdgVar, const char *fallback)
{
    QString base = EnvPath(xdgVar);
    if (base.isEmpty())
        base = QDir::homePath() + QLatin1Char('/') + QLatin1String(fallback);
    return base + QStringLiteral("/glimmerbox");
}

} // namespace

QString GetTempFolder()
{
    const QString runtime = EnvPath("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        const QString dir = runtime + QStringLiteral("/glimmerbox");
        if (EnsurePrivateDir(dir))
            return dir + QLatin1Char('/');
    }
    const QString dir = HomePath("XDG_CACHE_HOME", ".cache") + QStringLiteral("/tmp");
    QDir().mkpath(QFileInfo(dir).path());
    if (EnsurePrivateDir(dir))
        return dir + QLatin1Char('/');
    // Last resort: a per-process private folder made by the system.
    static const QString fallback = [] {
        QByteArray tmpl = QFile::encodeName(QDir::tempPath() + QStringLiteral("/glimmerbox-XXXXXX"));
        const char *made = ::mkdtemp(tmpl.data());
        return made ? QFile::decodeName(made) + QLatin1Char('/') : QString();
    }();
    return fallback;
}

QString GetWindowsFolder()
{
    const QString dir = HomePath("XDG_DATA_HOME", ".local/share");
    QDir().mkpath(dir);
    return dir;
}

QString GetAppDataFolder() { return GetWindowsFolder(); }

QString GetConfigFolder()
{
    const QString dir = HomePath("XDG_CONFIG_HOME", ".config");
    QDir().mkpath(dir);
    return dir;
}

} // namespace gb
