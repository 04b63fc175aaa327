/*
 * Finds the engine by scanning for its marker in 1 MB chunks, strips a copy with objcopy, and
 * falls back to the unstripped file on any failure.
 */
#include "package/engine_copy.h"

#include "package/engine_marker.h"
#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace gb {

bool IsEngine(const QString &path)
{
    QFile f;
    if (!OpenRegularFile(f, path))
        return false;
    const QByteArray marker = QByteArray(GB_ENGINE_MARKER_HEAD) + QByteArray(GB_ENGINE_MARKER_TAIL);
    QByteArray carry;
    while (!f.atEnd()) {
        const QByteArray chunk = carry + f.read(1 << 20);
        if (chunk.contains(marker))
            return true;
        // Keeps the last marker-length-minus-one bytes, so a marker split across two chunks is
        // still found.
        carry = chunk.right(marker.size() - 1);
    }
    return false;
}

QString StrippedEngine(const QString &engine, const QString &folder, QString *warning)
{
    const QString out = QDir(folder).filePath(QStringLiteral("engine"));
    QProcess strip;
    strip.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    strip.start(QStringLiteral("objcopy"), {QStringLiteral("--strip-all"), engine, out});
    // Waits up to two minutes; the stripped file counts only if it still carries the marker.
    if (strip.waitForFinished(120000) && strip.exitStatus() == QProcess::NormalExit && strip.exitCode() == 0 &&
        IsEngine(out))
        return out;
    if (warning)
        *warning = QStringLiteral("could not strip the engine (%1); the saver carries it as it is")
                       .arg(strip.errorString());
    return engine;
}

QString EngineBeside(const QString &folder)
{
    // The build tree's ../app copy is preferred over one installed beside the program.
    const QString built = QDir(folder).filePath(QStringLiteral("../app/glimmerbox-engine"));
    if (QFileInfo::exists(built))
        return QDir::cleanPath(built);
    return QDir(folder).filePath(QStringLiteral("glimmerbox-engine"));
}

} // namespace gb
