#pragma once
// HTTP GET for the two background downloads (news feeds, media updates), and
// the user's proxy. Runs on the calling thread with a private event loop, so a
// worker thread owns its QNetworkAccessManager and nothing is shared.
#include <QByteArray>
#include <QNetworkProxy>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

namespace gb {

struct THttpOptions {
    int ReadTimeoutMs = 10000;  // a read that stays silent this long fails
    int MaxRedirects = 5;
    QByteArray UserAgent;
    qint64 MaxBytes = 32 * 1024 * 1024;  // a body beyond this is refused, not buffered
};

struct THttpResult {
    bool Ok = false;
    int Status = 0;
    QByteArray Body;
    QByteArray Charset;  // from the Content-Type header, lower-cased; empty when absent
    QString Error;
    // The address that answered (url, or where its redirects led).
    QUrl FinalUrl;
    // The final response's validators as the server sent them (untrusted).
    QByteArray ETag;
    QByteArray LastModified;
    // 304: the copy whose validators were sent is still current; Body is empty.
    bool NotModified = false;
};

// Validators of a stored copy, sent only on the request to Url (the address
// that gave them), never to another address of a redirect chain.
struct THttpConditions {
    QUrl Url;
    QByteArray IfNoneMatch;      // the copy's ETag
    QByteArray IfModifiedSince;  // the copy's Last-Modified
};

// GET url through nam. cancelled, when given, is polled while waiting; a true
// answer aborts the request. Redirects never go from https to http. With
// conditions, a 304 from conditions->Url is Ok with NotModified set; a 304
// that answers a request without validators is a failure.
THttpResult HttpGet(QNetworkAccessManager &nam, const QUrl &url, const THttpOptions &options,
                    const std::function<bool()> &cancelled = {}, const THttpConditions *conditions = nullptr);

// The proxy list string of the user's settings ("http=host:port;https=..." or
// "host:port"), from http_proxy / https_proxy (either case), else from the
// desktop's own proxy settings; empty without one. May run a helper program:
// call it from a download thread.
QString SystemProxyList();

// The desktop's manual proxy settings as a proxy list string: KDE's
// kioslaverc text ("[Proxy Settings]", ProxyType=1, httpProxy=, httpsProxy=),
// and GNOME's (mode 'manual', the http and https host and port) read through
// gsettingsGet(schema, key), which returns the printed value.
QString KdeProxyList(const QByteArray &kioslaverc);
QString GnomeProxyList(const std::function<QString(const QString &schema, const QString &key)> &gsettingsGet);

// The proxy host and port for protocol in a proxy list string: the entry
// "protocol=" up to the next ";" when present, else the whole string; host is
// what stands before the first ":", port the number after it (0 when it is
// none). Without a ":" the host stays empty.
void ParseProxyList(const QString &list, const QString &protocol, QString &host, int &port);

// Whether host (at port, -1 when the address gives none) is excluded from the
// proxy by a no_proxy list: comma-separated names, each matching the host and
// its subdomains (a leading "." or "*." is the same), "name:port" only at that
// port, "*" every host.
bool NoProxyFor(const QString &host, int port, const QByteArray &noProxy);
// The same for the user's no_proxy (either case); HttpGet goes direct then.
bool NoProxyFor(const QString &host, int port);

// ParseProxyList over SystemProxyList.
void GetSystemProxy(const QString &protocol, QString &host, int &port);

// An HTTP proxy for nam when the user has one for "http"; no proxy otherwise.
QNetworkProxy SystemHttpProxy();

} // namespace gb
