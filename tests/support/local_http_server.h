#pragma once
// A small HTTP server on 127.0.0.1 for the download tests (no other address).
#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace gbtest {

// Answers GET requests from a table of paths; a path that is not in the table
// gets a 404, a path marked silent is read and never answered. A route with
// validators answers a request that names them (If-None-Match, else
// If-Modified-Since) with a 304 without a body, as real servers do.
class TLocalHttpServer : public QObject {
public:
    struct Response {
        int Status = 200;
        QByteArray Headers;  // extra header lines, each ending in \r\n
        QByteArray Body;
        bool Silent = false;
        bool Cut = false;  // sends half the body, then closes
        QByteArray ETag = {};          // sent as ETag, empty: none
        QByteArray LastModified = {};  // sent as Last-Modified, empty: none
    };
    QHash<QByteArray, Response> Routes;
    QList<QByteArray> Requests;  // request heads, in order
    QList<int> Statuses;         // the status of each answer, in order
    qint64 BodyBytes = 0;        // body bytes sent, all answers together

    // The value of header name in a request head; empty when absent.
    static QByteArray Header(const QByteArray &head, const QByteArray &name)
    {
        for (const QByteArray &line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }

    TLocalHttpServer()
    {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server_.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] { Serve(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString Url(const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(QLatin1String(path));
    }
    void Feed(const char *path, const QByteArray &body, const QByteArray &contentType = "application/rss+xml")
    {
        Routes.insert(path, Response{200, "Content-Type: " + contentType + "\r\n", body, false});
    }
    // A document with validators (either may be empty), as feed servers send them.
    void Document(const char *path, const QByteArray &body, const QByteArray &etag, const QByteArray &lastModified,
                  const QByteArray &contentType = "application/rss+xml")
    {
        Response r;
        r.Headers = "Content-Type: " + contentType + "\r\n";
        r.Body = body;
        r.ETag = etag;
        r.LastModified = lastModified;
        Routes.insert(path, r);
    }
    void Redirect(const char *path, const QString &to)
    {
        Routes.insert(path, Response{302, "Location: " + to.toUtf8() + "\r\n", {}, false});
    }

private:
    void Serve(QTcpSocket *s)
    {
        QByteArray &buf = pending_[s];
        buf += s->readAll();
        if (!buf.contains("\r\n\r\n"))
            return;
        Requests << buf;
        const QByteArray path = buf.split(' ').value(1);
        buf.clear();
        const auto it = Routes.constFind(path);
        Response r = it == Routes.constEnd() ? Response{404, {}, "missing", false} : *it;
        if (r.Silent)
            return;
        const QByteArray ifNoneMatch = Header(Requests.last(), "If-None-Match");
        const QByteArray ifModifiedSince = Header(Requests.last(), "If-Modified-Since");
        const bool notModified = r.Status == 200 && (!ifNoneMatch.isEmpty()
                                                         ? !r.ETag.isEmpty() && ifNoneMatch == r.ETag
                                                         : !r.LastModified.isEmpty() && ifModifiedSince == r.LastModified);
        if (!r.ETag.isEmpty())
            r.Headers += "ETag: " + r.ETag + "\r\n";
        if (!r.LastModified.isEmpty())
            r.Headers += "Last-Modified: " + r.LastModified + "\r\n";
        if (notModified) {
            r.Status = 304;
            r.Body.clear();
        }
        const QByteArray body = r.Cut ? r.Body.left(r.Body.size() / 2) : r.Body;
        Statuses << r.Status;
        BodyBytes += body.size();
        s->write("HTTP/1.1 " + QByteArray::number(r.Status) + " X\r\n" + r.Headers +
                 (notModified ? QByteArray() : "Content-Length: " + QByteArray::number(r.Body.size()) + "\r\n") +
                 "Connection: close\r\n\r\n" + body);
        s->disconnectFromHost();
    }
    QTcpServer server_;
    QHash<QTcpSocket *, QByteArray> pending_;
};

} // namespace gbtest
