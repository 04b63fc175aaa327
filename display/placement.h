#pragma once
// Where a picture of w x h goes on a screen of W x H, by the size-and-position
// mode ("Stretch" or the item's ItemStretch).
#include "package/records.h"
#include "gfx/bitmap32.h"

#include <QSize>

namespace gb {

// Largest rectangle of the picture's proportions inside W x H, centred.
// Sizes are rounded half to even.
Rect FitRect(int32_t W, int32_t H, int32_t w, int32_t h);
// Smallest rectangle of the picture's proportions covering W x H, centred;
// its offsets may be negative.
Rect CoverRect(int32_t W, int32_t H, int32_t w, int32_t h);

// The picture's rectangle for a mode. Random positions draw from gb::Random.
Rect PlacePicture(int32_t mode, int32_t W, int32_t H, int32_t w, int32_t h);
// Width and height of that rectangle, without drawing random numbers.
QSize PlacedSize(int32_t mode, int32_t W, int32_t H, int32_t w, int32_t h);

// The panel of a Flash movie or video of the rectangle `media` (its own
// size, from (0, 0)) on a screen of W x H. Natural sizes come out one pixel
// larger (rect.right + 1), fitted ones one larger than FitRect of the size
// plus one; random places draw from gb::Random.
Rect PlaceMediaPanel(int32_t mode, int32_t W, int32_t H, const Rect &media);

} // namespace gb
