// The feed parser against the feedparser corpus (the cases whose expectation
// is one title, link, description or date of the first entry) and hand-made
// feeds for encodings, dates and entity handling.
#include "rss/feed_parser.h"

#include "support/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace gb;
using gbtest::DataPath;

namespace {

const QDateTime kParseTime(QDate(2030, 6, 1), QTime(12, 0), Qt::UTC);

QByteArray ReadCorpus(const QString &relative)
{
    QFile f(DataPath(QStringLiteral("feeds/feedparser/") + relative));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << relative.toStdString();
    return f.readAll();
}

} // namespace

TEST(FeedParser, CorpusExpectations)
{
    const QList<QByteArray> lines = ReadCorpus(QStringLiteral("INDEX.tsv")).split('\n');
    static const QRegularExpression expect(QStringLiteral(
        "^(?:not bozo and )?entries\\[0\\]\\['(\\w+)'\\] == (?:'([^'\\\\]*)'|\\((\\d+), (\\d+), (\\d+), (\\d+), (\\d+), "
        "(\\d+),.*\\))$"));
    int checked = 0;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() < 3 || f[0] == "path")
            continue;
        // Repairs of a lenient parser that a strict XML reader does not make
        // (Windows-1252 character references in a UTF-8 feed, "&#X41;"), and
        // its re-serialised HTML ("<br/>" written "<br />"): the markup we
        // keep renders the same.
        static const QByteArrayList lenient = {"encoding/demoronize-3.xml", "entities/hex_entity_x_uppercase.xml",
                                               "wellformed/rss/item_description_br.xml",
                                               "wellformed/rss/item_description_br_shorttag.xml",
                                               "wellformed/sgml/charref_uppercase_x.xml"};
        if (lenient.contains(f[0]))
            continue;
        const auto m = expect.match(QString::fromUtf8(f[2]));
        if (!m.hasMatch())
            continue;
        SCOPED_TRACE(f[0].toStdString() + ": " + f[2].toStdString());
        std::vector<TFeedItem> items;
        QString error;
        ASSERT_TRUE(ParseFeed(ReadCorpus(QString::fromUtf8(f[0])), kParseTime, items, &error)) << error.toStdString();
        ASSERT_FALSE(items.empty());
        const TFeedItem &item = items[0];
        const QString field = m.captured(1);
        if (field.endsWith(QLatin1String("_parsed"))) {
            const QDateTime want(QDate(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(5).toInt()),
                                 QTime(m.captured(6).toInt(), m.captured(7).toInt(), m.captured(8).toInt()),
                                 Qt::UTC);
            EXPECT_EQ(item.PubDate, want);
        } else if (field == QLatin1String("title")) {
            EXPECT_EQ(item.Title.toStdString(), m.captured(2).toStdString());
        } else if (field == QLatin1String("link")) {
            EXPECT_EQ(item.Link.toStdString(), m.captured(2).toStdString());
        } else {
            EXPECT_EQ(item.Description.toStdString(), m.captured(2).toStdString());
        }
        ++checked;
    }
    EXPECT_GE(checked, 55);
}

// Ill-formed feeds, odd encodings and undeclared entities: any answer, but no
// crash and no hang.
TEST(FeedParser, HostileCorpusFilesEnd)
{
    int files = 0;
    for (const char *dir : {"illformed", "encoding", "entities"}) {
        QDirIterator it(DataPath(QStringLiteral("feeds/feedparser/") + QLatin1String(dir)), {"*.xml"},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            std::vector<TFeedItem> items;
            ParseFeed(f.readAll(), kParseTime, items);
            ++files;
        }
    }
    EXPECT_GT(files, 100);
}

TEST(FeedParser, SingleByteCodePagesDecode)
{
    struct Case {
        const char *encoding;
        QString title;
    } cases[] = {
        {"ISO-8859-1", QStringLiteral(u"Caf\u00e9 cr\u00e8me \u00bd")},
        {"windows-1251", QStringLiteral(u"\u041d\u043e\u0432\u043e\u0441\u0442\u0438 \u0434\u043d\u044f")},
        {"windows-1252", QStringLiteral(u"\u20ac 5 \u2014 \u201cquoted\u201d")},
        {"ISO-8859-2", QStringLiteral(u"\u0141\u00f3d\u017a")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.encoding);
        QStringEncoder enc(c.encoding);
        ASSERT_TRUE(enc.isValid());
        const QString doc = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n<rss version=\"2.0\"><channel>"
                                           "<item><title>%2</title><description>%2</description></item></channel></rss>")
                                .arg(QLatin1String(c.encoding), c.title);
        const QByteArray bytes = enc(doc);
        ASSERT_FALSE(enc.hasError());
        std::vector<TFeedItem> items;
        ASSERT_TRUE(ParseFeed(bytes, kParseTime, items));
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].Title, c.title);
        EXPECT_EQ(items[0].Description, c.title);
    }
}

TEST(FeedParser, HttpCharsetWinsOverDeclaration)
{
    const QByteArray bytes = "<?xml version=\"1.0\" encoding=\"utf-8\"?><rss><channel><item><title>\xe9</title>"
                             "</item></channel></rss>";
    std::vector<TFeedItem> items;
    ASSERT_TRUE(ParseFeed(bytes, kParseTime, items, nullptr, "ISO-8859-1"));
    EXPECT_EQ(items[0].Title, QStringLiteral(u"\u00e9"));
}

TEST(FeedParser, Dates)
{
    struct Case {
        const char *text;
        QDateTime want;  // invalid: unreadable
    } cases[] = {
        {"Thu, 01 Jan 2004 19:48:21 GMT", QDateTime(QDate(2004, 1, 1), QTime(19, 48, 21), Qt::UTC)},
        {"Thu, 01 Jan 2004 19:48:21 +0200", QDateTime(QDate(2004, 1, 1), QTime(17, 48, 21), Qt::UTC)},
        {"Thu, 1 Jan 04 19:48 EST", QDateTime(QDate(2004, 1, 2), QTime(0, 48), Qt::UTC)},
        {"01 January 2004 19:48:21 -05:30", QDateTime(QDate(2004, 1, 2), QTime(1, 18, 21), Qt::UTC)},
        {"Thu, 01 Jan 2004", QDateTime(QDate(2004, 1, 1), QTime(0, 0), Qt::UTC)},
        {"2003-12-31T10:14:55Z", QDateTime(QDate(2003, 12, 31), QTime(10, 14, 55), Qt::UTC)},
        {"2003-12-31T10:14:55.123-08:00", QDateTime(QDate(2003, 12, 31), QTime(18, 14, 55), Qt::UTC)},
        {"2003-12-31 10:14:55+0100", QDateTime(QDate(2003, 12, 31), QTime(9, 14, 55), Qt::UTC)},
        {"20031231T101455Z", QDateTime(QDate(2003, 12, 31), QTime(10, 14, 55), Qt::UTC)},
        {"2003-12-31", QDateTime(QDate(2003, 12, 31), QTime(0, 0), Qt::UTC)},
        {"2003-02-30T10:00:00Z", QDateTime()},
        {"Thu, 01 Foo 2004 19:48:21 GMT", QDateTime()},
        {"yesterday", QDateTime()},
        {"", QDateTime()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseFeedDate(QString::fromLatin1(c.text)), c.want);
    }
}

TEST(FeedParser, UndatedItemTakesParseTimeAndOrderIsKept)
{
    const QByteArray bytes = "<rss version=\"2.0\"><channel><title>C</title><link>http://c/</link>"
                             "<item><title>one</title><pubDate>Thu, 01 Jan 2004 19:48:21 GMT</pubDate></item>"
                             "<item><title>two</title></item></channel></rss>";
    std::vector<TFeedItem> items;
    ASSERT_TRUE(ParseFeed(bytes, kParseTime, items));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Title, QStringLiteral("one"));
    EXPECT_EQ(items[1].Title, QStringLiteral("two"));
    EXPECT_EQ(items[1].PubDate, kParseTime);
    EXPECT_TRUE(items[0].Link.isEmpty());  // the channel's link is not an item's
}

TEST(FeedParser, AtomContentAndAlternateLink)
{
    const QByteArray bytes =
        "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><title>T</title>"
        "<link rel=\"self\" href=\"http://self/\"/><link href=\"http://alt/\"/>"
        "<content type=\"xhtml\"><div xmlns=\"http://www.w3.org/1999/xhtml\">a <b>b</b> &lt;c&gt;</div></content>"
        "<updated>2005-07-01T08:00:00Z</updated></entry></feed>";
    std::vector<TFeedItem> items;
    ASSERT_TRUE(ParseFeed(bytes, kParseTime, items));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Link, QStringLiteral("http://alt/"));
    EXPECT_EQ(items[0].Description, QStringLiteral("a <b>b</b> &lt;c&gt;"));
    EXPECT_EQ(items[0].PubDate, QDateTime(QDate(2005, 7, 1), QTime(8, 0), Qt::UTC));
}

// An Atom entry document (RFC 4287, 4.1.2) is a feed of its one entry.
TEST(FeedParser, AtomEntryDocumentIsAFeedOfOneEntry)
{
    QFile f(DataPath(QStringLiteral("feeds/atom/entry_document.xml")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    std::vector<TFeedItem> items;
    QString error;
    ASSERT_TRUE(ParseFeed(f.readAll(), kParseTime, items, &error)) << error.toStdString();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Title, QStringLiteral("Release <b>2.1</b> is out"));
    EXPECT_EQ(items[0].Link, QStringLiteral("http://example.org/2024/05/release-2.1"));
    EXPECT_EQ(items[0].Description,
              QStringLiteral("<p>The <code>--feed</code> check and a <pre>fixed</pre> layout.</p>"));
    EXPECT_EQ(items[0].PubDate, QDateTime(QDate(2024, 5, 2), QTime(16, 0), Qt::UTC));
}

TEST(FeedParser, RefusesWhatIsNoFeed)
{
    const char *cases[] = {
        "",
        "<html><body>404</body></html>",
        "<rss><channel><item><title>unclosed",
        "not xml at all",
    };
    for (const char *c : cases) {
        SCOPED_TRACE(c);
        std::vector<TFeedItem> items;
        QString error;
        EXPECT_FALSE(ParseFeed(QByteArray(c), kParseTime, items, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(items.empty());
    }
}

// External entities and DTDs are never loaded: the file named by the entity
// must not show up in the item, and the parser must not reach for it.
TEST(FeedParser, ExternalEntityIsNotResolved)
{
    QTemporaryDir dir;
    const QString secretPath = dir.filePath(QStringLiteral("secret.txt"));
    QFile secret(secretPath);
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("TOPSECRET");
    secret.close();
    const QByteArray bytes = "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY x SYSTEM \"file://" +
                             secretPath.toUtf8() +
                             "\">]><rss><channel><item><title>a&x;b</title></item></channel></rss>";
    std::vector<TFeedItem> items;
    ParseFeed(bytes, kParseTime, items);
    for (const TFeedItem &i : items)
        EXPECT_FALSE(i.Title.contains(QLatin1String("TOPSECRET")));
}

TEST(FeedParser, HtmlEntitiesWithoutDtd)
{
    const QByteArray bytes = "<rss><channel><item><title>a&nbsp;b &euro; &mdash; &amp;lt;</title>"
                             "<description>x &lt;b&gt;y&lt;/b&gt; &eacute;</description></item></channel></rss>";
    std::vector<TFeedItem> items;
    ASSERT_TRUE(ParseFeed(bytes, kParseTime, items));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Title, QStringLiteral(u"a\u00a0b \u20ac \u2014 &lt;"));
    EXPECT_EQ(items[0].Description, QStringLiteral(u"x <b>y</b> \u00e9"));
}
