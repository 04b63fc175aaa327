#pragma once
// Item order and display times of the slideshow. Pure logic: the slide timer
// itself belongs to the window; randomness comes from gb::Random and time
// from gb::NowMs, so tests replace both.
#include <cstdint>
#include <vector>

namespace gb {

enum TDisplayOrder : int32_t { OrderSequential = 0, OrderRandom = 1, OrderShuffle = 2 };

class TSlideScheduler {
public:
    int32_t NextIndex = -1;
    int32_t PrevIndex = -1;
    std::vector<int32_t> OrderList;
    bool StepBack = false;

    // Inputs read at every advance (they may change during the run: the media
    // update adds items).
    int32_t ItemCount = 0;
    int32_t DisplayOrder = OrderSequential;
    bool IntroItem = false;

    // Advances NextIndex by the order rules. Returns true when only one
    // distinct item is left, so the caller empties the effect string and
    // items come in as plain cuts from now on.
    bool ChooseNextCounter();

    // The first choice of the show: item 0 with an intro, otherwise one advance.
    // Returns ChooseNextCounter's answer (false for the intro).
    bool ChooseFirst();

    // Presentation Back: the item before the one on screen in sequential
    // order; random and shuffle orders draw their next entry.
    bool GoBack();

private:
    void AdvanceOnce(int32_t n, int32_t b);
    void RefillOrderList(int32_t n, int32_t b);
};

// Display time of the item on screen: its ItemSeconds when above 0, else Seconds.
uint32_t SlideIntervalMs(int32_t seconds, int32_t currentItem, int32_t itemCount, int32_t itemSeconds);

// The overdue-tick rule: a slide timer that is enabled and has run longer
// than its interval plus 100 ms is fired by the frame loop.
bool SlideTickOverdue(bool timerEnabled, uint32_t timerStartMs, uint32_t nowMs, uint32_t intervalMs);

// Whether the slide timer is re-armed after a tick brought in an item.
struct TTickState {
    int32_t ItemCount = 0;
    bool VideoPlaying = false;
    bool TransitionBusy = false;
    bool PresentationMode = false;
    bool PresentationPlaying = true;
    bool FirstItemIsFlash = false;
};
bool RestartTimerAfterTick(const TTickState &s);

} // namespace gb
