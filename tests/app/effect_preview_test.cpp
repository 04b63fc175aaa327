// The effect preview in the configuration run: one preview per click, at
// 1,000 ms, in turns one way and the other; a click during a preview stops it
// at its next frame. Transitions are run here frame by frame on a manual
// clock instead of on a worker.
#include "app/config_run.h"
#include "app/readdata.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "settings/configdialog.h"
#include "settings/widgets.h"
#include "trans/effect_preview.h"
#include "trans/effect_run_support.h"

#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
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
        reg_ = std::make_unique<TRegistry>(dir_.filePath("store.txt"));
        data_.package.strings[SlotSaverName] = "Preview";
        run_ = std::make_unique<TConfigRun>(data_, *reg_, 1);
        run_->Preview().Start = [this](TransitionTarget target, const TBitmap32 &newPic, int32_t effect,
                                       const TBitmap32 &oldPic, int32_t durationMs) {
            // As StartTransition: busy from the start, the stop request cleared.
            TransitionBusy = true;
            StopRequested = false;
            started_.push_back({effect, durationMs, newPic, oldPic, std::move(target)});
            return true;
        };
        run_->Show();
    }
    void TearDown() override
    {
        TransitionBusy = false; // nothing runs: the started previews were never run
        run_.reset();
        StopRequested = false;
    }

    QListWidget &List() { return *run_->Dialog().EffectList(); }
    void ClickRow(int row)
    {
        List().setCurrentRow(row);
        emit List().clicked(List().model()->index(row, 0));
    }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            run_->Preview().TimerTick();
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

    QTemporaryDir dir_;
    std::unique_ptr<TRegistry> reg_;
    TSaverData data_;
    std::unique_ptr<TConfigRun> run_;
    std::vector<TStarted> started_;
};

TEST_F(EffectPreviewTest, OpeningShowsTheSecondPictureAndRunsTheTimer)
{
    EXPECT_TRUE(run_->Preview().Timer().isActive());
    EXPECT_EQ(run_->Preview().Timer().interval(), 200);
    TBitmap32 shown;
    ASSERT_TRUE(shown.assignImage(run_->Dialog().PreviewArea()->Image()));
    EXPECT_TRUE(SamePixels(shown, TEffectPreview::SamplePicture(2)));
    EXPECT_EQ(shown.width(), 119);
    EXPECT_EQ(shown.height(), 95);
    EXPECT_FALSE(SamePixels(TEffectPreview::SamplePicture(1), TEffectPreview::SamplePicture(2)));
    Ticks(5);
    EXPECT_TRUE(started_.empty()); // no preview before the first click
}

TEST_F(EffectPreviewTest, SelectAllAndNoneOnlyTick)
{
    run_->Dialog().findChild<QPushButton *>("btnSelectAll")->click();
    Ticks(3);
    for (int i = 0; i < List().count(); ++i)
        ASSERT_EQ(List().item(i)->checkState(), Qt::Checked) << i;
    run_->Dialog().findChild<QPushButton *>("btnSelectNone")->click();
    Ticks(3);
    for (int i = 0; i < List().count(); ++i)
        ASSERT_EQ(List().item(i)->checkState(), Qt::Unchecked) << i;
    EXPECT_TRUE(started_.empty());
    EXPECT_FALSE(run_->Preview().Requested());
}

TEST_F(EffectPreviewTest, AClickWithoutSelectionWaitsForOne)
{
    List().setCurrentRow(-1);
    emit List().clicked(QModelIndex());
    Ticks(3);
    EXPECT_TRUE(started_.empty());
    EXPECT_TRUE(run_->Preview().Requested());
    List().setCurrentRow(119);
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
    TBitmap32 shown;
    ASSERT_TRUE(shown.assignImage(run_->Dialog().PreviewArea()->Image()));
    EXPECT_TRUE(SamePixels(shown, first));
    ASSERT_EQ(started_.size(), 1u);

    Ticks(3);
    ASSERT_EQ(started_.size(), 2u); // one more preview, not one per tick
    EXPECT_EQ(started_[1].effect, 3);
    EXPECT_TRUE(SamePixels(started_[1].newPic, second));
    EXPECT_TRUE(SamePixels(started_[1].oldPic, first));
}

} // namespace

namespace {

// The real start: a worker runs the preview and its frames reach the
// dialog's preview area on the main thread.
TEST(EffectPreviewWorker, APreviewRunsOnTheWorkerAndEndsOnTheFirstPicture)
{
    QTemporaryDir dir;
    TRegistry reg(dir.filePath("store.txt"));
    TSaverData data;
    data.package.strings[SlotSaverName] = "Worker";
    TConfigRun run(data, reg, 1);
    run.Show();
    QListWidget &list = *run.Dialog().EffectList();
    list.setCurrentRow(59);
    emit list.clicked(list.model()->index(59, 0));
    run.Preview().TimerTick();
    EXPECT_FALSE(run.Preview().Requested());
    ASSERT_TRUE(WaitForTransitionEnd(10000));
    TBitmap32 shown;
    ASSERT_TRUE(shown.assignImage(run.Dialog().PreviewArea()->Image()));
    EXPECT_TRUE(SamePixels(shown, TEffectPreview::SamplePicture(1)));
}

} // namespace
