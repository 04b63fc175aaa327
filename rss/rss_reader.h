#pragma once
// The news reader: a worker thread that fetches each feed of the saver once,
// parses it and hands its items to the main thread, where they are merged
// into one list that the news box cycles through.
#include "platform/http.h"
#include "platform/http_cache.h"
#include "rss/feed_parser.h"

#include <QDateTime>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace gb {

struct TRssItem {
    QString Title;
    QString Description;  // may hold markup
    QString Link;
    double PubDate = 0;  // days since 1899-12-30, UTC
    bool Shown = false;
    int32_t FeedIndex = 0;
    int32_t ItemIndex = 0;
};
using TRssItems = std::vector<TRssItem>;

// Days since 1899-12-30 (the date-time of the feed items) of a UTC date-time.
double DateTimeToDays(const QDateTime &utc);

// Items kept of one feed. The box shows one item per new picture, so even a
// long run shows a few hundred; real feeds carry 10 to 50. More would only
// cost memory and merge time on the main thread.
inline constexpr size_t kMaxItemsPerFeed = 200;

// The batch of one parsed feed as the main thread gets it, made on the reader
// thread: the kMaxItemsPerFeed items that come first in the sort order (the
// newest for sortMode 0, the first of the feed for 1) in feed order, with
// FeedIndex feedIndex, ItemIndex their position in the feed, and title and
// description bounded for the news box (news_markup.h).
TRssItems MakeRssBatch(const std::vector<TFeedItem> &parsed, int32_t feedIndex, int sortMode);

// Merges batch into items (kept in merge order), each batch entry before the
// first entry it precedes: sortMode 0 by later PubDate (newest first), 1 by
// smaller ItemIndex (the first items of all feeds, then the second ones,
// ...). Entries that precede none go last; ties keep the earlier-merged
// entry first and the batch's order. O((n + b) log b).
void MergeRssBatch(TRssItems &items, const TRssItems &batch, int sortMode);

// The first entry not shown yet (all are cleared when every one was), marked
// shown and copied to out. False when items is empty.
bool NextRssItem(TRssItems &items, TRssItem &out);

class TRssReaderThread : public QThread {
    Q_OBJECT
public:
    // feedList: one URL a line (the package's text). sortMode: 0 newest
    // first, any other value by position within the feed.
    TRssReaderThread(const QString &feedList, int sortMode, QObject *parent = nullptr);
    ~TRssReaderThread() override;

    // Main thread only.
    TRssItems Items;
    bool NextItem(TRssItem &out) { return NextRssItem(Items, out); }
    void MergeBatch();

    QStringList FeedUrls;
    int SortMode = 0;
    // Set when every feed has been gone through and the client freed.
    std::atomic<bool> Finished{false};

    // Tests shorten the read time-out and pick the proxy; the defaults are the
    // saver's (10 s, the user's http proxy, looked up when the thread runs).
    THttpOptions Http;
    std::optional<QNetworkProxy> Proxy;
    QDateTime (*Now)() = [] { return QDateTime::currentDateTimeUtc(); };
    // The saver's copies of its feeds: unchanged ones come back as 304 and
    // are read from the copy. Empty (tests, unless they set it): whole GETs.
    THttpCache Cache;
    // The wait before the first request, drawn when the thread runs.
    std::function<int()> StartDelayMs = RandomStartDelayMs;

signals:
    // A feed's items have been merged into Items (main thread).
    void BatchMerged();

protected:
    void run() override;

private:
    TRssItems Batch;
};

// Starts the reader when the user has not turned news off (the setting
// "DisableRSS") and the feed list holds a URL; null otherwise. cache: where
// the saver keeps its copies of the feeds.
std::unique_ptr<TRssReaderThread> StartRssReader(const QByteArray &feedListAnsi, int32_t rssOrder, bool disableRss,
                                                 const THttpCache &cache = {});

// The close of the window: a finished reader is freed; a running one is told
// to stop and frees itself when it ends, and nobody waits for it.
void StopRssReader(std::unique_ptr<TRssReaderThread> &reader);

} // namespace gb
