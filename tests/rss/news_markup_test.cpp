// What of a feed's markup reaches the news box: the kept subset, the bounds
// on text, elements and depth, and that bounding its own output changes nothing.
#include "rss/news_markup.h"

#include "rss/feed_parser.h"
#include "support/testsupport.h"

#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

using namespace gb;

namespace {

int Count(const QString &text, const char *what) { return int(text.count(QLatin1String(what))); }

// The deepest nesting of elements in markup made of tags without attributes.
int Depth(const QString &markup)
{
    int depth = 0, deepest = 0;
    for (qsizetype i = markup.indexOf(QLatin1Char('<')); i >= 0; i = markup.indexOf(QLatin1Char('<'), i + 1)) {
        if (markup.mid(i, 4) == QLatin1String("<br>"))
            continue;
        depth += markup[i + 1] == QLatin1Char('/') ? -1 : 1;
        deepest = std::max(deepest, depth);
    }
    return deepest;
}

} // namespace

TEST(NewsMarkup, KeepsTextAndStylesDropsTheRest)
{
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"plain  text\n\t over\r\nlines ", "plain text over lines"},
        {"<b>bold</b> and <I>italic</I>", "<b>bold</b> and <i>italic</i>"},
        {"<p style=\"color:red\" class=x>para</p><p>two</p>", "<p>para</p><p>two</p>"},
        // Nothing that names a resource survives.
        {"a<img src=\"/dev/zero\">b", "ab"},
        {"<div style=\"background-image:url(/etc/passwd)\">x</div>", "<div>x</div>"},
        {"<link rel=stylesheet href=\"/etc/passwd\"><body background=\"/etc/passwd\">x</body>", "x"},
        {"<a href=\"file:///etc/passwd\">link</a> text", "link text"},
        {"<object data=\"x.swf\">fallback</object><script>alert(1)</script><style>p{}</style>t", "t"},
        {"<SCRIPT>a</b></Script>after", "after"},
        // Text that reads as markup is escaped; entity references stay.
        {"a < b & c > d", "a &lt; b &amp; c &gt; d"},
        {"&eacute; &#233; &#xE9; &bogus &;", "&eacute; &#233; &#xE9; &amp;bogus &amp;;"},
        // Every element closed, stray ends ignored.
        {"<b><i>x</b> y", "<b><i>x</i></b> y"},
        {"</b>x</p>", "x"},
        {"<!-- note -->x<!DOCTYPE html><?php echo ?>y", "xy"},
        {"x<br/>y<hr>z<BR>", "x<br>y<br>z<br>"},
        {"<del>old</del><ins>new</ins><pre>  code </pre><center>c</center>", "<s>old</s><u>new</u><p>code</p><div>c</div>"},
        {"<table><tr><td>a</td><td>b</td></tr></table>", "<div><div>a b</div></div>"},
        {"<h1>Head</h1>text<H6>small</H6>", "<p>Head</p>text<p>small</p>"},
        {"<b title=\"a>b\" x='c>d'>q</b>", "<b>q</b>"},
        {"<span>don't</span> <font face=x>x</font>", "don't x"},
        // Markup cut off at the end ends the text there.
        {"a<b class=\"x", "a"},
        {"a<!-- open", "a"},
        {"a<script>never closed", "a"},
        {"a<", "a&lt;"},
        {"<3 <= 4", "&lt;3 &lt;= 4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(BoundNewsMarkup(QString::fromUtf8(c.in), kNewsDescriptionBounds).toStdString(), c.out);
    }
}

TEST(NewsMarkup, BoundsTextElementsAndDepth)
{
    // 40,000 levels, as a hostile feed sent: the renderer gets the bound.
    const QString deep = QStringLiteral("<div>").repeated(40000) + QStringLiteral("x") +
                         QStringLiteral("</div>").repeated(40000);
    const QString d = BoundNewsMarkup(deep, kNewsDescriptionBounds);
    EXPECT_EQ(Depth(d), kNewsMaxDepth);
    EXPECT_EQ(Count(d, "<div>"), Count(d, "</div>"));
    EXPECT_TRUE(d.contains(QLatin1Char('x')));

    const QString inline40k = QStringLiteral("<b><i>").repeated(20000) + QStringLiteral("y");
    EXPECT_EQ(Depth(BoundNewsMarkup(inline40k, kNewsDescriptionBounds)), kNewsMaxDepth);

    // 10 MB of text: cut at the bound, the cut marked.
    const QString huge = QStringLiteral("word ").repeated(2 * 1024 * 1024);
    const QString h = BoundNewsMarkup(huge, kNewsDescriptionBounds);
    EXPECT_EQ(h.size(), kNewsDescriptionBounds.Text + 1);
    EXPECT_TRUE(h.endsWith(QChar(0x2026)));

    // Many elements: later ones give only their text.
    const QString many = QStringLiteral("<b>x</b>").repeated(5000);
    const QString m = BoundNewsMarkup(many, {100000, 50, 50});
    EXPECT_EQ(Count(m, "<b>"), 50);
    EXPECT_EQ(m.count(QLatin1Char('x')), 5000);

    // Line breaks and blocks beyond the lines bound become spaces.
    const QString breaks = BoundNewsMarkup(QStringLiteral("a<br>").repeated(100000), kNewsDescriptionBounds);
    EXPECT_EQ(Count(breaks, "<br>"), kNewsDescriptionBounds.Lines);
    EXPECT_TRUE(breaks.contains(QStringLiteral("a<br>a a a")));
    const QString blocks = BoundNewsMarkup(QStringLiteral("<p>a</p><li>b").repeated(100), {1000, 1000, 3});
    EXPECT_TRUE(blocks.startsWith(QStringLiteral("<p>a</p><li>b<p>a</p>b a b a"))) << blocks.toStdString();
    EXPECT_TRUE(blocks.endsWith(QStringLiteral("a b</li>"))) << blocks.toStdString();

    // A character outside the basic plane is one character, never split.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(10);
    const QString e = BoundNewsMarkup(emoji, {3, 10, 10});
    EXPECT_EQ(e, QString::fromUtf8("\xF0\x9F\x98\x80").repeated(3) + QChar(0x2026));
}

// The renderer bounds again what the reader bounded: that must not change it.
TEST(NewsMarkup, OwnOutputComesBackUnchanged)
{
    QStringList inputs = {QStringLiteral("<b>a <i>b</b> c</i> <p>d</p>  <br> e &amp; f < g"),
                          QStringLiteral("<div>").repeated(100) + QStringLiteral("deep"),
                          QStringLiteral("<td>a</td> <td> b</td><li> c </li>"),
                          QStringLiteral("text ").repeated(1000)};
    QDirIterator it(gbtest::DataPath(QStringLiteral("feeds/feedparser/wellformed")), {"*.xml"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        std::vector<TFeedItem> items;
        ParseFeed(f.readAll(), QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC), items);
        for (const TFeedItem &item : items)
            inputs << item.Title << item.Description;
    }
    // The fuzzer's kept inputs, as its target reads them.
    QDirIterator kept(gbtest::DataPath(QStringLiteral("../fuzz/corpus_news")), QDir::Files);
    while (kept.hasNext()) {
        QFile f(kept.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        inputs << QString::fromUtf8(bytes) << QString::fromUtf8(bytes.left(64));
        std::vector<TFeedItem> items;
        ParseFeed(bytes, QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC), items);
        for (const TFeedItem &item : items)
            inputs << item.Title << item.Description;
    }
    for (const TNewsBounds bounds : {kNewsDescriptionBounds, kNewsTitleBounds, TNewsBounds{40, 6, 3}}) {
        for (const QString &in : inputs) {
            SCOPED_TRACE(in.left(200).toStdString());
            const QString once = BoundNewsMarkup(in, bounds);
            EXPECT_EQ(BoundNewsMarkup(once, bounds), once);
        }
    }
}
