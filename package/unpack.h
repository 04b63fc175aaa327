#pragma once
// A saver taken apart into a folder of files and the manifest that builds it
// again: the way back from a saver to an editable project.
#include <QString>

namespace gb {

// Writes every part of the package of saver into folder (which must not
// exist yet, or be empty): items, masks, sounds, melodies, named data and the
// single pictures as files, and "saver.json", the manifest naming them with
// every header field, string and item field the package holds. Building that
// manifest gives the same package bytes as the saver's when it was made by
// this builder. False with a message when the saver cannot be read, or holds
// what a manifest cannot express; *manifest is the written manifest's path.
bool UnpackSaver(const QString &saver, const QString &folder, QString *manifest, QString *error);

} // namespace gb
