/*
 * Reads a news feed or an update description, from a local file or an http/https address, and
 * prints what the engine's own parsers make of it. Fetch chooses the source by its prefix and
 * hands back the raw bytes, plus a charset for downloads, to CheckFeed or CheckUpdates. Each of
 * those writes one compact JSON object per item or command to stdout through PrintLine, and a
 * count or the error to stderr. The output can therefore be read line by line by other tools while
 * messages stay apart.
 */
#include "tools/source_check.h"

#include "platform/folders.h"
#include "platform/http.h"
#include "rss/feed_parser.h"
#include "rss/news_markup.h"
#include "update/update_commands.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTextDocumentFragment>
#include <QUrl>

#include <cstdio>

namespace gb {

namespace {

bool IsWebAddress(const QString &source)
{
    return source.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           source.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// The bytes of a file or of an address fetched as the engine fetches it
// (the user's proxy, its time-out, redirect limit and user agent).
bool Fetch(const QString &source, const QByteArray &userAgent, QByteArray &bytes, QByteArray &charset)
{
    if (IsWebAddress(source)) {
        QNetworkAccessManager nam;
        nam.setProxy(SystemHttpProxy());
        THttpOptions options;
        options.UserAgent = userAgent;
        const THttpResult r = HttpGet(nam, QUrl(source), options);
        if (!r.Ok) {
            std::fprintf(stderr, "glimmerbox-pack: %s could not be downloaded: %s\n", qPrintable(source),
                         qPrintable(r.Error));
            return false;
        }
        bytes = r.Body;
        // Only a download sets charset; for a file it stays as the caller left it, which is empty
        // in both callers here.
        charset = r.Charset;
        return true;
    }
    QFile f;
    QString why;
    if (!OpenRegularFile(f, source, &why)) {
        std::fprintf(stderr, "glimmerbox-pack: %s could not be read: %s\n", qPrintable(source), qPrintable(why));
        return false;
    }
    bytes = f.readAll();
    return true;
}

void PrintLine(const QJsonObject &o)
{
    // Compact output keeps each object on one line, so the newline written after it is the only
    // record separator.
    std::fputs(QJsonDocument(o).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
}

} // namespace

int CheckFeed(const QString &source)
{
    QByteArray bytes, charset;
    if (!Fetch(source, "Glimmerbox 5.0; RSS reader", bytes, charset))
        return 1;
    std::vector<TFeedItem> items;
    QString error;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (!ParseFeed(bytes, now, items, &error, charset)) {
        std::fprintf(stderr, "glimmerbox-pack: %s is no readable feed: %s\n", qPrintable(source), qPrintable(error));
        return 1;
    }
    for (const TFeedItem &item : items) {
        QJsonObject o;
        o.insert(QStringLiteral("title"), item.Title);
        o.insert(QStringLiteral("link"), item.Link);
        // The text of what the news box would lay out: bounded as the reader
        // bounds it, so no picture or style sheet it names is read here either.
        const QString shown = BoundNewsMarkup(item.Description, kNewsDescriptionBounds);
        // The bounded markup is turned into plain text, so tags and entities do not reach the
        // printed description.
        o.insert(QStringLiteral("description"), QTextDocumentFragment::fromHtml(shown).toPlainText());
        // If PubDate is invalid, the field is an empty string, since an invalid QDateTime formats
        // as empty.
        o.insert(QStringLiteral("date"), item.PubDate.toUTC().toString(Qt::ISODate));
        PrintLine(o);
    }
    // The count goes to stderr so stdout holds only JSON lines; a feed with no items still
    // succeeds and reports 0.
    std::fprintf(stderr, "glimmerbox-pack: %zu items\n", items.size());
    return 0;
}

int CheckUpdates(const QString &source)
{
    QByteArray bytes, charset;
    // No user agent is passed here, unlike the feed check, which sends its own.
    if (!Fetch(source, {}, bytes, charset))
        return 1;
    TUpdateCommands commands;
    QString error;
    if (!ParseCommands(bytes, commands, error)) {
        std::fprintf(stderr, "glimmerbox-pack: %s: %s\n", qPrintable(source),
                     qPrintable(error.replace(QLatin1String("\r\n"), QLatin1String(": "))));
        return 1;
    }
    for (const TUpdateCommand &c : commands) {
        QJsonObject o;
        o.insert(QStringLiteral("command"), c.Command);
        o.insert(QStringLiteral("url"), c.Url);
        o.insert(QStringLiteral("file"), c.FileName);
        o.insert(QStringLiteral("caption"), c.Caption);
        o.insert(QStringLiteral("labelposition"), c.LabelPosition);
        o.insert(QStringLiteral("fontcolor"), c.FontColor);
        o.insert(QStringLiteral("labelx"), c.LabelX);
        o.insert(QStringLiteral("labely"), c.LabelY);
        o.insert(QStringLiteral("fontbg"), c.FontBg);
        o.insert(QStringLiteral("transparent"), c.Transparent);
        o.insert(QStringLiteral("antialiased"), c.Antialiased);
        o.insert(QStringLiteral("shadow"), c.Shadow);
        o.insert(QStringLiteral("fontname"), c.FontName);
        o.insert(QStringLiteral("italic"), c.Italic);
        o.insert(QStringLiteral("bold"), c.Bold);
        o.insert(QStringLiteral("fontsize"), c.FontSize);
        o.insert(QStringLiteral("imagesize"), c.ImageSize);
        o.insert(QStringLiteral("imageposition"), c.ImagePos);
        PrintLine(o);
    }
    std::fprintf(stderr, "glimmerbox-pack: %zu commands\n", commands.size());
    return 0;
}

} // namespace gb
