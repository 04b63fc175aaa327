// The playlist editor: adding, removing and moving rows with the button
// rules, the open dialog's filter, the preview player, and saving on every
// close through the configuration run.
#include "app/config_run.h"
#include "app/readdata.h"
#include "package/language.h"
#include "platform/media_player.h"
#include "platform/registry.h"
#include "settings/configdialog.h"
#include "sound/playlist_editor.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace gb;

namespace {

// A player that notes what it was asked to do.
struct TNotingPlayer : TMediaPlayer {
    // Points at a list the test owns, so the order of open, play and close calls can be checked
    // after the fact.
    QStringList *log;
    explicit TNotingPlayer(QStringList *l) : log(l) {}
    // Keeps the path as well, so FileName reports the file last opened.
    void Open(const QString &path) override { *log << "open " + path; file = path; }
    void Play() override { *log << "play"; }
    void Close() override { *log << "close"; }
    void SetMuted(bool) override {}
    void SetAutoRewind(bool) override {}
    bool Playing() const override { return false; }
    QString FileName() const override { return file; }
    QString file;
};

class PlaylistEditorTest : public ::testing::Test {
protected:
    // Writes three empty files and replaces the editor's file dialog. Each Add click then returns
    // all three paths at once and records the folder and filters it was offered.
    void SetUp() override
    {
        for (const char *name : {"a.mp3", "b.wav", "c.mid"}) {
            QFile f(dir_.filePath(name));
            // A fatal failure here stops the test body from running, since the preview test needs
            // these files to exist on disk.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            files_ << f.fileName();
        }
        // Returns the same three files on every call, so a second Add appends duplicates.
        editor_.chooseFiles = [this](const QString &folder, const QStringList &filters) {
            folders_ << folder;
            filters_ = filters;
            return files_;
        };
    }

    QPushButton *Button(const char *name) { return editor_.findChild<QPushButton *>(name); }
    // The order is fixed, because results are compared position by position with lists such as
    // QList<bool>(6, true).
    QList<bool> SixEnabled()
    {
        QList<bool> on;
        for (const char *n : {"btnMelodyDelete", "btnMelodyDelAll", "btnMelodyUp", "btnMelodyDown", "btnPlay", "btnStop"})
            on << Button(n)->isEnabled();
        return on;
    }
    // Paths come back as bytes, so the tests compare them with QFile::encodeName of the file
    // names.
    QList<QByteArray> Rows() { return editor_.Paths(); }

    QTemporaryDir dir_;
    QStringList files_;
    // An empty language keeps every designed caption. It must be declared before editor_, which is
    // built from it.
    TLanguage none_;
    TPlaylistWindow editor_{none_};
    QStringList folders_;
    QStringList filters_;
};

TEST_F(PlaylistEditorTest, DesignedCaptionsAndAnEmptyListDisableTheSixButtons)
{
    EXPECT_EQ(editor_.windowTitle(), "My Playlist");
    EXPECT_EQ(Button("btnMelodyAdd")->text(), "Add");
    EXPECT_EQ(Button("btnMelodyDelAll")->text(), "Remove All");
    EXPECT_GE(editor_.width(), TPlaylistWindow::kDesignedWidth);
    EXPECT_EQ(SixEnabled(), QList<bool>(6, false));

    TLanguage german;
    // The text uses the single-byte letters \xFC and \xF6, while the expected captions are their
    // UTF-8 forms. A caption with no entry, such as Remove, keeps its designed text.
    german.Build("Screen Saver\r\nMy Playlist=Meine Liste\r\nAdd=Hinzuf\xFCgen\r\nSound Preview=Vorh\xF6ren\r\n");
    TPlaylistWindow translated(german);
    EXPECT_EQ(translated.windowTitle(), "Meine Liste");
    EXPECT_EQ(translated.findChild<QPushButton *>("btnMelodyAdd")->text(), QString::fromUtf8("Hinzuf\xC3\xBCgen"));
    EXPECT_EQ(translated.findChild<QLabel *>("lblSoundPreview")->text(), QString::fromUtf8("Vorh\xC3\xB6ren"));
    EXPECT_EQ(translated.findChild<QPushButton *>("btnMelodyDelete")->text(), "Remove");
}

TEST_F(PlaylistEditorTest, AddingThreeFilesAppendsThemAndSelectsTheFirstRow)
{
    Button("btnMelodyAdd")->click();
    ASSERT_EQ(Rows().size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Rows()[i], QFile::encodeName(files_[i]));
    EXPECT_EQ(editor_.Melodies()->currentRow(), 0);
    EXPECT_EQ(SixEnabled(), QList<bool>(6, true));
    // Duplicates are allowed; the dialog opens where the last files came from.
    editor_.Melodies()->setCurrentRow(2);
    Button("btnMelodyAdd")->click();
    EXPECT_EQ(Rows().size(), 6);
    EXPECT_EQ(editor_.Melodies()->currentRow(), 2);
    ASSERT_EQ(folders_.size(), 2);
    // The second dialog opens in the folder of the files added the first time.
    EXPECT_EQ(QDir(folders_[1]), QDir(dir_.path()));
}

TEST_F(PlaylistEditorTest, TheFilterKeepsItsTextsAndItsDotlessPatterns)
{
    Button("btnMelodyAdd")->click();
    // Each entry is the designed text followed by the patterns in parentheses. The Windows Media
    // pattern keeps its missing dot.
    const QStringList expected = {
        "Audio Files (*.mid;*.mp3;*wma;*.wav) (*.wav *.mid *.mp3 *wma)",
        "MIDI Files (*.mid) (*.mid)",
        "MP3 Files (*.mp3) (*.mp3)",
        "Wave Files (*.wav) (*.wav)",
        "Windows Media Audio (*wma) (*wma)",
    };
    EXPECT_EQ(filters_, expected);
    // Qt takes the patterns from the last parentheses: "*wma" also matches
    // a name without the dot, as it always has.
    const QRegularExpression wma = QRegularExpression::fromWildcard(QStringLiteral("*wma"));
    EXPECT_TRUE(wma.match("song.wma").hasMatch());
    EXPECT_TRUE(wma.match("songwma").hasMatch());
}

TEST_F(PlaylistEditorTest, RemovingSelectsTheNextOrTheNewLastRow)
{
    Button("btnMelodyAdd")->click();
    editor_.Melodies()->setCurrentRow(1);
    // Removing row 1 of a.mp3, b.wav, c.mid leaves a.mp3, c.mid, with c.mid now current at row 1.
    Button("btnMelodyDelete")->click();
    EXPECT_EQ(Rows(), (QList<QByteArray>{QFile::encodeName(files_[0]), QFile::encodeName(files_[2])}));
    EXPECT_EQ(editor_.Melodies()->currentRow(), 1); // the row that moved up into place
    Button("btnMelodyDelete")->click();              // the last row
    EXPECT_EQ(Rows(), QList<QByteArray>{QFile::encodeName(files_[0])});
    EXPECT_EQ(editor_.Melodies()->currentRow(), 0); // the new last row
    EXPECT_EQ(SixEnabled(), QList<bool>(6, true));
    Button("btnMelodyDelete")->click();              // the only row
    EXPECT_TRUE(Rows().isEmpty());
    EXPECT_EQ(SixEnabled(), QList<bool>(6, false));
}

TEST_F(PlaylistEditorTest, UpAndDownStopAtTheEnds)
{
    Button("btnMelodyAdd")->click();
    const QList<QByteArray> start = Rows();
    editor_.Melodies()->setCurrentRow(0);
    // Up on row 0 and Down on the last row change nothing. From row 2, Up gives a, c, b with row 1
    // current, and Down restores a, b, c with row 2 current.
    Button("btnMelodyUp")->click();
    EXPECT_EQ(Rows(), start);
    editor_.Melodies()->setCurrentRow(2);
    Button("btnMelodyDown")->click();
    EXPECT_EQ(Rows(), start);
    Button("btnMelodyUp")->click();
    EXPECT_EQ(Rows(), (QList<QByteArray>{start[0], start[2], start[1]}));
    EXPECT_EQ(editor_.Melodies()->currentRow(), 1);
    Button("btnMelodyDown")->click();
    EXPECT_EQ(Rows(), start);
    EXPECT_EQ(editor_.Melodies()->currentRow(), 2);
    Button("btnMelodyDelAll")->click();
    EXPECT_TRUE(Rows().isEmpty());
    EXPECT_EQ(SixEnabled(), QList<bool>(6, false));
}

TEST_F(PlaylistEditorTest, PreviewPlaysAFileAndRefusesAMissingOne)
{
    QStringList log;
    // The factory is process-wide, so the test sets it back to nullptr at its end.
    SetMediaPlayerFactory([&](TMediaKind) { return std::make_unique<TNotingPlayer>(&log); });
    QStringList errors;
    editor_.showError = [&](const QString &caption, const QString &text) { errors << caption << text; };
    QApplication::setApplicationDisplayName("Saver Name");
    // Of the four values only the two non-empty ones become rows: b.wav at row 0 and gone.mp3 at
    // row 1. The missing file is still listed.
    editor_.LoadCustomPlayList({"", QFile::encodeName(files_[1]), "", QFile::encodeName(dir_.filePath("gone.mp3"))});
    EXPECT_EQ(Rows().size(), 2); // empty values are left out
    Button("btnPlay")->click();
    // Row 0 is current after loading. Play first closes the player, then opens and plays the
    // selected file.
    EXPECT_EQ(log, (QStringList{"close", "open " + files_[1], "play"}));
    Button("btnStop")->click();
    EXPECT_EQ(log.last(), "close");
    EXPECT_TRUE(errors.isEmpty());

    editor_.Melodies()->setCurrentRow(1);
    log.clear();
    Button("btnPlay")->click();
    // The error caption is the application display name. Nothing is opened for a file that does
    // not exist.
    EXPECT_EQ(errors, (QStringList{"Saver Name", "Specified file does not exist."}));
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(Rows().size(), 2); // the path stays
    SetMediaPlayerFactory(nullptr);
}

TEST(PlaylistEditing, ClosingByTheTitleBarSavesTwoRowsOverFive)
{
    QTemporaryDir dir;
    TRegistry reg(dir.filePath("store.txt"));
    // The list lives under the saver's settings key, as values named item0, item1 and so on.
    const QByteArray key = SettingsKeyPath("Tunes") + "\\PlayList";
    reg.OpenKey(key, true);
    for (int i = 0; i < 5; ++i)
        reg.WriteString("item" + QByteArray::number(i), "/old/" + QByteArray::number(i) + ".mp3");
    reg.CloseKey();

    TSaverData data;
    data.package.strings[SlotSaverName] = "Tunes";
    data.package.header.AllowCustomPlaylist = true;
    TConfigRun run(data, reg, 1);
    TPlaylistWindow &editor = run.PlaylistWindow();
    // The edits run from a zero timer because the editor is shown inside EditPlaylist, whose event
    // loop fires the timer.
    QTimer::singleShot(0, &editor, [&] {
        EXPECT_EQ(editor.Paths().size(), 5);
        // Rows /old/0 to /old/4 with row 2 current: three removals take rows 2, 3 and 4, each time
        // selecting the new last row, and leave 0 and 1. Down on row 0 then gives 1, 0.
        editor.Melodies()->setCurrentRow(2);
        for (int i = 0; i < 3; ++i)
            editor.findChild<QPushButton *>("btnMelodyDelete")->click();
        editor.Melodies()->setCurrentRow(0);
        editor.findChild<QPushButton *>("btnMelodyDown")->click();
        editor.close(); // the title bar's close, not the Close button
    });
    run.EditPlaylist();

    ASSERT_TRUE(reg.OpenKeyReadOnly(key));
    // Saving writes item0 and item1 and removes item2. The old item3 and item4 stay in the store,
    // but loading stops at the gap and yields only two paths.
    EXPECT_EQ(reg.ReadString("item0"), "/old/1.mp3");
    EXPECT_EQ(reg.ReadString("item1"), "/old/0.mp3");
    EXPECT_FALSE(reg.ValueExists("item2"));
    EXPECT_EQ(reg.ReadString("item3"), "/old/3.mp3"); // in place, but after the gap
    EXPECT_EQ(reg.ReadString("item4"), "/old/4.mp3");
    reg.CloseKey();
    EXPECT_EQ(LoadCustomPlayListNoWindow(reg, "Tunes"), (QList<QByteArray>{"/old/1.mp3", "/old/0.mp3"}));
}

} // namespace
