// The news reader thread against a small HTTP server on the loopback address,
// and the main-thread list it feeds (merge in both sort modes, the cycle).
#include "rss/rss_reader.h"

#include "support/local_http_server.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QHash>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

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
void RunToEnd(TRssReaderThread &reader)
{
    QEventLoop loop;
    QObject::connect(&reader, &QThread::finished, &loop, &QEventLoop::quit);
    QTimer guard;  // only a guard against a hang, never reached when all is well
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(60000);
    reader.Proxy = QNetworkProxy(QNetworkProxy::NoProxy);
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
    EXPECT_EQ(StartRssReader("", 0), nullptr);
    EXPECT_EQ(StartRssReader(" \r\n \r\n", 1), nullptr);
}
