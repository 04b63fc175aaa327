// The proxy list string as the download threads read it.
#include "platform/http.h"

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
