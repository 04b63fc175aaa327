/*
 * HttpGet fetches one http or https address with a nested event loop. It follows redirects itself,
 * sends If-None-Match and If-Modified-Since only to the address they were given for, caps the body
 * size, polls a cancel callback, and bypasses the proxy for no_proxy hosts. The proxy helpers
 * gather settings from the environment, then KDE's kioslaverc, then gsettings, into a
 * "http=host:port;https=host:port" list, which ParseProxyList reads for one protocol and
 * SystemHttpProxy turns into a QNetworkProxy.
 */
#include "platform/http.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

namespace gb {

namespace {

bool IsWebUrl(const QUrl &url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

// Status 304 is left out here and handled on its own by HttpGet.
bool IsRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// Sends request and waits for its end; the reply is the caller's.
QNetworkReply *RunRequest(QNetworkAccessManager &nam, const QNetworkRequest &request, const THttpOptions &options,
                          const std::function<bool()> &cancelled, bool &tooLarge)
{
    QNetworkReply *reply = nam.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The total may be unknown, so the cap is checked as bytes arrive; aborting makes the reply
    // fail and tooLarge tells the caller why.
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
        // The cancel callback is polled every 50 ms while the nested loop runs.
        poll.start(50);
    }
    // A reply that is already finished has already emitted finished, so exec would otherwise wait
    // for a signal that never comes.
    if (!reply->isFinished())
        loop.exec();
    poll.stop();
    return reply;
}

QByteArray ContentCharset(const QNetworkReply &reply)
{
    const QByteArray type = reply.header(QNetworkRequest::ContentTypeHeader).toByteArray().toLower();
    const qsizetype at = type.indexOf("charset=");
    if (at < 0)
        return {};
    // The 8 skips "charset=". For example, 'text/html; charset="UTF-8"; x' is lowercased, cut at
    // ';' to '"utf-8"', and unquoted to utf-8.
    QByteArray cs = type.mid(at + 8);
    const qsizetype end = cs.indexOf(';');
    if (end >= 0)
        cs.truncate(end);
    return cs.trimmed().replace('"', "").replace('\'', "");
}

} // namespace

THttpResult HttpGet(QNetworkAccessManager &nam, const QUrl &url, const THttpOptions &options,
                    const std::function<bool()> &cancelled, const THttpConditions *conditions)
{
    THttpResult result;
    if (!IsWebUrl(url)) {
        result.Error = QStringLiteral("unsupported address: %1").arg(url.toString());
        return result;
    }
    // Hosts the user excludes from the proxy (no_proxy) are reached directly.
    const QNetworkProxy proxy = nam.proxy();
    // port(-1) gives -1 when the URL names no port, so a no_proxy entry of the form "host:port"
    // cannot match it.
    const bool bypass = proxy.type() != QNetworkProxy::NoProxy && NoProxyFor(url.host(), url.port(-1));
    if (bypass)
        nam.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    // The destructor puts back the manager's proxy on every return path.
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

    // Redirects are followed here, not by Qt, so that validators go only to
    // the address that gave them and never along a redirect to another one.
    QUrl current = url;
    for (int redirects = 0;; ++redirects) {
        QNetworkRequest request(current);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setTransferTimeout(options.ReadTimeoutMs);
        if (!options.UserAgent.isEmpty())
            request.setHeader(QNetworkRequest::UserAgentHeader, options.UserAgent);
        // Validators go only when current equals conditions->Url exactly, so they are dropped
        // after a redirect to another address.
        const bool conditional = conditions && current == conditions->Url &&
                                 (!conditions->IfNoneMatch.isEmpty() || !conditions->IfModifiedSince.isEmpty());
        if (conditional) {
            if (!conditions->IfNoneMatch.isEmpty())
                request.setRawHeader("If-None-Match", conditions->IfNoneMatch);
            if (!conditions->IfModifiedSince.isEmpty())
                request.setRawHeader("If-Modified-Since", conditions->IfModifiedSince);
        }
        bool tooLarge = false;
        const std::unique_ptr<QNetworkReply> reply(RunRequest(nam, request, options, cancelled, tooLarge));
        // The status is recorded before the error check, so a failing response still reports its
        // HTTP status.
        result.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.FinalUrl = current;
        if (reply->error() != QNetworkReply::NoError) {
            result.Error = tooLarge ? QStringLiteral("response larger than %1 bytes").arg(options.MaxBytes)
                                    : reply->errorString();
            return result;
        }
        const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (IsRedirect(result.Status) && !target.isEmpty()) {
            // A relative Location is resolved against the address that sent it.
            const QUrl next = current.resolved(target);
            // With MaxRedirects 3, redirects 0, 1 and 2 are followed and the fourth redirect
            // response fails.
            if (redirects >= options.MaxRedirects) {
                result.Error = QStringLiteral("more than %1 redirects").arg(options.MaxRedirects);
                return result;
            }
            // Non-web schemes are refused, and so is any step from https down to http.
            if (!IsWebUrl(next) || (current.scheme() == QLatin1String("https") && next.scheme() == QLatin1String("http"))) {
                result.Error = QStringLiteral("redirect refused: %1").arg(next.toString());
                return result;
            }
            current = next;
            continue;
        }
        // A 304 is accepted only for a request that actually carried validators.
        if (result.Status == 304) {
            // Only a copy we named can be "not modified"; anything else would
            // pass for empty content.
            if (!conditional) {
                result.Error = QStringLiteral("304 Not Modified without a copy asked about");
                return result;
            }
            result.Ok = true;
            result.NotModified = true;
            return result;
        }
        result.Ok = true;
        result.Body = reply->readAll();
        result.Charset = ContentCharset(*reply);
        result.ETag = reply->rawHeader("ETag");
        result.LastModified = reply->rawHeader("Last-Modified");
        return result;
    }
}

namespace {

// "http://host:port/", "http://host port", "host:port" -> "host:port".
QString HostAndPort(QString value)
{
    value = value.trimmed();
    if (value.isEmpty())
        return {};
    int port = 0;
    const qsizetype space = value.lastIndexOf(QLatin1Char(' '));
    if (space > 0) {
        port = value.mid(space + 1).toInt();
        value.truncate(space);
    }
    const QUrl url = QUrl::fromUserInput(value);
    if (url.host().isEmpty())
        return {};
    // Only host and port: credentials in the value never reach the list.
    return QStringLiteral("%1:%2").arg(url.host()).arg(port > 0 ? port : url.port(0));
}

QString EnvironmentProxyList()
{
    QStringList entries;
    for (const char *protocol : {"http", "https"}) {
        // The lower-case variable is used first; the upper-case one is read only when it is empty.
        QByteArray value = qgetenv((QByteArray(protocol) + "_proxy").constData());
        if (value.isEmpty())
            value = qgetenv((QByteArray(protocol).toUpper() + "_PROXY").constData());
        const QString entry = HostAndPort(QString::fromLocal8Bit(value));
        if (!entry.isEmpty())
            entries << QLatin1String(protocol) + QLatin1Char('=') + entry;
    }
    // The result looks like "http=proxy:3128;https=proxy:3128", or empty when neither variable
    // gives a host.
    return entries.join(QLatin1Char(';'));
}

QString RunGsettings(const QString &schema, const QString &key)
{
    QProcess p;
    p.start(QStringLiteral("gsettings"), {QStringLiteral("get"), schema, key});
    // The child gets a 2-second limit and is killed on timeout or failure; the empty answer then
    // fails GnomeProxyList's mode check.
    if (!p.waitForFinished(2000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished(500);
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

QString KdeProxyList(const QByteArray &kioslaverc)
{
    bool inSection = false, manual = false;
    QString http, https;
    for (const QByteArray &raw : kioslaverc.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // Each section header resets inSection, so only keys under [Proxy Settings] are read.
        if (line.startsWith(QLatin1Char('['))) {
            inSection = line == QLatin1String("[Proxy Settings]");
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed(), value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("ProxyType"))
            manual = value == QLatin1String("1");
        else if (key == QLatin1String("httpProxy"))
            http = HostAndPort(value);
        else if (key == QLatin1String("httpsProxy"))
            https = HostAndPort(value);
    }
    // manual is checked after the loop, so ProxyType may come before or after the host keys; any
    // value other than "1" yields no list.
    if (!manual)
        return {};
    QStringList entries;
    if (!http.isEmpty())
        entries << QStringLiteral("http=") + http;
    if (!https.isEmpty())
        entries << QStringLiteral("https=") + https;
    return entries.join(QLatin1Char(';'));
}

QString GnomeProxyList(const std::function<QString(const QString &, const QString &)> &get)
{
    const QString base = QStringLiteral("org.gnome.system.proxy");
    // gsettings prints strings in single quotes, so the comparison includes them.
    if (get(base, QStringLiteral("mode")) != QLatin1String("'manual'"))
        return {};
    QStringList entries;
    for (const char *protocol : {"http", "https"}) {
        const QString schema = base + QLatin1Char('.') + QLatin1String(protocol);
        QString host = get(schema, QStringLiteral("host"));
        if (host.size() >= 2 && host.startsWith(QLatin1Char('\'')) && host.endsWith(QLatin1Char('\'')))
            host = host.mid(1, host.size() - 2);
        // Integers may print with their type ("uint32 3128").
        const int port = get(schema, QStringLiteral("port")).section(QLatin1Char(' '), -1).toInt();
        // Hosts holding ';' or '=' are skipped because they would break the list format that
        // ParseProxyList reads.
        if (host.isEmpty() || host.contains(QLatin1Char(';')) || host.contains(QLatin1Char('=')) || port <= 0)
            continue;
        entries << QStringLiteral("%1=%2:%3").arg(QLatin1String(protocol), host).arg(port);
    }
    return entries.join(QLatin1Char(';'));
}

QString SystemProxyList()
{
    QString list = EnvironmentProxyList();
    if (!list.isEmpty())
        return list;
    QFile kde(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
              QStringLiteral("/kioslaverc"));
    if (kde.open(QIODevice::ReadOnly)) {
        // At most 1 MiB of the file is read.
        list = KdeProxyList(kde.read(1 << 20));
        if (!list.isEmpty())
            return list;
    }
    if (!QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty())
        list = GnomeProxyList(RunGsettings);
    return list;
}

void ParseProxyList(const QString &list, const QString &protocol, QString &host, int &port)
{
    host.clear();
    port = 0;
    QString s = list;
    // When there is no "protocol=" tag, the whole list is read as a plain host:port.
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
    // A port that is not a number becomes 0, which SystemHttpProxy treats as no proxy.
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
        // Entries with ']' or more than one colon are taken as IPv6 literals and never split; a
        // port suffix must equal the request's port.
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
        // "*.example.com", ".example.com" and "example.com" all match example.com itself and any
        // subdomain such as a.example.com.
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
    // A port of 0 covers a missing or unreadable port; ports above 65535 cannot fit quint16.
    if (host.isEmpty() || port == 0 || port > 65535)
        return QNetworkProxy(QNetworkProxy::NoProxy);
    return QNetworkProxy(QNetworkProxy::HttpProxy, host, static_cast<quint16>(port));
}

} // namespace gb
