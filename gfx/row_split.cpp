#include "gfx/row_split.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace gb {
namespace {

// GB_DRAW_THREADS=1 keeps every draw on its own thread (to compare, or for
// a machine whose second core is better left to others).
bool SplitByDefault()
{
    const char *threads = std::getenv("GB_DRAW_THREADS");
    if (threads && std::strcmp(threads, "1") == 0)
        return false;
    return std::thread::hardware_concurrency() >= 2;
}

std::atomic<bool> g_split{SplitByDefault()};
std::atomic<uint64_t> g_splits{0};

// The helper thread and the one job it may hold. A caller claims it through
// `claimed` before handing a job over, so there is never more than one.
class THelper {
public:
    THelper() { std::thread([this] { Run(); }).detach(); }

    bool Claim() { return !claimed_.exchange(true, std::memory_order_acquire); }

    void Start(const std::function<void(int, int)> &rows, int begin, int end)
    {
        {
            std::lock_guard<std::mutex> lock(m_);
            job_ = &rows;
            begin_ = begin;
            end_ = end;
        }
        wake_.notify_one();
    }

    // Waits for the job handed over by Start, then lets the next caller claim.
    void Finish()
    {
        {
            std::unique_lock<std::mutex> lock(m_);
            done_.wait(lock, [this] { return job_ == nullptr; });
        }
        claimed_.store(false, std::memory_order_release);
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            wake_.wait(lock, [this] { return job_ != nullptr; });
            const std::function<void(int, int)> *job = job_;
            const int begin = begin_, end = end_;
            lock.unlock();
            (*job)(begin, end);
            lock.lock();
            job_ = nullptr;
            done_.notify_one();
        }
    }

    std::atomic<bool> claimed_{false};
    std::mutex m_;
    std::condition_variable wake_, done_;
    const std::function<void(int, int)> *job_ = nullptr;
    int begin_ = 0, end_ = 0;
};

THelper &Helper()
{
    // Never destroyed: the detached thread waits on its members until the
    // process ends.
    static THelper *helper = new THelper;
    return *helper;
}

} // namespace

void SplitRows(int first, int last, int64_t pixels, const std::function<void(int begin, int end)> &rows)
{
    if (last <= first)
        return;
    if (last - first < 2 || pixels < kRowSplitMinPixels || !g_split.load(std::memory_order_relaxed)) {
        rows(first, last);
        return;
    }
    THelper &helper = Helper();
    if (!helper.Claim()) {
        rows(first, last);
        return;
    }
    const int middle = first + (last - first) / 2;
    g_splits.fetch_add(1, std::memory_order_relaxed);
    helper.Start(rows, middle, last);
    rows(first, middle);
    helper.Finish();
}

bool UseRowSplit(bool on)
{
    // Also on a single core when asked: the frames are the same either way.
    g_split.store(on);
    return on;
}

bool RowSplitOn() { return g_split.load(); }

uint64_t RowSplitCount() { return g_splits.load(); }

} // namespace gb
