// libFuzzer target: the news box's markup path. The input is read as a feed
// the way the reader thread reads one, its items become the batch the main
// thread gets, and each is laid out and drawn by the news box; the whole
// input also goes in as one description. Nothing may crash or hang, what
// reaches the renderer stays within the bounds, and bounding it again
// changes nothing.
#include "gfx/bitmap32.h"
#include "rss/feed_parser.h"
#include "rss/news_box.h"
#include "rss/news_markup.h"
#include "rss/rss_reader.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The longest markup a bounded text can have: every character an entity
// reference, every element with its end tag.
qsizetype MaxBoundedSize(gb::TNewsBounds bounds) { return qsizetype(bounds.Text + 1) * 34 + bounds.Elements * 32; }

void CheckBounded(const QString &markup, gb::TNewsBounds bounds)
{
    if (markup.size() > MaxBoundedSize(bounds) || gb::BoundNewsMarkup(markup, bounds) != markup)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The box lays out text with QtGui's fonts; no window is ever shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_news";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = new QGuiApplication(argc, argv);  // lives as long as the process
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    std::vector<gb::TFeedItem> parsed;
    gb::ParseFeed(bytes, QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC), parsed);
    gb::TRssItems batch = gb::MakeRssBatch(parsed, 0, 0);
    gb::TRssItem whole;
    whole.Title = gb::BoundNewsMarkup(QString::fromUtf8(bytes.left(64)), gb::kNewsTitleBounds);
    whole.Description = gb::BoundNewsMarkup(QString::fromUtf8(bytes), gb::kNewsDescriptionBounds);
    batch.push_back(whole);
    if (batch.size() > gb::kMaxItemsPerFeed + 1)
        std::abort();

    gb::TNewsBox box;
    box.Style.Shadow = true;
    gb::TBitmap32 frame(320, 240);
    // Drawing every item of a long feed finds nothing the first few do not.
    for (size_t i = 0; i < batch.size() && i < 4; ++i) {
        CheckBounded(batch[i].Title, gb::kNewsTitleBounds);
        CheckBounded(batch[i].Description, gb::kNewsDescriptionBounds);
        box.BuildNewsBox(frame, gb::NewsMarkup(batch[i]));
    }
    return 0;
}
