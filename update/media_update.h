#pragma once
// The media update thread: downloads the author's update description once per
// run, compares its commands with those applied on earlier runs, downloads the
// new media files and hands each command to the main thread, which stores it
// (update_store.h). Never waited for at close.
#include "platform/http.h"
#include "platform/http_cache.h"
#include "update/update_commands.h"

#include <QStringList>
#include <QThread>

#include <functional>
#include <optional>

namespace gb {

class TMediaUpdateThread : public QThread {
    Q_OBJECT
public:
    explicit TMediaUpdateThread(const QString &updateUrl, QObject *parent = nullptr);

    QString UpdateUrl;
    bool Failed = false;
    QString ErrorText;
    QString StatusText;
    int Mode = 1;  // 0: read the description only; 1: also apply it
    TUpdateCommand Current;
    bool DownloadAllowed = false;

    // Main-thread handlers, called synchronously with Current filled.
    std::function<void(TMediaUpdateThread &, const TUpdateCommand &)> OnDeleteCommand;
    std::function<void(TMediaUpdateThread &, const TUpdateCommand &)> OnAddCommand;
    std::function<void(bool &allowed, TMediaUpdateThread &, const TUpdateCommand &)> OnQueryDownload;
    // After the last command, or the failed download or reading of the
    // description; not after a stop request.
    std::function<void(TMediaUpdateThread &)> OnCommandsDone;

    // Applied on earlier runs (from the Updates record), filled before the
    // start; kept as the record keeps them (UpdateUrlKey).
    QStringList KnownUrls;
    std::vector<bool> KnownActive;
    void AddKnownUrl(const QString &url, bool active);
    void RemoveKnownUrl(int index);
    void StartUpdate();

    // The description goes through the user's proxy; media files never do.
    QByteArray DownloadXml(const QString &url);
    QByteArray DownloadFile(const QString &url);

    // Tests pick the proxy and shorten the read time-out; by default the
    // user's proxy, looked up when the description is fetched.
    std::optional<QNetworkProxy> Proxy;
    THttpOptions Http;
    // The saver's copy of the description: an unchanged one comes back as
    // 304 and is read from the copy. Empty (tests, unless they set it):
    // whole GETs. Media files are fetched once anyway, never through it.
    THttpCache Cache;
    // The wait before the description is asked for, drawn when the thread runs.
    std::function<int()> StartDelayMs = RandomStartDelayMs;

protected:
    void run() override;

private:
    int KnownIndex(const QString &url) const;
    void ApplyCommands();
    // Runs handler on the main thread and waits; nothing after a stop request.
    void CallMain(const std::function<void()> &handler);
};

} // namespace gb
