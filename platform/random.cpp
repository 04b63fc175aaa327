/*
 * Keeps one mutex-guarded 64-bit Mersenne Twister for the whole process. Random draws from it
 * unless a test source is installed, and clamps that source's answers into range; Randomize
 * reseeds it from the seed source or the steady clock.
 */
#include "platform/random.h"

#include <chrono>
#include <mutex>
#include <random>

namespace gb {
namespace {
// Transition threads and the main thread both draw numbers; the lock keeps
// the generator's state consistent.
std::mutex g_mutex;
// The fixed seed makes draws before any Randomize repeat from run to run.
std::mt19937_64 g_engine{12345};
std::function<int(int)> g_source;
std::function<uint64_t()> g_seedSource;
} // namespace

int Random(int n)
{
    if (n <= 0)
        return 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_source) {
        int v = g_source(n);
        if (v < 0)
            v = 0;
        // With n = 4, a source answer of 7 becomes 3 and -2 becomes 0.
        if (v >= n)
            v = n - 1;
        return v;
    }
    return static_cast<int>(std::uniform_int_distribution<int64_t>(0, n - 1)(g_engine));
}

void Randomize()
{
    std::function<uint64_t()> seed;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The seed source is copied under the lock but called after it is released, because
        // RandSeed takes the same non-recursive mutex.
        seed = g_seedSource;
    }
    RandSeed(seed ? seed() : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
}

void SetSeedSource(std::function<uint64_t()> fn)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_seedSource = std::move(fn);
}

void RandSeed(uint64_t seed)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_engine.seed(seed);
}

void SetRandomSource(std::function<int(int)> fn)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_source = std::move(fn);
}

} // namespace gb
