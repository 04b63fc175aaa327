#pragma once
// Decoding of item pictures by their extension. Untrusted data: a corrupt or
// oversized picture fails cleanly (the item costs one slide), never crashes,
// hangs or allocates without bound.
#include "gfx/bitmap32.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>

namespace gb {

struct TDecodedPicture {
    TBitmap32 Image;        // the picture, frame 0 of a GIF
    bool HasAlpha = false;  // a PNG with an alpha channel, or a transparent single-frame GIF
    bool IsGif = false;
    bool Animated = false;  // a GIF of more than one frame
    int FrameCount = 1;
    QSize NaturalSize;      // the picture's own size, upright; Image may be smaller (see below)
};

// Given the picture's natural size, the size it will be drawn at. A JPEG much
// larger than that is decoded at a reduced scale (libjpeg's 1/2, 1/4, 1/8)
// no smaller than the drawn size: a fraction of the decoding and scaling work.
using TDrawSizeFn = std::function<QSize(const QSize &natural)>;

// Qt image format name for an item extension (".JPG" -> "jpeg"); the other
// extensions name their own format ("tif", "webp", ...).
QByteArray ImageFormatForExt(const QString &ext);

// Decodes data as a picture of extension ext. Returns false for data that is
// not a picture of a supported format, is corrupt, or is too large, and when
// stop (checked at every read of the decoder) was set meanwhile.
bool DecodePicture(const QByteArray &data, const QString &ext, TDecodedPicture &out, QString *error = nullptr,
                   const TDrawSizeFn &drawSize = nullptr, const std::atomic<bool> *stop = nullptr);

} // namespace gb
