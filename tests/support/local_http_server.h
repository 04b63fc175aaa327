#pragma once
// A small HTTP server on 127.0.0.1 for the download tests (no other address).
#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace gbtest {

// Answers GET requests from a table of paths; a path that is not in the table
// gets a 404, a path marked silent is read and never answered.
class TLocalHttpServer : public QObject {
public:
    struct Response {
        int Status = 200;
        QByteArray Headers;  // extra header lines, each ending in \r\n
        QByteArray Body;
        bool Silent = false;
        bool Cut = false;  // sends half the body, then closes
    };
    QHash<QByteArray, Response> Routes;
    QList<QByteArray> Requests;  // request heads, in order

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
        const Response r = it == Routes.constEnd() ? Response{404, {}, "missing", false} : *it;
        if (r.Silent)
            return;
        s->write("HTTP/1.1 " + QByteArray::number(r.Status) + " X\r\n" + r.Headers +
                 "Content-Length: " + QByteArray::number(r.Body.size()) + "\r\nConnection: close\r\n\r\n" +
                 (r.Cut ? r.Body.left(r.Body.size() / 2) : r.Body));
        s->disconnectFromHost();
    }
    QTcpServer server_;
    QHash<QTcpSocket *, QByteArray> pending_;
};

} // namespace gbtest
