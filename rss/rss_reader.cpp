#include "rss/rss_reader.h"

#include "platform/ansi.h"
#include "rss/feed_parser.h"
#include "rss/news_markup.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

#include <QRegularExpression>

#include <algorithm>
#include <iterator>

namespace gb {

double DateTimeToDays(const QDateTime &utc)
{
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    return static_cast<double>(epoch.msecsTo(utc)) / 86400000.0;
}

TRssItems MakeRssBatch(const std::vector<TFeedItem> &parsed, int32_t feedIndex, int sortMode)
{
    std::vector<double> days(parsed.size());
    for (size_t i = 0; i < parsed.size(); ++i)
        days[i] = DateTimeToDays(parsed[i].PubDate);
    std::vector<size_t> keep(parsed.size());
    for (size_t i = 0; i < keep.size(); ++i)
        keep[i] = i;
    if (keep.size() > kMaxItemsPerFeed) {
        // By position the first ones are kept; by date the newest, of equal
        // dates the earlier in the feed, as the merge would order them.
        if (sortMode == 0)
            std::stable_sort(keep.begin(), keep.end(), [&](size_t a, size_t b) { return days[a] > days[b]; });
        keep.resize(kMaxItemsPerFeed);
        std::sort(keep.begin(), keep.end());
    }
    TRssItems batch;
    batch.reserve(keep.size());
    for (const size_t i : keep) {
        TRssItem item;
        item.Title = BoundNewsMarkup(parsed[i].Title, kNewsTitleBounds);
        item.Description = BoundNewsMarkup(parsed[i].Description, kNewsDescriptionBounds);
        item.Link = parsed[i].Link;
        item.PubDate = days[i];
        item.FeedIndex = feedIndex;
        item.ItemIndex = static_cast<int32_t>(i);
        batch.push_back(std::move(item));
    }
    return batch;
}

void MergeRssBatch(TRssItems &items, const TRssItems &batch, int sortMode)
{
    // items is always in merge order, so a stable merge with the batch,
    // sorted stably, places each batch entry before the first entry it
    // precedes, later than every earlier one it ties with.
    const auto precedes = [sortMode](const TRssItem &a, const TRssItem &b) {
        return sortMode == 0 ? a.PubDate > b.PubDate : a.ItemIndex < b.ItemIndex;
    };
    TRssItems sorted = batch;
    std::stable_sort(sorted.begin(), sorted.end(), precedes);
    TRssItems merged;
    merged.reserve(items.size() + sorted.size());
    std::merge(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()),
               std::make_move_iterator(sorted.begin()), std::make_move_iterator(sorted.end()),
               std::back_inserter(merged), precedes);
    items = std::move(merged);
}

bool NextRssItem(TRssItems &items, TRssItem &out)
{
    if (items.empty())
        return false;
    auto it = std::find_if(items.begin(), items.end(), [](const TRssItem &i) { return !i.Shown; });
    if (it == items.end()) {
        for (TRssItem &i : items)
            i.Shown = false;
        it = items.begin();
    }
    out = *it;
    it->Shown = true;
    return true;
}

TRssReaderThread::TRssReaderThread(const QString &feedList, int sortMode, QObject *parent)
    : QThread(parent), SortMode(sortMode == 0 ? 0 : 1)
{
    Http.UserAgent = "Glimmerbox 5.0; RSS reader";
    for (const QString &line : feedList.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
        FeedUrls << line.trimmed();
}

TRssReaderThread::~TRssReaderThread() = default;

void TRssReaderThread::MergeBatch()
{
    if (isInterruptionRequested())
        return;
    MergeRssBatch(Items, Batch, SortMode);
    emit BatchMerged();
}

void TRssReaderThread::run()
{
    {
        QNetworkAccessManager nam;
        // Looked up here: the desktop's settings may take a helper program.
        nam.setProxy(Proxy ? *Proxy : SystemHttpProxy());
        const auto stop = [this] { return isInterruptionRequested(); };
        bool first = true;
        for (int f = 0; f < FeedUrls.size(); ++f) {
            if (stop())
                return;
            // An empty line keeps its number, so FeedIndex stays the line number.
            if (FeedUrls[f].isEmpty())
                continue;
            if (first && StartDelayMs && !WaitStartDelay(StartDelayMs(), stop))
                return;
            first = false;
            const THttpResult got = CachedHttpGet(nam, QUrl(FeedUrls[f]), Http, Cache, stop);
            if (stop())
                return;
            if (!got.Ok)
                continue;
            std::vector<TFeedItem> parsed;
            if (!ParseFeed(got.Body, Now(), parsed, nullptr, got.Charset))
                continue;
            Batch = MakeRssBatch(parsed, f, SortMode);
            // The main thread owns Items; Batch is only read while we wait here.
            QMetaObject::invokeMethod(this, [this] { MergeBatch(); }, Qt::BlockingQueuedConnection);
        }
    }
    FeedUrls.clear();
    Finished = true;
}

std::unique_ptr<TRssReaderThread> StartRssReader(const QByteArray &feedListAnsi, int32_t rssOrder, bool disableRss,
                                                 const THttpCache &cache)
{
    if (disableRss)
        return nullptr;
    const QString list = FromAnsi(feedListAnsi).trimmed();
    if (list.isEmpty())
        return nullptr;
    auto reader = std::make_unique<TRssReaderThread>(list, rssOrder);
    reader->Cache = cache;
    reader->start(QThread::LowPriority);
    return reader;
}

void StopRssReader(std::unique_ptr<TRssReaderThread> &reader)
{
    if (!reader)
        return;
    if (reader->Finished) {
        reader->wait();  // the body has returned; only the thread's own end is left
        reader.reset();
        return;
    }
    TRssReaderThread *running = reader.release();
    QObject::connect(running, &QThread::finished, running, &QObject::deleteLater);
    running->requestInterruption();
    if (running->isFinished())
        running->deleteLater();
}

} // namespace gb
