// Settings over the package defaults, the panel model, and writing back.
#include "platform/registry.h"
#include "settings/settings.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gb;

namespace {

// The saver name from which SettingsKeyPath derives the key every test reads and writes.
const QByteArray kName = "My Saver";

struct Store {
    // dir is declared before reg, so the temporary folder already exists when reg's store file
    // path is built from it.
    QTemporaryDir dir;
    TRegistry reg{dir.filePath("store.txt")};
    TSettings defaults;
    Store()
    {
        TPackageHeader h;
        h.DefSeconds = 12;
        h.DefStretch = 4;
        h.DefDisplayOrder = 2;
        h.DefEffectSpeed = 3;
        h.DefExitMouseMove = false;
        h.DefHideClock = true;
        // The explicit length keeps the effect default at exactly these two bytes.
        defaults = TSettings::FromPackage(h, QByteArray("\x05\x07", 2));
    }
    void Put(const QByteArray &name, int32_t v)
    {
        // Each write opens the settings key, creating it if needed, and closes it again, so no key
        // is left open when ReadSettings runs.
        reg.OpenKey(SettingsKeyPath(kName), true);
        reg.WriteInteger(name, v);
        reg.CloseKey();
    }
    void PutString(const QByteArray &name, const QByteArray &v)
    {
        reg.OpenKey(SettingsKeyPath(kName), true);
        reg.WriteString(name, v);
        reg.CloseKey();
    }
};

} // namespace

TEST(Settings, FirstStartShowsDefaultsAndCloseWritesAllTwenty)
{
    Store s;
    const TSettings read = ReadSettings(s.reg, kName, s.defaults);
    EXPECT_EQ(read.Seconds, 12);
    EXPECT_EQ(read.Effect, QByteArray("\x05\x07", 2));
    EXPECT_FALSE(read.ExitMouseMove);
    EXPECT_FALSE(s.reg.KeyExists(SettingsKeyPath(kName))); // reading creates nothing

    TSettingsPanelModel panel;
    panel.Show(read);
    // Stored stretch 4 selects the big-center resize button and leaves the position group enabled.
    EXPECT_EQ(panel.sizeCode, StretchResizeBigCenter);
    EXPECT_TRUE(panel.posEnabled);
    EXPECT_EQ(panel.orderButton, 2);
    WriteSettings(s.reg, kName, panel);

    ASSERT_TRUE(s.reg.OpenKeyReadOnly(SettingsKeyPath(kName)));
    QList<QByteArray> expected;
    for (const TSettingDef &d : kSettingDefs)
        expected.append(d.name);
    QList<QByteArray> names = s.reg.GetValueNames();
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    // Both lists are sorted, so order is ignored: the store must hold exactly one value per
    // setting definition, no more and no fewer.
    EXPECT_EQ(names, expected);
    EXPECT_EQ(s.reg.ReadInteger("Stretch"), 4);
    EXPECT_EQ(s.reg.ReadInteger("EffectSpeed"), 3);
    EXPECT_EQ(s.reg.ReadBool("HideClock"), true);
    // Effect is written as a string value, not a number; a number there makes the read fail.
    EXPECT_EQ(s.reg.GetDataType("Effect"), TRegDataType::String);
}

TEST(Settings, PanelRulesForStoredValues)
{
    Store s;
    s.Put("Seconds", 0);
    s.Put("DisplayOrder", 7);
    s.Put("Stretch", 3);
    s.Put("EffectSpeed", 14);
    s.PutString("Effect", QByteArray("\x01\x02\x78", 3));
    TSettings read = ReadSettings(s.reg, kName, s.defaults);
    EXPECT_EQ(read.DisplayOrder, 7);
    TSettingsPanelModel panel;
    panel.Show(read);
    // A stored 0 is raised to the spin edit's minimum and is written back as 1.
    EXPECT_EQ(panel.edSeconds, 1);     // the spin edit's minimum
    EXPECT_EQ(panel.orderButton, 0);   // 7 checks sequential ...
    EXPECT_EQ(panel.sizeCode, StretchNoneCenter);
    EXPECT_EQ(panel.posCode, 1);
    EXPECT_TRUE(panel.posEnabled);
    // An effect speed of 14 is shown as 10.
    EXPECT_EQ(panel.tbEffectSpeed, 10);
    // lbEffects is indexed by effect code, so codes 1, 2 and 120 are all ticked.
    EXPECT_TRUE(panel.lbEffects[1] && panel.lbEffects[2] && panel.lbEffects[120]);
    WriteSettings(s.reg, kName, panel);
    read = ReadSettings(s.reg, kName, s.defaults);
    EXPECT_EQ(read.Seconds, 1);
    EXPECT_EQ(read.DisplayOrder, 7);   // ... but is written back as 7
    EXPECT_EQ(read.Stretch, 3);
    EXPECT_EQ(read.Effect, QByteArray("\x01\x02\x78", 3));

    panel.OrderClick(1);
    // Clicking an order button replaces the stored 7 that the panel had kept.
    EXPECT_EQ(panel.ToSettings().DisplayOrder, 1);
}

TEST(Settings, StretchFromSizeAndPositionButtons)
{
    TSettingsPanelModel panel;
    panel.SizeClick(StretchNoneCenter);
    panel.PositionClick(1);
    EXPECT_EQ(panel.StretchValue(), 3);
    panel.SizeClick(StretchResize); // position buttons disabled: written as 0, not 1
    EXPECT_FALSE(panel.posEnabled);
    EXPECT_EQ(panel.StretchValue(), 0);
    panel.SizeClick(StretchResizeBigCenter);
    // Position 1 is still chosen from before, so this size button gives 5.
    EXPECT_EQ(panel.StretchValue(), 5);
    panel.SizeClick(StretchFill);
    EXPECT_EQ(panel.StretchValue(), 6);

    // A stored value above 6 leaves the designed default checked.
    TSettings s;
    s.Stretch = 9;
    TSettingsPanelModel fresh;
    fresh.Show(s);
    EXPECT_EQ(fresh.sizeCode, StretchResize);
}

TEST(Settings, WrongTypesAndBadEffectsFailTheRead)
{
    struct Case {
        const char *what;
        std::function<void(Store &)> put;
    };
    const Case cases[] = {
        {"string where a number belongs", [](Store &s) { s.PutString("Seconds", "10"); }},
        {"number where a string belongs", [](Store &s) { s.Put("Effect", 5); }},
        {"string for a flag", [](Store &s) { s.PutString("Mute", "1"); }},
        {"effect code 0", [](Store &s) { s.PutString("Effect", QByteArray("\x01\x00", 2)); }},
        {"effect code 121", [](Store &s) { s.PutString("Effect", QByteArray("\x79", 1)); }},
    };
    for (const Case &c : cases) {
        // A fresh store per case, so each case fails on its own bad value alone.
        Store s;
        c.put(s);
        EXPECT_THROW(ReadSettings(s.reg, kName, s.defaults), TSettingsError) << c.what;
    }
}

TEST(Settings, CustomPlaylistEndsAtFirstGap)
{
    Store s;
    const QByteArray key = SettingsKeyPath(kName) + "\\PlayList";
    s.reg.OpenKey(key, true);
    s.reg.WriteString("item0", "/a.mp3");
    s.reg.WriteString("item1", "");
    s.reg.WriteString("item3", "/d.mp3");
    s.reg.CloseKey();
    // Items are read from item0 upward until the first missing name. item1 is present but empty,
    // so it is kept as an empty entry; item2 is missing, so item3 is never reached.
    EXPECT_EQ(LoadCustomPlayListNoWindow(s.reg, kName), (QList<QByteArray>{"/a.mp3", ""}));
    // Saving replaces the list; loading afterwards yields only the new entry.
    SaveCustomPlayList(s.reg, kName, {"/x.wav"});
    EXPECT_EQ(LoadCustomPlayListNoWindow(s.reg, kName), QList<QByteArray>{"/x.wav"});
}

TEST(Settings, SomeExitConditionIsAlwaysOn)
{
    // Every way the four exit settings arrive: the package's defaults alone,
    // the key store over them, and a store that keeps one condition on.
    TPackageHeader allOff;
    allOff.DefExitMouseMove = allOff.DefExitMouseButton = allOff.DefExitKeyboard = allOff.DefExitESC = false;
    // With all four defaults off, the read turns Esc on so that the saver can still be exited.
    const TSettings fromPackage = TSettings::FromPackage(allOff, {});
    EXPECT_TRUE(fromPackage.ExitESC);
    EXPECT_FALSE(fromPackage.ExitMouseMove || fromPackage.ExitMouseButton || fromPackage.ExitKeyboard);

    struct Case {
        const char *what;
        bool move, button, key, esc;
        bool expectEsc;
    } cases[] = {
        {"store turns all four off", false, false, false, false, true},
        {"key alone stays key alone", false, false, true, false, false},
        {"button alone stays button alone", false, true, false, false, false},
    };
    for (const Case &c : cases) {
        Store s;
        // Flags are written through the integer writer, as 0 or 1.
        s.Put("ExitMouseMove", c.move);
        s.Put("ExitMouseButton", c.button);
        s.Put("ExitKeyboard", c.key);
        s.Put("ExitESC", c.esc);
        const TSettings read = ReadSettings(s.reg, kName, s.defaults);
        // Esc is forced on only when all four conditions are off; a single other condition is left
        // exactly as stored.
        EXPECT_EQ(read.ExitESC, c.expectEsc) << c.what;
        EXPECT_EQ(read.ExitKeyboard, c.key) << c.what;
        EXPECT_EQ(read.ExitMouseButton, c.button) << c.what;
        TSettingsPanelModel panel;
        panel.Show(read);
        EXPECT_EQ(panel.cbExitEscape, c.expectEsc) << c.what;
    }
}
