#pragma once
// Package and key-store text is single-byte Windows-1252; it stays bytes until
// it is shown, and is converted here at the display boundary.
#include <QByteArray>
#include <QString>

namespace gb {

QString FromAnsi(const QByteArray &bytes);

} // namespace gb
