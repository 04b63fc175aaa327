#include "platform/http.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace gb {

THttpResult HttpGet(QNetworkAccessManager &nam, const QUrl &url, const THttpOptions &options,
                    const std::function<bool()> &cancelled)
{
    THttpResult result;
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        result.Error = QStringLiteral("unsupported address: %1").arg(url.toString());
        return result;
    }
    // Hosts the user excludes from the proxy (no_proxy) are reached directly.
    const QNetworkProxy proxy = nam.proxy();
    const bool bypass = proxy.type() != QNetworkProxy::NoProxy && NoProxyFor(url.host(), url.port(-1));
    if (bypass)
        nam.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    struct RestoreProxy {
        QNetworkAccessManager &nam;
        QNetworkProxy proxy;
        bool active;
        ~RestoreProxy()
        {
            if (active)
                nam.setProxy(proxy);
        }
    } restore{nam, proxy, bypass};
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(options.MaxRedirects);
    request.setTransferTimeout(options.ReadTimeoutMs);
    if (!options.UserAgent.isEmpty())
        request.setHeader(QNetworkRequest::UserAgentHeader, options.UserAgent);

    QNetworkReply *reply = nam.get(request);
    QEventLoop loop;
    bool tooLarge = false;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
        if (received > options.MaxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QTimer poll;
    if (cancelled) {
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (cancelled())
                reply->abort();
        });
        poll.start(50);
    }
    if (!reply->isFinished())
        loop.exec();
    poll.stop();

    result.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError) {
        result.Error = tooLarge ? QStringLiteral("response larger than %1 bytes").arg(options.MaxBytes)
                                : reply->errorString();
    } else {
        result.Ok = true;
        result.Body = reply->readAll();
        const QByteArray type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray().toLower();
        const qsizetype at = type.indexOf("charset=");
        if (at >= 0) {
            QByteArray cs = type.mid(at + 8);
            const qsizetype end = cs.indexOf(';');
            if (end >= 0)
                cs.truncate(end);
            result.Charset = cs.trimmed().replace('"', "").replace('\'', "");
        }
    }
    delete reply;
    return result;
}

QString SystemProxyList()
{
    QStringList entries;
    for (const char *protocol : {"http", "https"}) {
        QByteArray value = qgetenv((QByteArray(protocol) + "_proxy").constData());
        if (value.isEmpty())
            value = qgetenv((QByteArray(protocol).toUpper() + "_PROXY").constData());
        if (value.isEmpty())
            continue;
        // The variables hold URLs ("http://user:secret@host:3128/"); the list
        // keeps host:port only, never the credentials.
        const QUrl url = QUrl::fromUserInput(QString::fromLocal8Bit(value));
        if (url.host().isEmpty())
            continue;
        entries << QStringLiteral("%1=%2:%3").arg(QLatin1String(protocol), url.host()).arg(url.port(0));
    }
    return entries.join(QLatin1Char(';'));
}

void ParseProxyList(const QString &list, const QString &protocol, QString &host, int &port)
{
    host.clear();
    port = 0;
    QString s = list;
    const qsizetype at = s.indexOf(protocol + QLatin1Char('='));
    if (at >= 0) {
        s = s.mid(at + protocol.size() + 1);
        const qsizetype end = s.indexOf(QLatin1Char(';'));
        if (end >= 0)
            s.truncate(end);
    }
    const qsizetype colon = s.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return;
    host = s.left(colon);
    bool ok = false;
    port = s.mid(colon + 1).toInt(&ok);
    if (!ok)
        port = 0;
}

bool NoProxyFor(const QString &host, int port, const QByteArray &noProxy)
{
    const QString h = host.toLower();
    if (h.isEmpty())
        return false;
    for (QString entry : QString::fromLocal8Bit(noProxy).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        entry = entry.trimmed().toLower();
        if (entry == QLatin1String("*"))
            return true;
        // "host:port" applies to that port only.
        const qsizetype colon = entry.lastIndexOf(QLatin1Char(':'));
        if (colon > 0 && !entry.contains(QLatin1Char(']')) && entry.count(QLatin1Char(':')) == 1) {
            bool ok = false;
            const int p = entry.mid(colon + 1).toInt(&ok);
            if (!ok || p != port)
                continue;
            entry.truncate(colon);
        }
        if (entry.startsWith(QLatin1String("*.")))
            entry.remove(0, 1);
        if (entry.startsWith(QLatin1Char('.')))
            entry.remove(0, 1);
        if (entry.isEmpty())
            continue;
        if (h == entry || h.endsWith(QLatin1Char('.') + entry))
            return true;
    }
    return false;
}

bool NoProxyFor(const QString &host, int port)
{
    QByteArray value = qgetenv("no_proxy");
    if (value.isEmpty())
        value = qgetenv("NO_PROXY");
    return NoProxyFor(host, port, value);
}

void GetSystemProxy(const QString &protocol, QString &host, int &port)
{
    ParseProxyList(SystemProxyList(), protocol, host, port);
}

QNetworkProxy SystemHttpProxy()
{
    QString host;
    int port = 0;
    GetSystemProxy(QStringLiteral("http"), host, port);
    if (host.isEmpty() || port == 0 || port > 65535)
        return QNetworkProxy(QNetworkProxy::NoProxy);
    return QNetworkProxy(QNetworkProxy::HttpProxy, host, static_cast<quint16>(port));
}

} // namespace gb
