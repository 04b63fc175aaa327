/*
 * Paints two-colour gradients onto a QImage: DrawGradient picks a shape loop by style code, and
 * each loop sets the colour of step i through Filler and then fills one band, rectangle, ellipse
 * or triangle with it. Filler holds a QPainter on the image with no pen and no antialiasing, so
 * every shape is a flat fill that later steps paint over where they overlap. GradientStepColor
 * interpolates the three colour bytes separately and leaves the top byte 0.
 */
#include "display/gradient.h"

#include "display/geometry.h"
#include "gfx/bitmap32.h"
#include "platform/random.h"

#include <QPainter>
#include <QPolygon>

#include <cmath>

namespace gb {
namespace {

// Shift 0, 8 and 16 give red, green and blue of a 0x00BBGGRR value.
int32_t Component(uint32_t c, int shift) { return static_cast<int32_t>((c >> shift) & 0xFFu); }

class Filler {
public:
    // The painter is active on the image for as long as the Filler lives.
    Filler(QImage &img, uint32_t c1, uint32_t c2) : p_(&img), c1_(c1), c2_(c2)
    {
        p_.setPen(Qt::NoPen);
        p_.setRenderHint(QPainter::Antialiasing, false);
    }
    void Step(int32_t i, int32_t n) { p_.setBrush(QColor::fromRgb(FromColorRef(GradientStepColor(c1_, c2_, i, n)))); }
    // Rectangles are (left, top, right, bottom) with right and bottom exclusive.
    void Rect(int32_t l, int32_t t, int32_t r, int32_t b)
    {
        // Empty or inverted boxes are skipped: in the band loops with W=100, step 0 spans
        // MulDiv(0,100,256)=0 to MulDiv(1,100,256)=0 and draws nothing.
        if (r > l && b > t)
            p_.drawRect(QRect(l, t, r - l, b - t));
    }
    void Ellipse(int32_t l, int32_t t, int32_t r, int32_t b)
    {
        if (r > l && b > t)
            p_.drawEllipse(QRect(l, t, r - l, b - t));
    }
    // Winding fill keeps self-overlapping quadrilaterals solid.
    void Polygon(std::initializer_list<QPoint> pts) { p_.drawPolygon(QPolygon(QList<QPoint>(pts)), Qt::WindingFill); }

private:
    QPainter p_;
    uint32_t c1_, c2_;
};

} // namespace

// Table lookup, e.g. style 3 gives code 2 (ellipses).
int32_t GradientStyleCode(int32_t gradientStyle)
{
    if (gradientStyle < 0 || gradientStyle > 8)
        return -1;
    return GradientStyleCodes[gradientStyle];
}

// Components are signed, so d may be negative. Example: color1 0x000000FF, color2 0x00FF0000,
// i=128, n=255 gives red 255-128=127 and blue 0+128=128, so 0x0080007F.
uint32_t GradientStepColor(uint32_t color1, uint32_t color2, int32_t i, int32_t n)
{
    uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
        const int32_t s = Component(color1, shift);
        const int32_t d = Component(color2, shift) - s;
        out |= (static_cast<uint32_t>(s + MulDiv(i, d, n)) & 0xFFu) << shift;
    }
    return out;
}

void DrawGradient(QImage &canvas, int32_t styleCode, uint32_t color1, int32_t W, int32_t H, uint32_t color2)
{
    if (canvas.isNull() || W <= 0 || H <= 0)
        return;
    Filler f(canvas, color1, color2);
    switch (styleCode) {
    case 0:
        // 256 vertical bands from left to right; step i out of 255 makes the last band exactly
        // color2.
        for (int32_t i = 0; i <= 255; ++i) {
            f.Step(i, 255);
            f.Rect(MulDiv(i, W, 256), 0, MulDiv(i + 1, W, 256), H);
        }
        break;
    case 1:
        for (int32_t i = 0; i <= 255; ++i) {
            f.Step(i, 255);
            f.Rect(0, MulDiv(i, H, 256), W, MulDiv(i + 1, H, 256));
        }
        break;
    // Ellipses start a quarter size outside the area (plus 4 px right and bottom) and shrink
    // before each draw; by step 154 the left edge reaches W/2, so larger, earlier ellipses lie
    // under smaller later ones.
    case 2: {
        double x1 = -W / 4.0, x2 = W + W / 4.0 + 4, y1 = -H / 4.0, y2 = H + H / 4.0 + 4;
        const double dx = (W / 4.0 + W / 2.0) / 155, dy = (H / 4.0 + H / 2.0) / 155;
        for (int32_t i = 0; i <= 155; ++i) {
            x1 += dx;
            x2 -= dx;
            y1 += dy;
            y2 -= dy;
            f.Step(i, 155);
            f.Ellipse(int32_t(std::trunc(x1)), int32_t(std::trunc(y1)), int32_t(std::trunc(x2)), int32_t(std::trunc(y2)));
        }
        break;
    }
    // Drawn before shrinking, so step 0 fills the whole area and the boxes close in on the centre.
    case 3: {
        double x1 = 0, x2 = W, y1 = 0, y2 = H;
        const double dx = W / 2.0 / 255, dy = H / 2.0 / 255;
        for (int32_t i = 0; i <= 255; ++i) {
            f.Step(i, 255);
            f.Rect(int32_t(std::trunc(x1)), int32_t(std::trunc(y1)), int32_t(std::trunc(x2)), int32_t(std::trunc(y2)));
            x1 += dx;
            x2 -= dx;
            y1 += dy;
            y2 -= dy;
        }
        break;
    }
    // Rows are painted in pairs from top and bottom; with H=10, rows 0 and 9 get color1 and the
    // middle rows 4 and 5 end as color2.
    case 4: {
        const int32_t h2 = H / 2;
        for (int32_t i = 0; i <= h2; ++i) {
            f.Step(i, h2);
            f.Rect(0, i, W, i + 1);
            f.Rect(0, H - 1 - i, W, H - i);
        }
        break;
    }
    case 5: {
        const int32_t w2 = W / 2;
        for (int32_t i = 0; i <= w2; ++i) {
            f.Step(i, w2);
            f.Rect(i, 0, i + 1, H);
            f.Rect(W - 1 - i, 0, W - i, H);
        }
        break;
    }
    // Four fans of thin triangles from the centre to each edge, each fan walking its edge in the
    // opposite direction to the one facing it.
    case 10: {
        const QPoint c(W / 2, H / 2);
        for (int32_t i = 0; i <= 255; ++i) {
            const int32_t x1 = MulDiv(i, W, 255), x2 = MulDiv(i + 1, W, 255);
            const int32_t y1 = MulDiv(i, H, 255), y2 = MulDiv(i + 1, H, 255);
            f.Step(i, 255);
            f.Polygon({c, QPoint(0, y1), QPoint(0, y2)});
            f.Polygon({c, QPoint(W, H - y1), QPoint(W, H - y2)});
            f.Polygon({c, QPoint(x1, 0), QPoint(x2, 0)});
            f.Polygon({c, QPoint(W - x1, H), QPoint(W - x2, H)});
        }
        break;
    }
    // The inner corners (x, y) and (W-x, H-y) move in from the top-left and bottom-right towards
    // the centre, so the shape narrows along the bottom-left to top-right diagonal.
    case 12:
        for (int32_t i = 0; i <= 255; ++i) {
            const int32_t x = MulDiv(i, W / 2, 255), y = MulDiv(i, H / 2, 255);
            f.Step(i, 255);
            f.Polygon({QPoint(x, y), QPoint(0, H), QPoint(W - x, H - y), QPoint(W, 0)});
        }
        break;
    default:
        break;
    }
}

uint32_t RandomBackColor()
{
    const uint32_t r = static_cast<uint32_t>(Random(256));
    const uint32_t g = static_cast<uint32_t>(Random(256));
    const uint32_t b = static_cast<uint32_t>(Random(256));
    // Alpha byte stays 0, as in the other colours here.
    return r | (g << 8) | (b << 16);
}

int32_t RandomGradientStyle() { return Random(8) + 1; }

} // namespace gb
