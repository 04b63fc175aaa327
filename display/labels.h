#pragma once
// The logo and the per-item text label drawn over each new frame, and the
// label parameters in their text form (media updates).
#include "gfx/bitmap_overlay.h"

#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>

namespace gb {

// Position codes of the logo and the labels.
enum TOverlayPosition : int32_t {
    PosTopLeft = 0,
    PosTopRight = 1,
    PosTopCenter = 2,
    PosBottomLeft = 3,
    PosBottomRight = 4,
    PosBottomCenter = 5,
    PosCenter = 6,
};

// (left, top, left + w, top + h) for a w x h overlay on W x H; mx and my are
// the distances from the named edge (or from the centre).
Rect PlaceByPositionCode(int32_t W, int32_t H, int32_t w, int32_t h, int32_t code, int32_t mx, int32_t my);

// "#RRGGBB" to a colour 0x00BBGGRR; anything else is white.
uint32_t ParseHtmlColor(const QString &text);

// LabelFontStyle bits.
enum TLabelFontStyle : int32_t { LabelUnderline = 1, LabelBold = 2, LabelItalic = 4, LabelStrikeOut = 8 };

// The label fields of an item, text already decoded for display.
struct TLabelStyle {
    QString Caption;
    int32_t Position = PosBottomLeft;
    uint32_t FontColor = 0xFFFFFF;  // 0x00BBGGRR
    uint32_t BackColor = 0xFFFFFF;
    int32_t X = 50;
    int32_t Y = 50;
    QString FontName;               // empty: "Verdana"
    int32_t FontStyle = 0;
    int32_t FontSize = -1;          // -1: 20 points
    bool Transparent = false;
    bool Antialiased = false;
    bool Shadow = false;
};

QFont LabelFont(const TLabelStyle &style);

// Draws the caption into target at the place given by position, x and y
// (the style's own position fields are not used) and returns the text rectangle.
Rect RenderLabelText(TBitmap32 &target, const TLabelStyle &style, int32_t position, int32_t x, int32_t y);

// LabelOverlay of the current picture: the label drawn into the frame, and
// kept with a true alpha channel for redrawing over moving pictures.
class TLabelOverlay {
public:
    TBitmapOverlay Overlay;
    // Null or an empty caption empties the overlay.
    void DrawLabel(const TLabelStyle *style, TBitmap32 &target);
};

// The package logo: decoded once, placed anew on every target.
class TLogo {
public:
    std::optional<TBitmap32> LogoBitmap;
    TBitmapOverlay LogoOverlay;
    int32_t Position = PosTopLeft;
    int32_t MarginX = 0;
    int32_t MarginY = 0;

    // Decodes the logo bytes by extension; a failure leaves no logo.
    bool LoadLogo(const QByteArray &bytes, const QString &ext);
    void DrawLogo(TBitmap32 &target);
};

// Label and size fields of an item appended by a media update, from the
// update's text parameters ("caption", "labelposition", "fontcolor", ...).
struct TUpdateItemFields {
    TLabelStyle Label;
    int32_t ItemStretch = -1;
};
TUpdateItemFields ParseUpdateItemParameters(const QHash<QString, QString> &params);
// Position code of a name ("top-left" ... "center"); 3 for anything else.
int32_t ParseLabelPositionName(const QString &name);

} // namespace gb
