#pragma once
// Which run the engine makes of its file name and command line.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace gb {

struct TSettings;

// Hosted: the show drawn into another program's window (a desktop screen
// saver host such as xscreensaver), which owns input and locking.
enum class TRunMode { Configuration, Preview, ScreenSaver, PasswordSetting, Presentation, Hosted };

struct TRunChoice {
    TRunMode mode = TRunMode::Configuration;
    QChar letter;             // the command letter, upper-cased; null without one
    bool hasHandle = false;   // a usable window handle followed the switch
    uint64_t handle = 0;
};

// A file name ending in ".EXE" (any case) is a presentation whatever the
// arguments. The hack command line of desktop screen saver hosts comes next:
// "-window-id ID" draws into that window, "-root" into the window named by
// hostWindow (the host's XSCREENSAVER_WINDOW), else into the root window
// (hasHandle false). Otherwise only the character after the first argument's
// switch character counts: P preview, S saver, A password, anything else
// configuration.
TRunChoice ChooseRun(const QString &exePath, const QStringList &arguments,
                     const QString &hostWindow = qEnvironmentVariable("XSCREENSAVER_WINDOW"));

// The hack options that override the main settings in the hosted run:
// -seconds N, -order N, -speed N, -effects LIST, -mute, -no-mute. Values out
// of range are clamped; unknown options (hosts add their own) are ignored.
void ApplyHostOptions(const QStringList &arguments, TSettings &settings);

// A window handle argument: decimal, or hexadecimal with 0x.
bool ParseWindowHandle(const QString &text, uint64_t &handle);

} // namespace gb
