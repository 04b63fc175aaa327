// Program entry: the run is decided by the main window from the file name
// and the command line.
#include "app/export_run.h"
#include "app/runmode.h"
#include "app/sswindow.h"
#include "package/engine_marker.h"
#include "platform/end_signals.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/stats.h"
#include "trans/transition.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>
#include <cstring>
#include <optional>

// glimmerbox-pack only appends packages to a file that carries this.
extern "C" [[gnu::used]] const char kGlimmerboxEngineMarker[] = GB_ENGINE_MARKER_HEAD GB_ENGINE_MARKER_TAIL;

namespace {

// SIGTERM, SIGINT and SIGHUP (a host ending its hack, Ctrl+C, the session
// closing) end the run from outside, as does the session manager asking
// before logging out.
void EndOnSignals(gb::TSSWindow &window)
{
    gb::EndOnSignals(qApp, [&window] { window.EndFromOutside(); });
#ifndef QT_NO_SESSIONMANAGER
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &window, [&window] { window.EndFromOutside(); });
#endif
}

} // namespace

const char kHelp[] = R"(usage: SAVER [/s | /c | /p WINDOW-ID | /a]
       SAVER [-root | -window-id ID] [-seconds N] [-order N] [-speed N]
             [-effects all|none|N,N,...] [-mute | -no-mute]
       SAVER --export-video FILE [--size WxH] [--fps N] [--seconds S | --rounds K]
             [--start TIME]
       SAVER --export DIR [--size WxH] [--fps N] [--seconds S | --rounds K]
             [--start TIME]
       glimmerbox-engine --play FILE [any of the above after SAVER]
       glimmerbox-engine --help | --version

Runs the screen saver whose package is appended to SAVER (or to FILE):
  /s              the full-screen show
  /c, nothing     the configuration dialog
  /p WINDOW-ID    the preview inside that X11 window
  /a              ends at once (the desktop's lock owns passwords)
  -root           the show in $XSCREENSAVER_WINDOW, else the root window
  -window-id ID   the show in that window, following its resizes
Started by a name ending in .EXE, the saver runs as a presentation.

  --export-video FILE
                  renders the show off-screen (no window, no display needed)
                  into a video with its music, item sounds and videos:
                  FILE.mp4 (H.264, AAC), FILE.webm (VP8, Opus) or FILE.mkv
                  (H.264, Opus). Frame k is the show at k x 1000 / fps ms.
                  The saver's own defaults apply (not the user's settings);
                  no news or media updates; random choices are fixed, so two
                  exports are identical. Ctrl+C leaves no file behind.
  --export DIR    the same as PNG frames DIR/frame-00001.png ... without
                  sound, then DIR/show.mp4 when ffmpeg is installed.
  --size WxH      frame size in pixels (default 1280x720)
  --fps N         frames a second, 1 to 240 (default 25)
  --seconds S     length of the show (default 10; fps x S must be whole)
  --rounds K      length of K rounds: every item shown K times, each with
                  its transition and its time
  --start TIME    the clock and calendar's time at the first frame
                  (default 2026-01-01T12:00:00)
)";

int main(int argc, char **argv)
{
    // Only these exact lone arguments: every other one is a saver run mode.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("glimmerbox-engine %s\n", GB_VERSION);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    // The run's temporary folder goes with it, whichever way main returns.
    const gb::TTempFolderCleanup tempFolderCleanup;
    // The run follows the name the saver was started by (a link named
    // "Show.EXE" is a presentation); the package is read from the real file.
    QString invokedName = argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString();
    // Frames are painted by the CPU; OpenGL would only serve the conversion of
    // decoded video frames, which then costs a read-back per frame and on
    // software GL (Xvfb, virtual machines) stops the video with a stream error.
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    // An export shows no window: it runs on the off-screen platform, with or
    // without a display. Its options are checked before anything starts.
    std::optional<gb::TExportOptions> exportOptions;
    {
        QStringList raw;
        for (int i = 1; i < argc; ++i)
            raw << QString::fromLocal8Bit(argv[i]);
        if (raw.value(0) == QLatin1String("--play"))
            raw = raw.mid(2);
        if (gb::IsExportRun(raw)) {
            QString error;
            exportOptions.emplace();
            if (!gb::ParseExportOptions(raw, *exportOptions, &error)) {
                std::fprintf(stderr, "glimmerbox-engine: %s\nusage: SAVER --export-video FILE.mp4|.webm|.mkv | "
                                     "--export DIR [--size WxH] [--fps N] [--seconds S | --rounds K] "
                                     "[--start YYYY-MM-DDTHH:MM:SS]\n",
                             qPrintable(error));
                return 2;
            }
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        // A host's window is an X11 window: in a Wayland session the hosted
        // run goes through Xwayland rather than Qt's Wayland default.
        if (!exportOptions && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY") &&
            gb::ChooseRun(invokedName, raw).mode == gb::TRunMode::Hosted)
            qputenv("QT_QPA_PLATFORM", "xcb");
    }
    // Without any display Qt's window system plugins abort the process; the
    // run goes on off-screen instead just far enough to say what is wrong
    // (the package message, or that there is nothing to show on).
    const bool noDisplay = !exportOptions && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
                           qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (noDisplay)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Screen Saver"));
    QApplication::setQuitOnLastWindowClosed(true);
    QString exePath = QCoreApplication::applicationFilePath();
    QStringList arguments = app.arguments().mid(1);

    // --play FILE: a saver made elsewhere. Only its package is read (its own
    // engine part is never run); the run comes from the arguments after FILE,
    // so the engine's own name stands for the invoked name.
    QString playFile;
    if (arguments.value(0) == QLatin1String("--play")) {
        if (arguments.size() < 2) {
            std::fputs("usage: glimmerbox-engine --play FILE [/s | /c | /p ID | -window-id ID | -root]\n", stderr);
            return 2;
        }
        playFile = arguments.at(1);
        const QFileInfo info(playFile);
        QFile probe(playFile);
        if (!info.isFile() || !probe.open(QIODevice::ReadOnly)) {
            const QString why = !info.exists()   ? QStringLiteral("no such file")
                                : !info.isFile() ? QStringLiteral("not a file")
                                                 : probe.errorString();
            std::fprintf(stderr, "glimmerbox-engine: cannot read \"%s\": %s\n", qPrintable(playFile),
                         qPrintable(why));
            return 1;
        }
        exePath = info.absoluteFilePath();
        invokedName = QCoreApplication::applicationFilePath();
        arguments = arguments.mid(2);
    }

    if (exportOptions)
        return gb::RunExport(exePath, *exportOptions);

    gb::TRegistry registry;
    gb::TSSWindow window(exePath, arguments, registry, invokedName);
    if (!playFile.isEmpty()) {
        // A minimised show starts anew as the same play of the same file.
        window.StartAnew = [exePath](const QString &program) {
            QProcess::startDetached(program, {QStringLiteral("--play"), exePath});
        };
    }
    if (noDisplay && window.Choice().mode != gb::TRunMode::PasswordSetting) {
        // Only the package is read (its message when it is broken): nothing
        // is shown or played.
        if (!window.ReadData(true))
            return window.exitCode();
        std::fputs("glimmerbox-engine: no display to show on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n", stderr);
        return 1;
    }
    EndOnSignals(window);
    if (!window.FormCreate())
        return window.exitCode();
    const int code = app.exec();
    // The last transition's end notice was queued after the loop ended.
    gb::JoinTransitionThreads(3000);
    gb::PrintRunStatsIfAsked();
    return code;
}
