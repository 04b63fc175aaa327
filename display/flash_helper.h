#pragma once
// glimmerbox-flash seen from the engine: the program that plays Flash movies
// for real (Ruffle in Qt WebEngine), kept out of the engine so that savers
// without movies never load a browser. It is started once per run, when the
// package has Flash items, and draws each movie into a child window of the
// screen-0 window, over the panel the engine draws (the movie's background
// colour), which stays the fallback: a helper that is missing, cannot start,
// crashes or hangs is ended and traced, and the show goes on with the colour
// panel; a helper that ended is started again after a pause that grows with
// each failure in a row. Ending a helper never waits for it: it is asked to
// end, killed after a grace period by a timer and reaped when it has gone.
// Main thread only.
#include "flash/protocol.h"
#include "gfx/bitmap32.h"

#include <QObject>
#include <QProcess>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace gb {

// The helper program beside Ruffle's files, or empty with the reason.
QString FindFlashHelper(QString *why = nullptr);

// The memory of a process and every process below it, in KB: the sum of
// their proportional set sizes (shared pages split among their users), or
// of their resident sets where the kernel gives no PSS. 0 when pid is gone.
uint64_t ProcessTreeKb(int64_t pid);

// The rule that tells a helper that is busy from one that is gone, by the
// clock it is given. The helper's own thread answers pings, which the page
// cannot block: a ping unanswered for kPongMs means the helper is gone. The
// page answers queries, and it stalls for long on a busy machine (Ruffle's
// first start, a movie's script at Ruffle's time limit): only a page that
// answers nothing for much longer than those stalls counts as hanging.
class TFlashHelperWatch {
public:
    // From the start to the helper's first word (the browser loading).
    static constexpr uint32_t kStartMs = 60000;
    static constexpr uint32_t kPongMs = 5000;
    // From the start (or a reload of the page) to its "ready".
    static constexpr uint32_t kReadyMs = 180000;
    // A query of the ready page unanswered.
    static constexpr uint32_t kPageMs = 90000;

    void Started(uint32_t nowMs);
    // Any line from the helper.
    void Heard() { heard_ = true; }
    void Ready() { ready_ = true; }
    // The helper reloads its page (after a panic): not ready until it says so.
    void Reloading(uint32_t nowMs);
    bool IsReady() const { return ready_; }
    // A ping goes out now unless one is outstanding; its serial, or 0.
    uint32_t PingDue(uint32_t nowMs);
    bool Ponged(uint32_t serial);
    // A query of the page likewise.
    uint32_t QueryDue(uint32_t nowMs);
    // An answer to a query; false for one not asked (or asked before).
    bool Answered(uint32_t serial);
    // Why the helper counts as hanging now; empty while it does not.
    QString Hangs(uint32_t nowMs) const;

private:
    struct TAsk {
        uint32_t Serial = 0;
        std::optional<uint32_t> Since;  // outstanding since
        // A new serial, unless one is outstanding or asking is not allowed: 0.
        uint32_t Ask(bool allowed, uint32_t nowMs);
        bool Answer(uint32_t serial);
    };
    bool heard_ = false;
    bool ready_ = false;
    uint32_t startedMs_ = 0;
    uint32_t pageSinceMs_ = 0;  // the page's load began
    TAsk ping_;
    TAsk query_;
};

class TFlashHelper : public QObject {
    Q_OBJECT
public:
    // The pause before a helper that ended or hung is started again: doubled
    // at each failure in a row up to the longest, back to the first once a
    // helper drew a movie.
    static constexpr uint32_t kFirstRetryMs = 2000;
    static constexpr uint32_t kLongestRetryMs = 300000;
    // The helper's tree is measured this often. Past RenewAboveKb a new
    // helper starts beside it while the item plays, and takes over between
    // items once its player is warm, so no item is cut and the next one
    // does not wait for a browser's start. A new helper that is not warm
    // kReadyMs after its start is ended, and one is tried again after
    // kSpareRetryMs.
    static constexpr uint32_t kMeasureMs = 10000;
    static constexpr uint32_t kSpareRetryMs = 60000;

    // parentWindow: the X11 window the movies are drawn in (screen 0's).
    explicit TFlashHelper(uint64_t parentWindow, QObject *parent = nullptr);
    ~TFlashHelper() override;

    // Starts the program (when not running and not pausing after a
    // failure); false when it cannot run now, traced once with the reason
    // when it never can.
    bool Start();
    // Ends the program without waiting for it (the run is over): nothing
    // starts it again but Start.
    void Close();
    bool Running() const { return process_ != nullptr; }
    // When the next start may be, after a failure; 0 when at once.
    uint32_t RetryAtMs() const { return retryAtMs_; }

    // One movie: sent with its background colour, panel and sound, shown on
    // Play; items are numbered so late news of an earlier one is dropped.
    uint64_t BeginItem(const QByteArray &movie, uint32_t rgb, const Rect &panel, bool muted);
    void Play(uint64_t item);
    void StopItem(uint64_t item);
    void SetMuted(uint64_t item, bool muted);
    // The helper plays the item: running, and the movie not refused.
    bool Plays(uint64_t item) const;
    // Its first frame is on screen.
    bool Shown(uint64_t item) const { return item == item_ && shown_; }
    // Since when (NowMs), while the helper plays it.
    std::optional<uint32_t> ShownAtMs(uint64_t item) const
    {
        return Plays(item) && shown_ ? std::optional<uint32_t>(shownAtMs_) : std::nullopt;
    }
    // The helper sees its stage unchanged for a while (kStillMs of the page).
    bool Still(uint64_t item) const { return Plays(item) && shown_ && still_; }

    // FSCommand of the item's movie (command, arguments).
    std::function<void(const QString &, const QString &)> onFSCommand;
    // Moves the helper's window out of sight at once when an item ends (the
    // helper may be too busy to do it before the next item is on screen).
    std::function<void(uint64_t window)> HideWindow;

    // For tests: the program to run instead of the one found.
    QString Program;
    // From the request to end (SIGTERM and the end of its input) to SIGKILL.
    int EndGraceMs = 2000;
    // The bound of the helper's tree (ProcessTreeKb): a fresh one takes
    // 300 to 400 MB, and the browser keeps some of every movie's player
    // (about 10 MB a minute cycling small movies).
    uint64_t RenewAboveKb = 640 * 1024;

private:
    // A helper started beside the one that plays, to take over from it.
    struct TSpare {
        QProcess *Process = nullptr;
        TFlashMessageReader Reader;
        uint64_t Window = 0;
        bool Ready = false;
        bool Warm = false;
        uint32_t StartedMs = 0;
    };
    QProcess *Launch();
    void StartSpare(uint64_t treeKb);
    void OnSpareOutput();
    void DropSpare(const QString &why);
    // The spare becomes the helper; the one it replaces is ended.
    void TakeSpare();
    void Send(const QByteArray &line);
    void OnOutput();
    void OnFinished();
    void Heartbeat();
    void Kill(const QString &why);
    // Ends the program; a failure pauses the next start.
    void End(bool failed);
    void Handle(const TFlashMessage &m);
    // Ruffle refused or dropped the item's movie: its colour panel shows.
    void GiveUpMovie();

    uint64_t parentWindow_;
    uint64_t helperWindow_ = 0;
    QProcess *process_ = nullptr;
    TFlashMessageReader reader_;
    TFlashHelperWatch watch_;
    QTimer heartbeat_;
    int failures_ = 0;  // in a row
    uint32_t retryAtMs_ = 0;
    bool closed_ = false;
    bool refused_ = false;  // traced once: no program, not on X11
    uint64_t item_ = 0;
    uint64_t lastItem_ = 0;
    bool itemOn_ = false;
    bool shown_ = false;
    uint32_t shownAtMs_ = 0;
    bool still_ = false;
    bool movieFailed_ = false;
    uint32_t itemStartMs_ = 0;
    std::unique_ptr<TSpare> spare_;
    QString program_;
    uint32_t nextMeasureMs_ = 0;
    uint32_t spareRetryAtMs_ = 0;
};

} // namespace gb
