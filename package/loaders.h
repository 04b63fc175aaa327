#pragma once
// Section loaders: the preview picture, the configuration banner, the exit
// banner, the logo and masks.
#include "package/reader.h"

#include <QImage>
#include <QString>

namespace gb {

class TBitmap32;

// Temporary file names in the private temporary folder. The extension comes
// from the package, so anything that could leave the folder (a separator, a
// NUL) is dropped from it.
QString TempFilePath(const QString &prefix, const QByteArray &ext = QByteArray());

// The preview picture of the saver at path (SectionPreviewImage); null when the file
// has no package or no preview.
QImage LoadPreviewImage(const QString &path);

// The configuration banner (SectionBannerImage); null when absent or broken.
QImage LoadBannerImage(const TPackage &pkg);

// The exit banner, the logo and masks are pictures: one whose size claims
// more than MaxPictureBytes is refused before anything is inflated.

// The exit banner picture (SectionExitBanner); null when absent or broken.
QImage LoadExitBannerImage(const TPackage &pkg);

// The logo as stored (SectionLogo), for the show to decode; empty when absent.
QByteArray LoadLogoData(const TPackage &pkg);

// Decodes mask index into target; any error leaves the target as it was.
bool LoadMask(const TPackage &pkg, int index, TBitmap32 &target);

} // namespace gb
