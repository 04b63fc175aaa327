#include "platform/ansi.h"

#include <QStringDecoder>

namespace gb {

QString FromAnsi(const QByteArray &bytes)
{
    QStringDecoder decode("windows-1252");
    return decode(bytes);
}

} // namespace gb
