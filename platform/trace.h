#pragma once
// The engine's debug trace. Messages are dropped unless GB_TRACE is set in
// the environment (then they go to standard error); nothing depends on them.
#include <QByteArray>
#include <QString>

namespace gb {
void Trace(const QByteArray &message);
inline void Trace(const QString &message) { Trace(message.toUtf8()); }
inline void Trace(const char *message) { Trace(QByteArray(message)); }
} // namespace gb
