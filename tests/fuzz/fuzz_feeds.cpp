// libFuzzer target: the two parsers of downloaded XML, the news feed reader
// and the update description. Neither may crash, hang or load an entity.
#include "rss/feed_parser.h"
#include "update/update_commands.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    std::vector<gb::TFeedItem> items;
    gb::ParseFeed(bytes, QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC), items);
    gb::TUpdateCommands commands;
    QString error;
    gb::ParseCommands(bytes, commands, error);
    return 0;
}
