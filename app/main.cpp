// Program entry: the run is decided by the main window from the file name
// and the command line.
#include "app/sswindow.h"
#include "package/engine_marker.h"
#include "platform/registry.h"
#include "platform/stats.h"

#include <QApplication>

// glimmerbox-pack only appends packages to a file that carries this.
extern "C" [[gnu::used]] const char kGlimmerboxEngineMarker[] = GB_ENGINE_MARKER_HEAD GB_ENGINE_MARKER_TAIL;

int main(int argc, char **argv)
{
    // The run follows the name the saver was started by (a link named
    // "Show.EXE" is a presentation); the package is read from the real file.
    const QString invokedName = argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString();
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Screen Saver"));
    QApplication::setQuitOnLastWindowClosed(true);
    gb::TRegistry registry;
    const QString exePath = QCoreApplication::applicationFilePath();
    gb::TSSWindow window(exePath, app.arguments().mid(1), registry, invokedName);
    if (!window.FormCreate())
        return window.exitCode();
    const int code = app.exec();
    gb::PrintRunStatsIfAsked();
    return code;
}
