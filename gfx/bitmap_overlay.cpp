/*
 * Places alpha pictures on frames and blends them there, rebuilds an alpha picture from two
 * renderings of the same content (one on black, one on white), and draws a text line anti-aliased
 * by rendering it large and averaging it down before blending it onto the target.
 */
#include "gfx/bitmap_overlay.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace gb {

void TBitmapOverlay::SetRect(const Rect &r)
{
    // A rectangle with left past right or top past bottom gives size 0, so the bitmap is empty and
    // Draw skips it.
    Bitmap.setSize(std::max(0, r.width()), std::max(0, r.height()));
    Bitmap.setDrawMode(DrawMode::Blend);
    X = r.left;
    Y = r.top;
}

void TBitmapOverlay::Draw(TBitmap32 &target) const
{
    if (Bitmap.isEmpty())
        return;
    Bitmap.drawTo(target, X, Y);
}

void ExtractAlpha(TBitmap32 &out, const TBitmap32 &onBlack, const TBitmap32 &onWhite)
{
    int w = std::min(onBlack.width(), onWhite.width());
    int h = std::min(onBlack.height(), onWhite.height());
    if (out.isEmpty())
        out.setSize(w, h);
    w = std::min(w, out.width());
    h = std::min(h, out.height());
    for (int y = 0; y < h; ++y) {
        const uint32_t *b = onBlack.scanLine(y);
        const uint32_t *wh = onWhite.scanLine(y);
        uint32_t *o = out.scanLine(y);
        for (int x = 0; x < w; ++x) {
            // (black - white - 1) & 0xFF equals 255 - (white - black): red 40 on black and 100 on
            // white give 195, equal reds give 255, and 0 on black with 255 on white gives 0.
            const uint32_t a = (RedOf(b[x]) - RedOf(wh[x]) - 1) & 0xFFu;
            if (a == 0) {
                o[x] = 0;
                continue;
            }
            // The on-black rendering holds each colour already scaled by alpha, so dividing by
            // alpha restores it: blue 98 at alpha 196 gives 127.
            const uint32_t bb = (BlueOf(b[x]) * 255 / a) & 0xFF;
            const uint32_t gg = (GreenOf(b[x]) * 255 / a) & 0xFF;
            const uint32_t rr = (RedOf(b[x]) * 255 / a) & 0xFF;
            o[x] = Argb(a, rr, gg, bb);
        }
    }
}

QSize RenderAntialiasedLine(TBitmap32 &target, int x, int y, uint32_t color, int level, const QFont &font,
                            const QString &text)
{
    level = std::clamp(level, 0, 4);
    const int s = 1 << level;
    QFont big(font);
    if (font.pixelSize() > 0)
        big.setPixelSize(font.pixelSize() * s);
    else
        big.setPointSizeF(font.pointSizeF() * s);
    const QFontMetrics fm(big);
    const int measured = fm.horizontalAdvance(text + QLatin1Char(' '));
    // The width is rounded up to a multiple of s with one block to spare, and the height to a
    // multiple of s, so the blocks tile the large bitmap: measured 101 at s = 4 gives 104, and
    // height 37 gives 40.
    const int bw = (measured / s + 1) * s;
    const int bh = ((fm.height() + s - 1) / s) * s;
    TBitmap32 large(bw, bh);
    TBitmap32 small(bw / s, bh / s);
    if (large.isEmpty() || small.isEmpty())
        return QSize(0, 0);
    large.clear(0xFF000000u);
    {
        QImage canvas = large.canvas();
        QPainter p(&canvas);
        p.setFont(big);
        p.setPen(QColor(255, 255, 255));
        p.drawText(0, fm.ascent(), text);
    }
    const uint32_t rgb = color & 0x00FFFFFFu;
    const uint32_t area = uint32_t(s) * uint32_t(s);
    for (int sy = 0; sy < small.height(); ++sy) {
        uint32_t *out = small.scanLine(sy);
        for (int sx = 0; sx < small.width(); ++sx) {
            uint32_t sum = 0;
            for (int dy = 0; dy < s; ++dy) {
                const uint32_t *row = large.scanLine(sy * s + dy) + sx * s;
                for (int dx = 0; dx < s; ++dx)
                    sum += BlueOf(row[dx]);
            }
            // White text on black makes blue the coverage, and the block average of 0..255 becomes
            // the alpha.
            out[sx] = ((sum / area) << 24) | rgb;
        }
    }
    small.setDrawMode(DrawMode::Blend);
    small.setMasterAlpha(static_cast<uint8_t>(AlphaOf(color)));
    small.drawTo(target, x, y);
    return QSize(small.width(), small.height());
}

} // namespace gb
