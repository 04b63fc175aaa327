#pragma once
// The engine a saver is built on: recognised by its built-in marker, and
// copied without symbols.
#include <QString>

namespace gb {

// Whether the file carries the marker that glimmerbox-engine is built with.
bool IsEngine(const QString &path);

// A copy of the engine in folder without symbols and debug information,
// which a saver does not need (a few hundred KB instead of many MB). Falls
// back to the engine as it is, with *warning set, when objcopy is missing or
// fails.
QString StrippedEngine(const QString &engine, const QString &folder, QString *warning = nullptr);

// The glimmerbox-engine that belongs with the program in folder: next to it in
// the build tree (../app) or installed beside it.
QString EngineBeside(const QString &folder);

} // namespace gb
