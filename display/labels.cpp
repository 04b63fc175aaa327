/*
 * Lays out and draws label captions and logos onto 32-bit bitmaps, and reads label settings from
 * string parameters. PlaceByPositionCode places a box by a position code and margins, for both
 * label text and logo. A label overlay comes from rendering the caption onto the target to find
 * its rectangle, then again at the top-left of a black and of a white bitmap, which ExtractAlpha
 * combines into a blended overlay. ParseUpdateItemParameters builds a TUpdateItemFields from a
 * key/value map, falling back to defaults for missing or malformed values.
 */
#include "display/labels.h"

#include "display/image_decode.h"
#include "package/records.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

namespace gb {

// Margins push inward from the chosen edges and act as plain offsets on centred axes; unknown
// codes centre. Example: W=800, w=200, mx=10 gives left 590 for top-right and 310 for top-centre.
// Right and bottom are exclusive.
Rect PlaceByPositionCode(int32_t W, int32_t H, int32_t w, int32_t h, int32_t code, int32_t mx, int32_t my)
{
    int32_t left, top;
    switch (code) {
    case PosTopLeft: left = mx; top = my; break;
    case PosTopRight: left = W - w - mx; top = my; break;
    case PosTopCenter: left = (W - w) / 2 + mx; top = my; break;
    case PosBottomLeft: left = mx; top = H - h - my; break;
    case PosBottomRight: left = W - w - mx; top = H - h - my; break;
    case PosBottomCenter: left = (W - w) / 2 + mx; top = H - h - my; break;
    default: left = (W - w) / 2 + mx; top = (H - h) / 2 + my; break;
    }
    return Rect(left, top, left + w, top + h);
}

// Turns "#RRGGBB" into 0x00BBGGRR, e.g. "#FF8000" into 0x000080FF; any other length, a missing '#'
// or non-hex digits give white.
uint32_t ParseHtmlColor(const QString &text)
{
    const QString t = text.trimmed();
    if (t.size() != 7 || t[0] != QLatin1Char('#'))
        return 0xFFFFFF;
    bool ok = false;
    const uint32_t rgb = t.mid(1).toUInt(&ok, 16);
    if (!ok)
        return 0xFFFFFF;
    const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return r | (g << 8) | (b << 16);
}

QFont LabelFont(const TLabelStyle &style)
{
    QFont font(style.FontName.isEmpty() ? QStringLiteral("Verdana") : style.FontName);
    // -1 means the default of 20 points; any other size below 1 becomes 1.
    font.setPointSize(style.FontSize == -1 ? 20 : std::max(1, style.FontSize));
    font.setUnderline(style.FontStyle & LabelUnderline);
    font.setBold(style.FontStyle & LabelBold);
    font.setItalic(style.FontStyle & LabelItalic);
    font.setStrikeOut(style.FontStyle & LabelStrikeOut);
    return font;
}

namespace {

// Dropping carriage returns lets CRLF captions split cleanly on '\n'.
QString CaptionText(const QString &caption)
{
    QString text = caption;
    text.remove(QLatin1Char('\r'));
    return text;
}

} // namespace

Rect RenderLabelText(TBitmap32 &target, const TLabelStyle &style, int32_t position, int32_t x, int32_t y)
{
    const QFont font = LabelFont(style);
    const QString caption = CaptionText(style.Caption);
    const QFontMetrics fm(font);
    const QRect measured = fm.boundingRect(QRect(0, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, caption);
    Rect r = PlaceByPositionCode(target.width(), target.height(), measured.width(), measured.height(), position, x, y);
    // The antialiased path widens the box by one space's advance, so the background and the
    // overlay rectangle include it.
    if (style.Antialiased)
        r.right += fm.horizontalAdvance(QLatin1Char(' '));
    // The background reaches 5 px past the text on each side, the same border DrawLabel gives the
    // overlay.
    if (!style.Transparent)
        target.fillRect(Rect(r.left - 5, r.top - 5, r.right + 5, r.bottom + 5), FromColorRef(style.BackColor));
    // Line by line, the black shadow one pixel down-right first; each line starts below the height
    // the previous one returned.
    if (style.Antialiased) {
        int top = r.top;
        for (const QString &line : caption.split(QLatin1Char('\n'))) {
            if (style.Shadow)
                RenderAntialiasedLine(target, r.left + 1, top + 1, 0xFF000000u, 1, font, line);
            const QSize size = RenderAntialiasedLine(target, r.left, top, FromColorRef(style.FontColor), 1, font, line);
            top += size.height();
        }
        return r;
    }
    QImage canvas = target.canvas();
    // With no canvas nothing is drawn, but the rectangle is still returned.
    if (canvas.isNull())
        return r;
    QPainter p(&canvas);
    QFont smooth(font);
    smooth.setStyleStrategy(QFont::PreferAntialias);
    p.setFont(smooth);
    const QRect box = r.toQRect();
    if (style.Shadow) {
        p.setPen(QColor(0, 0, 0));
        p.drawText(box.translated(1, 1), Qt::AlignLeft | Qt::AlignTop, caption);
    }
    p.setPen(QColor::fromRgb(FromColorRef(style.FontColor)));
    p.drawText(box, Qt::AlignLeft | Qt::AlignTop, caption);
    return r;
}

void TLabelOverlay::DrawLabel(const TLabelStyle *style, TBitmap32 &target)
{
    if (!style || style->Caption.isEmpty()) {
        Overlay.Bitmap.setSize(0, 0);
        return;
    }
    // This also draws the caption onto the target itself; the result gives the overlay's place and
    // size.
    const Rect text = RenderLabelText(target, *style, style->Position, style->X, style->Y);
    Overlay.SetRect(Rect(text.left - 5, text.top - 5, text.right + 5, text.bottom + 5));
    TBitmap32 onBlack(Overlay.Width(), Overlay.Height());
    TBitmap32 onWhite(Overlay.Width(), Overlay.Height());
    // When either bitmap cannot be allocated, the label is left without an overlay.
    if (onBlack.isEmpty() || onWhite.isEmpty()) {
        Overlay.Bitmap.setSize(0, 0);
        return;
    }
    onBlack.clear(0xFF000000u);
    onWhite.clear(0xFFFFFFFFu);
    // Position (5, 5) in a bitmap with a 5 px border puts the text where it sits inside the
    // overlay rectangle.
    RenderLabelText(onBlack, *style, PosTopLeft, 5, 5);
    RenderLabelText(onWhite, *style, PosTopLeft, 5, 5);
    ExtractAlpha(Overlay.Bitmap, onBlack, onWhite);
    Overlay.Bitmap.setDrawMode(DrawMode::Blend);
}

bool TLogo::LoadLogo(const QByteArray &bytes, const QString &ext)
{
    // Reset first, so a failed decode leaves no logo.
    LogoBitmap.reset();
    TDecodedPicture pic;
    if (!DecodePicture(bytes, ext, pic))
        return false;
    // Only a PNG with alpha and a transparent GIF keep their alpha.
    if (!pic.HasAlpha)
        pic.Image.resetAlpha();
    pic.Image.setDrawMode(DrawMode::Blend);
    LogoBitmap = std::move(pic.Image);
    return true;
}

void TLogo::DrawLogo(TBitmap32 &target)
{
    if (!LogoBitmap || LogoBitmap->isEmpty())
        return;
    const Rect r = PlaceByPositionCode(target.width(), target.height(), LogoBitmap->width(), LogoBitmap->height(),
                                       Position, MarginX, MarginY);
    // The logo is copied into the overlay on the first draw only; later draws just move it to the
    // place for the current target size.
    if (LogoOverlay.Bitmap.isEmpty()) {
        LogoOverlay.SetRect(r);
        LogoOverlay.Bitmap = *LogoBitmap;
        LogoOverlay.Bitmap.setDrawMode(DrawMode::Blend);
    } else {
        LogoOverlay.X = r.left;
        LogoOverlay.Y = r.top;
    }
    LogoOverlay.Draw(target);
}

namespace {

// Accepts true/yes/false/no and any integer (nonzero is true); anything else is nullopt, which
// flag treats as false.
std::optional<bool> ParseBool(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("yes"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("no"))
        return false;
    bool ok = false;
    const long long v = t.toLongLong(&ok);
    if (ok)
        return v != 0;
    return std::nullopt;
}

// Non-numeric or out-of-range text gives the fallback, e.g. labelx "1200" gives 50.
int32_t ParseBoundedInt(const QString &text, int32_t fallback, int32_t low, int32_t high)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < low || v > high)
        return fallback;
    return v;
}

} // namespace

// The position code is the name's index in this list; unknown names give bottom-left.
int32_t ParseLabelPositionName(const QString &name)
{
    static const char *const names[] = {"top-left", "top-right", "top-center", "bottom-left",
                                        "bottom-right", "bottom-center", "center"};
    const QString n = name.trimmed().toLower();
    for (int i = 0; i < 7; ++i)
        if (n == QLatin1String(names[i]))
            return i;
    return PosBottomLeft;
}

TUpdateItemFields ParseUpdateItemParameters(const QHash<QString, QString> &params)
{
    TUpdateItemFields f;
    TLabelStyle &l = f.Label;
    const auto get = [&](const char *key) { return params.value(QLatin1String(key)); };
    const auto has = [&](const char *key) { return params.contains(QLatin1String(key)); };
    const auto flag = [&](const char *key) { return has(key) && ParseBool(get(key)).value_or(false); };

    // Caption and font name are capped at 250 characters.
    l.Caption = get("caption").left(250);
    l.Position = ParseLabelPositionName(get("labelposition"));
    l.FontColor = has("fontcolor") ? ParseHtmlColor(get("fontcolor")) : 0xFFFFFF;
    l.X = ParseBoundedInt(get("labelx"), 50, 0, 1000);
    l.Y = ParseBoundedInt(get("labely"), 50, 0, 1000);
    l.BackColor = has("labelbg") ? ParseHtmlColor(get("labelbg")) : 0xFFFFFF;
    l.Transparent = flag("labeltransparent");
    l.Antialiased = flag("labelantialiased");
    l.Shadow = flag("labelshadow");
    l.FontName = get("fontname").left(250);
    // Any integer is taken; a missing or invalid size stays -1, which LabelFont turns into 20
    // points.
    l.FontSize = ParseBoundedInt(get("fontsize"), -1, INT32_MIN, INT32_MAX);
    // Only italic and bold come from the parameters; underline and strike-out stay off.
    l.FontStyle = (flag("fontitalic") ? LabelItalic : 0) | (flag("fontbold") ? LabelBold : 0);

    const QString size = get("imagesize").trimmed().toLower();
    // imagepos "random" matters only for "none" and "fitbig"; an unknown imagesize leaves
    // ItemStretch at its default.
    const bool random = get("imagepos").trimmed().toLower() == QLatin1String("random");
    if (size == QLatin1String("fit"))
        f.ItemStretch = StretchResize;
    else if (size == QLatin1String("stretch"))
        f.ItemStretch = StretchFull;
    else if (size == QLatin1String("none"))
        f.ItemStretch = random ? StretchNoneRandom : StretchNoneCenter;
    else if (size == QLatin1String("fitbig"))
        f.ItemStretch = random ? StretchResizeBigRandom : StretchResizeBigCenter;
    return f;
}

} // namespace gb
