#pragma once
// Reading the package appended to a saver: trailer, header, sections and
// records. The reader never trusts a size or count: each is checked against
// the file before anything is allocated, and any fault makes the whole read fail.
#include "package/language.h"
#include "package/records.h"
#include "package/source.h"

#include <QImage>
#include <QString>
#include <vector>

namespace gb {

// A file on disk that replaces an item's package data (downloaded media).
struct TExtraIMGData {
    QString Path;
};

// The sections of a package, in file order; item, mask and item-sound data
// follow the last one.
enum TPackageSection : int {
    SectionFlashModule = 1,
    SectionPreviewImage,
    SectionBannerImage,
    SectionExitBanner,
    SectionLogo,
    SectionItemTable,
    SectionMaskTable,
    SectionEnterSoundTable,
    SectionBackImage,
    SectionMelodies, // melody records, then their data
    SectionStrings,
    SectionNamedData,
};

// Everything read from the package that stays for the run.
struct TPackage {
    QString path;            // the saver file
    int64_t fileSize = 0;    // S
    int64_t packageStart = 0; // P
    TPackageHeader header;   // HostFileSize = S
    TSCVarSizeInfo strings;
    TLanguage language;
    std::vector<TNamedDataEntry> namedData;
    int64_t namedDataBase = 0;
    std::vector<TItemRecord> items;
    std::vector<TExtraIMGData> extras;
    std::vector<TMaskRecord> masks;
    std::vector<TEnterSoundRecord> sounds;
    std::vector<TMelodyRecord> melodies;
    QImage backImage; // decoded background picture; null when the package has none

    // File position of a section, computed afresh from the header.
    int64_t SectionOffset(TPackageSection section) const;
};

// What a run reads of its saver.
enum class TReadScope {
    Configuration, // header, named data, strings, languages only
    FullScreen,    // also items, masks, sounds, background picture, melodies
    Presentation,  // the package as FullScreen; the run then takes Esc as its only exit input
};

// Reads the package of source into pkg. Returns false (with a reason for the
// trace in *why) on any fault: missing signature, negative sizes, a section
// or record outside the file, a count that cannot fit, an unknown
// background picture type, or a background picture that does not decode.
bool ReadPackage(const TByteSource &source, TReadScope scope, TPackage &pkg, QString *why = nullptr);
bool ReadPackageFile(const QString &path, TReadScope scope, TPackage &pkg, QString *why = nullptr);

// The full-screen part alone (items, masks, sounds, background picture,
// melodies), after a read of the configuration scope.
bool ReadPackageTables(const TByteSource &source, TPackage &pkg, QString *why = nullptr);
bool ReadPackageTablesFile(const QString &path, TPackage &pkg, QString *why = nullptr);

// Reads only the header of a file, checking the signature; false without it.
bool ReadHeaderOnly(const TByteSource &source, TPackageHeader &header);

// The Qt image format name for a background picture extension, or null for
// an extension the package does not allow there.
const char *BackImageFormat(const QByteArray &ext);

// The message shown when a package cannot be read.
extern const char kPackageErrorText[];

} // namespace gb
