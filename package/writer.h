#pragma once
// Writing a saver: the package model an author (or a test) fills in, and the
// writer that lays it out byte for byte behind a copy of the engine.
#include "package/records.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace gb {

// A data block and whether to store it zlib-compressed. The bytes are either
// held in data or, for the builder, read from the file at path when the
// block is written (fileSize bytes, as measured when the manifest was read),
// so a show of thousands of pictures never sits in memory at once.
struct TPackBlock {
    TPackBlock() = default;
    TPackBlock(QByteArray bytes, bool compressed = true) : data(std::move(bytes)), compress(compressed) {}

    QByteArray data;
    bool compress = true;
    QString path;
    int64_t fileSize = 0;

    bool fromFile() const { return !path.isEmpty(); }
    int64_t size() const { return fromFile() ? fileSize : data.size(); }
};

struct TPackItem {
    TItemRecord record; // DataOffset, DataSize and PackedSize are filled by the writer
    TPackBlock block;
};

struct TPackMask {
    uint8_t format = 0; // 0 BMP, 1 PNG, 2 GIF
    TPackBlock block;
};

struct TPackSound {
    QByteArray ext; // with its dot, at most 7 characters
    TPackBlock block;
};

struct TPackMelody {
    QByteArray ext;
    TPackBlock block;
};

struct TPackNamed {
    QByteArray key; // at most 16 characters
    QByteArray data;
};

struct TPackageContent {
    // Sizes and counts are computed by the writer; every other field is kept.
    TPackageHeader header;
    TSCVarSizeInfo strings;
    QByteArray flashModule;  // stored plain
    QByteArray previewImage; // BMP, stored plain
    QByteArray bannerImage;  // BMP, stored plain
    QByteArray exitBanner;   // picture of header.ExitBannerExt, compressed
    QByteArray logo;         // picture of header.LogoExt, compressed
    QByteArray backImage;    // picture of header.BackImageExt, compressed
    std::vector<TPackItem> items;
    std::vector<TPackMask> masks;
    std::vector<TPackSound> sounds;
    std::vector<TPackMelody> melodies;
    std::vector<TPackNamed> named;
};

// Checks the content for what the format cannot hold: strings over their
// length limits, keys over 16 characters, extensions over 5. Returns an
// empty string when it is fine, else a message for the author.
QString ValidatePackage(const TPackageContent &content);

// Where a write stands, for a progress display: data blocks (items, masks,
// sounds, melodies) done of their total, and bytes written so far.
struct TWriteProgress {
    size_t blocksDone = 0;
    size_t blocksTotal = 0;
    int64_t bytesWritten = 0;
};
using TProgressFn = std::function<void(const TWriteProgress &)>;

// Writes the package and its trailer to out, a seekable device positioned
// where the package starts. Data blocks are read and compressed on worker
// threads, a few at a time, and written in order. Returns false with a
// message on a validation, read or write error.
// A set cancel flag stops the write before its next data block.
bool WritePackage(const TPackageContent &content, QIODevice &out, QString *error,
                  const TProgressFn &progress = nullptr, const std::atomic<bool> *cancel = nullptr);

// The package bytes alone (tests, fuzz seeds).
QByteArray BuildPackage(const TPackageContent &content, QString *error = nullptr);

// Engine copy + package + trailer to outPath, made executable. The saver is
// written to an unnamed temporary file in outPath's folder and renamed into
// place only when complete: a failed or killed build leaves no partial file
// and an older saver at outPath untouched.
bool WriteSaver(const QString &enginePath, const TPackageContent &content, const QString &outPath, QString *error,
                const TProgressFn &progress = nullptr, const std::atomic<bool> *cancel = nullptr);

} // namespace gb
