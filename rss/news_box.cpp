#include "rss/news_box.h"

#include "rss/news_markup.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QPainter>
#include <QTextDocument>

#include <cmath>

namespace gb {
namespace {

// Feed markup may name pictures and style sheets by any path or address; the
// box shows text only and loads nothing, so a name such as /dev/zero or a
// private file is never opened.
class TTextOnlyDocument : public QTextDocument {
protected:
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

// A marked-up text laid out with word wrap at a width, in the news font.
class TNewsLayout {
public:
    TNewsLayout(const QString &markup, const QFont &font)
    {
        doc_.setDocumentMargin(0);
        doc_.setDefaultFont(font);
        // Bounded here as well: whatever the caller passes, the main thread
        // lays out only a short and shallow document.
        doc_.setHtml(BoundNewsMarkup(markup, kNewsBoxBounds));
    }
    // Width and height the text uses when wrapped at width.
    QSize Measure(int width)
    {
        doc_.setTextWidth(std::max(1, width));
        return QSize(static_cast<int>(std::ceil(doc_.idealWidth())), static_cast<int>(std::ceil(doc_.size().height())));
    }
    void Draw(TBitmap32 &target, const QRect &box, QColor color, bool antialiased)
    {
        QImage canvas = target.canvas();
        if (canvas.isNull())
            return;
        doc_.setTextWidth(std::max(1, box.width()));
        QPainter p(&canvas);
        p.setRenderHint(QPainter::TextAntialiasing, antialiased);
        p.translate(box.topLeft());
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.palette.setColor(QPalette::Text, color);
        ctx.clip = QRectF(0, 0, box.width(), box.height());
        p.setClipRect(ctx.clip);
        doc_.documentLayout()->draw(&p, ctx);
    }

private:
    TTextOnlyDocument doc_;
};

} // namespace

QString NewsMarkup(const TRssItem &item)
{
    return (QStringLiteral("<b><big>") + item.Title + QStringLiteral("</big></b><br />") + item.Description).trimmed();
}

QFont TNewsBox::NewsFont() const
{
    QFont font(Style.FontName.isEmpty() ? QStringLiteral("Verdana") : Style.FontName);
    font.setPointSize(std::max(1, Style.FontSize));
    font.setItalic(Style.Italic);
    font.setBold(Style.Bold);
    font.setStyleStrategy(Style.Antialiased ? QFont::PreferAntialias : QFont::NoAntialias);
    return font;
}

void TNewsBox::BuildNewsBox(TBitmap32 &frame, TRssReaderThread *reader)
{
    TRssItem item;
    if (!reader || !reader->NextItem(item))
        return;
    BuildNewsBox(frame, NewsMarkup(item));
}

void TNewsBox::BuildNewsBox(TBitmap32 &frame, const QString &markup)
{
    const int W = frame.width();
    const int H = frame.height();
    const QFont font = NewsFont();
    TNewsLayout layout(markup, font);
    const int P = QFontMetrics(font).horizontalAdvance(QLatin1Char(' ')) + 7;
    const int Mg = Style.Margin;
    int left = Mg + P, top = Mg + P, right = W - Mg - 7, bottom = H - Mg - P;

    QSize t = layout.Measure(right - left);
    int TW = t.width(), TH = std::max(1, t.height());
    // Aim at a box about 5 wide by 2 high instead of one long line.
    const double x = std::sqrt(static_cast<double>(TW) / TH / 5.0 * 2.0);
    const int D = x > 0 ? static_cast<int>(std::lround(TW / x)) : TW;
    if (D < right - left) {
        const int savedRight = right;
        right = left + D;
        t = layout.Measure(right - left);
        TW = t.width();
        TH = std::max(1, t.height());
        if (bottom - top < TH) {
            right = savedRight;
            TH = bottom - top;
        }
    }
    bottom = std::min(top + TH, H - Mg - P);
    bottom += 2 * P;
    right += P + 7;
    const int BW = right - left;
    const int BH = bottom - top;
    if (BW <= 0 || BH <= 0)
        return;

    int X = 0, Y = 0;
    switch (Style.Position) {
    case 0: X = (W - BW) / 2; Y = (H - BH) / 2; break;
    case 1: X = Mg; Y = Mg; break;
    case 2: X = W - Mg - BW; Y = Mg; break;
    case 3: X = (W - BW) / 2; Y = Mg; break;
    case 4: X = Mg; Y = H - Mg - BH; break;
    case 5: X = W - Mg - BW; Y = H - Mg - BH; break;
    case 6: X = (W - BW) / 2; Y = H - Mg - BH; break;
    default: break;
    }

    Background.SetRect(Rect(X, Y, X + BW, Y + BH));
    Background.Bitmap.clear(Style.NoBackground ? 0u : 0x7FFFFFFFu);
    Background.Bitmap.setDrawMode(DrawMode::Blend);

    TBitmap32 onBlack(BW, BH), onWhite(BW, BH);
    if (onBlack.isEmpty() || onWhite.isEmpty())
        return;
    onBlack.clear(0xFF000000u);
    onWhite.clear(0xFFFFFFFFu);
    const QRect textBox(P, P, BW - 7 - P, BH);  // (P, P, BW - 7, BH + P) as edges
    const QColor color = QColor::fromRgb(FromColorRef(Style.FontColor));
    for (TBitmap32 *b : {&onBlack, &onWhite}) {
        if (Style.Shadow)
            layout.Draw(*b, textBox.translated(1, 1), Qt::black, Style.Antialiased);
        layout.Draw(*b, textBox, color, Style.Antialiased);
    }
    Text.Bitmap.setSize(0, 0);
    ExtractAlpha(Text.Bitmap, onBlack, onWhite);
    Text.Bitmap.setDrawMode(DrawMode::Blend);
    Text.X = X;
    Text.Y = Y;

    Background.Draw(frame);
    Text.Draw(frame);
}

} // namespace gb
