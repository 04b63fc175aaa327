#pragma once
// Package and key-store text is single-byte Windows-1252; it stays bytes until
// it is shown, and is converted here at the display boundary.
#include <QByteArray>
#include <QString>

namespace gb {

QString FromAnsi(const QByteArray &bytes);

// What ToAnsi writes for a character that Windows-1252 cannot hold.
enum class TAnsiUnmappable {
    Question,   // '?', as the system's own conversion writes it
    Substitute, // the code page's substitute byte 0x1A
};

// text as Windows-1252 bytes. Each character the code page cannot hold (a
// surrogate pair, or a lone surrogate, counts as one) becomes one byte by the
// policy; every other character keeps its byte, control characters included.
// *complete, when given, says whether every character could be held.
QByteArray ToAnsi(const QString &text, TAnsiUnmappable unmappable = TAnsiUnmappable::Question,
                  bool *complete = nullptr);

} // namespace gb
