#pragma once
// glimmerbox-flash seen from the engine: the program that plays Flash movies
// for real (Ruffle in Qt WebEngine), kept out of the engine so that savers
// without movies never load a browser. It is started once per run, when the
// package has Flash items, and draws each movie into a child window of the
// screen-0 window, over the panel the engine draws (the movie's background
// colour), which stays the fallback: a helper that is missing, cannot start,
// crashes or stops answering (no answer within kAnswerMs) is killed and
// traced, and the show goes on with the colour panel. Main thread only.
#include "flash/protocol.h"
#include "gfx/bitmap32.h"

#include <QObject>
#include <QProcess>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>

namespace gb {

// The helper program beside Ruffle's files, or empty with the reason.
QString FindFlashHelper(QString *why = nullptr);

// The rule that finds a helper hanging, by the clock it is given: after its
// "ready" a query unanswered for kAnswerMs, before it one for kStartMs (a
// browser's first start is slow on a busy machine).
class TFlashHelperWatch {
public:
    static constexpr uint32_t kAnswerMs = 2000;
    static constexpr uint32_t kStartMs = 30000;

    void Started(uint32_t nowMs);
    void Ready() { ready_ = true; }
    bool IsReady() const { return ready_; }
    // A query goes out now unless one is outstanding; its serial, or 0.
    uint32_t QueryDue(uint32_t nowMs);
    // An answer to a query; false for one not asked (or asked before).
    bool Answered(uint32_t serial);
    // The helper hangs.
    bool Hangs(uint32_t nowMs) const;

private:
    bool ready_ = false;
    uint32_t startedMs_ = 0;
    uint32_t serial_ = 0;
    std::optional<uint32_t> outstanding_;  // since when
};

class TFlashHelper : public QObject {
    Q_OBJECT
public:
    // A crashed helper is started again for a later item, this often per run.
    static constexpr int kMaxStarts = 3;

    // parentWindow: the X11 window the movies are drawn in (screen 0's).
    explicit TFlashHelper(uint64_t parentWindow, QObject *parent = nullptr);
    ~TFlashHelper() override;

    // Starts the program (when not running and starts remain); false, traced
    // once with the reason, when it cannot run.
    bool Start();
    // Ends the program (the run is over).
    void Close();
    bool Running() const { return process_ != nullptr; }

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

    // FSCommand of the item's movie (command, arguments).
    std::function<void(const QString &, const QString &)> onFSCommand;
    // Moves the helper's window out of sight at once when an item ends (the
    // helper may be too busy to do it before the next item is on screen).
    std::function<void(uint64_t window)> HideWindow;

    // For tests: the program to run instead of the one found.
    QString Program;

private:
    void Send(const QByteArray &line);
    void OnOutput();
    void OnFinished();
    void Heartbeat();
    void Kill(const QString &why);
    void Handle(const TFlashMessage &m);
    // Ruffle refused or dropped the item's movie: its colour panel shows.
    void GiveUpMovie();

    uint64_t parentWindow_;
    uint64_t helperWindow_ = 0;
    QProcess *process_ = nullptr;
    TFlashMessageReader reader_;
    TFlashHelperWatch watch_;
    QTimer heartbeat_;
    int starts_ = 0;
    bool refused_ = false;  // traced once: no program, not on X11
    uint64_t item_ = 0;
    uint64_t lastItem_ = 0;
    bool itemOn_ = false;
    bool shown_ = false;
    bool movieFailed_ = false;
    uint32_t itemStartMs_ = 0;
};

} // namespace gb
