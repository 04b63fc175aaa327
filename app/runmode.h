#pragma once
// Which run the engine makes of its file name and command line.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace gb {

enum class TRunMode { Configuration, Preview, ScreenSaver, PasswordSetting, Presentation };

struct TRunChoice {
    TRunMode mode = TRunMode::Configuration;
    QChar letter;             // the command letter, upper-cased; null without one
    bool hasHandle = false;   // a usable window handle followed the switch
    uint64_t handle = 0;
};

// A file name ending in ".EXE" (any case) is a presentation whatever the
// arguments. Otherwise only the character after the first argument's switch
// character counts: P preview, S saver, A password, anything else configuration.
TRunChoice ChooseRun(const QString &exePath, const QStringList &arguments);

// A window handle argument: decimal, or hexadecimal with 0x.
bool ParseWindowHandle(const QString &text, uint64_t &handle);

} // namespace gb
