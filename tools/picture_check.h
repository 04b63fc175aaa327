#pragma once
// The builder decodes every picture of a manifest once, with the engine's own
// decoders, so an author learns of a broken picture when building, not as a
// slide that never shows.
#include "package/manifest.h"

#include <QString>
#include <vector>

namespace gb {

struct TPictureFault {
    TManifestPicture picture;
    QString reason;
};

// Decodes each picture file once (a file named many times is decoded once),
// on every core; returns those that fail, in manifest order.
std::vector<TPictureFault> CheckPictures(const std::vector<TManifestPicture> &pictures);

} // namespace gb
