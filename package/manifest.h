#pragma once
// The builder's manifest: a JSON file that names every part of a saver. See
// README.md ("Building a saver") for the format.
#include "package/writer.h"

#include <QString>

namespace gb {

// Reads a manifest; relative file names are taken from the manifest's folder.
// False with a message for the author on any fault (missing file, string over
// its limit, key over 16 characters, unknown extension or field).
bool LoadManifest(const QString &manifestPath, TPackageContent &content, QString *error);

// Prints a saver's header fields, tables, strings and named-data keys.
bool DumpSaver(const QString &saverPath, QString &out, QString *error);

} // namespace gb
