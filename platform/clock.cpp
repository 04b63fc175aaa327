/*
 * NowMs and PauseMs read hooks under one mutex and fall back to steady_clock and a real sleep when
 * none is set; SetClock and SetPause swap the hooks. ManualClock and SteppedClock install lambdas
 * that capture this and clear both hooks in their destructors. In SteppedClock each waiting pause
 * adds its end time to wakes_, the driver moves now_ with advanceTo, and every change is announced
 * on changed_.
 */
#include "platform/clock.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace gb {
namespace {
std::mutex g_hooksMutex;
ClockFn g_clock;
PauseFn g_pause;
} // namespace

uint32_t NowMs()
{
    {
        // The clock hook runs with g_hooksMutex held, so it must not call SetClock or SetPause.
        std::lock_guard<std::mutex> lock(g_hooksMutex);
        if (g_clock)
            return g_clock();
    }
    using namespace std::chrono;
    // The steady clock's epoch is arbitrary, so only differences of readings mean anything; for
    // example, MsBetween(0xFFFFFFF0, 0x10) still gives 32.
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<uint32_t>(ms);
}

void PauseMs(uint32_t ms)
{
    // The hook is copied and called outside the lock, because a pause may block for a long time
    // and would otherwise stall NowMs on every other thread.
    PauseFn pause;
    {
        std::lock_guard<std::mutex> lock(g_hooksMutex);
        pause = g_pause;
    }
    if (pause) {
        pause(ms);
        return;
    }
    if (ms == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SetClock(ClockFn fn)
{
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    g_clock = std::move(fn);
}

void SetPause(PauseFn fn)
{
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    g_pause = std::move(fn);
}

void ManualClock::install()
{
    SetClock([this] { return now_; });
    SetPause([this](uint32_t ms) { now_ += ms; });
    installed_ = true;
}

ManualClock::~ManualClock()
{
    if (installed_) {
        SetClock(nullptr);
        SetPause(nullptr);
    }
}

SteppedClock::~SteppedClock()
{
    // Releasing first lets pauses waiting on other threads return before the hooks they run
    // through are cleared.
    release();
    if (installed_) {
        SetClock(nullptr);
        SetPause(nullptr);
    }
}

void SteppedClock::install()
{
    driver_ = std::this_thread::get_id();
    SetClock([this] { return now(); });
    SetPause([this](uint32_t ms) { pause(ms); });
    installed_ = true;
}

uint32_t SteppedClock::now() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
}

void SteppedClock::advanceTo(uint32_t t)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // This is a wrap-safe comparison: with now_ 1000 and t 990 the result is -10, so the clock
        // never moves back.
        if (MsBetween(now_, t) <= 0)
            return;
        now_ = t;
    }
    changed_.notify_all();
}

std::optional<uint32_t> SteppedClock::nextWake() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<uint32_t> first;
    for (uint32_t w : wakes_)
        if (!first || MsBetween(w, *first) > 0)
            first = w;
    return first;
}

bool SteppedClock::waitForPause(int maxMs) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // A release also ends the wait, but the result is true only when a pause is actually waiting.
    return changed_.wait_for(lock, std::chrono::milliseconds(std::max(maxMs, 0)),
                             [this] { return !wakes_.empty() || released_; }) &&
           !wakes_.empty();
}

void SteppedClock::release()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

void SteppedClock::letRun(bool run)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = run;
    }
    changed_.notify_all();
}

void SteppedClock::pause(uint32_t ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (released_ || std::this_thread::get_id() == driver_)
        return;
    if (ms == 0) {
        // A zero pause on a worker holds it until the driver calls letRun(true) or release.
        changed_.wait(lock, [this] { return released_ || running_; });
        return;
    }
    const uint32_t wake = now_ + ms;
    wakes_.push_back(wake);
    changed_.notify_all();
    if (OnPause)
        OnPause();
    // With now_ 1000 and ms 40, wake is 1040; advanceTo(1040) makes the difference 0 and the pause
    // returns.
    changed_.wait(lock, [this, wake] { return released_ || MsBetween(wake, now_) >= 0; });
    // Only one entry is erased, so two pauses with the same end each remove their own.
    wakes_.erase(std::find(wakes_.begin(), wakes_.end(), wake));
    changed_.notify_all();
}

} // namespace gb
