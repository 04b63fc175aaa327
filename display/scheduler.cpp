#include "display/scheduler.h"

#include "platform/random.h"

#include <algorithm>
#include <cstdlib>

namespace gb {
void TSlideScheduler::RefillOrderList(int32_t n, int32_t b)
{
    OrderList.resize(n);
    for (int32_t i = 0; i < n; ++i)
        OrderList[i] = i;
    // Shuffle by random swaps; past 3n swaps, keep going only until the last
    // entry (the next item) differs from the item on screen, so a reshuffle
    // never repeats it. The cap only matters for a stuck test generator.
    const int64_t cap = int64_t(n) * 64 + 1024;
    for (int64_t count = 1;; ++count) {
        const int32_t r1 = Random(n);
        const int32_t r2 = Random(n);
        std::swap(OrderList[r1], OrderList[r2]);
        if (n < 2)
            break;
        if (count > 3 * int64_t(n) && OrderList.back() != b)
            break;
        if (count > cap) {
            if (OrderList.back() == b)
                std::swap(OrderList.front(), OrderList.back());
            break;
        }
    }
}

void TSlideScheduler::AdvanceOnce(int32_t n, int32_t b)
{
    // Values other than random and shuffle are taken as sequential (the panel
    // shows them as sequential too); leaving NextIndex alone would spin forever
    // with an intro item.
    if (DisplayOrder == OrderRandom || DisplayOrder == OrderShuffle) {
        if (OrderList.empty())
            RefillOrderList(n, b);
        NextIndex = OrderList.back();
        if (DisplayOrder == OrderRandom) {
            OrderList.pop_back();
        } else {
            std::rotate(OrderList.begin(), OrderList.begin() + 1, OrderList.end());
        }
        return;
    }
    if (StepBack) {
        NextIndex = (NextIndex - 1) % n;  // C++ % keeps the dividend's sign
        if (NextIndex < 0)
            NextIndex = n - 1;
    } else {
        NextIndex = (NextIndex + 1) % n;
    }
}

bool TSlideScheduler::ChooseNextCounter()
{
    const int32_t n = ItemCount;
    const int32_t b = NextIndex;
    PrevIndex = NextIndex;
    if (n > 0) {
        // The order list may hold indices of items that no longer exist (it was
        // built for a larger table); they are dropped rather than shown.
        OrderList.erase(std::remove_if(OrderList.begin(), OrderList.end(),
                                       [n](int32_t i) { return i < 0 || i >= n; }),
                        OrderList.end());
        do {
            AdvanceOnce(n, b);
        } while (n > 1 && IntroItem && NextIndex < 1);
    }
    const bool oneLeft = n <= 1 || (IntroItem && n <= 2 && b != 0);
    StepBack = false;
    return oneLeft;
}

bool TSlideScheduler::ChooseFirst()
{
    NextIndex = -1;
    if (IntroItem && ItemCount > 0) {
        NextIndex = 0;
        return false;
    }
    return ChooseNextCounter();
}

bool TSlideScheduler::GoBack()
{
    NextIndex = PrevIndex;
    StepBack = true;
    return ChooseNextCounter();
}

uint32_t SlideIntervalMs(int32_t seconds, int32_t currentItem, int32_t itemCount, int32_t itemSeconds)
{
    int64_t s = seconds;
    if (currentItem >= 0 && currentItem < itemCount && itemSeconds > 0)
        s = itemSeconds;
    // A stored "Seconds" of 0 or less shows as 1 in the panel; the show keeps
    // to that instead of changing pictures back to back.
    if (s < 1)
        s = 1;
    return static_cast<uint32_t>(std::min<int64_t>(s * 1000, INT32_MAX));
}

bool SlideTickOverdue(bool timerEnabled, uint32_t timerStartMs, uint32_t nowMs, uint32_t intervalMs)
{
    if (!timerEnabled || timerStartMs == 0)
        return false;
    const int64_t elapsed = std::llabs(static_cast<int64_t>(static_cast<int32_t>(nowMs - timerStartMs)));
    return elapsed > static_cast<int64_t>(intervalMs) + 100;
}

bool RestartTimerAfterTick(const TTickState &s)
{
    // A single Flash movie is restarted when it ends or its time is up.
    if (s.ItemCount == 1 && s.FirstItemIsFlash)
        return true;
    if (s.ItemCount < 2 || s.VideoPlaying || s.TransitionBusy)
        return false;
    if (s.PresentationMode && !s.PresentationPlaying)
        return false;
    return true;
}

} // namespace gb
