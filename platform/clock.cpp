#include "platform/clock.h"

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
        std::lock_guard<std::mutex> lock(g_hooksMutex);
        if (g_clock)
            return g_clock();
    }
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<uint32_t>(ms);
}

void PauseMs(uint32_t ms)
{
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

} // namespace gb
