// The news box: layout, place, background, shadow and matte on frames.
#include "rss/news_box.h"

#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace gb;

namespace {

const QString kLong = QStringLiteral(
    "A long description that would run across the whole screen as one line if the box were not narrowed "
    "towards a shape about five wide by two high, which reads far better on a wide screen than a single "
    "band of text from the left edge to the right edge of the monitor.");

TRssItem NewsItem(const QString &title, const QString &description)
{
    TRssItem i;
    i.Title = title;
    i.Description = description;
    return i;
}

int SpaceP(const TNewsBox &box) { return QFontMetrics(box.NewsFont()).horizontalAdvance(QLatin1Char(' ')) + 7; }

} // namespace

TEST(NewsBox, Markup)
{
    EXPECT_EQ(NewsMarkup(NewsItem(QStringLiteral("T"), QStringLiteral(" d <i>x</i> "))),
              QStringLiteral("<b><big>T</big></b><br /> d <i>x</i>"));
    EXPECT_EQ(NewsMarkup(NewsItem(QStringLiteral("Only title"), {})),
              QStringLiteral("<b><big>Only title</big></b><br />"));
}

TEST(NewsBox, PositionFiveWithMarginTwentyEndsTwentyFromTheCorner)
{
    TBitmap32 frame(1920, 1080);
    frame.clear(0xFF000000u);
    TNewsBox box;
    box.Style.Position = 5;
    box.Style.Margin = 20;
    box.BuildNewsBox(frame, NewsMarkup(NewsItem(QStringLiteral("Title"), kLong)));
    const Rect r = box.Background.GetRect();
    EXPECT_EQ(r.right, 1900);
    EXPECT_EQ(r.bottom, 1060);
    EXPECT_EQ(box.Text.GetRect().right, 1900);
    EXPECT_EQ(box.Text.GetRect().bottom, 1060);
}

TEST(NewsBox, PositionCodes)
{
    struct Case {
        int code;
        bool right, bottom, centreX, centreY;
    } cases[] = {
        {0, false, false, true, true},  {1, false, false, false, false}, {2, true, false, false, false},
        {3, false, false, true, false}, {4, false, true, false, false},  {5, true, true, false, false},
        {6, false, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        TBitmap32 frame(800, 600);
        frame.clear(0xFF000000u);
        TNewsBox box;
        box.Style.Position = c.code;
        box.Style.Margin = 10;
        box.BuildNewsBox(frame, NewsMarkup(NewsItem(QStringLiteral("Title"), QStringLiteral("text"))));
        const Rect r = box.Background.GetRect();
        ASSERT_GT(r.width(), 0);
        const int wantX = c.centreX ? (800 - r.width()) / 2 : c.right ? 800 - 10 - r.width() : 10;
        const int wantY = c.centreY ? (600 - r.height()) / 2 : c.bottom ? 600 - 10 - r.height() : 10;
        EXPECT_EQ(r.left, wantX);
        EXPECT_EQ(r.top, wantY);
    }
    TBitmap32 frame(800, 600);
    TNewsBox unknown;
    unknown.Style.Position = 9;
    unknown.Style.Margin = 10;
    unknown.BuildNewsBox(frame, QStringLiteral("x"));
    EXPECT_EQ(unknown.Background.X, 0);
    EXPECT_EQ(unknown.Background.Y, 0);
}

TEST(NewsBox, LongTextIsNarrowedTowardsFiveByTwo)
{
    TBitmap32 frame(1920, 1080);
    TNewsBox box;
    box.BuildNewsBox(frame, NewsMarkup(NewsItem(QStringLiteral("Title"), kLong + kLong)));
    const Rect r = box.Background.GetRect();
    EXPECT_LT(r.width(), 1920 / 2);
    const double aspect = static_cast<double>(r.width()) / r.height();
    EXPECT_GT(aspect, 1.5);
    EXPECT_LT(aspect, 4.0);
}

TEST(NewsBox, TooTallNarrowedLayoutTakesFullWidthAndFreeHeight)
{
    TBitmap32 frame(400, 120);
    TNewsBox box;
    box.Style.Margin = 5;
    box.BuildNewsBox(frame, NewsMarkup(NewsItem(QStringLiteral("Title"), kLong + kLong + kLong)));
    const int P = SpaceP(box);
    const Rect r = box.Background.GetRect();
    // Layout width (W - Mg - 7) - (Mg + P), grown by P + 7; free height grown by 2P.
    EXPECT_EQ(r.width(), (400 - 5 - 7) - (5 + P) + P + 7);
    EXPECT_EQ(r.height(), (120 - 5 - P) - (5 + P) + 2 * P);
}

TEST(NewsBox, HalfWhiteBackgroundAndColouredText)
{
    TBitmap32 frame(640, 480);
    frame.clear(0xFF000000u);
    TNewsBox box;
    box.Style.Position = 1;
    box.Style.FontColor = 0x000000FF;  // red in Windows order
    box.Style.FontSize = 20;
    box.BuildNewsBox(frame, NewsMarkup(NewsItem(QStringLiteral("HHHH"), QStringLiteral("HHHH"))));
    const Rect r = box.Background.GetRect();
    // A corner of the box holds no text: half white over black.
    const uint32_t corner = frame.pixel(r.left + 1, r.top + 1);
    EXPECT_NEAR(int((corner >> 16) & 0xFF), 127, 3);
    EXPECT_EQ((corner >> 16) & 0xFF, corner & 0xFF);
    bool red = false;
    for (int y = r.top; y < r.bottom && !red; ++y)
        for (int x = r.left; x < r.right && !red; ++x) {
            const uint32_t p = frame.pixel(x, y);
            red = ((p >> 16) & 0xFF) > 200 && (p & 0xFF) < 60;
        }
    EXPECT_TRUE(red);
    // Outside the box the frame is untouched.
    EXPECT_EQ(frame.pixel(r.right + 2, r.bottom + 2), 0xFF000000u);
}

TEST(NewsBox, NoBackgroundWithShadowShowsOnlyTextAndShadow)
{
    TBitmap32 frame(640, 480);
    frame.clear(0xFF00FF00u);  // green
    TNewsBox box;
    box.Style.NoBackground = true;
    box.Style.Shadow = true;
    box.Style.FontColor = 0x00FFFFFF;  // white
    box.Style.FontSize = 24;
    box.Style.Position = 1;
    box.BuildNewsBox(frame, NewsMarkup(NewsItem(QStringLiteral("HHHH"), {})));
    const Rect r = box.Background.GetRect();
    EXPECT_EQ(frame.pixel(r.left + 1, r.top + 1), 0xFF00FF00u);
    int white = 0, black = 0, other = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const uint32_t p = frame.pixel(x, y) & 0xFFFFFF;
            if (p == 0xFFFFFF)
                ++white;
            else if (p == 0)
                ++black;
            else if (p != 0x00FF00)
                ++other;
        }
    EXPECT_GT(white, 20);
    EXPECT_GT(black, 20);  // the shadow one pixel right and down
}

TEST(NewsBox, NoReaderOrNoItemKeepsTheOverlays)
{
    TBitmap32 frame(320, 240);
    frame.clear(0xFF000000u);
    TNewsBox box;
    box.BuildNewsBox(frame, nullptr);
    EXPECT_TRUE(box.Background.Bitmap.isEmpty());
    TRssReaderThread reader(QString(), 0);
    box.BuildNewsBox(frame, &reader);
    EXPECT_TRUE(box.Text.Bitmap.isEmpty());
    EXPECT_EQ(frame.pixel(160, 120), 0xFF000000u);
    MergeRssBatch(reader.Items, {NewsItem(QStringLiteral("one"), {})}, 0);
    box.BuildNewsBox(frame, &reader);
    EXPECT_FALSE(box.Text.Bitmap.isEmpty());
}

// Feed markup that names a local file as a picture, background or style
// sheet: the box draws text only and reads none of them. The picture is
// large and pure red, so any part of it drawn shows.
TEST(NewsBox, LoadsNoFileTheMarkupNames)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("red.png"));
    QImage red(300, 300, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(png));
    const QString css = dir.filePath(QStringLiteral("red.css"));
    QFile sheet(css);
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    sheet.write("* { color: #ff0000; background-color: #ff0000; }");
    sheet.close();
    const QString url = QUrl::fromLocalFile(png).toString();
    const QStringList markups = {
        QStringLiteral("<img src=\"%1\">").arg(png),
        QStringLiteral("<img src=\"%1\" width=\"300\" height=\"300\">").arg(url),
        QStringLiteral("<table background=\"%1\" width=\"300\" height=\"300\"><tr><td>t</td></tr></table>").arg(png),
        QStringLiteral("<p style=\"background-image: url(%1)\">t</p>").arg(png),
        QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"%1\"><p>tttt</p>").arg(css),
    };
    for (const QString &markup : markups) {
        SCOPED_TRACE(markup.toStdString());
        TBitmap32 frame(640, 480);
        frame.clear(0xFF000000u);
        TNewsBox box;
        box.Style.NoBackground = true;
        box.Style.FontColor = 0x00FFFFFF;  // white
        box.Style.FontSize = 20;
        box.BuildNewsBox(frame, NewsMarkup(NewsItem(QStringLiteral("Title"), markup)));
        int redPixels = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                const uint32_t p = frame.pixel(x, y);
                redPixels += ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 60 && (p & 0xFF) < 60;
            }
        EXPECT_EQ(redPixels, 0);
        EXPECT_LT(box.Background.GetRect().height(), 200);
    }
}
