#pragma once
// Rendering a saver's show off-screen: into a video file with its sound
// (encoded as the frames are rendered), or into numbered PNG frames (and an
// MP4 when ffmpeg is installed), for authors who want to show it without
// running it full screen. The show runs by an injected clock that only the
// export moves: frame k is the show at k * 1000 / fps ms, with its
// transitions, GIF frames, motion, clock and calendar exactly there, however
// fast the machine is; random choices come from a fixed seed, so two exports
// of a saver are the same to the byte.
#include "app/readdata.h"
#include "gfx/bitmap32.h"
#include "app/export_media.h"
#include "platform/clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QWidget>

#include <memory>

namespace gb {

class TFullScreenShow;
class TRegistry;

struct TExportOptions {
    QString Dir;    // PNG frames (--export)
    QString Video;  // or a video file (--export-video)
    // Rounds of the whole show (every item once, with its transition) instead
    // of a length; Frames is then only the most it may take.
    int Rounds = 0;
    QSize Size{1280, 720};
    int Fps = 25;
    int Frames = 250;  // fps x seconds
    // What the clock and calendar show at frame 0, as wall-clock date and
    // time (no time zone, so no daylight-saving jump moves it).
    QDateTime Start{QDate(2026, 1, 1), QTime(12, 0), QTimeZone::utc()};
};

// True when the arguments ask for an export ("--export" or "--export-video" anywhere).
bool IsExportRun(const QStringList &arguments);

// Parses "--export DIR | --export-video FILE.mp4|.webm|.mkv" with "[--size
// WxH] [--fps N] [--seconds S | --rounds K] [--start YYYY-MM-DDTHH:MM:SS]"
// (also "--option=value"). False with a message in *error for anything
// missing, unknown, conflicting or out of range.
bool ParseExportOptions(const QStringList &arguments, TExportOptions &out, QString *error);

// Why an export to options would write over the saver itself (the video's
// name, or show.mp4 or a frame of the frames' folder, is the saver under any
// name); empty when it would not.
QString ExportOverwritesSaver(const QString &saverPath, const TExportOptions &options);

// Removes the temporary files (".NAME.XXXXXX.part") that video exports
// killed before they finished left in folder: only those whose export is
// gone (nobody holds their lock). Returns how many went.
int RemoveStaleExportParts(const QString &folder);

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
    // Moves the show on to ms from its start without taking a frame.
    void RunTo(uint32_t ms) { AdvanceTo(kEpoch + ms); }
    TFullScreenShow &Show() { return *show_; }
    TExportMedia &Media() { return *media_; }
    // Items brought in before the show started (the run's count goes on).
    uint64_t LoadsAtStart() const { return loadsAtStart_; }
    // NowMs at frame 0. Not 0: a slide timer start of 0 reads as "never started".
    static constexpr uint32_t kEpoch = 1000;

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
    std::unique_ptr<TRegistry> registry_;
    TSaverData data_;
    std::unique_ptr<TExportMedia> media_;  // outlives the show's players
    std::unique_ptr<QWidget> window_;  // never shown
    std::unique_ptr<TFullScreenShow> show_;
    uint32_t nextLoopStep_ = 0;
    uint64_t loadsAtStart_ = 0;
};

// The end of "--rounds K": the moment the show brings in its item after K
// rounds of all of them (so its last item had its full time, with its
// transition). A single item is not brought in again: its rounds are its
// video's length, or its time.
class TRoundsEnd {
public:
    // Right after Open.
    TRoundsEnd(TShowExport &run, int rounds);
    // After frame k was taken: true when it already lies past the end.
    bool Over(int k, int fps);
    // The length from the items' times, as a guess of all frames (a video
    // counts with its slide time until its length is known).
    int GuessFrames(int fps) const;

private:
    TShowExport &run_;
    int rounds_;
    int items_ = 0;
    uint64_t loadsAtStart_ = 0;
    int64_t guessMs_ = 0;
    int64_t singleMs_ = 0;
};

// The whole export run: frames or the video, a progress line on standard
// error. Returns the program's exit status.
int RunExport(const QString &saverPath, const TExportOptions &options);
// The video part of it (export_video.cpp).
int RunVideoExport(const QString &saverPath, const TExportOptions &options);

// Progress of an export on standard error: a bar redrawn in place on a
// terminal (frames done, time left), a line every tenth otherwise.
class TExportProgress {
public:
    TExportProgress(int total, bool terminal);
    // total: the best guess of all frames (a round's length is a guess
    // until it ends). secondsLeft: < 0 when not known yet.
    void Step(int done, int total, double secondsLeft);
    // complete: the bar (or a last line) shows all done; else it only ends.
    void Finish(int done, bool complete);
    // The line Step prints for a terminal, for the tests.
    static QString BarLine(int done, int total, double secondsLeft);

private:
    bool terminal_;
    QElapsedTimer shown_;
    int lastTenth_ = 0;
    bool open_ = false;
};

} // namespace gb
