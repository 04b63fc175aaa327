/*
 * Runs the media update on a worker thread: an optional wait, then fetching and parsing the
 * description, then walking its commands against the known URL list. Each step that needs the main
 * thread goes through CallMain, which blocks until the handler returns, so Current and
 * DownloadAllowed are never used by both threads at once. A stop request ends the walk and
 * suppresses every later handler, OnCommandsDone included.
 */
#include "update/media_update.h"

#include <QNetworkAccessManager>

namespace gb {

TMediaUpdateThread::TMediaUpdateThread(const QString &updateUrl, QObject *parent)
    : QThread(parent), UpdateUrl(updateUrl)
{
}

void TMediaUpdateThread::AddKnownUrl(const QString &url, bool active)
{
    // URLs are kept in key form and compared without letter case, so two spellings that differ
    // only in case count as one.
    if (isInterruptionRequested() || KnownIndex(url) >= 0)
        return;
    KnownUrls << UpdateUrlKey(url);
    KnownActive.push_back(active);
}

void TMediaUpdateThread::RemoveKnownUrl(int index)
{
    KnownUrls.removeAt(index);
    // KnownUrls and KnownActive are parallel lists; both change together so that an index means
    // the same entry in each.
    KnownActive.erase(KnownActive.begin() + index);
}

int TMediaUpdateThread::KnownIndex(const QString &url) const
{
    const QString key = UpdateUrlKey(url);
    for (int i = 0; i < KnownUrls.size(); ++i)
        if (KnownUrls[i].compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TMediaUpdateThread::StartUpdate()
{
    // Mode 1 makes ApplyCommands also apply the commands, not just read the description.
    Mode = 1;
    start(QThread::LowPriority);
}

QByteArray TMediaUpdateThread::DownloadXml(const QString &url)
{
    QNetworkAccessManager nam;
    nam.setProxy(Proxy ? *Proxy : SystemHttpProxy());
    // The callback lets the request stop on an interruption request; a failure sets Failed, which
    // ApplyCommands checks before parsing.
    const THttpResult r = CachedHttpGet(nam, QUrl(url), Http, Cache, [this] { return isInterruptionRequested(); });
    if (!r.Ok) {
        Failed = true;
        ErrorText = QStringLiteral("Unable to download XML file\r\n") + r.Error;
        return {};
    }
    return r.Body;
}

QByteArray TMediaUpdateThread::DownloadFile(const QString &url)
{
    QNetworkAccessManager nam;
    nam.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    const THttpResult r = HttpGet(nam, QUrl(url), Http, [this] { return isInterruptionRequested(); });
    // A failed download gives empty Data, which ApplyAddCommand treats as nothing to store.
    return r.Ok ? r.Body : QByteArray();
}

void TMediaUpdateThread::CallMain(const std::function<void()> &handler)
{
    if (isInterruptionRequested() || !handler)
        return;
    // The QThread object belongs to the thread that created it, so the queued call runs there; the
    // blocking connection makes the worker wait, which is why handler can be captured by
    // reference.
    QMetaObject::invokeMethod(
        this,
        [this, &handler] {
            // Checked again because a stop may be requested while the call waits in the queue.
            if (!isInterruptionRequested())
                handler();
        },
        Qt::BlockingQueuedConnection);
}

void TMediaUpdateThread::run()
{
    ApplyCommands();
    CallMain([this] { if (OnCommandsDone) OnCommandsDone(*this); });
}

void TMediaUpdateThread::ApplyCommands()
{
    if (StartDelayMs && !WaitStartDelay(StartDelayMs(), [this] { return isInterruptionRequested(); }))
        return;
    const QByteArray xml = DownloadXml(UpdateUrl);
    if (isInterruptionRequested())
        return;
    TUpdateCommands commands;
    if (!Failed) {
        QString error;
        if (!ParseCommands(xml, commands, error)) {
            Failed = true;
            ErrorText = error;
        }
    }
    if (Failed)
        return;
    StatusText = QStringLiteral("XML file contains %1 items").arg(commands.size());
    if (Mode != 1)
        return;
    for (const TUpdateCommand &c : commands) {
        int k = KnownIndex(c.Url);
        // A delete acts only on a URL that is known and still active; marking it inactive here
        // lets a later "add" of the same URL in this description fetch it again.
        if (c.Command == QLatin1String("delete") && k >= 0 && KnownActive[k]) {
            Current = c;
            CallMain([this] { if (OnDeleteCommand) OnDeleteCommand(*this, Current); });
            KnownActive[k] = false;
        }
        if (c.Command != QLatin1String("add"))
            continue;
        // A URL deleted earlier is forgotten and downloaded as new, while a known active one is
        // skipped. Example: with X known as inactive, "add X" removes X from the list and fetches
        // it.
        if (k >= 0 && !KnownActive[k]) {
            RemoveKnownUrl(k);
            k = -1;
        }
        if (k >= 0)
            continue;
        Current = c;
        // Reset before asking, so without an OnQueryDownload handler nothing is downloaded.
        DownloadAllowed = false;
        CallMain([this] { if (OnQueryDownload) OnQueryDownload(DownloadAllowed, *this, Current); });
        if (DownloadAllowed && !isInterruptionRequested()) {
            Current.Data = DownloadFile(Current.Url);
            CallMain([this] { if (OnAddCommand) OnAddCommand(*this, Current); });
        }
    }
}

} // namespace gb
