// Music and item sounds in the full-screen run: started with the show,
// silent when muted, and no temporary sound file left however the run ends.
#include "show_fixture.h"
#include "platform/folders.h"
#include "platform/random.h"
#include "support/scripted_player.h"

#include <QDir>
#include <QDirIterator>
#include <functional>
#include <QKeyEvent>
#include <QWindow>
#include <gtest/gtest.h>

using namespace gb;
using namespace gbtest;

namespace {

class SoundRun : public FullScreen {
protected:
    void SetUp() override
    {
        FullScreen::SetUp();
        oldRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        QDir().mkpath(dir_.filePath("run"));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.filePath("run")));
    }
    void TearDown() override
    {
        FullScreen::TearDown();
        qputenv("XDG_RUNTIME_DIR", oldRuntime_);
    }
    // Not in TearDown: Reopen runs that between two runs of one test.
    ~SoundRun() override { SetRandomSource(nullptr); }
    // The sound files in the process's temporary folder (made once, by
    // whichever test asked first).
    QStringList SoundFiles() const
    {
        QStringList names;
        QDirIterator it(GetTempFolder(), {"SSSND*", "SSSnd*"}, QDir::Files);
        while (it.hasNext())
            names << QFileInfo(it.next()).fileName();
        names.sort();
        return names;
    }
    // Four pictures, the first with item sound 0, and melodies m0, m1, ...
    static TPackageContent Tuneful(int melodies)
    {
        TPackageContent c = FourColours();
        c.items[0].record.EnterSoundIndex = 0;
        c.sounds = {TPackSound{".wav", {"ding", true}}};
        for (int i = 0; i < melodies; ++i)
            c.melodies.push_back(TPackMelody{".mp3", {"m" + QByteArray::number(i), false}});
        return c;
    }

    TScriptedPlayers scripted_;
    QByteArray oldRuntime_;
};

TEST_F(SoundRun, MusicAndItemSoundStartWithTheShowAndTheirFilesGoAtTheEnd)
{
    // Esc goes through the exit rules; a close of the main window is what a
    // signal, the presentation's Close and a host's end come to.
    const std::function<void(TSSWindow &)> endings[] = {
        [](TSSWindow &w) {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(w.windowHandle(), &esc);
        },
        [](TSSWindow &w) { w.close(); },
    };
    for (const auto &end : endings) {
        scripted_.Clear();
        TSSWindow &w = Reopen(Tuneful(2));
        EXPECT_EQ(scripted_.Contents(), (QByteArrayList{"m0", "ding"})); // music first, then the first item
        EXPECT_EQ(SoundFiles(), (QStringList{"SSSND.mp3", "SSSnd.wav"}));
        // An item without a sound leaves the last one playing.
        w.FullScreen()->Show().TimerTimer();
        Settle();
        EXPECT_EQ(scripted_.plays.size(), 2u);

        end(w);
        Settle();
        EXPECT_FALSE(w.isVisible());
        EXPECT_TRUE(SoundFiles().isEmpty()) << SoundFiles().join(' ').toStdString();
        for (TScriptedPlayer *p : scripted_.players)
            EXPECT_FALSE(p->Playing());
    }
}

TEST_F(SoundRun, MutedRunPlaysNothing)
{
    TPackageContent c = Tuneful(1);
    c.header.DefMute = true;
    Open(c);
    EXPECT_TRUE(scripted_.plays.empty());
    EXPECT_TRUE(SoundFiles().isEmpty());
}

TEST_F(SoundRun, PlayOneRandomCutsTheListToTheDrawnEntry)
{
    struct Case {
        int melodies;
        QByteArrayList expected; // the melodies heard over three ends, with Loop on
    };
    const Case cases[] = {
        {1, {"m0", "m0", "m0"}}, // nothing to draw from
        {3, {"m2", "m2", "m2"}},
    };
    for (const Case &c : cases) {
        TPackageContent content = Tuneful(c.melodies);
        content.items[0].record.EnterSoundIndex = -1;
        content.header.DefPlayOneRandom = true;
        std::vector<int> draws;
        SetRandomSource([&draws](int n) {
            draws.push_back(n);
            return n - 1;
        });
        scripted_.Clear();
        TSSWindow &w = Reopen(content);
        for (int i = 0; i < 2 && !scripted_.players.empty(); ++i)
            scripted_.players[0]->Finish(TMediaEnd::Success);
        EXPECT_EQ(scripted_.Contents(), c.expected) << c.melodies;
        // The one draw over the playlist happens only with more than one entry.
        EXPECT_EQ(std::count(draws.begin(), draws.end(), c.melodies), c.melodies > 1 ? 1 : 0);
        w.close();
        Settle();
    }
}

} // namespace
