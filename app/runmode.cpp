#include "app/runmode.h"

#include <QFileInfo>

namespace gb {

bool ParseWindowHandle(const QString &text, uint64_t &handle)
{
    bool ok = false;
    const QString t = text.trimmed();
    handle = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toULongLong(&ok, 16)
                                                                      : t.toULongLong(&ok, 10);
    return ok && handle != 0;
}

TRunChoice ChooseRun(const QString &exePath, const QStringList &arguments)
{
    TRunChoice choice;
    if (QFileInfo(exePath).fileName().toUpper().endsWith(QLatin1String(".EXE"))) {
        choice.mode = TRunMode::Presentation;
        return choice;
    }
    const QString first = arguments.value(0);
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

} // namespace gb
