/*
 * Exercises the label and logo layer that draws captions and pictures over a show's frames. It
 * covers where a position code and margins place a box, how HTML colours and item parameters are
 * read (with defaults for bad values), how alpha is recovered from two renderings of the same
 * label, and how a label is drawn into a frame and kept as an overlay that can be drawn again. It
 * also checks how a logo is loaded and placed. The helpers `Frame` and `InkBounds` build a solid
 * frame and find the rectangle of pixels that drawing changed.
 */
#include "display/labels.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFontMetrics>
#include <QImage>

namespace gb {
namespace {

TEST(Labels, PositionCodes)
{
    // Placing a 100x20 box on 1024x768 with margins 50 and 40. A centred side is (screen − box) /
    // 2 plus the margin: x = 924 / 2 + 50 = 512 and y = 748 / 2 + 40 = 414. Right and bottom sides
    // subtract the margin and the box: 1024 − 50 − 100 = 874 and 768 − 40 − 20 = 708. Code 42
    // lands where code 6 does.
    struct Case { int code; Rect expected; } cases[] = {
        {0, Rect(50, 40, 150, 60)},     {1, Rect(874, 40, 974, 60)},   {2, Rect(512, 40, 612, 60)},
        {3, Rect(50, 708, 150, 728)},   {4, Rect(874, 708, 974, 728)}, {5, Rect(512, 708, 612, 728)},
        {6, Rect(512, 414, 612, 434)},  {42, Rect(512, 414, 612, 434)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PlaceByPositionCode(1024, 768, 100, 20, c.code, 50, 40), c.expected) << c.code;
}

TEST(Labels, HtmlColours)
{
    // "#RRGGBB" comes back with red in the low byte. Anything that is not six hex digits after '#'
    // gives white.
    EXPECT_EQ(ParseHtmlColor("#FF0000"), 0x0000FFu);
    EXPECT_EQ(ParseHtmlColor("#102030"), 0x302010u);
    EXPECT_EQ(ParseHtmlColor("red"), 0xFFFFFFu);
    EXPECT_EQ(ParseHtmlColor("#12345"), 0xFFFFFFu);
    EXPECT_EQ(ParseHtmlColor("#GG0000"), 0xFFFFFFu);
}

TEST(Labels, UpdateParameters)
{
    auto parse = [](std::initializer_list<std::pair<const char *, const char *>> kv) {
        QHash<QString, QString> p;
        for (const auto &[k, v] : kv)
            p.insert(QString::fromLatin1(k), QString::fromLatin1(v));
        return ParseUpdateItemParameters(p);
    };
    // With no keys, the position is 3 (bottom-left, as in the position codes), the colour is
    // white, and the margins are 50.
    const auto defaults = parse({});
    EXPECT_EQ(defaults.Label.Position, 3);
    EXPECT_EQ(defaults.Label.FontColor, 0xFFFFFFu);
    EXPECT_EQ(defaults.Label.X, 50);
    EXPECT_EQ(defaults.Label.FontSize, -1);
    EXPECT_EQ(defaults.ItemStretch, -1);
    EXPECT_FALSE(defaults.Label.Transparent);

    // The value is trimmed and its case ignored. An unknown name such as "Middle" keeps the
    // default rather than failing.
    EXPECT_EQ(parse({{"labelposition", " Bottom-Right "}}).Label.Position, 4);
    EXPECT_EQ(parse({{"labelposition", "Middle"}}).Label.Position, 3);
    // A margin of 2000 or −1 falls back to 50, while 1000 is kept.
    EXPECT_EQ(parse({{"labelx", "2000"}}).Label.X, 50);
    EXPECT_EQ(parse({{"labelx", "1000"}}).Label.X, 1000);
    EXPECT_EQ(parse({{"labely", "-1"}}).Label.Y, 50);
    EXPECT_EQ(parse({{"fontcolor", "#FF0000"}}).Label.FontColor, 0x0000FFu);
    EXPECT_EQ(parse({{"fontcolor", "red"}}).Label.FontColor, 0xFFFFFFu);
    // The stretch code depends on both "imagesize" and "imagepos", and the size is matched by case
    // ("None" differs from "none"). "fill" leaves the item's own setting (−1).
    EXPECT_EQ(parse({{"imagesize", "none"}, {"imagepos", "random"}}).ItemStretch, 3);
    EXPECT_EQ(parse({{"imagesize", "None"}}).ItemStretch, 2);
    EXPECT_EQ(parse({{"imagesize", "fitbig"}, {"imagepos", "random"}}).ItemStretch, 5);
    EXPECT_EQ(parse({{"imagesize", "fill"}}).ItemStretch, -1);
    EXPECT_EQ(parse({{"fontbold", "true"}, {"fontitalic", "1"}}).Label.FontStyle, LabelBold | LabelItalic);
    EXPECT_TRUE(parse({{"labelshadow", "yes"}}).Label.Shadow);
    // Captions longer than 250 characters are cut to 250.
    EXPECT_EQ(parse({{"caption", std::string(300, 'x').c_str()}}).Label.Caption.size(), 250);
}

TEST(Labels, ExtractAlphaOfTwoRenderings)
{
    TBitmap32 onBlack(4, 1), onWhite(4, 1), out;
    // black on black / white on white: nothing drawn -> transparent.
    onBlack.setPixel(0, 0, 0xFF000000u);
    onWhite.setPixel(0, 0, 0xFFFFFFFFu);
    // opaque background box: equal in both -> opaque with its colour.
    onBlack.setPixel(1, 0, 0xFF336699u);
    onWhite.setPixel(1, 0, 0xFF336699u);
    // white text at half coverage: 128 on black, 255 on white.
    onBlack.setPixel(2, 0, 0xFF808080u);
    onWhite.setPixel(2, 0, 0xFFFFFFFFu);
    // opaque red text.
    onBlack.setPixel(3, 0, 0xFFFF0000u);
    onWhite.setPixel(3, 0, 0xFFFF0000u);
    ExtractAlpha(out, onBlack, onWhite);
    ASSERT_EQ(out.width(), 4);
    EXPECT_EQ(out.pixel(0, 0), 0u);
    EXPECT_EQ(out.pixel(1, 0), 0xFF336699u);
    // Alpha is 255 minus the white/black difference: 255 − (255 − 128) = 128.
    EXPECT_EQ(out.pixel(2, 0), 0x80FFFFFFu);  // a = 128, colour 128 * 255 / 128
    EXPECT_EQ(out.pixel(3, 0), 0xFFFF0000u);
}

TBitmap32 Frame(int w, int h, uint32_t c)
{
    TBitmap32 b(w, h);
    b.clear(c);
    return b;
}

Rect InkBounds(const TBitmap32 &b, uint32_t background)
{
    // Starts inverted (left = width, right = 0), so the first changed pixel sets every side. A
    // frame with no ink keeps left > right.
    Rect r(b.width(), b.height(), 0, 0);
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (b.pixel(x, y) != background) {
                r.left = std::min(r.left, x);
                r.top = std::min(r.top, y);
                r.right = std::max(r.right, x + 1);
                r.bottom = std::max(r.bottom, y + 1);
            }
    return r;
}

TEST(Labels, BottomRightLabelEndsFiftyPixelsFromTheEdges)
{
    TBitmap32 frame = Frame(1024, 768, 0xFF000000u);
    TLabelStyle style;
    style.Caption = "Glimmer";
    style.Transparent = true;
    style.Position = PosBottomRight;
    style.X = style.Y = 50;
    // The returned rectangle ends 50 pixels from the right and bottom of the 1024x768 frame (974,
    // 718). The ink must lie inside it and reach past 940, so the text is not pushed far from the
    // edge.
    const Rect r = RenderLabelText(frame, style, style.Position, style.X, style.Y);
    EXPECT_EQ(r.right, 974);
    EXPECT_EQ(r.bottom, 718);
    const Rect ink = InkBounds(frame, 0xFF000000u);
    EXPECT_LE(ink.right, 974);
    EXPECT_GT(ink.right, 940);
    EXPECT_LE(ink.bottom, 718);
}

TEST(Labels, OpaqueLabelOverlayHasAFullyOpaqueBoxAndSoftTextEdges)
{
    TBitmap32 frame = Frame(400, 200, 0xFF000000u);
    TLabelStyle style;
    style.Caption = "Hello";
    style.Position = PosTopLeft;
    style.X = style.Y = 20;
    // Colours here are in the same low-byte-red order, so 0x00FFFF reads back from the frame as
    // yellow 0xFFFFFF00.
    style.BackColor = 0x00FFFF;    // yellow
    style.FontColor = 0x000000;    // black text
    style.Antialiased = true;
    style.Shadow = true;
    TLabelOverlay label;
    label.DrawLabel(&style, frame);
    // In the frame: the box starts 5 pixels before the text.
    EXPECT_EQ(frame.pixel(15, 15), 0xFFFFFF00u);
    EXPECT_EQ(frame.pixel(14, 14), 0xFF000000u);
    const TBitmap32 &ov = label.Overlay.Bitmap;
    ASSERT_FALSE(ov.isEmpty());
    EXPECT_EQ(label.Overlay.X, 15);  // the text rectangle grown by 5: the whole box
    int opaque = 0, total = 0;
    for (int y = 0; y < ov.height(); ++y)
        for (int x = 0; x < ov.width(); ++x, ++total)
            opaque += AlphaOf(ov.pixel(x, y)) == 255;
    // Box and text are all opaque.
    EXPECT_EQ(opaque, total);
}

TEST(Labels, TransparentLabelOverlayIsClearOutsideTheGlyphs)
{
    TBitmap32 frame = Frame(400, 200, 0xFF204060u);
    TLabelStyle style;
    // "\r\n" splits the caption into two lines, which the overlay height check below relies on.
    style.Caption = "Hi there\r\nsecond line";
    style.Transparent = true;
    style.Antialiased = true;
    style.Position = PosCenter;
    style.X = style.Y = 0;
    TLabelOverlay label;
    label.DrawLabel(&style, frame);
    const TBitmap32 &ov = label.Overlay.Bitmap;
    ASSERT_FALSE(ov.isEmpty());
    int clear = 0, partial = 0, solid = 0;
    for (int y = 0; y < ov.height(); ++y)
        for (int x = 0; x < ov.width(); ++x) {
            const uint32_t a = AlphaOf(ov.pixel(x, y));
            (a == 0 ? clear : a == 255 ? solid : partial)++;
        }
    EXPECT_EQ(AlphaOf(ov.pixel(0, 0)), 0u);
    EXPECT_GT(clear, solid + partial);
    EXPECT_GT(partial, 0);  // antialiased edges
    EXPECT_GT(ov.height(), 2 * QFontMetrics(LabelFont(style)).height() - 2);  // two lines
    // Re-drawing the overlay over the same background reproduces the label pixels.
    TBitmap32 again = Frame(400, 200, 0xFF204060u);
    // The overlay is drawn alone over a fresh frame of the same colour. Fewer than 10 channel
    // values may differ by more than 8, which allows for rounding in the stored alpha.
    label.Overlay.Draw(again);
    int differ = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 400; ++x) {
            const uint32_t a = frame.pixel(x, y), b = again.pixel(x, y);
            for (int s : {0, 8, 16})
                differ += std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > 8;
        }
    EXPECT_LT(differ, 10);
}

TEST(Labels, EmptyCaptionEmptiesTheOverlay)
{
    TBitmap32 frame = Frame(100, 100, 0xFF000000u);
    TLabelStyle style;
    style.Caption = "x";
    TLabelOverlay label;
    label.DrawLabel(&style, frame);
    EXPECT_FALSE(label.Overlay.Bitmap.isEmpty());
    // A null style empties an overlay left by an earlier label.
    label.DrawLabel(nullptr, frame);
    EXPECT_TRUE(label.Overlay.Bitmap.isEmpty());
}

TEST(Labels, DefaultFontIs20PointVerdana)
{
    TLabelStyle style;
    const QFont f = LabelFont(style);
    EXPECT_EQ(f.family(), "Verdana");
    EXPECT_EQ(f.pointSize(), 20);
}

// Encodes in memory, so the logo tests need no files on disk.
QByteArray Encode(const QImage &img, const char *format)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}

TEST(Labels, LogoKeepsPngAlphaAndIsPlacedPerTarget)
{
    QImage img(10, 8, QImage::Format_ARGB32);
    img.fill(qRgba(255, 0, 0, 128));
    TLogo logo;
    ASSERT_TRUE(logo.LoadLogo(Encode(img, "PNG"), ".PNG"));
    logo.Position = PosBottomRight;
    logo.MarginX = 5;
    logo.MarginY = 6;
    TBitmap32 a = Frame(100, 50, 0xFF000000u);
    logo.DrawLogo(a);
    // A 10x8 logo with margins 5 and 6 on 100x50 sits at 100 − 5 − 10 = 85 and 50 − 6 − 8 = 36.
    EXPECT_EQ(logo.LogoOverlay.GetRect(), Rect(85, 36, 95, 44));
    EXPECT_EQ(RedOf(a.pixel(90, 40)), 127u);  // blended at half strength (255 * 128 / 256)
    TBitmap32 b = Frame(200, 100, 0xFF000000u);
    // The same logo is placed again for each target, here 200 − 5 − 10 = 185 and 100 − 6 − 8 = 86.
    logo.DrawLogo(b);
    EXPECT_EQ(logo.LogoOverlay.GetRect(), Rect(185, 86, 195, 94));

    TLogo bmp;
    ASSERT_TRUE(bmp.LoadLogo(Encode(img.convertToFormat(QImage::Format_RGB32), "BMP"), ".bmp"));
    // A BMP logo is drawn fully opaque whatever its source pixels held.
    EXPECT_EQ(AlphaOf(bmp.LogoBitmap->pixel(0, 0)), 255u);
    TLogo broken;
    // A failed load leaves no logo, so the later `DrawLogo` draws nothing.
    EXPECT_FALSE(broken.LoadLogo("not a picture", ".PNG"));
    TBitmap32 c = Frame(20, 20, 0xFF000000u);
    broken.DrawLogo(c);  // no logo: nothing drawn
    EXPECT_EQ(c.pixel(0, 0), 0xFF000000u);
}

} // namespace
} // namespace gb
