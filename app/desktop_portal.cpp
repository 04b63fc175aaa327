/*
 * Takes a desktop picture through the desktop portal's Screenshot method on the session bus, with
 * interactive set to false. The request's object path is built from the bus's unique name and a
 * random token, and a TPortalResponse is connected to that path's Response signal before the call
 * is made. The function then waits in a local event loop until the signal arrives or the timeout
 * passes, loads the picture at the returned uri, and deletes the portal's file when it is fresh.
 * Every failure returns a null image and puts the reason in *why.
 */
#include "app/desktop_portal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

namespace gb {
namespace {

// Receives the portal's Response signal for one request.
class TPortalResponse : public QObject {
    Q_OBJECT
public:
    // Nonzero until an answer replaces it, so only a real answer can read as success; whether an
    // answer came at all is told by answered, not by this value.
    uint code = 2;
    QVariantMap results;
    bool answered = false;
    QEventLoop loop;

public slots:
    // Reached through the string-based SLOT connection; quitting the loop ends the wait at once
    // instead of at the timeout.
    void Response(uint response, const QVariantMap &r)
    {
        code = response;
        results = r;
        answered = true;
        loop.quit();
    }
};

} // namespace

QImage TakePortalScreenshot(int timeoutMs, QString *why)
{
    // Every failure goes through here; why may be null, and then only the null image is returned.
    auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return QImage();
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return fail(QStringLiteral("no session bus"));
    // The request's object path is known before the call (sender and token),
    // so the answer cannot come before we listen for it.
    const QString token = QStringLiteral("glimmerbox%1").arg(QRandomGenerator::global()->generate());
    // The leading colon is dropped and dots become underscores: a unique name ":1.42" gives
    // "1_42", as the request path expects.
    QString sender = bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    TPortalResponse response;
    bus.connect(QStringLiteral("org.freedesktop.portal.Desktop"), path, QStringLiteral("org.freedesktop.portal.Request"),
                QStringLiteral("Response"), &response, SLOT(Response(uint, QVariantMap)));
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"));
    call << QString() << QVariantMap{{QStringLiteral("interactive"), false}, {QStringLiteral("handle_token"), token}};
    const QDBusReply<QDBusObjectPath> reply = bus.call(call, QDBus::Block, timeoutMs);
    if (!reply.isValid())
        return fail(QStringLiteral("no desktop portal (%1)").arg(reply.error().message()));
    // The Response signal may already have been delivered while the blocking call ran, so the loop
    // is entered only when it has not.
    if (!response.answered) {
        // This timer starts after the call has returned, so the whole wait can reach twice
        // timeoutMs.
        QTimer::singleShot(timeoutMs, &response.loop, &QEventLoop::quit);
        // Only the answer is awaited: no input reaches the show meanwhile.
        response.loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // Disconnected before response leaves scope on any return below, so a late answer has no
    // object to reach.
    bus.disconnect(QStringLiteral("org.freedesktop.portal.Desktop"), path,
                   QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"), &response,
                   SLOT(Response(uint, QVariantMap)));
    // With interactive false, a missing answer is read as the portal wanting to ask the user.
    if (!response.answered)
        return fail(QStringLiteral("the portal did not answer without asking"));
    if (response.code != 0)
        return fail(QStringLiteral("the portal refused (%1)").arg(response.code));
    const QUrl uri(response.results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile())
        return fail(QStringLiteral("the portal gave no local picture"));
    const QString file = uri.toLocalFile();
    // Loaded into memory before its file may be removed below.
    QImage shot(file);
    // The portal wrote this picture for us (GNOME's into ~/Pictures): it goes,
    // but only a file made by this call.
    if (QFileInfo(file).lastModified().toMSecsSinceEpoch() >= started - 1000)
        QFile::remove(file);
    if (shot.isNull())
        return fail(QStringLiteral("the portal's picture does not load"));
    return shot;
}

} // namespace gb

#include "desktop_portal.moc"
