#pragma once
// Feed parser for the news box: RSS 0.9x, RSS 1.0 (RDF), RSS 2.0 and Atom.
// Feeds come from the web, so the parser never loads a DTD or an external
// entity; HTML named entities that feeds use without declaring them are
// mapped from a built-in table.
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

namespace gb {

struct TFeedItem {
    QString Title;
    QString Link;
    QString Description;  // may hold HTML markup
    QDateTime PubDate;    // UTC; the parse time when the feed gives none
};

// Decodes a feed's bytes by its byte-order mark or XML declaration
// (ISO-8859-x, Windows-125x and the other ICU names); UTF-8 otherwise.
// httpCharset, when not empty, wins as HTTP says. False for an unknown encoding.
bool DecodeFeedText(const QByteArray &bytes, QString &out, const QByteArray &httpCharset = {});

// Parses a feed; an Atom entry document gives its one entry. False with
// error set when the bytes are no readable feed.
bool ParseFeed(const QByteArray &bytes, const QDateTime &parseTime, std::vector<TFeedItem> &items,
               QString *error = nullptr, const QByteArray &httpCharset = {});

// RFC 822 / RFC 1123 dates ("Thu, 01 Jan 2004 19:48:21 GMT", two-digit
// years, zone names and offsets) and RFC 3339 / ISO 8601 ("2003-12-31T10:14:55Z",
// offsets, fractions, date only, no separators). Invalid when unreadable.
QDateTime ParseFeedDate(const QString &text);

} // namespace gb
