#pragma once
// Treatments of a decoded picture before it is placed: masks, mirror, flip,
// grey, the white border, and the scaled draw through a work bitmap.
#include "gfx/bitmap32.h"

#include <cstdint>

namespace gb {

// PictureFlags bits of an item.
enum TPictureFlag : int32_t {
    PictureMirror = 1,
    PictureFlip = 2,
    PictureGrey = 4,
    PictureWhiteBorder = 8,
};
inline constexpr int kWhiteBorderWidth = 20;

// alpha := min(picture alpha, mask blue), the mask stretched (linear) over the
// picture first; alphas above 250 become 255 so a slightly soft white mask
// leaves the picture fully opaque.
void ApplyMask(TBitmap32 &picture, const TBitmap32 &mask);

// Mirror (1), flip (2) and grey (4) in place. Grey weighs blue 0.3, green 0.6
// and red 0.1, rounded half to even; alpha is kept.
void ApplyPictureFlags(TBitmap32 &bitmap, int32_t flags);

// Fully transparent pixels take the colour bytes of backColor (0x00BBGGRR):
// the linear filter then mixes picture edges towards the background, not black.
void ReplaceTransparentColor(TBitmap32 &bitmap, uint32_t backColor);

// Draws src scaled (linear filter) into rect of dst through a work bitmap of
// dst's size: masked when a mask is given, copied instead of blended when
// opaque, src's alpha reset first when resetAlpha. Falls back to a direct draw
// when the work bitmap cannot be had.
void DrawScaled(TBitmap32 &src, TBitmap32 &dst, const Rect &rect, bool opaque, bool resetAlpha,
                const TBitmap32 *mask);

// The 20-pixel opaque white border just outside rect.
void DrawWhiteBorder(TBitmap32 &dst, const Rect &rect);

} // namespace gb
