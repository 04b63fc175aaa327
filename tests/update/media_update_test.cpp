// The update thread against a small HTTP server on the loopback address: what
// it hands to the main thread, given the updates applied on earlier runs.
#include "update/media_update.h"

#include "support/local_http_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>

using namespace gb;
using gbtest::TLocalHttpServer;

namespace {

QByteArray Item(const QString &command, const QString &url)
{
    return QStringLiteral("<item><command>%1</command><url>%2</url><caption>c</caption><imagesize>fit</imagesize></item>")
        .arg(command, url)
        .toUtf8();
}

// Runs the thread to its end and returns the calls it made, as "add URL
// (bytes)" and "delete URL".
QStringList RunUpdate(TMediaUpdateThread &t)
{
    QStringList calls;
    t.Proxy = QNetworkProxy(QNetworkProxy::NoProxy);
    t.StartDelayMs = [] { return 0; };  // the random wait before the description
    t.OnQueryDownload = [](bool &allowed, TMediaUpdateThread &, const TUpdateCommand &) { allowed = true; };
    t.OnAddCommand = [&](TMediaUpdateThread &, const TUpdateCommand &c) {
        calls << QStringLiteral("add %1 (%2)").arg(c.Url).arg(c.Data.size());
    };
    t.OnDeleteCommand = [&](TMediaUpdateThread &, const TUpdateCommand &c) { calls << "delete " + c.Url; };
    QEventLoop loop;
    QObject::connect(&t, &QThread::finished, &loop, &QEventLoop::quit);
    QTimer guard;  // only against a hang
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(60000);
    t.StartUpdate();
    loop.exec();
    EXPECT_TRUE(t.isFinished());
    return calls;
}

} // namespace

TEST(MediaUpdate, AppliesWhatIsNewAndKnowsWhatWasApplied)
{
    TLocalHttpServer server;
    const QString a = server.Url("/a.jpg"), b = server.Url("/b.jpg"), gone = server.Url("/gone.jpg"),
                  again = server.Url("/again.jpg"), cut = server.Url("/cut.jpg");
    server.Routes.insert("/a.jpg", {200, {}, "AAAA", false});
    server.Routes.insert("/b.jpg", {200, {}, "BB", false});
    server.Routes.insert("/again.jpg", {200, {}, "GGG", false});
    server.Routes.insert("/cut.jpg", {200, {}, QByteArray(4000, 'x'), false, true});
    server.Routes.insert("/u.xml", {200, "Content-Type: text/xml\r\n",
                                    "<items>" + Item("Add", a) + Item("add", b) + Item("delete", b) +
                                        Item("delete", server.Url("/unknown.jpg")) + Item("delete", gone) +
                                        Item("add", again) + Item("add", cut) + Item("add", a) + "</items>",
                                    false});
    TMediaUpdateThread t(server.Url("/u.xml"));
    t.AddKnownUrl(b, true);       // applied earlier: not downloaded again
    t.AddKnownUrl(gone, true);    // applied earlier, deleted now
    t.AddKnownUrl(again, false);  // deleted earlier: downloaded again
    t.AddKnownUrl(b.toUpper(), false);  // the same URL in other letters is already known
    const QStringList calls = RunUpdate(t);
    EXPECT_FALSE(t.Failed) << t.ErrorText.toStdString();
    EXPECT_EQ(calls, QStringList({"add " + a + " (4)",
                                  "delete " + b,  // b was active
                                  "delete " + gone, "add " + again + " (3)",
                                  "add " + cut + " (0)",  // a cut download gives no data
                                  "add " + a + " (4)"}));  // added in this run: not known
    EXPECT_EQ(t.StatusText, QStringLiteral("XML file contains 8 items"));
}

TEST(MediaUpdate, NothingIsAppliedFromABadDescription)
{
    TLocalHttpServer server;
    server.Routes.insert("/root.xml", {200, {}, "<commands>" + Item("add", server.Url("/a.jpg")) + "</commands>", false});
    server.Routes.insert("/nocaption.xml",
                         {200, {}, "<items>" + Item("add", server.Url("/a.jpg")) +
                                       "<item><command>add</command><url>x</url><imagesize/></item></items>",
                          false});
    struct Case {
        const char *path;
        const char *error;
    } cases[] = {{"/root.xml", "Invalid XML file structure"},
                 {"/nocaption.xml", "Invalid XML file structure"},
                 {"/missing.xml", "Unable to download XML file\r\n"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        TMediaUpdateThread t(server.Url(c.path));
        EXPECT_TRUE(RunUpdate(t).isEmpty());
        EXPECT_TRUE(t.Failed);
        EXPECT_TRUE(t.ErrorText.startsWith(QLatin1String(c.error))) << t.ErrorText.toStdString();
    }
}

// The thread's side of one description that deletes and then adds the same
// applied URL: the delete is handed over, then the URL counts as new.
TEST(MediaUpdate, DeleteThenAddOfOneUrlDownloadsItAgain)
{
    TLocalHttpServer server;
    const QString a = server.Url("/a.jpg");
    server.Routes.insert("/a.jpg", {200, {}, "AAAA", false});
    server.Routes.insert("/u.xml", {200, {}, "<items>" + Item("delete", a) + Item("add", a) + "</items>", false});
    TMediaUpdateThread t(server.Url("/u.xml"));
    t.AddKnownUrl(a, true);
    EXPECT_EQ(RunUpdate(t), QStringList({"delete " + a, "add " + a + " (4)"}));
}

// Starts of a saver against a server that counts what it sends: the second
// start asks for the unchanged description with its validators, gets a 304
// without a body and hands over the same commands, read from the copy; a
// changed description comes whole; without the copy no validators go.
TEST(MediaUpdate, SecondStartOfAnUnchangedDescriptionTransfersNoBody)
{
    TLocalHttpServer server;
    const QString a = server.Url("/a.jpg"), b = server.Url("/b.jpg");
    server.Routes.insert("/a.jpg", {200, {}, "AAAA", false});
    server.Routes.insert("/b.jpg", {200, {}, "BB", false});
    server.Document("/u.xml", "<items>" + Item("add", a) + "</items>", "\"u1\"", "Tue, 01 Oct 2024 10:00:00 GMT",
                    "text/xml");
    QTemporaryDir dir;
    const THttpCache cache{dir.filePath(QStringLiteral("registry.txt")), "Software\\Glimmerbox\\Upd",
                           dir.filePath(QStringLiteral("cache/Upd/http"))};
    // Each start knows nothing applied, so each hands over what it read.
    const auto start = [&] {
        TMediaUpdateThread t(server.Url("/u.xml"));
        t.Cache = cache;
        const QStringList calls = RunUpdate(t);
        EXPECT_FALSE(t.Failed) << t.ErrorText.toStdString();
        return calls;
    };
    const QStringList first = start();
    EXPECT_EQ(first, QStringList({"add " + a + " (4)"}));
    const qint64 firstBytes = server.BodyBytes;

    EXPECT_EQ(start(), first);
    EXPECT_EQ(server.BodyBytes, firstBytes + 4);  // the picture again, not the description
    ASSERT_EQ(server.Requests.size(), 4);
    EXPECT_EQ(TLocalHttpServer::Header(server.Requests[2], "If-None-Match"), QByteArray("\"u1\""));
    EXPECT_EQ(server.Statuses[2], 304);
    EXPECT_TRUE(TLocalHttpServer::Header(server.Requests[3], "If-None-Match").isEmpty());  // media files: plain

    server.Document("/u.xml", "<items>" + Item("add", b) + "</items>", "\"u2\"", {}, "text/xml");
    EXPECT_EQ(start(), QStringList({"add " + b + " (2)"}));
    EXPECT_EQ(server.Statuses[4], 200);

    ASSERT_TRUE(QDir(cache.Folder).removeRecursively());
    EXPECT_EQ(start(), QStringList({"add " + b + " (2)"}));
    EXPECT_TRUE(TLocalHttpServer::Header(server.Requests[6], "If-None-Match").isEmpty());
    EXPECT_TRUE(TLocalHttpServer::Header(server.Requests[6], "If-Modified-Since").isEmpty());
    EXPECT_EQ(server.Statuses[6], 200);
}

// A stop during the start delay ends the thread before any request.
TEST(MediaUpdate, StartDelayComesBeforeTheDescription)
{
    TLocalHttpServer server;
    server.Routes.insert("/u.xml", {200, {}, "<items/>", false});
    TMediaUpdateThread t(server.Url("/u.xml"));
    t.Proxy = QNetworkProxy(QNetworkProxy::NoProxy);
    std::atomic<bool> drawn{false};
    t.StartDelayMs = [&] { return drawn = true, 600000; };
    bool done = false;
    t.OnCommandsDone = [&](TMediaUpdateThread &) { done = true; };
    t.StartUpdate();
    QTimer guard;  // only against a hang
    guard.setSingleShot(true);
    guard.start(30000);
    while (!drawn && !t.isFinished() && guard.isActive())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    t.requestInterruption();
    while (!t.isFinished() && guard.isActive())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(t.isFinished());
    EXPECT_TRUE(server.Requests.isEmpty());
    EXPECT_FALSE(done);
}
