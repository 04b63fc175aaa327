// Conditional downloads against a small HTTP server that counts the body
// bytes it sends: what is kept where, what is sent back to whom, and when a
// copy is not trusted.
#include "platform/http_cache.h"

#include "platform/registry.h"
#include "support/local_http_server.h"

#include <QAtomicInt>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>

using namespace gb;
using gbtest::TLocalHttpServer;

namespace {

const QByteArray kLastModified = "Tue, 01 Oct 2024 10:00:00 GMT";

const QByteArray kXml = "text/xml; charset=iso-8859-1";

struct CacheFixture {
    QTemporaryDir dir;
    THttpCache cache{dir.filePath(QStringLiteral("registry.txt")), "Software\\Glimmerbox\\Test",
                     dir.filePath(QStringLiteral("cache/Test/http"))};
    QNetworkAccessManager nam;
    THttpOptions options;
    CacheFixture()
    {
        nam.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        options.ReadTimeoutMs = 5000;
    }
    THttpResult Get(const QString &url) { return CachedHttpGet(nam, QUrl(url), options, cache); }
    // Serves body at /feed with the validators given and GETs it once; the address.
    QString FirstGet(TLocalHttpServer &server, const QByteArray &body, const QByteArray &etag,
                     const QByteArray &lastModified = kLastModified)
    {
        server.Document("/feed", body, etag, lastModified, kXml);
        const QString url = server.Url("/feed");
        const THttpResult first = Get(url);
        EXPECT_TRUE(first.Ok) << qPrintable(first.Error);
        return url;
    }
    QByteArray RecordKey(const QString &url) const { return cache.Key + "\\Cache\\" + UrlCacheName(QUrl(url)); }
    QString BodyFile(const QString &url) const { return cache.Folder + "/" + QString::fromLatin1(UrlCacheName(QUrl(url))); }
    // A value of the record, read by a store of its own; "-" when absent.
    QByteArray Stored(const QString &url, const QByteArray &name) const
    {
        TRegistry reg(cache.StoreFile);
        if (!reg.OpenKeyReadOnly(RecordKey(url)) || !reg.ValueExists(name))
            return "-";
        return reg.ReadString(name);
    }
};

QByteArray Header(const QByteArray &head, const char *name) { return TLocalHttpServer::Header(head, name); }

} // namespace

// The first GET keeps the copy (validators in the key store under the
// saver's key, the body in the cache folder); the second sends both
// validators, gets a 304 without a body and answers with the copy.
TEST(HttpCache, SecondGetOfAnUnchangedDocumentTransfersNoBody)
{
    TLocalHttpServer server;
    const QByteArray body = "<rss>first</rss>";
    server.Document("/feed", body, "\"v1\"", kLastModified, kXml);
    CacheFixture f;
    const QString url = server.Url("/feed");

    const THttpResult first = f.Get(url);
    ASSERT_TRUE(first.Ok) << qPrintable(first.Error);
    EXPECT_FALSE(first.NotModified);
    EXPECT_EQ(first.Body, body);
    EXPECT_TRUE(Header(server.Requests[0], "If-None-Match").isEmpty());
    EXPECT_TRUE(Header(server.Requests[0], "If-Modified-Since").isEmpty());
    EXPECT_EQ(f.Stored(url, "Url"), url.toLatin1());
    EXPECT_EQ(f.Stored(url, "ETag"), QByteArray("\"v1\""));
    EXPECT_EQ(f.Stored(url, "LastModified"), kLastModified);
    QFile copy(f.BodyFile(url));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), body);
    const qint64 afterFirst = server.BodyBytes;
    EXPECT_EQ(afterFirst, body.size());

    const THttpResult second = f.Get(url);
    ASSERT_TRUE(second.Ok) << qPrintable(second.Error);
    EXPECT_TRUE(second.NotModified);
    EXPECT_EQ(second.Body, body);
    EXPECT_EQ(second.Charset, QByteArray("iso-8859-1"));  // the copy's, for the feed parser
    ASSERT_EQ(server.Requests.size(), 2);
    EXPECT_EQ(Header(server.Requests[1], "If-None-Match"), QByteArray("\"v1\""));
    EXPECT_EQ(Header(server.Requests[1], "If-Modified-Since"), kLastModified);
    EXPECT_EQ(server.Statuses, QList<int>({200, 304}));
    EXPECT_EQ(server.BodyBytes, afterFirst);
}

// A changed document comes whole and replaces the copy, whose new
// validators go with the next request.
TEST(HttpCache, ChangedDocumentReplacesTheCopy)
{
    TLocalHttpServer server;
    CacheFixture f;
    const QString url = f.FirstGet(server, "old", "\"v1\"");
    server.Document("/feed", "new and longer", "\"v2\"", "Wed, 02 Oct 2024 10:00:00 GMT", kXml);
    const THttpResult changed = f.Get(url);
    EXPECT_EQ(Header(server.Requests[1], "If-None-Match"), QByteArray("\"v1\""));
    EXPECT_FALSE(changed.NotModified);
    EXPECT_EQ(changed.Body, QByteArray("new and longer"));
    const THttpResult again = f.Get(url);
    EXPECT_EQ(Header(server.Requests[2], "If-None-Match"), QByteArray("\"v2\""));
    EXPECT_TRUE(again.NotModified);
    EXPECT_EQ(again.Body, QByteArray("new and longer"));
    EXPECT_EQ(server.Statuses, QList<int>({200, 200, 304}));
}

// A copy that is not there whole sends no validators: the GET is whole, and
// the copy it brings is used the next time.
TEST(HttpCache, ACopyNotWholeSendsNoValidators)
{
    struct Case {
        const char *name;
        std::function<void(CacheFixture &, const QString &url)> damage;
    } cases[] = {
        {"body file removed", [](CacheFixture &f, const QString &url) { QFile::remove(f.BodyFile(url)); }},
        {"body file changed",
         [](CacheFixture &f, const QString &url) {
             QFile b(f.BodyFile(url));
             ASSERT_TRUE(b.open(QIODevice::WriteOnly));
             b.write("<rss>FIRST</rss>");  // same size, other bytes
         }},
        {"body larger than a download may be", [](CacheFixture &f, const QString &) { f.options.MaxBytes = 8; }},
        {"record removed",
         [](CacheFixture &f, const QString &url) { TRegistry(f.cache.StoreFile).DeleteKey(f.RecordKey(url)); }},
        {"ETag of the wrong type",
         [](CacheFixture &f, const QString &url) {
             TRegistry reg(f.cache.StoreFile);
             ASSERT_TRUE(reg.OpenKey(f.RecordKey(url), false));
             reg.WriteInteger("ETag", 7);
         }},
        {"ETag with a line break",
         [](CacheFixture &f, const QString &url) {
             TRegistry reg(f.cache.StoreFile);
             ASSERT_TRUE(reg.OpenKey(f.RecordKey(url), false));
             reg.WriteString("ETag", "\"v1\"\r\nX-Injected: 1");
         }},
        {"record of another address",
         [](CacheFixture &f, const QString &url) {
             TRegistry reg(f.cache.StoreFile);
             ASSERT_TRUE(reg.OpenKey(f.RecordKey(url), false));
             reg.WriteString("Url", "http://elsewhere/feed");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TLocalHttpServer server;
        const QByteArray body = "<rss>first</rss>";
        CacheFixture f;
        const QString url = f.FirstGet(server, body, "\"v1\"");
        c.damage(f, url);
        const THttpResult got = f.Get(url);
        ASSERT_EQ(server.Requests.size(), 2);
        EXPECT_TRUE(Header(server.Requests[1], "If-None-Match").isEmpty());
        EXPECT_TRUE(Header(server.Requests[1], "If-Modified-Since").isEmpty());
        EXPECT_FALSE(Header(server.Requests[1], "X-Injected") == "1");
        EXPECT_EQ(server.Statuses.last(), 200);
        if (f.options.MaxBytes >= body.size()) {
            EXPECT_EQ(got.Body, body);
            // The whole GET has made the copy whole again.
            EXPECT_TRUE(f.Get(url).NotModified);
            EXPECT_EQ(server.Statuses.last(), 304);
        }
    }
}

// A response without validators leaves nothing to ask about: the copy goes
// (record and body) and the next request is plain.
TEST(HttpCache, AResponseWithoutValidatorsRemovesTheCopy)
{
    TLocalHttpServer server;
    CacheFixture f;
    const QString url = f.FirstGet(server, "old", "\"v1\"");
    ASSERT_TRUE(QFile::exists(f.BodyFile(url)));
    server.Document("/feed", "plain", {}, {}, kXml);
    EXPECT_EQ(f.Get(url).Body, QByteArray("plain"));
    EXPECT_FALSE(TRegistry(f.cache.StoreFile).KeyExists(f.RecordKey(url)));
    EXPECT_FALSE(QFile::exists(f.BodyFile(url)));
    EXPECT_EQ(f.Get(url).Body, QByteArray("plain"));
    EXPECT_TRUE(Header(server.Requests[2], "If-None-Match").isEmpty());
    EXPECT_TRUE(Header(server.Requests[2], "If-Modified-Since").isEmpty());
}

// Validators are server text that we send back: one that is too long or
// holds bytes outside printable ASCII is not kept, the other one still is.
TEST(HttpCache, ValidatorsUnfitForAHeaderAreNotKept)
{
    struct Case {
        QByteArray etag, lastModified;
        const char *sentEtag, *sentLastModified;  // on the second request
    } cases[] = {
        {"\"" + QByteArray(kMaxValidatorBytes, 'x') + "\"", kLastModified, "", kLastModified.constData()},
        {"\"caf\xc3\xa9\"", {}, "", ""},
        {"\"" + QByteArray(kMaxValidatorBytes - 2, 'x') + "\"", {}, nullptr, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.etag.toStdString());
        TLocalHttpServer server;
        CacheFixture f;
        const QString url = f.FirstGet(server, "doc", c.etag, c.lastModified);
        ASSERT_TRUE(f.Get(url).Ok);
        ASSERT_EQ(server.Requests.size(), 2);
        EXPECT_EQ(Header(server.Requests[1], "If-None-Match"), c.sentEtag ? QByteArray(c.sentEtag) : c.etag);
        EXPECT_EQ(Header(server.Requests[1], "If-Modified-Since"), QByteArray(c.sentLastModified));
    }
}

// Behind a redirect the copy is kept under the address asked for, and its
// validators go only to the address that gave them: never to the one that
// redirects, nor to a new target of the redirect.
TEST(HttpCache, ValidatorsGoOnlyToTheAddressThatGaveThem)
{
    TLocalHttpServer server;
    server.Document("/new", "moved feed", "\"v1\"", kLastModified, kXml);
    server.Redirect("/old", server.Url("/new"));
    CacheFixture f;
    const QString url = server.Url("/old");
    ASSERT_EQ(f.Get(url).Body, QByteArray("moved feed"));
    EXPECT_EQ(f.Stored(url, "ETag"), QByteArray("\"v1\""));
    EXPECT_EQ(f.Stored(server.Url("/new"), "ETag"), QByteArray("-"));

    const THttpResult second = f.Get(url);
    EXPECT_TRUE(second.NotModified);
    EXPECT_EQ(second.Body, QByteArray("moved feed"));
    ASSERT_EQ(server.Requests.size(), 4);
    EXPECT_TRUE(server.Requests[2].startsWith("GET /old "));
    EXPECT_TRUE(Header(server.Requests[2], "If-None-Match").isEmpty());
    EXPECT_TRUE(server.Requests[3].startsWith("GET /new "));
    EXPECT_EQ(Header(server.Requests[3], "If-None-Match"), QByteArray("\"v1\""));

    // The same ETag elsewhere is another document.
    server.Document("/other", "other feed", "\"v1\"", kLastModified, kXml);
    server.Redirect("/old", server.Url("/other"));
    const THttpResult third = f.Get(url);
    EXPECT_EQ(third.Body, QByteArray("other feed"));
    EXPECT_FALSE(third.NotModified);
    EXPECT_TRUE(Header(server.Requests.last(), "If-None-Match").isEmpty());
}

// A 304 that answers no question is a failure, never empty content.
TEST(HttpCache, NotModifiedWithoutACopyFails)
{
    TLocalHttpServer server;
    server.Routes.insert("/feed", {304, {}, {}, false});
    CacheFixture f;
    const THttpResult cached = f.Get(server.Url("/feed"));
    EXPECT_FALSE(cached.Ok);
    EXPECT_TRUE(cached.Body.isEmpty());
    const THttpResult plain = HttpGet(f.nam, QUrl(server.Url("/feed")), f.options);
    EXPECT_FALSE(plain.Ok);
    EXPECT_EQ(plain.Status, 304);
}

// Without a cache folder nothing is kept and nothing is sent back.
TEST(HttpCache, WithoutAFolderEveryGetIsWhole)
{
    TLocalHttpServer server;
    server.Document("/feed", "doc", "\"v1\"", kLastModified, kXml);
    CacheFixture f;
    f.cache.Folder.clear();
    ASSERT_TRUE(f.Get(server.Url("/feed")).Ok);
    ASSERT_TRUE(f.Get(server.Url("/feed")).Ok);
    EXPECT_EQ(server.Statuses, QList<int>({200, 200}));
    EXPECT_FALSE(TRegistry(f.cache.StoreFile).KeyExists(f.RecordKey(server.Url("/feed"))));
}

TEST(HttpCache, StartDelayIsSmallAndSpread)
{
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) {
        const int ms = RandomStartDelayMs();
        ASSERT_GE(ms, 0);
        ASSERT_LE(ms, kMaxStartDelayMs);
        seen.insert(ms);
    }
    EXPECT_GT(seen.size(), 50u);
    EXPECT_LE(kMaxStartDelayMs, 5000);  // the news would come late
    // A stop ends the wait at its next poll; no wait is no wait.
    QAtomicInt polls = 0;
    EXPECT_FALSE(WaitStartDelay(600000, [&] { return polls.fetchAndAddRelaxed(1) >= 2; }));
    EXPECT_EQ(polls.loadRelaxed(), 3);
    EXPECT_TRUE(WaitStartDelay(0, {}));
}
