// The proxy list string as the download threads read it.
#include "platform/http.h"

#include "support/local_http_server.h"

#include <QHash>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

using namespace gb;

TEST(ProxyList, ReadAsWritten)
{
    struct Case {
        const char *list;
        const char *host;
        int port;
    } cases[] = {
        {"proxy.lan:3128", "proxy.lan", 3128},
        {"http=web:80;https=secure:443", "web", 80},
        {"https=secure:443;http=web:8080", "web", 8080},
        {"ftp=f:21", "ftp=f", 21},  // no "http=" entry: the whole string, cut at its first ":"
        {"proxy.lan", "", 0},
        {"proxy.lan:abc", "proxy.lan", 0},
        {"", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        QString host;
        int port = -1;
        ParseProxyList(QString::fromLatin1(c.list), QStringLiteral("http"), host, port);
        EXPECT_EQ(host, QString::fromLatin1(c.host));
        EXPECT_EQ(port, c.port);
    }
}

TEST(ProxyList, FromEnvironmentWithoutCredentials)
{
    qputenv("http_proxy", "http://user:secret@cache.lan:3128/");
    qputenv("https_proxy", "");
    const QString list = SystemProxyList();
    qunsetenv("http_proxy");
    EXPECT_EQ(list, QStringLiteral("http=cache.lan:3128"));
}

TEST(ProxyList, NoProxyNamesHostsAndTheirSubdomains)
{
    struct Case {
        const char *host;
        int port;
        const char *list;
        bool direct;
    } cases[] = {
        {"127.0.0.1", -1, "localhost,127.0.0.1", true},
        {"feeds.example.org", -1, "example.org", true},
        {"feeds.example.org", -1, ".example.org", true},
        {"feeds.example.org", -1, "*.example.org", true},
        {"Example.ORG", -1, " example.org ", true},
        {"badexample.org", -1, "example.org", false},   // a suffix, not a subdomain
        {"example.org", 8080, "example.org:8080", true},
        {"example.org", 80, "example.org:8080", false},
        {"anything.net", -1, "*", true},
        {"example.org", -1, "", false},
        {"example.org", -1, ",,", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NoProxyFor(QString::fromLatin1(c.host), c.port, c.list), c.direct) << c.host << " / " << c.list;
}

TEST(ProxyList, NoProxyHostIsReachedDirectly)
{
    gbtest::TLocalHttpServer server;
    server.Feed("/feed.xml", "<rss/>");
    // A proxy that nobody answers: only the direct way reaches the server.
    QNetworkAccessManager nam;
    nam.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9));
    THttpOptions options;
    options.ReadTimeoutMs = 5000;
    qputenv("no_proxy", "localhost,127.0.0.1");
    const THttpResult direct = HttpGet(nam, QUrl(server.Url("/feed.xml")), options);
    qputenv("no_proxy", "example.org");
    const THttpResult proxied = HttpGet(nam, QUrl(server.Url("/feed.xml")), options);
    qunsetenv("no_proxy");
    EXPECT_TRUE(direct.Ok) << qPrintable(direct.Error);
    EXPECT_EQ(direct.Body, QByteArray("<rss/>"));
    EXPECT_FALSE(proxied.Ok);
    EXPECT_EQ(nam.proxy().type(), QNetworkProxy::HttpProxy);  // the manager keeps its proxy
}

TEST(ProxyList, DesktopSettings)
{
    // KDE: manual proxies only, values with a space or a colon before the port.
    EXPECT_EQ(KdeProxyList("[General]\nhttpProxy=http://no:1\n[Proxy Settings]\nProxyType=1\n"
                           "httpProxy=http://cache.lan 3128\nhttpsProxy=https://user:pw@secure.lan:8443/\n"),
              QStringLiteral("http=cache.lan:3128;https=secure.lan:8443"));
    EXPECT_EQ(KdeProxyList("[Proxy Settings]\nProxyType=0\nhttpProxy=http://cache.lan 3128\n"), QString());
    EXPECT_EQ(KdeProxyList("garbage\n=\n[Proxy Settings]\nProxyType=1\n"), QString());

    // GNOME, through the printed values of gsettings.
    QHash<QString, QString> values{{"org.gnome.system.proxy/mode", "'manual'"},
                                   {"org.gnome.system.proxy.http/host", "'cache.lan'"},
                                   {"org.gnome.system.proxy.http/port", "3128"},
                                   {"org.gnome.system.proxy.https/host", "''"},
                                   {"org.gnome.system.proxy.https/port", "0"}};
    auto get = [&](const QString &schema, const QString &key) { return values.value(schema + '/' + key); };
    EXPECT_EQ(GnomeProxyList(get), QStringLiteral("http=cache.lan:3128"));
    values["org.gnome.system.proxy.https/host"] = "'secure.lan'";
    values["org.gnome.system.proxy.https/port"] = "uint32 8443";
    EXPECT_EQ(GnomeProxyList(get), QStringLiteral("http=cache.lan:3128;https=secure.lan:8443"));
    values["org.gnome.system.proxy/mode"] = "'auto'";
    EXPECT_EQ(GnomeProxyList(get), QString());
    // The list string is the one the download threads parse.
    QString host;
    int port = 0;
    ParseProxyList(QStringLiteral("http=cache.lan:3128;https=secure.lan:8443"), QStringLiteral("https"), host, port);
    EXPECT_EQ(host, QStringLiteral("secure.lan"));
    EXPECT_EQ(port, 8443);
}
