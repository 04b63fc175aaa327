// The news reader thread against a small HTTP server on the loopback address,
// and the main-thread list it feeds (merge in both sort modes, the cycle).
#include "rss/rss_reader.h"

#include "rss/news_markup.h"
#include "support/local_http_server.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QHash>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <climits>
#include <random>

using namespace gb;
using gbtest::TLocalHttpServer;

namespace {

QByteArray Rss(const QStringList &titles, const QStringList &dates = {})
{
    QByteArray out = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>c</title>";
    for (int i = 0; i < titles.size(); ++i) {
        out += "<item><title>" + titles[i].toUtf8() + "</title><link>http://x/" + QByteArray::number(i) + "</link>";
        if (i < dates.size())
            out += "<pubDate>" + dates[i].toUtf8() + "</pubDate>";
        out += "</item>";
    }
    return out + "</channel></rss>";
}

// Runs the reader to its end; the main thread keeps serving and merging.
// startDelay stands for the random wait before the first request.
void RunToEnd(TRssReaderThread &reader, std::function<int()> startDelay = [] { return 0; })
{
    QEventLoop loop;
    QObject::connect(&reader, &QThread::finished, &loop, &QEventLoop::quit);
    QTimer guard;  // only a guard against a hang, never reached when all is well
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(60000);
    reader.Proxy = QNetworkProxy(QNetworkProxy::NoProxy);
    reader.StartDelayMs = std::move(startDelay);
    reader.start();
    loop.exec();
    ASSERT_TRUE(reader.isFinished());
}

QStringList Titles(const TRssItems &items)
{
    QStringList out;
    for (const TRssItem &i : items)
        out << i.Title;
    return out;
}

TRssItem Item(const char *title, double date, int index)
{
    TRssItem i;
    i.Title = QLatin1String(title);
    i.PubDate = date;
    i.ItemIndex = index;
    return i;
}

} // namespace

TEST(RssMerge, SortModes)
{
    const TRssItems a = {Item("A0", 10, 0), Item("A1", 30, 1), Item("A2", 20, 2)};
    const TRssItems b = {Item("B0", 25, 0), Item("B1", 30, 1), Item("B2", 5, 2)};
    TRssItems byPosition;
    MergeRssBatch(byPosition, a, 1);
    MergeRssBatch(byPosition, b, 1);
    EXPECT_EQ(Titles(byPosition), QStringList({"A0", "B0", "A1", "B1", "A2", "B2"}));
    TRssItems byDate;
    MergeRssBatch(byDate, a, 0);
    MergeRssBatch(byDate, b, 0);
    // Same date: the one merged later stands after.
    EXPECT_EQ(Titles(byDate), QStringList({"A1", "B1", "B0", "A2", "A0", "B2"}));
}

namespace {

// The merge as first written: insertion into a list pre-extended with
// placeholders, one batch entry at a time (quadratic). Only for entries that
// precede the placeholders (dates after 1899, positions below 2^31 - 1).
void InsertionMerge(TRssItems &items, const TRssItems &batch, int sortMode)
{
    TRssItem placeholder;
    placeholder.ItemIndex = INT32_MAX;
    const size_t total = items.size() + batch.size();
    items.resize(total, placeholder);
    for (const TRssItem &b : batch) {
        size_t j = 0;
        while (j < total && !(sortMode == 0 ? b.PubDate > items[j].PubDate : b.ItemIndex < items[j].ItemIndex))
            ++j;
        j = std::min(j, total - 1);
        for (size_t k = total - 1; k > j; --k)
            items[k] = items[k - 1];
        items[j] = b;
    }
}

} // namespace

// Batches of random sizes, dates and positions with many ties, merged into one
// list: the same order as the insertion merge, in both modes.
TEST(RssMerge, OrdersAsTheInsertionMerge)
{
    std::mt19937 random(20240611);
    for (int sortMode : {0, 1}) {
        for (int round = 0; round < 200; ++round) {
            SCOPED_TRACE(testing::Message() << "mode " << sortMode << " round " << round);
            TRssItems merged, expected;
            const int feeds = 1 + int(random() % 4);
            for (int f = 0; f < feeds; ++f) {
                TRssItems batch;
                const int n = int(random() % 8);
                for (int i = 0; i < n; ++i) {
                    TRssItem item = Item("", 1 + double(random() % 4), int(random() % 5));
                    item.Title = QStringLiteral("%1.%2").arg(f).arg(i);
                    batch.push_back(item);
                }
                MergeRssBatch(merged, batch, sortMode);
                InsertionMerge(expected, batch, sortMode);
            }
            EXPECT_EQ(Titles(merged), Titles(expected));
        }
    }
}

// An entry that precedes nothing (dated 1899-12-30 or before) takes the last
// place and stays there; the insertion merge let the next insertion push it out.
TEST(RssMerge, EntriesThatPrecedeNothingGoLastAndStay)
{
    TRssItems items;
    MergeRssBatch(items, {Item("epoch", 0, 0), Item("new", 10, 1), Item("older", -5, 2)}, 0);
    MergeRssBatch(items, {Item("newer", 20, 0)}, 0);
    EXPECT_EQ(Titles(items), QStringList({"newer", "new", "epoch", "older"}));
    TRssItems byPosition;
    MergeRssBatch(byPosition, {Item("last", 0, INT32_MAX), Item("first", 0, 0)}, 1);
    EXPECT_EQ(Titles(byPosition), QStringList({"first", "last"}));
}

TEST(RssMerge, BatchKeepsTheFirstItemsInSortOrderAndBoundsTheirMarkup)
{
    std::vector<TFeedItem> parsed(kMaxItemsPerFeed + 50);
    // Oldest first, except the first item, the newest; items 40 to 60 share
    // one date, across which the cut falls.
    for (size_t i = 0; i < parsed.size(); ++i) {
        parsed[i].Title = QStringLiteral("t%1").arg(i);
        const qint64 day = i >= 40 && i <= 60 ? 50 : qint64(i);
        parsed[i].PubDate = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC).addDays(day);
    }
    parsed[0].PubDate = QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);
    parsed[3].Description = QStringLiteral("<div>").repeated(1000) + QStringLiteral("x ").repeated(100000);
    parsed[3].Title = QStringLiteral("<img src=\"/dev/zero\">") + QStringLiteral("T").repeated(100000);

    const TRssItems byPosition = MakeRssBatch(parsed, 7, 1);
    ASSERT_EQ(byPosition.size(), kMaxItemsPerFeed);
    for (size_t i = 0; i < byPosition.size(); ++i) {
        EXPECT_EQ(byPosition[i].ItemIndex, int32_t(i));
        EXPECT_EQ(byPosition[i].FeedIndex, 7);
    }
    EXPECT_LE(byPosition[3].Description.size(), kNewsDescriptionBounds.Text + 40 * kNewsMaxDepth);
    EXPECT_EQ(byPosition[3].Title, QStringLiteral("T").repeated(kNewsTitleBounds.Text) + QChar(0x2026));

    // By date: the newest (0, then 249 down to 61: 190 items), then of the
    // items dated alike the earlier ones (40 to 49); in feed order.
    const TRssItems byDate = MakeRssBatch(parsed, 7, 0);
    ASSERT_EQ(byDate.size(), kMaxItemsPerFeed);
    std::vector<int32_t> want = {0};
    for (int32_t i = 40; i <= 49; ++i)
        want.push_back(i);
    for (int32_t i = 61; i < int32_t(parsed.size()); ++i)
        want.push_back(i);
    std::vector<int32_t> got;
    for (const TRssItem &item : byDate)
        got.push_back(item.ItemIndex);
    EXPECT_EQ(got, want);
    EXPECT_EQ(byDate.back().Title, QStringLiteral("t%1").arg(parsed.size() - 1));

    const std::vector<TFeedItem> few(3);
    EXPECT_EQ(MakeRssBatch(few, 0, 0).size(), 3u);
}

TEST(RssMerge, CycleStartsOverAfterLastAndTakesLateItemsInPlace)
{
    TRssItems items;
    TRssItem out;
    EXPECT_FALSE(NextRssItem(items, out));
    MergeRssBatch(items, {Item("a", 0, 0), Item("b", 0, 1), Item("c", 0, 2), Item("d", 0, 3), Item("e", 0, 4)}, 1);
    QStringList seen;
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(NextRssItem(items, out));
        seen << out.Title;
    }
    EXPECT_EQ(seen, QStringList({"a", "b", "c", "d", "e", "a", "b"}));
    // Merged mid-cycle, position 0 of another feed: lands after "a", before
    // "b"; the first entry not shown yet is then "x", ahead of "c".
    MergeRssBatch(items, {Item("x", 0, 0)}, 1);
    seen.clear();
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(NextRssItem(items, out));
        seen << out.Title;
    }
    EXPECT_EQ(seen, QStringList({"x", "c", "d", "e", "a"}));
}

TEST(RssReader, FetchesFeedsInOrderAndMerges)
{
    TLocalHttpServer server;
    server.Feed("/a", Rss({"A0", "A1", "A2"}));
    server.Feed("/b", Rss({"B0", "B1", "B2"}));
    server.Feed("/broken", "<rss><channel><item><title>x");
    TRssReaderThread reader(server.Url("/a") + "\r\n" + server.Url("/missing") + "\r\n" + server.Url("/broken") +
                                "\r\n" + server.Url("/b") + "\r\n",
                            1);
    RunToEnd(reader);
    EXPECT_TRUE(reader.Finished);
    EXPECT_EQ(Titles(reader.Items), QStringList({"A0", "B0", "A1", "B1", "A2", "B2"}));
    EXPECT_EQ(reader.Items[1].FeedIndex, 3);  // the line number, failed feeds counted
    EXPECT_EQ(reader.Items[1].Link, QStringLiteral("http://x/0"));
    ASSERT_FALSE(server.Requests.isEmpty());
    EXPECT_TRUE(server.Requests[0].contains("User-Agent: Glimmerbox 5.0; RSS reader\r\n"));
}

TEST(RssReader, NewestFirstWithUndatedItemsAmongTheNewest)
{
    TLocalHttpServer server;
    server.Feed("/a", Rss({"old", "undated"}, {"Thu, 01 Jan 2004 19:48:21 GMT"}));
    server.Feed("/b", Rss({"newer"}, {"2010-01-01T00:00:00Z"}));
    TRssReaderThread reader(server.Url("/a") + "\n" + server.Url("/b"), 0);
    reader.Now = [] { return QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC); };
    RunToEnd(reader);
    EXPECT_EQ(Titles(reader.Items), QStringList({"undated", "newer", "old"}));
}

TEST(RssReader, RedirectsUpToFive)
{
    TLocalHttpServer server;
    server.Feed("/feed", Rss({"arrived"}));
    // /r1 -> /r2 -> ... -> /r6 -> /feed is six redirects; /r2 on is five.
    for (int i = 1; i <= 6; ++i) {
        const QByteArray from = "/r" + QByteArray::number(i);
        const QByteArray to = i == 6 ? QByteArray("/feed") : "/r" + QByteArray::number(i + 1);
        server.Redirect(from.constData(), server.Url(to.constData()));
    }
    TRssReaderThread six(server.Url("/r1"), 1);
    RunToEnd(six);
    EXPECT_TRUE(six.Items.empty());
    TRssReaderThread five(server.Url("/r2"), 1);
    RunToEnd(five);
    EXPECT_EQ(Titles(five.Items), QStringList({"arrived"}));
}

TEST(RssReader, SilentServerTimesOutAndTheNextFeedStillArrives)
{
    TLocalHttpServer server;
    server.Routes.insert("/silent", {200, {}, {}, true});
    server.Feed("/a", Rss({"after"}));
    TRssReaderThread reader(server.Url("/silent") + "\n" + server.Url("/a"), 1);
    reader.Http.ReadTimeoutMs = 300;  // 10 s in the saver
    RunToEnd(reader);
    EXPECT_EQ(Titles(reader.Items), QStringList({"after"}));
}

TEST(RssReader, DecodesTheCharsetOfTheResponse)
{
    TLocalHttpServer server;
    const QString title = QStringLiteral(u"\u041d\u043e\u0432\u043e\u0441\u0442\u0438");
    QStringEncoder cp1251("windows-1251");
    server.Feed("/ru", cp1251(QStringLiteral("<rss><channel><item><title>%1</title></item></channel></rss>").arg(title)),
                "text/xml; charset=windows-1251");
    TRssReaderThread reader(server.Url("/ru"), 1);
    RunToEnd(reader);
    ASSERT_EQ(reader.Items.size(), 1u);
    EXPECT_EQ(reader.Items[0].Title, title);
}

// The window closes while a fetch hangs: the stop returns at once, and the
// thread ends by itself without handing anything over.
TEST(RssReader, StopDoesNotWaitForAHangingFetch)
{
    TLocalHttpServer server;
    server.Routes.insert("/silent", {200, {}, {}, true});
    auto reader = std::make_unique<TRssReaderThread>(server.Url("/silent"), 1);
    reader->Proxy = QNetworkProxy(QNetworkProxy::NoProxy);
    reader->StartDelayMs = [] { return 0; };
    QPointer<TRssReaderThread> watch(reader.get());
    reader->start();
    QEventLoop loop;
    QTimer::singleShot(200, &loop, &QEventLoop::quit);  // let the request reach the server
    loop.exec();
    StopRssReader(reader);
    EXPECT_EQ(reader, nullptr);
    EXPECT_FALSE(watch.isNull());  // still running: nobody waited
    QTimer guard;
    guard.start(30000);
    while (!watch.isNull() && guard.isActive()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(watch.isNull());  // ended at its next check and freed itself
}

TEST(RssReader, EmptyFeedListStartsNoThread)
{
    EXPECT_EQ(StartRssReader("", 0, false), nullptr);
    EXPECT_EQ(StartRssReader(" \r\n \r\n", 1, false), nullptr);
}

// Start-up: a reader only when news is not turned off and a feed is listed.
TEST(RssReader, StartsOnlyWhenNewsIsOnAndAFeedIsListed)
{
    struct Case {
        const char *feeds;
        bool disableRss;
        bool started;
    } cases[] = {
        {"http://127.0.0.1:1/feed", false, true},
        {"http://127.0.0.1:1/feed", true, false},
        {"", false, false},
        {"", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.feeds << " disableRss " << c.disableRss);
        std::unique_ptr<TRssReaderThread> reader = StartRssReader(c.feeds, 0, c.disableRss);
        EXPECT_EQ(reader != nullptr, c.started);
        if (reader) {
            reader->requestInterruption();
            reader->wait();
        }
    }
}

// A feed of far more items than the box could ever show, with a deeply
// nested and a huge description: the main thread gets the newest items
// only, each bounded.
TEST(RssReader, HugeFeedReachesTheMainThreadBounded)
{
    QByteArray feed = "<rss version=\"2.0\"><channel>";
    const int count = int(kMaxItemsPerFeed) + 100;
    for (int i = 0; i < count; ++i) {
        feed += "<item><title>i" + QByteArray::number(i) + "</title><pubDate>" +
                QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).addDays(i).toString(Qt::ISODate).toLatin1() +
                "</pubDate>";
        if (i == count - 1)
            feed += "<description>" + QByteArray("&lt;div&gt;").repeated(40000) + "deep</description>";
        if (i == count - 2)
            feed += "<description>" + QByteArray("word ").repeated(400000) + "</description>";
        feed += "</item>";
    }
    feed += "</channel></rss>";
    TLocalHttpServer server;
    server.Feed("/big", feed);
    TRssReaderThread reader(server.Url("/big"), 0);
    RunToEnd(reader);
    ASSERT_EQ(reader.Items.size(), kMaxItemsPerFeed);
    EXPECT_EQ(reader.Items.front().Title, QStringLiteral("i%1").arg(count - 1));
    EXPECT_EQ(reader.Items.back().Title, QStringLiteral("i%1").arg(count - int(kMaxItemsPerFeed)));
    EXPECT_EQ(reader.Items[0].Description.count(QLatin1String("<div>")), kNewsMaxDepth);
    EXPECT_EQ(reader.Items[1].Description.size(), kNewsDescriptionBounds.Text + 1);
}

namespace {

// The items as the news box gets them, for comparing two starts.
QStringList Shown(const TRssItems &items)
{
    QStringList out;
    for (const TRssItem &i : items)
        out << QStringLiteral("%1|%2|%3|%4|%5").arg(i.Title, i.Link).arg(i.PubDate).arg(i.FeedIndex).arg(i.ItemIndex);
    return out;
}

} // namespace

// Starts of a saver against a server that counts what it sends: the second
// start of unchanged feeds asks with their validators, gets 304s without a
// body and shows the same items; a changed feed comes whole; a copy that
// has gone is asked for without validators.
TEST(RssReader, SecondStartOfUnchangedFeedsTransfersNoBody)
{
    TLocalHttpServer server;
    // One feed with an ETag, one with only a date: either is enough.
    server.Document("/a", Rss({"A0", "A1"}, {"Thu, 01 Jan 2004 19:48:21 GMT"}), "\"a1\"", {});
    server.Document("/b", Rss({"B0"}), {}, "Tue, 01 Oct 2024 10:00:00 GMT");
    QTemporaryDir dir;
    const THttpCache cache{dir.filePath(QStringLiteral("registry.txt")), "Software\\Glimmerbox\\News",
                           dir.filePath(QStringLiteral("cache/News/http"))};
    const QString feeds = server.Url("/a") + "\n" + server.Url("/b");
    const auto start = [&] {
        TRssReaderThread reader(feeds, 1);
        reader.Cache = cache;
        reader.Now = [] { return QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC); };
        RunToEnd(reader);
        return Shown(reader.Items);
    };

    const QStringList first = start();
    ASSERT_EQ(first.size(), 3);
    const qint64 firstBytes = server.BodyBytes;
    EXPECT_GT(firstBytes, 0);

    const QStringList second = start();
    EXPECT_EQ(second, first);
    EXPECT_EQ(server.BodyBytes, firstBytes);
    EXPECT_EQ(server.Statuses, QList<int>({200, 200, 304, 304}));
    EXPECT_EQ(TLocalHttpServer::Header(server.Requests[2], "If-None-Match"), QByteArray("\"a1\""));
    EXPECT_EQ(TLocalHttpServer::Header(server.Requests[3], "If-Modified-Since"),
              QByteArray("Tue, 01 Oct 2024 10:00:00 GMT"));

    server.Document("/a", Rss({"A0 changed"}), "\"a2\"", {});
    const QStringList third = start();
    EXPECT_EQ(server.Statuses.mid(4), QList<int>({200, 304}));
    EXPECT_EQ(server.BodyBytes, firstBytes + server.Routes["/a"].Body.size());
    ASSERT_EQ(third.size(), 2);
    EXPECT_TRUE(third[0].startsWith("A0 changed|"));
    EXPECT_TRUE(third[1].startsWith("B0|"));

    // The copies' folder emptied (a cleaner, a new disk): whole GETs.
    ASSERT_TRUE(QDir(cache.Folder).removeRecursively());
    const QStringList fourth = start();
    EXPECT_EQ(fourth, third);
    ASSERT_EQ(server.Requests.size(), 8);
    for (int i = 6; i < 8; ++i) {
        EXPECT_TRUE(TLocalHttpServer::Header(server.Requests[i], "If-None-Match").isEmpty());
        EXPECT_TRUE(TLocalHttpServer::Header(server.Requests[i], "If-Modified-Since").isEmpty());
    }
    EXPECT_EQ(server.Statuses.mid(6), QList<int>({200, 200}));
}

// The start delay is drawn once per start, before the first request: a stop
// during it ends the reader without a request, and the window never waits.
TEST(RssReader, StartDelayComesBeforeTheFirstRequest)
{
    TLocalHttpServer server;
    server.Feed("/a", Rss({"A0"}));
    server.Feed("/b", Rss({"B0"}));
    std::atomic<int> draws{0};
    {
        TRssReaderThread reader(server.Url("/a") + "\n" + server.Url("/b"), 1);
        RunToEnd(reader, [&] { return ++draws, 0; });
        EXPECT_EQ(reader.Items.size(), 2u);
        EXPECT_EQ(draws, 1);  // once per start, not per feed
    }
    draws = 0;
    server.Requests.clear();
    auto reader = std::make_unique<TRssReaderThread>(server.Url("/a") + "\n" + server.Url("/b"), 1);
    reader->Proxy = QNetworkProxy(QNetworkProxy::NoProxy);
    reader->StartDelayMs = [&] { return ++draws, 600000; };
    QPointer<TRssReaderThread> watch(reader.get());
    reader->start();
    QTimer guard;  // only against a hang
    guard.setSingleShot(true);
    guard.start(30000);
    while (draws == 0 && !reader->isFinished() && guard.isActive())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(draws, 1);
    StopRssReader(reader);
    while (!watch.isNull() && guard.isActive()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(watch.isNull());
    EXPECT_TRUE(server.Requests.isEmpty());
}
