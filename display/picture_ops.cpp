/*
 * Prepares decoded 32-bit pictures, with alpha in the top byte, before they are placed. A mask's
 * blue channel can lower the picture's alpha, flags can mirror, flip or grey it in place, and
 * fully transparent pixels can take a background colour. DrawScaled stretches a picture into a
 * rectangle of the destination and reuses ApplyMask on its work bitmap when a mask is given. It
 * puts src's draw mode and stretch filter back before returning.
 */
#include "display/picture_ops.h"

#include <algorithm>

namespace gb {

void ApplyMask(TBitmap32 &picture, const TBitmap32 &mask)
{
    if (picture.isEmpty() || mask.isEmpty())
        return;
    const TBitmap32 *m = &mask;
    TBitmap32 scaled;
    // A mask of another size is first stretched to the picture's size, so both are read with the
    // same x and y; if that buffer cannot be allocated the picture is left untouched.
    if (mask.width() != picture.width() || mask.height() != picture.height()) {
        if (!scaled.setSize(picture.width(), picture.height()))
            return;
        // The mask is const, so the draw settings are set on a copy.
        TBitmap32 src(mask);
        src.setDrawMode(DrawMode::Opaque);
        src.setStretchFilter(StretchFilter::Linear);
        src.drawStretched(scaled, scaled.boundsRect());
        m = &scaled;
    }
    for (int y = 0; y < picture.height(); ++y) {
        uint32_t *p = picture.scanLine(y);
        const uint32_t *mk = m->scanLine(y);
        for (int x = 0; x < picture.width(); ++x) {
            // Example: picture alpha 200 and mask blue 252 give 200; alpha 255 and blue 252 give
            // 252, which the next step raises to 255.
            uint32_t a = std::min(AlphaOf(p[x]), BlueOf(mk[x]));
            if (a > 250)
                a = 255;
            p[x] = (p[x] & 0x00FFFFFFu) | (a << 24);
        }
    }
}

void ApplyPictureFlags(TBitmap32 &bitmap, int32_t flags)
{
    if (flags & PictureMirror)
        bitmap.mirror();
    if (flags & PictureFlip)
        bitmap.flip();
    if (flags & PictureGrey) {
        for (int y = 0; y < bitmap.height(); ++y) {
            uint32_t *p = bitmap.scanLine(y);
            for (int x = 0; x < bitmap.width(); ++x) {
                const uint32_t c = p[x];
                // Round((3 b + 6 g + r) / 10), halves to even, in exact integers.
                const uint32_t n = 3 * BlueOf(c) + 6 * GreenOf(c) + RedOf(c);
                // n is at most 2550, so v never exceeds 255. Example: b=10, g=20, r=15 gives
                // n=165, v=16, rem 5 with v even, so 16 stays; with r=25, n=175, v=17 is odd and
                // becomes 18.
                uint32_t v = n / 10;
                const uint32_t rem = n % 10;
                if (rem > 5 || (rem == 5 && (v & 1)))
                    ++v;
                p[x] = (c & 0xFF000000u) | (v << 16) | (v << 8) | v;
            }
        }
    }
}

void ReplaceTransparentColor(TBitmap32 &bitmap, uint32_t backColor)
{
    // Masking off the top byte leaves alpha 0, so replaced pixels stay fully transparent and only
    // their colour changes.
    const uint32_t rgb = FromColorRef(backColor) & 0x00FFFFFFu;
    for (int y = 0; y < bitmap.height(); ++y) {
        uint32_t *p = bitmap.scanLine(y);
        for (int x = 0; x < bitmap.width(); ++x)
            if (AlphaOf(p[x]) == 0)
                p[x] = rgb;
    }
}

void DrawScaled(TBitmap32 &src, TBitmap32 &dst, const Rect &rect, bool opaque, bool resetAlpha,
                const TBitmap32 *mask)
{
    if (resetAlpha)
        src.resetAlpha();
    // src's own settings are saved here and restored at the end, so the caller's draw mode and
    // filter survive this call.
    const DrawMode srcMode = src.drawMode();
    const StretchFilter srcFilter = src.stretchFilter();
    src.setStretchFilter(StretchFilter::Linear);
    // The work bitmap starts fully transparent: the picture is copied into it,
    // alpha included, and blended once onto dst. Blending it into the empty
    // work bitmap as well would weaken every partly transparent pixel twice.
    src.setDrawMode(DrawMode::Opaque);
    TBitmap32 tmp;
    // Three paths: with no usable mask and no opaque request, src blends straight onto dst.
    // Otherwise the work bitmap is used if it can be allocated. Failing that, src is drawn
    // straight with the requested mode and any mask is ignored.
    if (!(mask && !mask->isEmpty()) && !opaque) {
        // Without a mask the work bitmap adds nothing: blending the filtered
        // picture straight onto dst gives the same frame without a full-size
        // intermediate.
        src.setDrawMode(DrawMode::Blend);
        src.drawTo(dst, rect);
    } else if (tmp.setSize(dst.width(), dst.height())) {
        if (mask && !mask->isEmpty()) {
            // The stretched mask has dst's size like tmp, so ApplyMask does not stretch it again.
            // Outside rect it stays black with alpha 255, so blue 0 zeroes alpha there. If m
            // cannot be allocated it is empty and ApplyMask returns without masking.
            TBitmap32 m(dst.width(), dst.height());
            if (!m.isEmpty()) {
                m.clear(0xFF000000u);
                TBitmap32 maskSrc(*mask);
                maskSrc.setDrawMode(DrawMode::Opaque);
                maskSrc.setStretchFilter(StretchFilter::Linear);
                maskSrc.drawStretched(m, rect);
            }
            src.drawStretched(tmp, rect);
            ApplyMask(tmp, m);
        } else {
            src.drawStretched(tmp, rect);
        }
        tmp.setDrawMode(opaque ? DrawMode::Opaque : DrawMode::Blend);
        tmp.drawTo(dst, 0, 0);
    } else {
        src.setDrawMode(opaque ? DrawMode::Opaque : DrawMode::Blend);
        src.drawTo(dst, rect);
    }
    src.setDrawMode(srcMode);
    src.setStretchFilter(srcFilter);
}

void DrawWhiteBorder(TBitmap32 &dst, const Rect &rect)
{
    // Each step grows the rectangle by one pixel on every side, so the frames stack outward from
    // rect and leave rect itself untouched.
    for (int i = 1; i <= kWhiteBorderWidth; ++i)
        dst.frameRect(Rect(rect.left - i, rect.top - i, rect.right + i, rect.bottom + i), 0xFFFFFFFFu);
}

} // namespace gb
