#pragma once
// Rendering a saver's show into numbered PNG frames off-screen (and into an
// MP4 when ffmpeg is installed), for authors who want to see it without
// running it full screen. The show runs by an injected clock that only the
// export moves: frame k is the show at k * 1000 / fps ms, with its
// transitions, GIF frames, motion, clock and calendar exactly there, however
// fast the machine is; random choices come from a fixed seed, so two exports
// of a saver are the same to the byte.
#include "app/readdata.h"
#include "gfx/bitmap32.h"
#include "platform/clock.h"

#include <QDateTime>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QWidget>

#include <memory>

namespace gb {

class TFullScreenShow;
class TRegistry;

struct TExportOptions {
    QString Dir;
    QSize Size{1280, 720};
    int Fps = 25;
    int Frames = 250;  // fps x seconds
    // What the clock and calendar show at frame 0, as wall-clock date and
    // time (no time zone, so no daylight-saving jump moves it).
    QDateTime Start{QDate(2026, 1, 1), QTime(12, 0), QTimeZone::utc()};
};

// True when the arguments ask for an export ("--export" anywhere).
bool IsExportRun(const QStringList &arguments);

// Parses "--export DIR [--size WxH] [--fps N] [--seconds S] [--start
// YYYY-MM-DDTHH:MM:SS]" (also "--option=value"). False with a message in
// *error for anything missing, unknown or out of range.
bool ParseExportOptions(const QStringList &arguments, TExportOptions &out, QString *error);

// The time of frame k in ms from the start of the show: k * 1000 / fps, rounded.
uint32_t ExportFrameTime(int k, int fps);

// One export: the saver read with its package defaults (the user's own
// settings, stored media updates, music and the network left out) and shown
// on one off-screen output of the export's size.
class TShowExport {
public:
    TShowExport(const QString &saverPath, const TExportOptions &options);
    ~TShowExport();
    TShowExport(const TShowExport &) = delete;
    TShowExport &operator=(const TShowExport &) = delete;

    // Reads the saver and starts the show at t = 0. False with the reason
    // when the package cannot be read.
    bool Open(QString *why);
    // Moves the show on to frame k (k never goes back) and returns what the
    // screen shows then.
    const TBitmap32 &Frame(int k);
    TFullScreenShow &Show() { return *show_; }

private:
    // Runs everything due up to the show time t, event by event.
    void AdvanceTo(uint32_t t);
    // Lets a running transition compose and hand over all it can at the
    // present time: returns once it waits for a later time or has ended.
    void Settle();
    bool InTransition();

    QString path_;
    TExportOptions options_;
    SteppedClock clock_;
    QTemporaryDir scratch_;  // holds the key store that is never written
    std::unique_ptr<TRegistry> registry_;
    TSaverData data_;
    std::unique_ptr<QWidget> window_;  // never shown
    std::unique_ptr<TFullScreenShow> show_;
    uint32_t nextLoopStep_ = 0;
};

// The whole export run: frames, a progress line on standard error, the MP4.
// Returns the program's exit status.
int RunExport(const QString &saverPath, const TExportOptions &options);

} // namespace gb
