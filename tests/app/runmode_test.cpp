// Run selection from the file name and the command line.
#include "app/runmode.h"
#include "settings/settings.h"

#include <gtest/gtest.h>

using namespace gb;

// For .scr files, switches match with / or -, in any case, and may carry a :value. With no switch
// or an unknown one, the run is Configuration. Preview and password setting need a following
// handle, in decimal or 0x hex, for hasHandle; otherwise hasHandle is false. An .exe name in any
// case means a presentation whatever the arguments, and only the last extension counts.
TEST(RunMode, FileNameAndCommandLineTable)
{
    struct Case {
        const char *file;
        QStringList args;
        TRunMode mode;
        bool handle;
    };
    const Case cases[] = {
        {"/opt/demo.scr", {"/s"}, TRunMode::ScreenSaver, false},
        {"/opt/demo.scr", {"-S"}, TRunMode::ScreenSaver, false},
        {"/opt/demo.scr", {"/S:123"}, TRunMode::ScreenSaver, false},
        {"/opt/demo.scr", {"/c"}, TRunMode::Configuration, false},
        {"/opt/demo.scr", {"/C:4711"}, TRunMode::Configuration, false},
        {"/opt/demo.scr", {"-C"}, TRunMode::Configuration, false},
        {"/opt/demo.scr", {}, TRunMode::Configuration, false},
        {"/opt/demo.scr", {"/x"}, TRunMode::Configuration, false},
        {"/opt/demo.scr", {"/"}, TRunMode::Configuration, false},
        {"/opt/demo.scr", {"/p", "12345"}, TRunMode::Preview, true},
        {"/opt/demo.scr", {"/P", "0x2a00007"}, TRunMode::Preview, true},
        {"/opt/demo.scr", {"/p"}, TRunMode::Preview, false},
        {"/opt/demo.scr", {"/p", "window"}, TRunMode::Preview, false},
        {"/opt/demo.scr", {"/a", "99"}, TRunMode::PasswordSetting, true},
        {"/opt/Demo.EXE", {"/s"}, TRunMode::Presentation, false},
        {"/opt/demo.exe", {}, TRunMode::Presentation, false},
        {"/opt/demo.ExE", {"/c"}, TRunMode::Presentation, false},
        {"/opt/demo.exe.scr", {"/s"}, TRunMode::ScreenSaver, false},
        {"/opt/demo", {"/s"}, TRunMode::ScreenSaver, false},
    };
    for (const Case &c : cases) {
        const TRunChoice r = ChooseRun(QString::fromLatin1(c.file), c.args);
        EXPECT_EQ(r.mode, c.mode) << c.file << " " << c.args.join(' ').toStdString();
        EXPECT_EQ(r.hasHandle, c.handle) << c.file << " " << c.args.join(' ').toStdString();
    }
    // The hex handle after /p is parsed into its value, not just recognised.
    EXPECT_EQ(ChooseRun("/x.scr", {"/p", "0x2a00007"}).handle, 0x2a00007u);
}

// The hack command line of desktop screen saver hosts: -window-id ID, -root
// with the host's window in XSCREENSAVER_WINDOW or without one (the root).
TEST(RunMode, HostedTable)
{
    struct Case {
        QStringList args;
        const char *hostWindow;
        TRunMode mode;
        bool handle;
        uint64_t id;
    };
    const Case cases[] = {
        {{"-window-id", "0x1e00005"}, "", TRunMode::Hosted, true, 0x1e00005u},
        {{"-window-id", "31457285"}, "", TRunMode::Hosted, true, 31457285u},
        {{"-seconds", "4", "-window-id", "77"}, "0x99", TRunMode::Hosted, true, 77u},
        {{"-window-id"}, "", TRunMode::Hosted, false, 0},
        {{"-window-id", "nothing"}, "", TRunMode::Hosted, false, 0},
        {{"-root"}, "0x2c00003", TRunMode::Hosted, true, 0x2c00003u},
        {{"-root"}, "", TRunMode::Hosted, false, 0},
        {{"-root"}, "garbage", TRunMode::Hosted, false, 0},
        {{"-mute", "-root"}, "12", TRunMode::Hosted, true, 12u},
        {{"--root"}, "0x10", TRunMode::Hosted, true, 0x10u},
        {{"--window-id", "5"}, "", TRunMode::Hosted, true, 5u},
        // Only these exact switches: the saver's own letters keep their meaning.
        {{"-r"}, "12", TRunMode::Configuration, false, 0},
        {{"-s"}, "12", TRunMode::ScreenSaver, false, 0},
        {{"/p", "12"}, "34", TRunMode::Preview, true, 12u},
    };
    for (const Case &c : cases) {
        // The third argument is the host window value, as read from XSCREENSAVER_WINDOW. It is
        // used only by -root; -window-id carries its own id and ignores it.
        const TRunChoice r = ChooseRun("/opt/demo.scr", c.args, QString::fromLatin1(c.hostWindow));
        const std::string what = c.args.join(' ').toStdString() + " / " + c.hostWindow;
        EXPECT_EQ(r.mode, c.mode) << what;
        EXPECT_EQ(r.hasHandle, c.handle) << what;
        if (c.handle) {
            EXPECT_EQ(r.handle, c.id) << what;
        }
    }
    // A presentation name still wins.
    EXPECT_EQ(ChooseRun("/opt/Show.EXE", {"-root"}, "12").mode, TRunMode::Presentation);
}

TEST(RunMode, HostOptionsOverrideTheMainSettings)
{
    TSettings s;
    s.Seconds = 10;
    s.DisplayOrder = 0;
    s.EffectSpeed = 5;
    s.Effect = "1,2";
    s.Mute = false;
    // Host options override settings already loaded; any switch the function does not know, such
    // as -root here, is skipped.
    ApplyHostOptions({"-root", "-seconds", "4", "-order", "2", "-speed", "9", "-effects", "57,103", "-mute"}, s);
    EXPECT_EQ(s.Seconds, 4);
    EXPECT_EQ(s.DisplayOrder, 2);
    EXPECT_EQ(s.EffectSpeed, 9);
    EXPECT_EQ(s.Effect, QByteArray("\x39\x67")); // effects 57 and 103
    EXPECT_TRUE(s.Mute);

    // Out of range clamps; malformed or missing values leave the setting.
    ApplyHostOptions({"-seconds", "0", "-order", "7", "-speed", "x", "-no-mute", "-effects"}, s);
    // Seconds is clamped to 1..1000 and the display order to 0..2. The order of 7 clamps to 2, the
    // speed of "x" and the -effects with no value are ignored, and -no-mute clears Mute.
    EXPECT_EQ(s.Seconds, 1);
    EXPECT_EQ(s.DisplayOrder, 2);
    EXPECT_EQ(s.EffectSpeed, 9);
    EXPECT_EQ(s.Effect, QByteArray("\x39\x67")); // effects 57 and 103
    EXPECT_FALSE(s.Mute);
    // The unknown -fps takes no value, so -order is still read, and its −1 clamps to 0.
    ApplyHostOptions({"-seconds", "5000", "-fps", "-order", "-1"}, s);
    EXPECT_EQ(s.Seconds, 1000);
    EXPECT_EQ(s.DisplayOrder, 0);
}

TEST(RunMode, HostEffectsOption)
{
    TSettings s;
    s.Effect = "\x05";
    // Entries are comma-separated, spaces are allowed, and each must lie in 1..120; "none" empties
    // the list and "all" gives all 120 effects.
    ApplyHostOptions({"--effects", "1, 3,120"}, s);
    EXPECT_EQ(s.Effect, QByteArray("\x01\x03\x78"));
    ApplyHostOptions({"-effects", "none"}, s);
    EXPECT_TRUE(s.Effect.isEmpty());
    ApplyHostOptions({"-effects", "all"}, s);
    EXPECT_EQ(s.Effect.size(), 120);
    // A bad entry leaves the setting as it was.
    for (const char *bad : {"0", "121", "1,x", "2;3"}) {
        ApplyHostOptions({"-effects", bad}, s);
        EXPECT_EQ(s.Effect.size(), 120) << bad;
    }
}
