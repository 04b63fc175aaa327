// The configuration run's wiring: the package's fields arrange the dialog,
// the effect preview paints into the dialog and its buttons leave it alone,
// and the playlist editor saves the user's playlist however it is closed.
#include "app/config_run.h"

#include "app/readdata.h"
#include "platform/registry.h"
#include "settings/configdialog.h"
#include "settings/widgets.h"
#include "sound/playlist_editor.h"
#include "support/find_widget.h"
#include "support/fixtures.h"
#include "trans/catalogue.h"
#include "trans/effect_preview.h"
#include "trans/effect_run_support.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace gb;

namespace {

using gbtest::Named;
using gbtest::SamePixels;
using gbtest::VisiblePages;

// The package's own fields reach the dialog: page flags in their order,
// feature artwork and feeds, melodies, the banner and the monitor count.
TEST(ConfigRun, PackageFieldsArrangeTheDialog)
{
    // The temporary folder holds both the written saver and the registry store, and both go with
    // it at the end of the test.
    QTemporaryDir dir;
    TPackageContent c = gbtest::MinimalContent("Arranged");
    // Hiding the Position and Sound tabs leaves the four pages checked below. AutoUpdate off hides
    // cbFeatNoAutoUpdates.
    c.header.HidePositionTab = true;
    c.header.HideSoundTab = true;
    c.header.AutoUpdate = false;
    c.header.AllowCustomPlaylist = false;
    // The non-empty feed string and the clock artwork below are what the test expects to make the
    // RSS and clock boxes visible. The calendar box, with nothing of its own, stays hidden.
    c.strings[SlotNewsFeeds] = "http://127.0.0.1:9/feed";
    c.strings[SlotBannerLink] = "example.org";
    c.named = {TPackNamed{"o:clock:face", gbtest::EncodeImage(QImage(8, 8, QImage::Format_ARGB32), "PNG")}};
    QImage banner(200, 50, QImage::Format_RGB32);
    banner.fill(Qt::blue);
    c.bannerImage = gbtest::EncodeImage(banner, "BMP");
    const QString saver = gbtest::WriteSaverFile(dir, c);
    TRegistry reg(dir.filePath("store.txt"));
    TSaverData data;
    QString why;
    // Loaded in Configuration scope. On failure the reason is streamed into the assertion.
    ASSERT_TRUE(LoadSaverData(saver, TReadScope::Configuration, reg, data, &why)) << why.toStdString();

    // The third argument is the monitor count. With 2 monitors, gbDualMonitor shows on the
    // Behavior page.
    TConfigRun run(data, reg, 2);
    TConfigDialog &dialog = run.Dialog();
    EXPECT_EQ(dialog.windowTitle(), "Arranged");
    // VisiblePages gives the indexes of the pages left in the page control.
    EXPECT_EQ(VisiblePages(*dialog.PageControl()), (QList<int>{PageGeneral, PageEffects, PageBehavior, PageFeatures}));
    QGroupBox *features = Named<QGroupBox>(dialog, "gbFeatures");
    EXPECT_TRUE(Named<QCheckBox>(dialog, "cbFeatHideClock")->isVisibleTo(features));
    EXPECT_FALSE(Named<QCheckBox>(dialog, "cbFeatHideCalendar")->isVisibleTo(features));
    EXPECT_TRUE(Named<QCheckBox>(dialog, "cbFeatHideRss")->isVisibleTo(features));
    // The hidden calendar leaves no gap: the RSS box sits exactly 22 px below the clock box.
    EXPECT_EQ(Named<QCheckBox>(dialog, "cbFeatHideRss")->y(), Named<QCheckBox>(dialog, "cbFeatHideClock")->y() + 22);
    EXPECT_FALSE(Named<QCheckBox>(dialog, "cbFeatNoAutoUpdates")->isVisibleTo(features));
    EXPECT_TRUE(Named<QGroupBox>(dialog, "gbDualMonitor")->isVisibleTo(dialog.PageControl()->widget(PageBehavior)));
    QLabel *img = Named<QLabel>(dialog, "imgBanner");
    ASSERT_TRUE(img);
    // The banner keeps its own 200 by 50 size.
    EXPECT_EQ(img->pixmap().size(), QSize(200, 50));
    // The list holds 120 effects, and row i shows the name of effect i + 1.
    EXPECT_EQ(dialog.EffectList()->item(0)->text(), QString::fromLatin1(EffectName(1)));
    EXPECT_EQ(dialog.EffectList()->item(119)->text(), QString::fromLatin1(EffectName(120)));
}

// A configuration run whose previews are only noted, never run, so no
// transition is ever busy.
class ConfigRunPreview : public ::testing::Test {
protected:
    ConfigRunPreview()
    {
        // A busy flag left by another test would stop previews from starting, so it is cleared
        // first.
        TransitionBusy = false;
        data_.package.strings[SlotSaverName] = "Preview";
        run_ = std::make_unique<TConfigRun>(data_, reg_, 1);
        // Start is replaced so a preview is only noted, by its effect number, and reported as
        // started.
        run_->Preview().Start = [this](TransitionTarget, const TBitmap32 &, int32_t effect, const TBitmap32 &,
                                       int32_t) {
            started_.push_back(effect);
            return true;
        };
        // Show starts the 200 ms preview timer and paints sample picture 2.
        run_->Show();
    }

    QListWidget &List() { return *run_->Dialog().EffectList(); }
    // Ticks calls TimerTick directly, so no test waits on the timer.
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            run_->Preview().TimerTick();
    }

    // The declaration order matters: reg_'s initialiser uses dir_, and run_ holds data_ and reg_.
    // Members are built in this order and destroyed in reverse, so run_ goes first.
    QTemporaryDir dir_;
    TRegistry reg_{dir_.filePath("store.txt")};
    TSaverData data_;
    std::unique_ptr<TConfigRun> run_;
    std::vector<int> started_;
};

TEST_F(ConfigRunPreview, OpeningShowsTheSecondPictureInTheDialogAndAClickOnTheListAsksForAPreview)
{
    EXPECT_TRUE(run_->Preview().Timer().isActive());
    EXPECT_EQ(run_->Preview().Timer().interval(), 200);
    TBitmap32 shown;
    ASSERT_TRUE(shown.assignImage(run_->Dialog().PreviewArea()->Image()));
    EXPECT_TRUE(SamePixels(shown, TEffectPreview::SamplePicture(2)));
    // 119 by 95 is the size of the preview area's picture.
    EXPECT_EQ(shown.width(), 119);
    EXPECT_EQ(shown.height(), 95);
    // Row 119 is clicked, and one tick hands the request to Start with effect 119 + 1 = 120.
    List().setCurrentRow(119);
    emit List().clicked(List().model()->index(119, 0));
    Ticks(1);
    EXPECT_EQ(started_, std::vector<int>{120});
}

TEST_F(ConfigRunPreview, SelectAllAndNoneOnlyTick)
{
    // Select all and select none only change check states. The three ticks after each show that no
    // preview was started or left requested.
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
    // One tick passes the request to the real Start, and Requested clears at once.
    run.Preview().TimerTick();
    EXPECT_FALSE(run.Preview().Requested());
    // The preview runs on a worker, so the test waits up to 10,000 ms for it to end.
    ASSERT_TRUE(WaitForTransitionEnd(10000));
    TBitmap32 shown;
    ASSERT_TRUE(shown.assignImage(run.Dialog().PreviewArea()->Image()));
    // The preview goes from picture 2 to picture 1, so it ends showing picture 1.
    EXPECT_TRUE(SamePixels(shown, TEffectPreview::SamplePicture(1)));
}

TEST(PlaylistEditing, ClosingByTheTitleBarSavesTwoRowsOverFive)
{
    QTemporaryDir dir;
    TRegistry reg(dir.filePath("store.txt"));
    const QByteArray key = SettingsKeyPath("Tunes") + "\\PlayList";
    reg.OpenKey(key, true);
    // Five stored melodies, item0 to item4.
    for (int i = 0; i < 5; ++i)
        reg.WriteString("item" + QByteArray::number(i), "/old/" + QByteArray::number(i) + ".mp3");
    reg.CloseKey();

    TSaverData data;
    data.package.strings[SlotSaverName] = "Tunes";
    data.package.header.AllowCustomPlaylist = true;
    TConfigRun run(data, reg, 1);
    TPlaylistWindow &editor = run.PlaylistWindow();
    // EditPlaylist returns only after the editor closes. The edits are therefore queued to run
    // from the event loop it enters.
    QTimer::singleShot(0, &editor, [&] {
        EXPECT_EQ(editor.Paths().size(), 5);
        // Deleting at row 2 three times leaves /old/0 and /old/1. Moving row 0 down then gives
        // /old/1, /old/0.
        editor.Melodies()->setCurrentRow(2);
        for (int i = 0; i < 3; ++i)
            editor.findChild<QPushButton *>("btnMelodyDelete")->click();
        editor.Melodies()->setCurrentRow(0);
        editor.findChild<QPushButton *>("btnMelodyDown")->click();
        editor.close(); // the title bar's close, not the Close button
    });
    run.EditPlaylist();

    // Only item0, item1 and the removed item2 are touched. item3 and item4 stay as they were.
    ASSERT_TRUE(reg.OpenKeyReadOnly(key));
    EXPECT_EQ(reg.ReadString("item0"), "/old/1.mp3");
    EXPECT_EQ(reg.ReadString("item1"), "/old/0.mp3");
    EXPECT_FALSE(reg.ValueExists("item2"));
    EXPECT_EQ(reg.ReadString("item3"), "/old/3.mp3"); // in place, but after the gap
    EXPECT_EQ(reg.ReadString("item4"), "/old/4.mp3");
    reg.CloseKey();
    // Reading returns just the two rows: item3 and item4 lie past the missing item2 and are not
    // taken.
    EXPECT_EQ(LoadCustomPlayListNoWindow(reg, "Tunes"), (QList<QByteArray>{"/old/1.mp3", "/old/0.mp3"}));
}

} // namespace
