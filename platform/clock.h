#pragma once
// The engine's millisecond clock and pauses. Both can be replaced by a test,
// so scheduling, effects and overlays are stepped frame by frame without
// sleeping. Differences of two readings are taken in 32-bit arithmetic.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace gb {

// Milliseconds from a monotonic counter, kept to 32 bits (wraps after ~49 days).
uint32_t NowMs();

// Pauses the calling thread for ms milliseconds (0 only yields).
void PauseMs(uint32_t ms);

// Elapsed time between two NowMs readings, wrap-safe.
inline int32_t MsBetween(uint32_t from, uint32_t to) { return static_cast<int32_t>(to - from); }

// Test hooks: a replacement clock and pause. Passing nullptr restores the real ones.
using ClockFn = std::function<uint32_t()>;
using PauseFn = std::function<void(uint32_t)>;
void SetClock(ClockFn fn);
void SetPause(PauseFn fn);

// A manual clock for tests: Now() returns the current value; pauses advance it.
class ManualClock {
public:
    explicit ManualClock(uint32_t start = 1000) : now_(start) {}
    uint32_t now() const { return now_; }
    void advance(uint32_t ms) { now_ += ms; }
    void set(uint32_t ms) { now_ = ms; }
    // Installs this clock as NowMs; pauses advance it. Uninstalls on destruction.
    void install();
    ~ManualClock();
private:
    uint32_t now_;
    bool installed_ = false;
};

// A clock that only its driver moves, for a run rendered frame by frame
// (an export): time stands still while anything computes, so the same run
// gives the same frames on any machine. A pause on another thread (a
// transition's worker) waits until the driver has moved the clock past its
// end; a pause on the driving thread returns at once, as nothing else could
// move the clock meanwhile. Other threads run only while the driver waits
// for them (between letRun(true) and letRun(false)): a pause of 0 holds them
// until then, so what they and the driver do never interleaves by chance.
class SteppedClock {
public:
    explicit SteppedClock(uint32_t start) : now_(start) {}
    ~SteppedClock();
    SteppedClock(const SteppedClock &) = delete;
    SteppedClock &operator=(const SteppedClock &) = delete;

    // Installs this clock as NowMs and PauseMs; the calling thread drives it.
    void install();
    uint32_t now() const;
    // Moves the clock forward to t (never back) and wakes the pauses that end by then.
    void advanceTo(uint32_t t);
    // The earliest end of a pause that is waiting, if any.
    std::optional<uint32_t> nextWake() const;
    // Waits up to maxMs (real time) until some pause is waiting; true when one is.
    bool waitForPause(int maxMs) const;
    // From now on pauses return at once (the run is ending).
    void release();
    // The driver waits for the other threads (true) or goes on itself (false).
    void letRun(bool run);
    // Called on a thread that starts waiting in a pause, so a driver waiting
    // for other events (its event loop) learns of it at once.
    std::function<void()> OnPause;

private:
    void pause(uint32_t ms);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    uint32_t now_;
    std::vector<uint32_t> wakes_;  // ends of the pauses now waiting
    std::thread::id driver_;
    bool released_ = false;
    bool running_ = false;
    bool installed_ = false;
};

} // namespace gb
