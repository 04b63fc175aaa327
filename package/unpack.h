#pragma once
// A saver taken apart into a folder of files and the manifest that builds it
// again: the way back from a saver to an editable project.
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

namespace gb {

// What a caller may follow and stop: progress in bytes written of the
// total, called on the unpacking thread; a set cancel flag stops the work
// (its error is then "cancelled").
struct TUnpackControl {
    std::function<void(int64_t done, int64_t total)> progress;
    const std::atomic<bool> *cancel = nullptr;
};

// Writes every part of the package of saver into folder (which must not
// exist yet, or be empty): items, masks, sounds, melodies, named data and the
// single pictures as files, and "saver.json", the manifest naming them with
// every header field, string and item field the package holds. Building that
// manifest gives the same package bytes as the saver's when it was made by
// this builder. False with a message when the saver cannot be read, holds
// what a manifest cannot express, claims more than a block may hold (a
// picture over MaxPictureBytes, a stream over zlib's ratio) or more room than
// the file system has; *manifest is the written manifest's path.
// The folder is made under a name of its own beside folder and renamed into
// place when complete, so a failure or a cancel leaves nothing behind and
// no file is ever written through a link.
bool UnpackSaver(const QString &saver, const QString &folder, QString *manifest, QString *error,
                 const TUnpackControl &control = {});

} // namespace gb
