// The clock an export moves: a pause on another thread lasts until the driver
// has moved the clock past its end, however long that takes in real time.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace gb;

namespace {

TEST(SteppedClock, WorkerPausesEndOnlyWhenTheDriverMovesPastThem)
{
    SteppedClock clock(1000);
    clock.install();
    std::atomic<int> stage{0};
    std::atomic<uint32_t> wokeAt{0};
    clock.letRun(true);
    std::thread worker([&] {
        PauseMs(0);  // the driver lets it run
        stage = 1;
        PauseMs(30);
        wokeAt = NowMs();
        stage = 2;
    });
    ASSERT_TRUE(clock.waitForPause(5000));
    EXPECT_EQ(stage.load(), 1);
    EXPECT_EQ(clock.nextWake(), std::optional<uint32_t>(1030));
    clock.advanceTo(1029);  // one short of its end: it stays asleep
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(stage.load(), 1);
    clock.advanceTo(1050);
    worker.join();
    EXPECT_EQ(stage.load(), 2);
    EXPECT_EQ(wokeAt.load(), 1050u);
    EXPECT_FALSE(clock.nextWake());
    // The driver's own pauses neither wait nor move the clock.
    PauseMs(500);
    EXPECT_EQ(NowMs(), 1050u);
}

TEST(SteppedClock, WorkersWaitForTheDriverToLetThemRunAndReleaseEndsEveryPause)
{
    SteppedClock clock(0);
    clock.install();
    std::atomic<bool> started{false}, done{false};
    std::thread worker([&] {
        PauseMs(0);
        started = true;
        PauseMs(1000000);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(started.load()) << "ran while the driver was busy";
    clock.letRun(true);
    ASSERT_TRUE(clock.waitForPause(5000));
    EXPECT_TRUE(started.load());
    clock.release();
    worker.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(NowMs(), 0u);
}

} // namespace
