#include "platform/ansi.h"

#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>

namespace gb {

QString FromAnsi(const QByteArray &bytes)
{
    QStringDecoder decode("windows-1252");
    return decode(bytes);
}

QByteArray ToAnsi(const QString &text, TAnsiUnmappable unmappable, bool *complete)
{
    // The encoder writes the substitute byte for what it cannot hold.
    QStringEncoder encode("windows-1252");
    QByteArray bytes = encode(text);
    const bool held = !encode.hasError();
    if (complete)
        *complete = held;
    if (held || unmappable == TAnsiUnmappable::Substitute)
        return bytes;
    // Character by character, so that a real U+001A keeps its byte.
    bytes.clear();
    bytes.reserve(text.size());
    for (const char32_t c : QStringView(text).toUcs4()) {
        QStringEncoder one("windows-1252");
        const QByteArray b = one(QString::fromUcs4(&c, 1));
        bytes += one.hasError() ? QByteArray(1, '?') : b;
    }
    return bytes;
}

} // namespace gb
