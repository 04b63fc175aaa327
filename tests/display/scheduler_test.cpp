/*
 * Tests the slide scheduler's choice of items in sequential, random, shuffle and unknown orders,
 * along with stepping back, the intro item and the signal to empty the effect string. It also
 * tests the free timing helpers SlideIntervalMs, SlideTickOverdue and RestartTimerAfterTick. Shown
 * drives a scheduler the way a run does: ChooseFirst once, then read NextIndex and call
 * ChooseNextCounter for each slide. Randomness comes through SetRandomSource, and every test that
 * installs a source resets it with nullptr so later tests do not inherit it.
 */
#include "display/scheduler.h"

#include "platform/random.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace gb {
namespace {

// NextIndex is read before each ChooseNextCounter because it names the item about to show, so the
// first entry is the one ChooseFirst picked.
std::vector<int> Shown(TSlideScheduler &s, int count)
{
    std::vector<int> shown;
    s.ChooseFirst();
    for (int i = 0; i < count; ++i) {
        shown.push_back(s.NextIndex);
        s.ChooseNextCounter();
    }
    return shown;
}

class SeededRandom : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Random(n) answers within 0 to n - 1 from an engine seeded with 7, so the random tests
        // give the same sequence on every run.
        SetRandomSource([this](int n) { return std::uniform_int_distribution<int>(0, n - 1)(engine_); });
    }
    void TearDown() override { SetRandomSource(nullptr); }
    std::mt19937 engine_{7};
};

TEST(Scheduler, SequentialWrapsAndIntroIsShownOnce)
{
    TSlideScheduler s;
    s.ItemCount = 3;
    // Sequential order wraps from 2 back to 0; with IntroItem, item 0 comes only first and the
    // cycle then runs over items 1 and 2.
    EXPECT_EQ(Shown(s, 7), (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
    TSlideScheduler intro;
    intro.ItemCount = 3;
    intro.IntroItem = true;
    EXPECT_EQ(Shown(intro, 6), (std::vector<int>{0, 1, 2, 1, 2, 1}));
}

TEST(Scheduler, BackInSequentialOrderGoesToThePreviousItemAndWraps)
{
    TSlideScheduler s;
    s.ItemCount = 4;
    s.ChooseFirst();         // shows 0 next
    s.ChooseNextCounter();   // 0 on screen, next is 1
    EXPECT_EQ(s.PrevIndex, 0);
    s.GoBack();              // before item 0 comes item 3
    EXPECT_EQ(s.NextIndex, 3);
    EXPECT_FALSE(s.StepBack);
    s.ChooseNextCounter();
    EXPECT_EQ(s.NextIndex, 0);
}

TEST_F(SeededRandom, RandomOrderShowsEveryItemOncePerCycleAndNeverTwiceInARow)
{
    for (int n : {2, 3, 5, 9}) {
        TSlideScheduler s;
        s.ItemCount = n;
        s.DisplayOrder = OrderRandom;
        const auto shown = Shown(s, n * 40);
        // No item may follow itself, including across the boundary between two cycles.
        for (size_t i = 1; i < shown.size(); ++i)
            ASSERT_NE(shown[i], shown[i - 1]) << "n=" << n << " at " << i;
        // Each block of n draws from the start must be a full permutation; n * 40 draws give 40
        // blocks to check.
        for (size_t cycle = 0; cycle + n <= shown.size(); cycle += n) {
            std::set<int> seen(shown.begin() + cycle, shown.begin() + cycle + n);
            EXPECT_EQ(static_cast<int>(seen.size()), n) << "n=" << n << " cycle at " << cycle;
        }
    }
}

TEST_F(SeededRandom, ShuffleRepeatsTheSameCycle)
{
    TSlideScheduler s;
    s.ItemCount = 6;
    s.DisplayOrder = OrderShuffle;
    const auto shown = Shown(s, 30);
    // One fixed order list is reused, so every entry equals the one six places earlier.
    for (size_t i = 6; i < shown.size(); ++i)
        EXPECT_EQ(shown[i], shown[i - 6]);
    EXPECT_EQ(std::set<int>(shown.begin(), shown.begin() + 6).size(), 6u);
}

TEST(Scheduler, ShuffleTakesTheLastEntryThenRunsFromTheFront)
{
    std::vector<int> draws{0, 1, 1, 2, 0, 1, 0, 2, 1, 2, 0, 1, 0, 2, 1, 2, 0, 1, 0, 2};
    size_t at = 0;
    // The source ignores its bound and hands out these draws in turn, so the count of calls can be
    // read back from at.
    SetRandomSource([&](int) { return draws[at++ % draws.size()]; });
    TSlideScheduler s;
    s.ItemCount = 3;
    s.DisplayOrder = OrderShuffle;
    s.ChooseFirst();
    // 3n = 9 swaps are always made; the tenth is the first past the bound.
    EXPECT_EQ(at, 20u);
    // The fresh list f0 f1 f2 gave f2 and was rotated to f1 f2 f0.
    const std::vector<int> rotated = s.OrderList;
    // The first chosen entry now sits at index 1, and ChooseNextCounter then walks the rotated
    // list from index 2, wrapping to 0.
    EXPECT_EQ(s.NextIndex, rotated[1]);
    std::vector<int> seq;
    for (int i = 0; i < 4; ++i) {
        s.ChooseNextCounter();
        seq.push_back(s.NextIndex);
    }
    EXPECT_EQ(seq, (std::vector<int>{rotated[2], rotated[0], rotated[1], rotated[2]}));
    SetRandomSource(nullptr);
}

TEST_F(SeededRandom, BackInRandomOrderDrawsAnotherEntryOfTheCycle)
{
    TSlideScheduler s;
    s.ItemCount = 5;
    s.DisplayOrder = OrderRandom;
    s.ChooseFirst();
    s.ChooseNextCounter();
    // After one ChooseNextCounter, PrevIndex holds the item on screen.
    const int onScreen = s.PrevIndex;
    const size_t left = s.OrderList.size();
    s.GoBack();
    EXPECT_NE(s.NextIndex, onScreen);
    // GoBack in random order takes one entry out of the remaining cycle and never the item on
    // screen.
    EXPECT_EQ(s.OrderList.size(), left - 1);
}

TEST_F(SeededRandom, IntroItemIsNeverChosenByRandomOrders)
{
    for (int order : {OrderRandom, OrderShuffle}) {
        TSlideScheduler s;
        s.ItemCount = 4;
        s.IntroItem = true;
        s.DisplayOrder = order;
        const auto shown = Shown(s, 40);
        EXPECT_EQ(shown[0], 0);
        for (size_t i = 1; i < shown.size(); ++i)
            EXPECT_NE(shown[i], 0);
    }
}

TEST(Scheduler, EffectStringIsEmptiedWhenOneDistinctItemIsLeft)
{
    TSlideScheduler one;
    one.ItemCount = 1;
    // A true return means one distinct item is left, so effects stop; a single item gives true at
    // once.
    EXPECT_TRUE(one.ChooseFirst());
    EXPECT_EQ(one.NextIndex, 0);

    // Intro with two items: item 1 comes in with an effect the first time only.
    TSlideScheduler intro;
    intro.ItemCount = 2;
    intro.IntroItem = true;
    EXPECT_FALSE(intro.ChooseFirst());       // intro item 0 next
    EXPECT_FALSE(intro.ChooseNextCounter()); // b = 0: item 1 still gets its effect
    EXPECT_EQ(intro.NextIndex, 1);
    EXPECT_TRUE(intro.ChooseNextCounter());  // b = 1: from now on plain cuts
    EXPECT_EQ(intro.NextIndex, 1);

    TSlideScheduler many;
    many.ItemCount = 3;
    EXPECT_FALSE(many.ChooseFirst());

    TSlideScheduler empty;
    // With no items set, ChooseFirst reports NextIndex -1 and still returns true.
    EXPECT_TRUE(empty.ChooseFirst());
    EXPECT_EQ(empty.NextIndex, -1);
}

TEST(Scheduler, UnknownOrderIsSequentialAndEndsWithAnIntro)
{
    TSlideScheduler s;
    s.ItemCount = 3;
    s.IntroItem = true;
    s.DisplayOrder = 7;
    // Order 7 matches no known order and runs like sequential, intro item included.
    EXPECT_EQ(Shown(s, 5), (std::vector<int>{0, 1, 2, 1, 2}));
}

TEST(Scheduler, ItemsRemovedDuringTheRunLeaveTheOrderList)
{
    SetRandomSource([](int n) { return n - 1; });
    TSlideScheduler s;
    s.ItemCount = 6;
    s.DisplayOrder = OrderRandom;
    s.ChooseFirst();
    // The list was built for six items; with answers of n - 1 favouring the high entries, the
    // checks show entries 2 to 5 are dropped rather than chosen.
    s.ItemCount = 2;
    for (int i = 0; i < 10; ++i) {
        s.ChooseNextCounter();
        EXPECT_GE(s.NextIndex, 0);
        EXPECT_LT(s.NextIndex, 2);
    }
    SetRandomSource(nullptr);
}

TEST(Scheduler, DisplayTimes)
{
    // A fourth argument above zero replaces the default seconds only when the second argument lies
    // from 0 up to the third; a default of zero or below becomes one second.
    EXPECT_EQ(SlideIntervalMs(5, 0, 3, 0), 5000u);
    EXPECT_EQ(SlideIntervalMs(5, 0, 3, -1), 5000u);
    EXPECT_EQ(SlideIntervalMs(5, 0, 3, 12), 12000u);
    EXPECT_EQ(SlideIntervalMs(5, -1, 3, 12), 5000u);  // no item on screen
    EXPECT_EQ(SlideIntervalMs(5, 3, 3, 12), 5000u);
    EXPECT_EQ(SlideIntervalMs(0, 0, 3, -1), 1000u);   // "Seconds" 0 from the store
    EXPECT_EQ(SlideIntervalMs(-4, 0, 3, 0), 1000u);
}

TEST(Scheduler, OverdueTick)
{
    // Overdue means running and more than 100 ms past the interval: 6100 - 1000 = 5100 is not,
    // 5101 is. A start of 0 never counts, and unsigned subtraction bridges the wrap: 256 + 5300 =
    // 5556.
    EXPECT_FALSE(SlideTickOverdue(true, 1000, 6100, 5000));
    EXPECT_TRUE(SlideTickOverdue(true, 1000, 6101, 5000));
    EXPECT_FALSE(SlideTickOverdue(false, 1000, 9000, 5000));
    EXPECT_FALSE(SlideTickOverdue(true, 0, 9000, 5000));
    EXPECT_TRUE(SlideTickOverdue(true, 0xFFFFFF00u, 5300, 5000));  // across the 32-bit wrap
}

TEST(Scheduler, TimerAfterTick)
{
    TTickState s;
    s.ItemCount = 3;
    // A plain multi-item state restarts the timer; a busy transition or a paused presentation
    // blocks it, and one item restarts it only when FirstItemIsFlash is set.
    EXPECT_TRUE(RestartTimerAfterTick(s));
    s.TransitionBusy = true;
    EXPECT_FALSE(RestartTimerAfterTick(s));
    s.TransitionBusy = false;
    s.PresentationMode = true;
    s.PresentationPlaying = false;
    EXPECT_FALSE(RestartTimerAfterTick(s));
    TTickState single;
    single.ItemCount = 1;
    EXPECT_FALSE(RestartTimerAfterTick(single));
    single.FirstItemIsFlash = true;
    EXPECT_TRUE(RestartTimerAfterTick(single));
}

} // namespace
} // namespace gb
