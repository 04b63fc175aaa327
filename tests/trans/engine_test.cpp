#include "effect_run_support.h"

#include "platform/clock.h"
#include "platform/random.h"
#include "trans/catalogue.h"
#include "trans/effects.h"
#include "trans/transition.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace gb;

namespace {

using gbtest::NewAt;
using gbtest::OldAt;
using gbtest::Picture;

// Lets events flow until done is set (by a notice the events deliver). The
// limit only keeps a transition that never ends from hanging the suite.
bool ProcessEventsUntil(const bool &done)
{
    const QDeadlineTimer limit(10000);
    while (!done) {
        if (limit.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

class TransitionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.install();
        StopRequested = false;
        SkipRequested = false;
        SkipFinalFrame = false;
        TransitionBusy = false;
        CurrentTransition = nullptr;
    }
    void TearDown() override
    {
        SetRandomSource(nullptr);
        SkipFinalFrame = false;
        StopRequested = false;
    }

    // Runs an effect in place; every shown frame is handed to `onFrame` with the
    // worker, so a test can look at Base too.
    void Run(int number, int w, int h, int duration,
             const std::function<void(TTransThread &, TBitmap32 &)> &onFrame = nullptr, bool restoreWhole = false)
    {
        TransitionDuration = duration;
        TransitionBusy = true;
        auto t = std::make_unique<TTransThread>(number, Picture(w, h, OldAt), nullptr, Picture(w, h, NewAt), nullptr);
        t->RestoreWhole = restoreWhole;
        TTransThread *raw = t.get();
        CurrentTransition = raw;
        frames = 0;
        t->ShowFrameOverride = [&, raw](TBitmap32 &frame) {
            ++frames;
            last = frame;
            if (onFrame)
                onFrame(*raw, frame);
        };
        t->Execute();
        effectNumber = t->EffectNumber;
    }

    static bool IsNewPicture(const TBitmap32 &b)
    {
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x)
                if (b.pixel(x, y) != NewAt(x, y))
                    return false;
        return true;
    }

    ManualClock clock{1000};
    int frames = 0;
    int effectNumber = 0;
    TBitmap32 last;
};

} // namespace

TEST_F(TransitionTest, CutShowsTheNewPictureAndClearsTheBusyFlagBeforeTheClosingFrame)
{
    std::vector<bool> busyAtFrame;
    Run(0, 20, 10, 1000, [&](TTransThread &, TBitmap32 &f) {
        busyAtFrame.push_back(TransitionBusy);
        EXPECT_TRUE(IsNewPicture(f));
    });
    EXPECT_EQ(frames, 2); // the cut, then the closing frame
    EXPECT_EQ(busyAtFrame, (std::vector<bool>{true, false}));
    EXPECT_FALSE(TransitionBusy);
    EXPECT_EQ(CurrentTransition.load(), nullptr);
}

// Transitions reuse the previous transition's pictures; a fade unfold leaves
// its work picture blending and full of its last frame. Every effect must
// still draw exactly what it draws on fresh pictures.
TEST_F(TransitionTest, EffectsAfterAnotherDrawAsOnFreshPictures)
{
    const TBitmap32 oldPic = gbtest::Picture(64, 48, gbtest::OldAt), newPic = gbtest::Picture(64, 48, gbtest::NewAt);
    const TBitmap32 tiny = gbtest::Picture(3, 3, gbtest::OldAt);
    for (int effect : {1, 23, 44, 69, 70, 77, 103, 115, 116, 117, 120}) {
        SCOPED_TRACE(effect);
        gbtest::RunEffect(0, tiny, tiny, 100);  // the kept pictures are now of another size
        const gbtest::EffectRun fresh = gbtest::RunEffect(effect, oldPic, newPic, 400);
        gbtest::RunEffect(118, newPic, oldPic, 400);
        const gbtest::EffectRun reused = gbtest::RunEffect(effect, oldPic, newPic, 400);
        ASSERT_EQ(fresh.frames.size(), reused.frames.size());
        for (size_t i = 0; i < fresh.frames.size(); ++i)
            ASSERT_EQ(fresh.frames[i].toImage(), reused.frames[i].toImage()) << "frame " << i;
    }
}

TEST_F(TransitionTest, NumbersOutsideTheCatalogueRunARandomEffect)
{
    for (const int number : {121, -5, 100000}) {
        SetRandomSource([](int n) { return n == 120 ? 8 : 0; });
        Run(number, 16, 12, 100);
        EXPECT_EQ(effectNumber, 9) << number;
        EXPECT_TRUE(IsNewPicture(last));
    }
}

TEST_F(TransitionTest, DispatchTableCoversTheSlideFamiliesWithTheirTypes)
{
    struct Case {
        int number;
        EffectRoutine routine;
        int type;
    };
    const Case cases[] = {{1, RunSlides, 1},    {22, RunSlides, 22},  {23, RunUnfolds, 1},
                          {64, RunUnfolds, 42}, {65, RunLineDrops, 1}, {68, RunLineDrops, 4}};
    for (const Case &c : cases) {
        const EffectRow &row = EffectRowFor(c.number);
        EXPECT_EQ(row.number, c.number);
        EXPECT_EQ(row.routine, c.routine) << c.number;
        EXPECT_EQ(row.type, c.type) << c.number;
        EXPECT_STREQ(row.name, EffectName(c.number));
    }
    EXPECT_EQ(EffectRowFor(0).routine, nullptr);
    EXPECT_EQ(EffectRowFor(121).routine, nullptr);
}

// Every slide and unfold effect starts from the old picture, ends with the new
// one, and never leaves a pixel that is neither (reveals) or shows a piece
// at a wrong place at the end.
// Each frame is handed over with where it changed, and the worker restores
// only what was drawn without being kept: for every effect, the last frame
// shown plus the changed rectangles of the next gives that frame exactly, and
// every frame is the frame of restoring all of Base each time.
bool SamePixels(const TBitmap32 &a, const TBitmap32 &b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (!std::equal(a.scanLine(y), a.scanLine(y) + a.width(), b.scanLine(y)))
            return false;
    return true;
}

TEST_F(TransitionTest, EveryEffectSaysWhereItsFramesChangedAndRestoresOnlyThat)
{
    const int w = 67, h = 45;
    for (int n = 1; n <= 120; ++n) {
        SCOPED_TRACE(n);
        std::vector<TBitmap32> followed, whole;
        TBitmap32 shown(w, h);
        int incomplete = 0;
        int64_t changedArea = 0;
        clock.set(1000);
        RandSeed(7);
        Run(n, w, h, 600, [&](TTransThread &t, TBitmap32 &f) {
            const TDirtyRects &changed = t.FrameChanges();
            if (changed.Whole())
                shown = f;
            else
                for (const Rect &r : changed.Rects())
                    for (int y = r.top; y < r.bottom; ++y)
                        std::copy(f.scanLine(y) + r.left, f.scanLine(y) + r.right, shown.scanLine(y) + r.left);
            incomplete += !SamePixels(shown, f);
            changedArea += changed.Area();
            followed.push_back(f);
        });
        clock.set(1000);
        RandSeed(7);
        Run(n, w, h, 600, [&](TTransThread &, TBitmap32 &f) { whole.push_back(f); }, true);
        EXPECT_EQ(incomplete, 0);
        ASSERT_EQ(followed.size(), whole.size());
        for (size_t i = 0; i < whole.size(); ++i)
            ASSERT_TRUE(SamePixels(followed[i], whole[i])) << "frame " << i;
        // The strips of an unfold are far less than whole frames.
        if (n == 23) {
            EXPECT_LT(changedArea, int64_t(w) * h * int64_t(followed.size()) / 4);
        }
    }
}

TEST_F(TransitionTest, EveryEffectFrom1To68StartsOldAndClosesOnTheNewPicture)
{
    const int w = 67, h = 45; // odd sizes catch halves and tenths that do not add up
    for (int n = 1; n <= 68; ++n) {
        int newAtFirst = -1, newAtLast = 0;
        Run(n, w, h, 600, [&](TTransThread &, TBitmap32 &f) {
            int count = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    count += RedOf(f.pixel(x, y)) == 0x80;
            if (newAtFirst < 0)
                newAtFirst = count;
            newAtLast = count;
        });
        SCOPED_TRACE(n);
        EXPECT_GT(frames, 3);
        // Frame-stepped bands put their first lines in at once and the line
        // drops smear the edge line over everything; the rest start from the
        // old picture.
        if (n < 65) {
            EXPECT_LT(newAtFirst, w * h / 4);
        }
        EXPECT_TRUE(IsNewPicture(last)) << "closing frame";
        EXPECT_EQ(newAtLast, w * h) << "closing frame counts";
        EXPECT_FALSE(TransitionBusy);
    }
}

// The reveal effects show the new picture in place, never moved, and what they
// revealed stays: the new part only grows from frame to frame.
TEST_F(TransitionTest, RevealEffectsKeepWhatTheyDrewInBase)
{
    const int w = 53, h = 41;
    for (int n = 23; n <= 64; ++n) {
        std::vector<uint8_t> revealed(size_t(w * h), 0);
        bool ok = true;
        Run(n, w, h, 400, [&](TTransThread &t, TBitmap32 &f) {
            for (int y = 0; y < h && ok; ++y)
                for (int x = 0; x < w && ok; ++x) {
                    const uint32_t p = f.pixel(x, y);
                    const bool isNew = p == NewAt(x, y);
                    if (!isNew && p != OldAt(x, y))
                        ok = false, ADD_FAILURE() << "effect " << n << " pixel " << x << "," << y << " is neither";
                    if (revealed[size_t(y * w + x)] && !isNew)
                        ok = false, ADD_FAILURE() << "effect " << n << " lost " << x << "," << y;
                    revealed[size_t(y * w + x)] |= isNew;
                    if (t.Base.pixel(x, y) != p)
                        ok = false, ADD_FAILURE() << "effect " << n << " frame differs from Base";
                }
        });
    }
}

// Slides draw their new pieces with DrawNew, so Base holds exactly what the
// frame shows; Door Open's outgoing halves are drawn with DrawOld and never
// reach Base, which keeps the old picture there until the sweeps pass.
TEST_F(TransitionTest, SlidesKeepNewPiecesInBaseAndOldPiecesOut)
{
    const int w = 41, h = 23;
    for (int n = 1; n <= 22; ++n) {
        int mismatches = 0;
        Run(n, w, h, 300, [&](TTransThread &t, TBitmap32 &f) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint32_t shown = f.pixel(x, y), kept = t.Base.pixel(x, y);
                    if (n != 10)
                        mismatches += shown != kept;
                    else
                        mismatches += kept != OldAt(x, y) && kept != NewAt(x, y);
                }
        });
        EXPECT_EQ(mismatches, 0) << n;
    }
    // Half-way through Door Open the middle is new in Base, the sides old.
    bool seen = false;
    const uint32_t start = clock.now();
    Run(10, 40, 4, 200, [&](TTransThread &t, TBitmap32 &f) {
        if (clock.now() - start != 100)
            return;
        seen = true;
        EXPECT_EQ(t.Base.pixel(20, 1), NewAt(20, 1));
        EXPECT_EQ(t.Base.pixel(1, 1), OldAt(1, 1));
        EXPECT_EQ(f.pixel(1, 1), OldAt(11, 1)); // the left half moved out by 10
    });
    EXPECT_TRUE(seen);
}

TEST_F(TransitionTest, TinyAndEmptyPicturesRunEveryEffectToTheEnd)
{
    // The frame-stepped effects divide by W div 4 and the like, which is 0 here.
    for (const auto &[w, h] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{3, 2}, std::pair{7, 1}}) {
        for (int n = 0; n <= 68; ++n) {
            Run(n, w, h, 50);
            SCOPED_TRACE(testing::Message() << n << " at " << w << "x" << h);
            EXPECT_GE(frames, 1);
            EXPECT_LT(frames, 200);
            EXPECT_TRUE(IsNewPicture(last));
        }
    }
}

TEST_F(TransitionTest, DoorCloseSplitsAnOddWidthAtHalfRoundedDown)
{
    // W = 67: the left half is 33 wide, the right half 34. With D = 330 the
    // halves stand 22 pixels from their places after 110 ms.
    bool seen = false;
    const uint32_t start = clock.now();
    Run(9, 67, 5, 330, [&](TTransThread &, TBitmap32 &f) {
        if (clock.now() - start != 110)
            return;
        seen = true;
        for (int x = 0; x < 67; ++x) {
            uint32_t expected = OldAt(x, 2);
            if (x < 11)
                expected = NewAt(x + 22, 2);
            else if (x >= 55)
                expected = NewAt(x - 22, 2);
            EXPECT_EQ(f.pixel(x, 2), expected) << x;
        }
    });
    EXPECT_TRUE(seen);
}

TEST_F(TransitionTest, LinesFromSidesAndFromUpAndBottomOnAPreviewPicture)
{
    // 119 x 95 with D = 1000: n = 29 (43) and 23 (44) steps of bands 3 pixels
    // wide, paced 34 and 43 ms.
    struct Case {
        int number, steps;
        uint32_t pause;
    };
    for (const Case c : {Case{43, 29, 34}, Case{44, 23, 43}}) {
        std::vector<uint32_t> pauses;
        SetPause([&](uint32_t ms) {
            pauses.push_back(ms);
            clock.advance(ms);
        });
        bool first = true;
        Run(c.number, 119, 95, 1000, [&](TTransThread &, TBitmap32 &f) {
            if (!first)
                return;
            first = false;
            if (c.number == 43) {
                EXPECT_EQ(f.pixel(2, 50), NewAt(2, 50));
                EXPECT_EQ(f.pixel(3, 50), OldAt(3, 50));
                EXPECT_EQ(f.pixel(116, 50), NewAt(116, 50));
                EXPECT_EQ(f.pixel(115, 50), OldAt(115, 50));
            } else {
                EXPECT_EQ(f.pixel(50, 2), NewAt(50, 2));
                EXPECT_EQ(f.pixel(50, 3), OldAt(50, 3));
                EXPECT_EQ(f.pixel(50, 92), NewAt(50, 92));
                EXPECT_EQ(f.pixel(50, 91), OldAt(50, 91));
            }
        });
        clock.install();
        // The last step finishes the bands and is not shown; the closing frame follows.
        EXPECT_EQ(frames, c.steps - 1 + 1) << c.number;
        EXPECT_EQ(pauses, std::vector<uint32_t>(size_t(c.steps - 1), c.pause)) << c.number;
    }
}

TEST_F(TransitionTest, FallingColumnsAtTheFastestSpeedStandTheFirstColumnsInPlace)
{
    // H = 1080, D = 500: durations 108 j - 580 are negative for j <= 5.
    bool first = true;
    int laterFrames = 0;
    bool laterColumnsFell = false;
    Run(14, 100, 1080, 500, [&](TTransThread &, TBitmap32 &f) {
        if (first) {
            first = false;
            for (int x = 0; x < 100; x += 7) {
                if (x < 50)
                    EXPECT_EQ(f.pixel(x, 1000), NewAt(x, 1000)) << x;
                else
                    EXPECT_EQ(f.pixel(x, 1000), OldAt(x, 1000)) << x;
            }
            return;
        }
        ++laterFrames;
        laterColumnsFell = laterColumnsFell || f.pixel(95, 1079) == NewAt(95, 1079);
    });
    EXPECT_GT(laterFrames, 100);
    EXPECT_TRUE(laterColumnsFell);
}

TEST_F(TransitionTest, LineDropSmearsTheColumnUnderTheSweep)
{
    const int w = 40, h = 6;
    int checked = 0;
    Run(65, w, h, 200, [&](TTransThread &, TBitmap32 &f) {
        if (IsNewPicture(f))
            return; // closing frame
        // Find the sweep: the first column from which the rest repeats it.
        int e = 0;
        while (e < w && f.pixel(e, 0) == NewAt(e, 0) && f.pixel(w - 1, 0) != NewAt(e, 0))
            ++e;
        ASSERT_LT(e, w);
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y)
                ASSERT_EQ(f.pixel(x, y), x < e ? NewAt(x, y) : NewAt(e, y)) << x << "," << y;
        ++checked;
    });
    EXPECT_GT(checked, 50);
    EXPECT_TRUE(IsNewPicture(last));
}

TEST_F(TransitionTest, ClockRunningBackwardsPutsEveryObjectAtItsEnd)
{
    int frame = 0;
    bool sawEnd = false;
    Run(5, 30, 10, 1000, [&](TTransThread &, TBitmap32 &f) {
        ++frame;
        if (frame == 10) {
            EXPECT_FALSE(IsNewPicture(f));
            clock.set(clock.now() - 500); // before the start time
        } else if (frame == 11) {
            sawEnd = IsNewPicture(f);
            StopRequested = true;
        }
    });
    EXPECT_TRUE(sawEnd);
}

TEST_F(TransitionTest, StopHalfWayPaintsTheClosingFrameUnlessSkipped)
{
    for (const bool skipFinal : {false, true}) {
        SkipFinalFrame = skipFinal;
        int frame = 0;
        Run(23, 30, 10, 1000, [&](TTransThread &, TBitmap32 &) {
            if (++frame == 20)
                StopRequested = true;
        });
        EXPECT_EQ(frames, skipFinal ? 20 : 21);
        EXPECT_EQ(IsNewPicture(last), !skipFinal);
        EXPECT_FALSE(TransitionBusy);
        EXPECT_EQ(CurrentTransition.load(), nullptr);
        StopRequested = false;
    }
}

TEST_F(TransitionTest, SkipRequestStopsLikeStop)
{
    int frame = 0;
    Run(35, 30, 10, 1000, [&](TTransThread &, TBitmap32 &) {
        if (++frame == 5)
            SkipRequested = true;
    });
    EXPECT_EQ(frames, 6);
    EXPECT_TRUE(IsNewPicture(last));
    SkipRequested = false;
}

TEST_F(TransitionTest, ThreadedTransitionPaintsOnTheMainThreadAndNotifiesCompletion)
{
    auto oldPic = std::make_unique<TBitmap32>(Picture(24, 16, OldAt));
    auto newPic = std::make_unique<TBitmap32>(Picture(24, 16, NewAt));
    int painted = 0, hooked = 0;
    bool allOnMain = true;
    TBitmap32 lastPainted;
    const bool started = StartTransition(
        [&](const TBitmap32 &f) {
            ++painted;
            allOnMain = allOnMain && QThread::currentThread() == qApp->thread();
            lastPainted = f;
        },
        *newPic, 27, *oldPic, [&](TBitmap32 &) { ++hooked; }, false, 300);
    ASSERT_TRUE(started);
    // The caller may free its pictures at once.
    oldPic.reset();
    newPic.reset();
    bool notified = false;
    TTransThread *t = CurrentTransition.load();
    if (t)
        t->OnTerminate = [&] { notified = true; };
    else
        notified = true;
    ASSERT_TRUE(ProcessEventsUntil(notified)) << "no end notice";
    EXPECT_FALSE(TransitionBusy);
    EXPECT_EQ(CurrentTransition.load(), nullptr);
    EXPECT_GT(painted, 10);
    EXPECT_EQ(painted, hooked);
    EXPECT_TRUE(allOnMain);
    EXPECT_TRUE(IsNewPicture(lastPainted));
}

TEST_F(TransitionTest, ExceptionInsideAnEffectStillDeliversTheCompletionNotice)
{
    const TBitmap32 oldPic = Picture(24, 16, OldAt), newPic = Picture(24, 16, NewAt);
    int hooked = 0;
    ASSERT_TRUE(StartTransition(
        TransitionTarget(), newPic, 5, oldPic,
        [&](TBitmap32 &) {
            ++hooked;
            throw std::runtime_error("broken overlay");
        },
        false, 300));
    bool notified = false;
    if (TTransThread *t = CurrentTransition.load())
        t->OnTerminate = [&] { notified = true; };
    else
        notified = true;
    ASSERT_TRUE(ProcessEventsUntil(notified)) << "no end notice";
    EXPECT_FALSE(TransitionBusy);
    EXPECT_EQ(CurrentTransition.load(), nullptr);
    EXPECT_EQ(hooked, 2); // the effect's first frame, then the closing frame
}

TEST_F(TransitionTest, WaitKeepsEventsFlowingUntilTheTransitionEnds)
{
    const TBitmap32 oldPic = Picture(24, 16, OldAt), newPic = Picture(24, 16, NewAt);
    int painted = 0;
    ASSERT_TRUE(StartTransition([&](const TBitmap32 &) { ++painted; }, newPic, 61, oldPic, nullptr, true, 200));
    EXPECT_FALSE(TransitionBusy);
    EXPECT_GT(painted, 10);
    QCoreApplication::processEvents(); // deliver the completion notice
}

TEST_F(TransitionTest, WaitingForTheEndLetsTheWorkerHandOverItsFrames)
{
    const TBitmap32 oldPic = Picture(24, 16, OldAt), newPic = Picture(24, 16, NewAt);
    int painted = 0;
    ASSERT_TRUE(StartTransition([&](const TBitmap32 &) { ++painted; }, newPic, 23, oldPic, nullptr, false, 300));
    SkipRequested = true;
    EXPECT_TRUE(WaitForTransitionEnd(5000));
    EXPECT_GE(painted, 1); // at least the closing frame
    EXPECT_TRUE(WaitForTransitionEnd(0)); // nothing busy: returns at once
    QCoreApplication::processEvents();
    SkipRequested = false;
}

TEST_F(TransitionTest, AtTheEndOfARunTheLastWorkerIsJoinedWithoutTheEventLoop)
{
    // As after the application's loop has quit: the worker's frames and its
    // end notice are queued, and nothing processes events but the join.
    const TBitmap32 oldPic = Picture(24, 16, OldAt), newPic = Picture(24, 16, NewAt);
    int painted = 0;
    ASSERT_TRUE(StartTransition([&](const TBitmap32 &) { ++painted; }, newPic, 23, oldPic, nullptr, false, 300));
    bool notified = false;
    if (TTransThread *t = CurrentTransition.load())
        t->OnTerminate = [&] { notified = true; };
    StopRequested = true;
    EXPECT_TRUE(JoinTransitionThreads(5000));
    EXPECT_TRUE(notified) << "the end notice ran, so the thread was joined and freed";
    EXPECT_FALSE(TransitionBusy);
    EXPECT_GE(painted, 1);
    EXPECT_TRUE(JoinTransitionThreads(0)); // none left: at once
    StopRequested = false;
}
