// The playlist editor: adding, removing and moving rows with the button
// rules, the open dialog's filter and the preview player. Saving on every
// close is the configuration run's, tested with it.
#include "sound/playlist_editor.h"

#include "package/language.h"
#include "platform/media_player.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gb;

namespace {

// A player that notes what it was asked to do.
struct TNotingPlayer : TMediaPlayer {
    // The list is borrowed: the test owns it, and it must outlive the player.
    QStringList *log;
    explicit TNotingPlayer(QStringList *l) : log(l) {}
    // Remembers the path so that FileName reports the last file opened.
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
    void SetUp() override
    {
        for (const char *name : {"a.mp3", "b.wav", "c.mid"}) {
            QFile f(dir_.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            files_ << f.fileName();
        }
        // Stands in for the open dialog. It records the folder it was opened in and the filters,
        // and returns all three files every time, so each Add click appends three rows.
        editor_.chooseFiles = [this](const QString &folder, const QStringList &filters) {
            folders_ << folder;
            filters_ = filters;
            return files_;
        };
    }

    QPushButton *Button(const char *name) { return editor_.findChild<QPushButton *>(name); }
    // Returns, in a fixed order, the enabled state of delete, remove all, up, down, play and stop.
    QList<bool> SixEnabled()
    {
        QList<bool> on;
        for (const char *n : {"btnMelodyDelete", "btnMelodyDelAll", "btnMelodyUp", "btnMelodyDown", "btnPlay", "btnStop"})
            on << Button(n)->isEnabled();
        return on;
    }
    QList<QByteArray> Rows() { return editor_.Paths(); }

    QTemporaryDir dir_;
    QStringList files_;
    // An empty language leaves the designed English captions. It must be declared before editor_,
    // which is built from it.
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
    // The text starts with a header line followed by key=value lines. Keys with no entry, such as
    // Remove, keep their designed caption.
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
    // Adding to an empty list selects row 0. Below, with row 2 already selected, adding three more
    // rows keeps that selection.
    EXPECT_EQ(editor_.Melodies()->currentRow(), 0);
    EXPECT_EQ(SixEnabled(), QList<bool>(6, true));
    // Duplicates are allowed; the dialog opens where the last files came from.
    editor_.Melodies()->setCurrentRow(2);
    Button("btnMelodyAdd")->click();
    EXPECT_EQ(Rows().size(), 6);
    EXPECT_EQ(editor_.Melodies()->currentRow(), 2);
    ASSERT_EQ(folders_.size(), 2);
    // The second dialog opens in the folder of the files chosen the first time.
    EXPECT_EQ(QDir(folders_[1]), QDir(dir_.path()));
}

TEST_F(PlaylistEditorTest, TheFilterKeepsItsTextsAndItsDotlessPatterns)
{
    Button("btnMelodyAdd")->click();
    // Each entry is the designed text with its patterns appended in parentheses. The patterns keep
    // the dotless *wma exactly as the text has it.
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
    // Removing the middle row selects the row that moved up into its place.
    Button("btnMelodyDelete")->click();
    EXPECT_EQ(Rows(), (QList<QByteArray>{QFile::encodeName(files_[0]), QFile::encodeName(files_[2])}));
    EXPECT_EQ(editor_.Melodies()->currentRow(), 1); // the row that moved up into place
    // Removing the last row selects the new last row. Removing the only row empties the list and
    // disables all six buttons again.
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
    // Up on the first row and Down on the last row leave the order unchanged.
    Button("btnMelodyUp")->click();
    EXPECT_EQ(Rows(), start);
    editor_.Melodies()->setCurrentRow(2);
    Button("btnMelodyDown")->click();
    EXPECT_EQ(Rows(), start);
    // From row 2, Up swaps rows 1 and 2 and the selection follows to row 1. Down then swaps them
    // back and the selection returns to row 2.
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
    // Every player created from here on is a noting one that writes to log. The factory is reset
    // at the end so that other tests get the real player.
    SetMediaPlayerFactory([&](TMediaKind) { return std::make_unique<TNotingPlayer>(&log); });
    QStringList errors;
    // Collects the caption and text of each error instead of showing a message box.
    editor_.showError = [&](const QString &caption, const QString &text) { errors << caption << text; };
    // The application display name is what the error caption uses.
    QApplication::setApplicationDisplayName("Saver Name");
    // Two empty values, one existing file and one missing file are loaded, giving two rows with
    // the existing file first.
    editor_.LoadCustomPlayList({"", QFile::encodeName(files_[1]), "", QFile::encodeName(dir_.filePath("gone.mp3"))});
    EXPECT_EQ(Rows().size(), 2); // empty values are left out
    Button("btnPlay")->click();
    // Play closes the player first, then opens the selected row's file and plays it.
    EXPECT_EQ(log, (QStringList{"close", "open " + files_[1], "play"}));
    Button("btnStop")->click();
    EXPECT_EQ(log.last(), "close");
    EXPECT_TRUE(errors.isEmpty());

    editor_.Melodies()->setCurrentRow(1);
    log.clear();
    Button("btnPlay")->click();
    // A missing file only raises the error: the player is not touched, and the row stays.
    EXPECT_EQ(errors, (QStringList{"Saver Name", "Specified file does not exist."}));
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(Rows().size(), 2); // the path stays
    SetMediaPlayerFactory(nullptr);
}

} // namespace
