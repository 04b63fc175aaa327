#include "rss/rss_reader.h"

#include "platform/ansi.h"
#include "rss/feed_parser.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

#include <QRegularExpression>

#include <algorithm>
#include <climits>

namespace gb {

double DateTimeToDays(const QDateTime &utc)
{
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    return static_cast<double>(epoch.msecsTo(utc)) / 86400000.0;
}

void MergeRssBatch(TRssItems &items, const TRssItems &batch, int sortMode)
{
    // Insertion into a list pre-extended with placeholders that every real
    // entry precedes; the last placeholder drops out with each insertion.
    TRssItem placeholder;
    placeholder.ItemIndex = INT32_MAX;
    const size_t total = items.size() + batch.size();
    items.resize(total, placeholder);
    for (const TRssItem &b : batch) {
        size_t j = 0;
        for (; j < total; ++j) {
            const TRssItem &e = items[j];
            if (sortMode == 0 ? b.PubDate > e.PubDate : b.ItemIndex < e.ItemIndex)
                break;
        }
        if (j == total)
            j = total - 1;
        for (size_t k = total - 1; k > j; --k)
            items[k] = std::move(items[k - 1]);
        items[j] = b;
    }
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
        for (int f = 0; f < FeedUrls.size(); ++f) {
            if (stop())
                return;
            // An empty line keeps its number, so FeedIndex stays the line number.
            if (FeedUrls[f].isEmpty())
                continue;
            const THttpResult got = HttpGet(nam, QUrl(FeedUrls[f]), Http, stop);
            if (stop())
                return;
            if (!got.Ok)
                continue;
            std::vector<TFeedItem> parsed;
            if (!ParseFeed(got.Body, Now(), parsed, nullptr, got.Charset))
                continue;
            Batch.clear();
            for (size_t i = 0; i < parsed.size(); ++i) {
                TRssItem item;
                item.Title = parsed[i].Title;
                item.Description = parsed[i].Description;
                item.Link = parsed[i].Link;
                item.PubDate = DateTimeToDays(parsed[i].PubDate);
                item.FeedIndex = f;
                item.ItemIndex = static_cast<int32_t>(i);
                Batch.push_back(std::move(item));
            }
            // The main thread owns Items; Batch is only read while we wait here.
            QMetaObject::invokeMethod(this, [this] { MergeBatch(); }, Qt::BlockingQueuedConnection);
        }
    }
    FeedUrls.clear();
    Finished = true;
}

std::unique_ptr<TRssReaderThread> StartRssReader(const QByteArray &feedListAnsi, int32_t rssOrder)
{
    const QString list = FromAnsi(feedListAnsi).trimmed();
    if (list.isEmpty())
        return nullptr;
    auto reader = std::make_unique<TRssReaderThread>(list, rssOrder);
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
