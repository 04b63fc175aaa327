/*
 * Turns the program's file name and command line into a run mode and an optional window handle,
 * and lets a host's options override the stored settings. ChooseRun checks in this order: the .EXE
 * name, then the hosted switches, then the letter of the first argument. ApplyHostOptions walks
 * every argument on its own and changes only the options it knows.
 */
#include "app/runmode.h"

#include "settings/settings.h"
#include "trans/catalogue.h"

#include <QFileInfo>
#include <algorithm>
#include <array>

namespace gb {

namespace {

// "--root" is "-root": hosts and their dialogs use either.
QString HostSwitch(const QString &arg)
{
    // Only one leading dash is dropped, so "--root" becomes "-root" and "---x" becomes "--x".
    return arg.startsWith(QLatin1String("--")) ? arg.mid(1) : arg;
}

} // namespace

bool ParseWindowHandle(const QString &text, uint64_t &handle)
{
    bool ok = false;
    const QString t = text.trimmed();
    // Hexadecimal needs the 0x or 0X prefix: "0x1A" and "26" both give 26, while "1A" fails.
    handle = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toULongLong(&ok, 16)
                                                                      : t.toULongLong(&ok, 10);
    // Zero counts as no handle even when it parses.
    return ok && handle != 0;
}

TRunChoice ChooseRun(const QString &exePath, const QStringList &arguments, const QString &hostWindow)
{
    TRunChoice choice;
    // fileName() drops the directories, so "/opt/show/Demo.exe" upper-cases to "DEMO.EXE" and runs
    // as a presentation.
    if (QFileInfo(exePath).fileName().toUpper().endsWith(QLatin1String(".EXE"))) {
        choice.mode = TRunMode::Presentation;
        return choice;
    }
    int windowId = -1;
    bool root = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString a = HostSwitch(arguments.at(i));
        // The first -window-id wins. -root is noted wherever it stands, but -window-id takes
        // precedence below.
        if (a == QLatin1String("-window-id") && windowId < 0)
            windowId = i;
        root = root || a == QLatin1String("-root");
    }
    if (windowId >= 0) {
        choice.mode = TRunMode::Hosted;
        // value() gives an empty string past the end, so a trailing -window-id yields Hosted with
        // hasHandle false.
        choice.hasHandle = ParseWindowHandle(arguments.value(windowId + 1), choice.handle);
        return choice;
    }
    if (root) {
        choice.mode = TRunMode::Hosted;
        choice.hasHandle = ParseWindowHandle(hostWindow, choice.handle);
        return choice;
    }
    const QString first = arguments.value(0);
    // Both "/s" and "-S" give 'S'. A one-character first argument leaves letter null, and the run
    // is then configuration.
    if (first.size() >= 2)
        choice.letter = first.at(1).toUpper();
    if (arguments.size() >= 2)
        choice.hasHandle = ParseWindowHandle(arguments.at(1), choice.handle);
    if (choice.letter == QLatin1Char('P'))
        choice.mode = TRunMode::Preview;
    else if (choice.letter == QLatin1Char('S'))
        choice.mode = TRunMode::ScreenSaver;
    else if (choice.letter == QLatin1Char('A'))
        choice.mode = TRunMode::PasswordSetting;
    else
        choice.mode = TRunMode::Configuration;
    return choice;
}

namespace {

// "all", "none" (plain cuts) or effect numbers separated by commas; the
// setting keeps one byte per effect. A list with a bad entry changes nothing.
void ParseEffects(const QString &text, QByteArray &effect)
{
    // checked[n - 1] stands for effect n, and every entry starts unchecked, so "none" encodes all
    // effects off.
    std::array<bool, kEffectCount> checked{};
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("all")) {
        checked.fill(true);
    } else if (t != QLatin1String("none")) {
        // Empty parts are skipped: "1,,3" checks effects 1 and 3, and a blank list encodes like
        // "none".
        for (const QString &part : t.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const int n = part.trimmed().toInt(&ok);
            // Returning here leaves effect as it was, even when earlier entries were already
            // checked.
            if (!ok || n < 1 || n > kEffectCount)
                return;
            checked[size_t(n - 1)] = true;
        }
    }
    const std::string encoded = EncodeEffects(checked);
    effect = QByteArray(encoded.data(), qsizetype(encoded.size()));
}

} // namespace

void ApplyHostOptions(const QStringList &arguments, TSettings &s)
{
    // A missing or unparsable value leaves the field unchanged; a parsed one is clamped, so
    // "-speed 25" stores 10.
    auto number = [&](int i, int low, int high, int32_t &field) {
        bool ok = false;
        const int v = arguments.value(i + 1).toInt(&ok);
        if (ok)
            field = std::clamp(v, low, high);
    };
    // The value after a switch is not skipped; it is compared as an option too and matches none.
    for (int i = 0; i < arguments.size(); ++i) {
        // Hosts and their dialogs write options with one dash or two.
        const QString a = HostSwitch(arguments.at(i));
        if (a == QLatin1String("-seconds"))
            number(i, 1, 1000, s.Seconds);
        else if (a == QLatin1String("-order"))
            number(i, 0, 2, s.DisplayOrder);
        else if (a == QLatin1String("-speed"))
            number(i, 1, 10, s.EffectSpeed);
        else if (a == QLatin1String("-effects") && i + 1 < arguments.size())
            ParseEffects(arguments.at(i + 1), s.Effect);
        else if (a == QLatin1String("-mute"))
            s.Mute = true;
        else if (a == QLatin1String("-no-mute"))
            s.Mute = false;
    }
}

} // namespace gb
