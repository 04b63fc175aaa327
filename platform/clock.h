#pragma once
// The engine's millisecond clock and pauses. Both can be replaced by a test,
// so scheduling, effects and overlays are stepped frame by frame without
// sleeping. Differences of two readings are taken in 32-bit arithmetic.
#include <cstdint>
#include <functional>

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

} // namespace gb
