// Reading a saver at start: settings over defaults, playlist choices and the
// presentation's exit overrides.
#include "app/readdata.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "support/fixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gb;
using namespace gbtest;

// In the presentation scope the package turns Escape off, yet ExitESC comes out on while the mouse
// and other-key exits are off. With one random melody, the playlist holds a single entry.
TEST(ReadData, PresentationOverridesExitsAndOneRandomMelody)
{
    QTemporaryDir dir;
    TPackageContent c = MinimalContent("Show");
    c.header.DefExitESC = false;
    c.header.DefPlayOneRandom = true;
    c.melodies = {TPackMelody{".mid", {"m0", false}}, TPackMelody{".mid", {"m1", false}},
                  TPackMelody{".wav", {"m2", false}}};
    const QString saver = WriteSaverFile(dir, c);
    TRegistry reg(dir.filePath("store.txt"));
    // The random source gives 2 for any bound, so record 2 is picked; it is reset right after, so
    // later tests use the normal source.
    SetRandomSource([](int) { return 2; });
    TSaverData data;
    QString why;
    ASSERT_TRUE(LoadSaverData(saver, TReadScope::Presentation, reg, data, &why)) << why.toStdString();
    SetRandomSource(nullptr);
    EXPECT_FALSE(data.settings.ExitMouseMove);
    EXPECT_FALSE(data.settings.ExitMouseButton);
    EXPECT_FALSE(data.settings.ExitKeyboard);
    EXPECT_TRUE(data.settings.ExitESC);
    EXPECT_EQ(data.playlistCount, 1);
    EXPECT_EQ(data.package.melodies[0].Ext, ".wav"); // record 2 copied over record 0
}

TEST(ReadData, WrongTypedSettingFailsBeforeTheNameIsKnown)
{
    QTemporaryDir dir;
    const QString saver = WriteSaverFile(dir, MinimalContent("Named"));
    TRegistry reg(dir.filePath("store.txt"));
    reg.OpenKey("Software\\Glimmerbox\\Named", true);
    // A number setting stored as non-numeric text makes the whole load fail, before the saver's
    // name has been read.
    reg.WriteString("Seconds", "ten");
    reg.CloseKey();
    TSaverData data;
    EXPECT_FALSE(LoadSaverData(saver, TReadScope::FullScreen, reg, data, nullptr));
    EXPECT_FALSE(data.nameKnown); // the error box still says "Screen Saver"
}
