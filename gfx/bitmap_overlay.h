#pragma once
// Pictures drawn over frames (logo, label, news box, clock and calendar faces)
// and the two text helpers they share: the two-layer matte that turns text
// rendered on black and on white into a picture with alpha, and the
// supersampled anti-aliased text line.
#include "gfx/bitmap32.h"

#include <QFont>
#include <QSize>
#include <QString>

namespace gb {

// An animated overlay of a screen (clock, calendar): drawn on display buffers
// and transition frames only, never into a committed frame. It lives down here
// so the overlay classes derive from it without depending on the show.
class TScreenOverlay {
public:
    virtual ~TScreenOverlay() = default;
    // elapsedMs: time since the screen's last overlay pass (0 for the first).
    virtual void DrawFrame(TBitmap32 &buffer, int32_t elapsedMs) = 0;
    // For redrawing only what changes over a still frame: whether the next
    // DrawFrame would draw anything other than the last one did, and where
    // the last one drew. An empty LastBounds (not drawn yet, or about to
    // move) asks for a whole new frame.
    virtual bool NeedsRedraw() const { return true; }
    virtual Rect LastBounds() const { return Rect(); }
};

// A 32-bit picture with alpha and a top-left position on its target.
class TBitmapOverlay {
public:
    TBitmapOverlay() { Bitmap.setDrawMode(DrawMode::Blend); }

    TBitmap32 Bitmap;
    int32_t X = 0;
    int32_t Y = 0;

    int Width() const { return Bitmap.width(); }
    int Height() const { return Bitmap.height(); }
    Rect GetRect() const { return Rect(X, Y, X + Width(), Y + Height()); }
    // Resizes the bitmap (cleared) to the rectangle's size and moves to its top-left.
    void SetRect(const Rect &r);
    // Blends the bitmap onto target at (X, Y). Nothing when empty.
    void Draw(TBitmap32 &target) const;
};

// out := the picture with alpha that renders onBlack over black and onWhite
// over white, over the smallest of the three sizes (out is sized to it when
// empty). A pixel equal in both renderings is opaque; black on black with
// white on white is fully transparent.
void ExtractAlpha(TBitmap32 &out, const TBitmap32 &onBlack, const TBitmap32 &onWhite);

// Draws one line of text anti-aliased by supersampling: rendered at 2^level
// times the font size in white on black, averaged per 2^level block into the
// alpha of a picture of colour's RGB, blended at (x, y) with colour's alpha as
// master opacity. level is clamped to 0..4. Returns the line's size.
QSize RenderAntialiasedLine(TBitmap32 &target, int x, int y, uint32_t color, int level, const QFont &font,
                            const QString &text);

} // namespace gb
