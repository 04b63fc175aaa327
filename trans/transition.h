#pragma once
// The transition engine: one worker thread per transition composes each frame
// in memory from private copies of the two pictures and has the main thread
// paint it.
//
// How the show starts a transition (on the main thread):
//
//     gb::StartTransition(
//         [window](const gb::TBitmap32 &frame) { window->paintFrame(frame); }, // Target
//         newFrame,                  // the newly composed screen picture
//         effectNumber,              // 0 = cut, 1..120, anything else = random 1..120
//         oldFrame,                  // the picture now on screen, same size as newFrame
//         [this](gb::TBitmap32 &frame) { TransitionFrameHook(frame); }, // or nullptr
//         false,                     // Wait
//         gb::SpeedDurations(speed)); // ms
//     if (gb::TTransThread *t = gb::CurrentTransition.load())
//         t->OnTerminate = [this] { RestartTimer(); };
//     else
//         RestartTimer();
//
// Target and OnFrame are only ever called on the main thread, while the worker
// waits: OnFrame may draw onto the frame (clock, calendar), then Target must
// paint the frame 1:1 at (0, 0) before it returns (copy it; the worker reuses
// the bitmap for the next frame). Both pictures are copied before
// StartTransition returns, so the caller may change or free them at once.
// OnTerminate runs on the main thread after the worker's body has finished
// (also after a failure); it cannot arrive before the main thread is back in
// its event loop, so setting it right after StartTransition is safe.
//
// Threads: the worker owns its five bitmaps alone. The flags below are written
// by one side and polled by the other; StopRequested, SkipRequested and
// SkipFinalFrame are written by the main thread and read once per frame.
#include "gfx/bitmap32.h"
#include "gfx/dirty_rects.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace gb {

class TTransThread;

using TransitionTarget = std::function<void(const TBitmap32 &frame)>;
using TransitionFrameHook = std::function<void(TBitmap32 &frame)>;
// A target that is also told where the frame changed since the frame handed
// over before (the whole frame the first time), so that it can copy and paint
// only that: most effects move a strip or a piece a frame.
using TransitionChangesTarget = std::function<void(const TBitmap32 &frame, const TDirtyRects &changed)>;

// True from StartTransition until the worker's body has finished (also after a failure).
extern std::atomic<bool> TransitionBusy;
// Set by the main window; the running effect stops at its next frame. Cleared by StartTransition.
extern std::atomic<bool> StopRequested;
// Set by the presentation controls; same effect as StopRequested. Cleared by StartTransition.
extern std::atomic<bool> SkipRequested;
// Set when the saver finishes during a transition: the closing frame is left out. Never cleared.
extern std::atomic<bool> SkipFinalFrame;
// Duration of the current transition in ms; read by every effect.
extern std::atomic<int32_t> TransitionDuration;
// The running worker, or null.
extern std::atomic<TTransThread *> CurrentTransition;

// Starts a transition from oldPic to newPic (pictures of equal size). With wait
// set, keeps the main thread's events flowing until the transition has
// finished. Returns false when the worker could not be started; then nothing
// runs, CurrentTransition is null and TransitionBusy false.
bool StartTransition(TransitionTarget target, const TBitmap32 &newPic, int32_t effectNumber,
                     const TBitmap32 &oldPic, TransitionFrameHook onFrame, bool wait, int32_t durationMs);
bool StartTransition(TransitionChangesTarget target, const TBitmap32 &newPic, int32_t effectNumber,
                     const TBitmap32 &oldPic, TransitionFrameHook onFrame, bool wait, int32_t durationMs);

// The transition worker and the frame operations every effect is built from.
// Effects receive it and use its pictures and operations; nothing else does.
class TTransThread {
public:
    // Copies both pictures; does not start anything.
    TTransThread(int32_t effectNumber, const TBitmap32 &oldPic, TransitionFrameHook onFrame,
                 const TBitmap32 &newPic, TransitionTarget target);
    ~TTransThread();
    TTransThread(const TTransThread &) = delete;
    TTransThread &operator=(const TTransThread &) = delete;

    // The thread body: effect, closing frame, release. Runs on the calling thread;
    // tests and benchmarks call it directly, StartTransition on a worker.
    void Execute();

    // Completion notice; set on the main thread right after StartTransition.
    std::function<void()> OnTerminate;

    // --- for effect routines -------------------------------------------------
    int32_t EffectNumber;
    TBitmap32 NewPicture;
    TBitmap32 OldPicture;
    TBitmap32 Scratch; // work picture of the new picture's size
    TBitmap32 Frame;   // the frame being composed
    TBitmap32 Base;    // persistent state; every frame starts as a copy of it
    int32_t PictureWidth = 0, PictureHeight = 0;
    Rect SrcRect, DstRect;

    void RestoreFrame(); // Base onto Frame (where they differ)
    void DrawNew();      // NewPicture's SrcRect into Frame's DstRect, kept in Base
    void DrawOld();      // OldPicture's SrcRect into Frame's DstRect, not kept
    void DrawScratch();  // Scratch's SrcRect into Frame's DstRect, not kept
    void ShowFrame();    // OnFrame and Target on the main thread, while the worker waits
    // An effect that writes Frame's pixels itself (not through the calls
    // above) says where, or the frame's changes would miss them.
    void FrameDrawn(const Rect &r);
    // Where Frame changed since the frame last shown (whole before the first).
    const TDirtyRects &FrameChanges() const { return changed_; }

    // True once a stop or skip request is pending: the routine must return.
    static bool Stopping() { return StopRequested.load(std::memory_order_relaxed) || SkipRequested.load(std::memory_order_relaxed); }

    // Used instead of Target when set.
    TransitionChangesTarget ChangesTarget;
    // Every restore copies all of Base, as before changes were followed
    // (tests compare the frames of both ways).
    bool RestoreWhole = false;

    // Test and benchmark hook: replaces ShowFrame's hand-over (nullptr = the real one).
    std::function<void(TBitmap32 &frame)> ShowFrameOverride;
    // Shortest time between two frames of a time-driven effect in the real
    // hand-over (the screen's refresh; 0: no pacing).
    int32_t FrameIntervalMs = 0;

private:
    friend bool StartTransition(TransitionTarget, const TBitmap32 &, int32_t, const TBitmap32 &, TransitionFrameHook,
                                bool, int32_t);
    friend bool StartTransition(TransitionChangesTarget, const TBitmap32 &, int32_t, const TBitmap32 &,
                                TransitionFrameHook, bool, int32_t);
    static bool Start(TransitionTarget target, TransitionChangesTarget changesTarget, const TBitmap32 &newPic,
                      int32_t effectNumber, const TBitmap32 &oldPic, TransitionFrameHook onFrame, bool wait,
                      int32_t durationMs);
    void RunEffect();
    void ReleasePictures();
    void Changed(const Rect &r, bool kept);
    void PostCompletion();

    TransitionFrameHook OnFrame;
    TransitionTarget Target;
    std::thread thread_;
    uint32_t lastShownMs_ = 0;
    int64_t framesShown_ = 0;
    // Frame against the frame last shown, and Frame against Base.
    TDirtyRects changed_, notKept_;
};

// Keeps the main thread's events flowing (user input excluded) until no
// transition is busy or maxMs have passed; true when none is busy. Code on the
// main thread must wait for a transition this way, never by sleeping: the
// worker hands every frame to the main thread and waits for it.
bool WaitForTransitionEnd(int maxMs);
// The end of a run: waits up to maxMs for the workers to finish and runs
// their end notices still queued (which join each thread and free it), so
// none outlives the event loop. Main thread only; true when none is left.
bool JoinTransitionThreads(int maxMs);

// Frames/s helper for benchmarks and tools: runs effect `number` on a fresh
// context between the two pictures with the given duration, calling `frame`
// after every composed frame instead of painting. Uses the installed clock.
void RunEffectSynchronously(int32_t number, const TBitmap32 &oldPic, const TBitmap32 &newPic, int32_t durationMs,
                            const std::function<void(TBitmap32 &frame)> &frame);

} // namespace gb
