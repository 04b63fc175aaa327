// Music playlist and item sounds on scripted players: what plays in which
// order, when the music stops, and which temporary files exist.
#include "package/loaders.h"
#include "package/reader.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "settings/settings.h"
#include "sound/music.h"
#include "support/fixtures.h"
#include "support/scripted_player.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>

using namespace gb;
using namespace gbtest;

namespace {

// Writes bytes into a new file in dir and returns the file's full path. A failed open is only an
// expectation, so the test goes on and its later checks fail instead.
QString WriteFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
}

class Music : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime_.isValid());
        // The old XDG_RUNTIME_DIR value is kept so that TearDown can put it back. Until then the
        // variable points at a fresh temporary folder that is removed with the fixture.
        oldRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
    }
    void TearDown() override
    {
        // Clears the random source because a scripted source can capture a test's locals by
        // reference, which would be left dangling once that test ends.
        SetRandomSource(nullptr);
        qputenv("XDG_RUNTIME_DIR", oldRuntime_);
    }

    // A saver with melodies m0, m1, ... of the given extensions, read back.
    const TPackage &Saver(const std::vector<QByteArray> &exts, bool compress = false)
    {
        // Resets package_ so that each call starts from an empty package. The returned reference
        // stays valid only until the next call. Melody i holds the bytes "m" plus i, so Contents
        // can name which entry played.
        package_ = TPackage();
        TPackageContent c = MinimalContent("Tunes");
        for (size_t i = 0; i < exts.size(); ++i)
            c.melodies.push_back(TPackMelody{exts[i], {"m" + QByteArray::number(int(i)), compress}});
        // The item sounds are the same in every package: index 0 is "ding" as .wav and index 1 is
        // "dong" as .mp3. ItemSoundCutsOffTheOneBefore relies on this order.
        c.sounds = {TPackSound{".wav", {"ding", true}}, TPackSound{".mp3", {"dong", false}}};
        QString why;
        // On a failed read, why carries the reason into the message, and the test goes on with
        // whatever package_ holds.
        EXPECT_TRUE(ReadPackageFile(WriteSaverFile(saverDir_, c), TReadScope::FullScreen, package_, &why))
            << why.toStdString();
        return package_;
    }

    TScriptedPlayer *Current() { return players_.empty() ? nullptr : players_.back(); }
    QByteArrayList Contents() const { return scripted_.Contents(); }

    // Ends the playing melody successfully up to n times, while one plays.
    void EndMelodies(int n)
    {
        // Stops early once no player exists or the current one is idle. For one entry without loop
        // and n = 5, the first Finish ends m0, nothing new starts, and the loop leaves after one
        // call.
        for (int i = 0; i < n && Current() && Current()->Playing(); ++i)
            Current()->Finish(TMediaEnd::Success);
    }

    QStringList SoundFiles() const
    {
        // Melody files start with SSSND and item sound files with SSSnd, so a single listing with
        // both patterns shows every file the code under test leaves behind.
        return QDir(GetTempFolderForTest()).entryList({"SSSND*", "SSSnd*"}, QDir::Files);
    }
    // Finds the temporary folder by asking TempFilePath for an arbitrary name and keeping only its
    // folder.
    static QString GetTempFolderForTest() { return QFileInfo(TempFilePath("x")).path(); }

    QTemporaryDir runtime_;
    QTemporaryDir saverDir_;
    QByteArray oldRuntime_;
    TPackage package_;
    TScriptedPlayers scripted_;
    // These references are bound to scripted_, which is declared above them and so is built first.
    // Clearing scripted_ therefore also empties plays_ and players_.
    std::vector<TPlay> &plays_ = scripted_.plays;
    std::vector<TScriptedPlayer *> &players_ = scripted_.players;
};

TEST_F(Music, InTurnPlaysOnceOrLoops)
{
    struct Case {
        int entries;
        bool loop;
        int ends;
        QByteArrayList expected;
        bool stillPlaying;
    };
    // The ends field counts Finish calls. With three looping entries and four ends, the first play
    // plus four follow-ups give m0 m1 m2 m0 m1, and the fifth is still playing.
    const Case cases[] = {
        {1, false, 5, {"m0"}, false},
        {1, true, 4, {"m0", "m0", "m0", "m0", "m0"}, true},
        {3, false, 9, {"m0", "m1", "m2"}, false},
        {3, true, 4, {"m0", "m1", "m2", "m0", "m1"}, true},
    };
    for (const Case &c : cases) {
        // All cases share one fixture, so the recorded plays are cleared and the package is
        // rebuilt for each one.
        scripted_.Clear();
        std::vector<QByteArray> exts(size_t(c.entries), ".wav");
        const TPackage &pkg = Saver(exts);
        TMusic music(pkg, {false, c.loop, false, false}, {}, c.entries);
        music.StartMusic();
        EndMelodies(c.ends);
        EXPECT_EQ(Contents(), c.expected) << c.entries << " entries, loop " << c.loop;
        EXPECT_EQ(Current()->Playing(), c.stillPlaying);
        if (!c.stillPlaying) {
            // An in-turn music that has run out reports an index one past the last entry, and by
            // then every melody file has been deleted.
            EXPECT_EQ(music.CurrentMelody(), c.entries); // past the end: the music has ended
            EXPECT_TRUE(SoundFiles().isEmpty()) << SoundFiles().join(' ').toStdString();
        }
    }
}

TEST_F(Music, ShuffledRoundDrawsTheBagAndEndsWithoutLoop)
{
    const TPackage &pkg = Saver({".wav", ".wav", ".wav"});
    // Swaps with 2, 0, 1: [0,1,2] -> [2,1,0] -> [1,2,0] -> [1,0,2]; taken from the back.
    int calls = 0;
    // Every draw asks for a number below 3. The modulo keeps the answers cycling, so only the
    // count check below shows that a single round was drawn.
    SetRandomSource([&calls](int n) {
        EXPECT_EQ(n, 3);
        const int draws[] = {2, 0, 1};
        return draws[calls++ % 3];
    });
    TMusic music(pkg, {false, false, true, false}, {}, 3);
    music.StartMusic();
    EndMelodies(10);
    EXPECT_EQ(Contents(), (QByteArrayList{"m2", "m0", "m1"}));
    EXPECT_EQ(calls, 3); // one round only
    EXPECT_FALSE(Current()->Playing());
    // A shuffled music that has ended reports -1, not the entry count that in-turn play reports.
    EXPECT_EQ(music.CurrentMelody(), -1);
    EXPECT_TRUE(SoundFiles().isEmpty());
}

TEST_F(Music, ShuffledWithLoopPlaysEachEntryOncePerRound)
{
    const TPackage &pkg = Saver({".wav", ".mid", ".mp3"});
    // The fixed seed makes the run repeatable. The checks only require each round of three to hold
    // every melody once, so they do not depend on the drawn order.
    RandSeed(12345);
    TMusic music(pkg, {false, true, true, false}, {}, 3);
    music.StartMusic();
    EndMelodies(8); // nine melodies: three full rounds
    // The first melody plus eight ended ones gives nine plays.
    ASSERT_EQ(plays_.size(), 9u);
    const QByteArrayList played = Contents();
    for (int round = 0; round < 3; ++round) {
        const std::set<QByteArray> seen(played.begin() + round * 3, played.begin() + round * 3 + 3);
        EXPECT_EQ(seen, (std::set<QByteArray>{"m0", "m1", "m2"})) << "round " << round;
    }
    EXPECT_TRUE(Current()->Playing());
}

TEST_F(Music, MuteStartsNothingAndMakesNoFile)
{
    const TPackage &pkg = Saver({".wav"});
    for (bool shuffle : {false, true}) {
        // Muted, with or without shuffle, the music creates no player, plays nothing and writes no
        // file.
        TMusic music(pkg, {true, true, shuffle, false}, {}, 1);
        music.StartMusic();
        EXPECT_EQ(music.Player(), nullptr);
        EXPECT_TRUE(plays_.empty());
        EXPECT_TRUE(SoundFiles().isEmpty());
    }
}

TEST_F(Music, SameExtensionSharesTheTemporaryName)
{
    const TPackage &pkg = Saver({".mid", ".mid"}, true);
    TMusic music(pkg, {false, false, false, false}, {}, 2);
    // The temporary name depends only on the extension, so both entries map to one SSSND.mid, and
    // the second melody overwrites the first one's file.
    EXPECT_EQ(music.MelodyTempPath(0), music.MelodyTempPath(1));
    EXPECT_TRUE(music.MelodyTempPath(0).endsWith("/SSSND.mid"));
    music.StartMusic();
    EXPECT_EQ(SoundFiles(), QStringList{"SSSND.mid"});
    EndMelodies(1);
    ASSERT_EQ(plays_.size(), 2u);
    EXPECT_EQ(plays_[0].path, plays_[1].path);
    EXPECT_EQ(Contents(), (QByteArrayList{"m0", "m1"})); // inflated, the second replacing the first
    EndMelodies(1);
    // When the last melody of a non-looping list ends, the shared file is deleted.
    EXPECT_TRUE(SoundFiles().isEmpty());
}

TEST_F(Music, FailedEndIsIgnoredAndCloseDeletesTheFile)
{
    const TPackage &pkg = Saver({".wav", ".mp3"});
    TMusic music(pkg, {false, true, false, false}, {}, 2);
    music.StartMusic();
    // Even with loop on, a failed end does not advance: the index stays at 0 and entry 0's file
    // stays until Close.
    Current()->Finish(TMediaEnd::Failure);
    EXPECT_EQ(plays_.size(), 1u); // the music stops at the entry that failed
    EXPECT_EQ(music.CurrentMelody(), 0);
    EXPECT_EQ(SoundFiles(), QStringList{"SSSND.wav"});
    music.Close();
    EXPECT_TRUE(SoundFiles().isEmpty());
    // A late end from the old player starts nothing once the music is closed.
    Current()->Finish(TMediaEnd::Success); // nothing is told after the close
    EXPECT_EQ(plays_.size(), 1u);
}

TEST_F(Music, CloseWhilePlayingDeletesTheMelodyOnly)
{
    const TPackage &pkg = Saver({".wav", ".mp3"});
    TMusic music(pkg, {false, true, false, false}, {}, 2);
    TEnterSound sound(pkg);
    music.StartMusic();
    EndMelodies(1);
    sound.LoadEnterSound(0);
    // After one end the music plays m1, so its file is now the .mp3 one. The item sound adds its
    // own SSSnd file alongside it.
    EXPECT_EQ(SoundFiles(), (QStringList{"SSSND.mp3", "SSSnd.wav"}));
    music.Close();
    EXPECT_FALSE(players_[0]->Playing());
    EXPECT_EQ(SoundFiles(), QStringList{"SSSnd.wav"});
    sound.Close();
    EXPECT_TRUE(SoundFiles().isEmpty());
}

TEST_F(Music, UserPlaylistReadsUpToTheFirstGapAndKeepsItsFiles)
{
    // The package has no melodies, so only the user list can play.
    const TPackage &pkg = Saver({});
    QTemporaryDir own;
    QStringList files;
    for (const char *name : {"a.wav", "b.mp3", "d.mid"})
        files << WriteFile(own, name, name);
    TRegistry reg(own.filePath("store.txt"));
    ASSERT_TRUE(reg.OpenKey(SettingsKeyPath("Tunes") + "\\PlayList", true));
    reg.WriteString("item0", QFile::encodeName(files[0]));
    reg.WriteString("item1", QFile::encodeName(files[1]));
    // There is no item2, so reading stops at that gap, and d.mid under item3 is never read; that
    // is why the list has two entries.
    reg.WriteString("item3", QFile::encodeName(files[2]));
    ASSERT_TRUE(reg.CloseKey());
    const QList<QByteArray> list = LoadCustomPlayListNoWindow(reg, "Tunes");
    ASSERT_EQ(list.size(), 2);

    TMusic music(pkg, {false, false, false, true}, list, int(list.size()));
    music.StartMusic();
    EndMelodies(5);
    EXPECT_EQ(Contents(), (QByteArrayList{"a.wav", "b.mp3"}));
    // User files are played where they are, not copied to the temporary folder, and Close leaves
    // them in place.
    EXPECT_EQ(plays_[0].path, files[0]); // played where it is
    music.Close();
    for (const QString &f : files)
        EXPECT_TRUE(QFile::exists(f)) << f.toStdString();
    EXPECT_TRUE(SoundFiles().isEmpty());
}

TEST_F(Music, MissingUserFileEndsTheMusic)
{
    const TPackage &pkg = Saver({});
    QTemporaryDir own;
    const QString present = WriteFile(own, "here.wav", "here");
    // The middle entry names a file that was never written.
    const QList<QByteArray> list{QFile::encodeName(present), QFile::encodeName(own.filePath("gone.wav")),
                                 QFile::encodeName(present)};
    TMusic music(pkg, {false, true, false, true}, list, 3);
    music.StartMusic();
    EndMelodies(5);
    EXPECT_EQ(Contents(), QByteArrayList{"here"});
    EXPECT_EQ(music.CurrentMelody(), 1); // stuck at the missing entry: no end will come
    EXPECT_FALSE(Current()->Playing());
}

TEST_F(Music, ItemSoundCutsOffTheOneBefore)
{
    // Even with no melodies, the package still carries the two item sounds.
    const TPackage &pkg = Saver({});
    TEnterSound sound(pkg);
    sound.LoadEnterSound(0);
    ASSERT_EQ(plays_.size(), 1u);
    EXPECT_EQ(plays_[0].content, "ding");
    EXPECT_EQ(SoundFiles(), QStringList{"SSSnd.wav"});
    TScriptedPlayer *player = Current();
    // The second sound reuses the first one's player and replaces its file.
    sound.LoadEnterSound(1);
    EXPECT_EQ(players_.size(), 1u); // one item sound player for the run
    EXPECT_EQ(plays_.back().content, "dong");
    EXPECT_TRUE(player->Playing());
    EXPECT_EQ(SoundFiles(), QStringList{"SSSnd.mp3"}); // the previous file went first
    // Index 7 is past both sounds, so no play is added, yet the sound that was playing stops and
    // its file goes.
    sound.LoadEnterSound(7); // no such sound: the last one still stops
    EXPECT_FALSE(player->Playing());
    EXPECT_TRUE(SoundFiles().isEmpty());
    EXPECT_EQ(plays_.size(), 2u);
}

TEST_F(Music, ExtensionCannotLeaveTheTemporaryFolder)
{
    // Joined as is, this extension would climb out of the temporary folder. The resulting SSSND..x
    // shows that its slashes are dropped, so the file stays in the folder.
    const TPackage &pkg = Saver({"/../x"});
    TMusic music(pkg, {false, false, false, false}, {}, 1);
    const QString path = music.MelodyTempPath(0);
    EXPECT_EQ(QFileInfo(path).path(), GetTempFolderForTest());
    music.StartMusic();
    EXPECT_EQ(SoundFiles(), QStringList{"SSSND..x"});
    EXPECT_EQ(Contents(), QByteArrayList{"m0"});
}

} // namespace
