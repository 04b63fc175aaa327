// Run selection from the file name and the command line.
#include "app/runmode.h"

#include <gtest/gtest.h>

using namespace gb;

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
    EXPECT_EQ(ChooseRun("/x.scr", {"/p", "0x2a00007"}).handle, 0x2a00007u);
}
