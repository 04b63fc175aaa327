#pragma once
// Writing a saver: the package model an author (or a test) fills in, and the
// writer that lays it out byte for byte behind a copy of the engine.
#include "package/records.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <vector>

namespace gb {

// A data block and whether to store it zlib-compressed.
struct TPackBlock {
    QByteArray data;
    bool compress = true;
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

// Writes the package and its trailer to out (which is positioned where the
// package starts). Returns false with a message on a validation or write error.
bool WritePackage(const TPackageContent &content, QIODevice &out, QString *error);

// The package bytes alone (tests, fuzz seeds).
QByteArray BuildPackage(const TPackageContent &content, QString *error = nullptr);

// Engine copy + package + trailer to outPath, made executable.
bool WriteSaver(const QString &enginePath, const TPackageContent &content, const QString &outPath, QString *error);

} // namespace gb
