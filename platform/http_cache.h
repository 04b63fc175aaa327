#pragma once
// Conditional downloads for what every start of a saver fetches again (news
// feeds, the update description): the last copy's validators (ETag,
// Last-Modified) are kept in the key store, its body in a file of the cache
// folder, and an unchanged document costs the server a 304 without a body.
#include "platform/http.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

namespace gb {

// Where a saver keeps its copies. Per address: the record
// Key + "\Cache\" + UrlCacheName(url) in the key store (values "Url",
// "ETag", "LastModified", "FinalUrl", "Charset", "Sha256") and the body in
// Folder + "/" + UrlCacheName(url).
struct THttpCache {
    QString StoreFile;  // the key store; empty for the user's
    QByteArray Key;     // the saver's key ("Software\Glimmerbox\<saver>")
    QString Folder;     // for the bodies; empty: nothing is kept, every GET is whole
    bool Enabled() const { return !Key.isEmpty() && !Folder.isEmpty(); }
};

// Validators are server text sent back in a header: longer ones, or ones
// with bytes outside printable ASCII, are not kept.
inline constexpr qsizetype kMaxValidatorBytes = 256;

// The name of an address's record and body file (a hash of the address).
QByteArray UrlCacheName(const QUrl &url);

// GET url like HttpGet. Only with a stored copy of url in hand (record and
// body intact, the body within options.MaxBytes, read before the request)
// do its validators go with the request, to the address that gave them, so
// a 304 is always answered from that copy: NotModified set, Body and
// Charset the stored ones; a 304 to a request without validators is a
// failure, never empty content. A 200 replaces the copy (body file first,
// written atomically, then the record); a 200 without validators removes
// it. Without cache.Enabled() it is HttpGet.
THttpResult CachedHttpGet(QNetworkAccessManager &nam, const QUrl &url, const THttpOptions &options,
                          const THttpCache &cache, const std::function<bool()> &cancelled = {});

// The wait before the first request of a start: a wave of savers started
// together (a login, the end of a meeting) reaches the servers spread over
// this much time. Short, as the show never waits for a download.
inline constexpr int kMaxStartDelayMs = 3000;

// Uniform in 0..kMaxStartDelayMs; safe on any thread.
int RandomStartDelayMs();

// Sleeps ms, polling cancelled; false when it answered true.
bool WaitStartDelay(int ms, const std::function<bool()> &cancelled);

} // namespace gb
