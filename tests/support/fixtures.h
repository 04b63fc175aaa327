#pragma once
// Saver fixtures built with the package writer, in a temporary folder.
#include "package/writer.h"

#include <QImage>
#include <QTemporaryDir>
#include <QString>
#include <functional>

namespace gb {
struct TPackage;
}

namespace gbtest {

// A package content with a name, sensible defaults and no items.
gb::TPackageContent MinimalContent(const QByteArray &name = "Test Saver");

// Encodes an image in the given format ("PNG", "BMP", "JPG", ...).
QByteArray EncodeImage(const QImage &image, const char *format);

// A solid-colour picture item.
gb::TPackItem PictureItem(const QImage &image, const char *format = "PNG", bool compress = true);

// Writes "engine" bytes (a stand-in prefix) + package + trailer to dir/name.
QString WriteSaverFile(const QTemporaryDir &dir, const gb::TPackageContent &content,
                       const QString &name = QStringLiteral("test.scr"));

// Rewrites the header and the item, mask, item-sound and melody records of
// the saver at path as change leaves them: hostile savers (sizes that claim
// more than their data, records that share one stream) from a real one.
void PatchSaver(const QString &path, const std::function<void(gb::TPackage &)> &change);

} // namespace gbtest
