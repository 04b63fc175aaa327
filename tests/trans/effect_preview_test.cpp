// The effect preview: one preview per click, at 1,000 ms, in turns one way
// and the other; a click during a preview stops it at its next frame.
// Transitions are run here frame by frame on a manual clock instead of on a
// worker; the configuration run's tests show it wired into the dialog.
#include "trans/effect_preview.h"

#include "platform/clock.h"
#include "trans/effect_run_support.h"

#include <gtest/gtest.h>
#include <memory>

using namespace gb;

namespace {

using gbtest::SamePixels;

// A started preview, held until the test runs it.
struct TStarted {
    int effect;
    int durationMs;
    TBitmap32 newPic, oldPic;
    TransitionTarget target;
};

class EffectPreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TransitionBusy = false;
        StopRequested = false;
        // As the dialog's list and preview area: the selected row, and the
        // frames painted 1:1.
        preview_ = std::make_unique<TEffectPreview>([this] { return row_; },
                                                    [this](const TBitmap32 &frame) { shown_ = frame; });
        preview_->Start = [this](TransitionTarget target, const TBitmap32 &newPic, int32_t effect,
                                       const TBitmap32 &oldPic, int32_t durationMs) {
            // As StartTransition: busy from the start, the stop request cleared.
            TransitionBusy = true;
            StopRequested = false;
            started_.push_back({effect, durationMs, newPic, oldPic, std::move(target)});
            return true;
        };
        preview_->Open();
    }
    void TearDown() override
    {
        TransitionBusy = false; // nothing runs: the started previews were never run
        preview_.reset();
        StopRequested = false;
    }

    void ClickRow(int row)
    {
        row_ = row;
        preview_->ListClick();
    }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            preview_->TimerTick();
    }

    // Runs started preview i frame by frame; onFrame sees each frame's index.
    std::vector<TBitmap32> RunStarted(size_t i, const std::function<void(int)> &onFrame)
    {
        ManualClock clock(5000);
        clock.install();
        const TStarted &s = started_.at(i);
        TransitionDuration = s.durationMs;
        TTransThread t(s.effect, s.oldPic, nullptr, s.newPic, s.target);
        std::vector<TBitmap32> frames;
        t.ShowFrameOverride = [&](TBitmap32 &frame) {
            frames.push_back(frame);
            s.target(frame);
            clock.advance(40);
            onFrame(int(frames.size()) - 1);
        };
        t.Execute(); // clears TransitionBusy at its end
        return frames;
    }

    int row_ = -1;
    TBitmap32 shown_;
    std::unique_ptr<TEffectPreview> preview_;
    std::vector<TStarted> started_;
};

TEST_F(EffectPreviewTest, OpeningShowsTheSecondPictureAndRunsTheTimer)
{
    EXPECT_TRUE(preview_->Timer().isActive());
    EXPECT_EQ(preview_->Timer().interval(), 200);
    EXPECT_TRUE(SamePixels(shown_, TEffectPreview::SamplePicture(2)));
    EXPECT_EQ(shown_.width(), 119);
    EXPECT_EQ(shown_.height(), 95);
    EXPECT_FALSE(SamePixels(TEffectPreview::SamplePicture(1), TEffectPreview::SamplePicture(2)));
    Ticks(5);
    EXPECT_TRUE(started_.empty()); // no preview before the first click
}

TEST_F(EffectPreviewTest, AClickWithoutSelectionWaitsForOne)
{
    ClickRow(-1);
    Ticks(3);
    EXPECT_TRUE(started_.empty());
    EXPECT_TRUE(preview_->Requested());
    row_ = 119;
    Ticks(1);
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0].effect, 120); // the last row is effect 120, never the cut
    EXPECT_EQ(started_[0].durationMs, 1000);
}

TEST_F(EffectPreviewTest, ASecondQuickClickStopsThePreviewAndRunsOneMoreTheOtherWay)
{
    const TBitmap32 &first = TEffectPreview::SamplePicture(1);
    const TBitmap32 &second = TEffectPreview::SamplePicture(2);
    ClickRow(2);
    Ticks(1);
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0].effect, 3);
    EXPECT_TRUE(SamePixels(started_[0].newPic, first));
    EXPECT_TRUE(SamePixels(started_[0].oldPic, second));

    // Left alone, effect 3 takes many frames; the click at the third stops it.
    const size_t fullRun = RunStarted(0, [](int) {}).size();
    ASSERT_GT(fullRun, 6u);
    TransitionBusy = true;
    const std::vector<TBitmap32> frames = RunStarted(0, [&](int frame) {
        if (frame == 2) {
            ClickRow(2);
            Ticks(2); // busy: nothing starts
        }
    });
    EXPECT_EQ(frames.size(), 4u); // frames 0..2, then at once the closing frame
    EXPECT_TRUE(SamePixels(frames.back(), first));
    EXPECT_TRUE(SamePixels(shown_, first));
    ASSERT_EQ(started_.size(), 1u);

    Ticks(3);
    ASSERT_EQ(started_.size(), 2u); // one more preview, not one per tick
    EXPECT_EQ(started_[1].effect, 3);
    EXPECT_TRUE(SamePixels(started_[1].newPic, second));
    EXPECT_TRUE(SamePixels(started_[1].oldPic, first));
}

} // namespace
