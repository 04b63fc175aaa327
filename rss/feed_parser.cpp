/*
 * Turns a feed's bytes into items. DecodeFeedText picks the encoding: the HTTP charset, else what
 * Qt reads from the data's start, else the XML declaration, else UTF-8. ParseFeed removes the
 * declaration, reads the XML with a resolver for undeclared HTML entities and checks the root
 * element. It passes each item or entry to ReadItem, which fills a TItemFields through ReadContent
 * and ParseFeedDate. The link then falls back to a permalink guid, the description to the full
 * content, and the date to published, updated, created, then the parse time.
 */
#include "rss/feed_parser.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimeZone>
#include <QXmlStreamEntityResolver>
#include <QXmlStreamReader>

namespace gb {
namespace {

// HTML named entities that feeds use without declaring them. Latin-1 names
// stand for 160..255 in order; the rest are the common typographic ones.
const char *const kLatin1Entities[96] = {
    "nbsp", "iexcl", "cent", "pound", "curren", "yen", "brvbar", "sect", "uml", "copy", "ordf", "laquo",
    "not", "shy", "reg", "macr", "deg", "plusmn", "sup2", "sup3", "acute", "micro", "para", "middot",
    "cedil", "sup1", "ordm", "raquo", "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",
    "Atilde", "Auml", "Aring", "AElig", "Ccedil", "Egrave", "Eacute", "Ecirc", "Euml", "Igrave", "Iacute",
    "Icirc", "Iuml", "ETH", "Ntilde", "Ograve", "Oacute", "Ocirc", "Otilde", "Ouml", "times", "Oslash",
    "Ugrave", "Uacute", "Ucirc", "Uuml", "Yacute", "THORN", "szlig", "agrave", "aacute", "acirc", "atilde",
    "auml", "aring", "aelig", "ccedil", "egrave", "eacute", "ecirc", "euml", "igrave", "iacute", "icirc",
    "iuml", "eth", "ntilde", "ograve", "oacute", "ocirc", "otilde", "ouml", "divide", "oslash", "ugrave",
    "uacute", "ucirc", "uuml", "yacute", "thorn", "yuml"};

// Names outside the 160..255 run, each with its code point; merged with kLatin1Entities into the
// one lookup table in resolveUndeclaredEntity.
const struct {
    const char *name;
    char32_t code;
} kOtherEntities[] = {
    {"euro", 8364}, {"mdash", 8212}, {"ndash", 8211}, {"lsquo", 8216}, {"rsquo", 8217}, {"sbquo", 8218},
    {"ldquo", 8220}, {"rdquo", 8221}, {"bdquo", 8222}, {"hellip", 8230}, {"bull", 8226}, {"trade", 8482},
    {"dagger", 8224}, {"Dagger", 8225}, {"permil", 8240}, {"lsaquo", 8249}, {"rsaquo", 8250},
    {"OElig", 338}, {"oelig", 339}, {"Scaron", 352}, {"scaron", 353}, {"Yuml", 376}, {"fnof", 402},
    {"circ", 710}, {"tilde", 732}, {"ensp", 8194}, {"emsp", 8195}, {"thinsp", 8201}, {"zwnj", 8204},
    {"zwj", 8205}, {"lrm", 8206}, {"rlm", 8207}, {"prime", 8242}, {"Prime", 8243}, {"larr", 8592},
    {"uarr", 8593}, {"rarr", 8594}, {"darr", 8595}, {"hearts", 9829}, {"apos", 39}};

// Set on the reader in ParseFeed, so entity names that the document never declares are looked up
// here; a name not in either table gets an empty string back.
class THtmlEntityResolver : public QXmlStreamEntityResolver {
public:
    QString resolveUndeclaredEntity(const QString &name) override
    {
        // Built once, on first use; C++ makes this static's initialisation run a single time even
        // across threads. Latin-1 names map by position: "copy" is index 9, so 160 + 9 = 169.
        static const QHash<QString, char32_t> table = [] {
            QHash<QString, char32_t> t;
            for (int i = 0; i < 96; ++i)
                t.insert(QString::fromLatin1(kLatin1Entities[i]), char32_t(160 + i));
            for (const auto &e : kOtherEntities)
                t.insert(QString::fromLatin1(e.name), e.code);
            return t;
        }();
        const auto it = table.find(name);
        if (it == table.end())
            return {};
        // Re-escaped: the replacement is parsed as markup, and "&lt;" must stay text.
        const char32_t c = *it;
        return QString::fromUcs4(&c, 1).toHtmlEscaped();
    }
};

// The local name, namespace prefix dropped, so "dc:date" is matched as "date" and
// "content:encoded" as "encoded" in ReadItem.
QStringView Local(const QXmlStreamReader &r) { return r.name(); }

// The content of the current element, which is consumed. Text-only content
// comes back as its text; content with child elements (inline XHTML) as
// markup, the wrapping <div> of Atom's xhtml type removed.
QString ReadContent(QXmlStreamReader &r)
{
    // Lower-cased so "XHTML" or "Text/HTML" compare equal to the lower-case names below.
    const QString type = r.attributes().value(QLatin1String("type")).toString().toLower();
    // Atom carries other media types base64-encoded; Atom 0.3 says so with mode.
    const bool base64 = r.attributes().value(QLatin1String("mode")) == QLatin1String("base64") ||
                        (type.contains(QLatin1Char('/')) && !type.startsWith(QLatin1String("text/")) &&
                         !type.endsWith(QLatin1String("xml")));
    QString text, markup;
    bool children = false;
    // Elements open inside the content element; 0 means the content element itself.
    int depth = 0;
    bool droppedDiv = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            ++depth;
            children = true;
            // Only the first top-level div of xhtml content is left out, and droppedDiv tells the
            // end-tag branch to leave out its end tag as well.
            if (depth == 1 && type == QLatin1String("xhtml") && Local(r) == QLatin1String("div") && !droppedDiv) {
                droppedDiv = true;
                continue;
            }
            // Local names only, and the xmlns attributes are skipped below, so no namespace
            // declaration reaches the markup; attribute values are escaped for the quotes.
            markup += QLatin1Char('<') + Local(r).toString();
            for (const QXmlStreamAttribute &a : r.attributes()) {
                if (a.name().startsWith(QLatin1String("xmlns")))
                    continue;
                markup += QLatin1Char(' ') + a.name().toString() + QLatin1String("=\"") +
                          a.value().toString().toHtmlEscaped() + QLatin1Char('"');
            }
            markup += QLatin1Char('>');
        } else if (r.isEndElement()) {
            // The content element's own end tag: the loop stops on it, so ReadItem's next
            // readNextStartElement goes on after this element.
            if (depth == 0)
                break;
            if (!(depth == 1 && droppedDiv))
                markup += QLatin1String("</") + Local(r).toString() + QLatin1Char('>');
            --depth;
        } else if (r.isCharacters() || r.isEntityReference()) {
            // Both forms are built together because whether a child element appears is known only
            // at the end: text unescaped, markup escaped so it can sit between tags.
            text += r.text();
            markup += r.text().toString().toHtmlEscaped();
        }
    }
    // With no child elements the unescaped text is the result, so escaped HTML such as
    // "&lt;b&gt;x&lt;/b&gt;" comes back as "<b>x</b>".
    QString result = children ? markup : text;
    if (base64)
        result = QString::fromUtf8(QByteArray::fromBase64(result.toLatin1()));
    return result.trimmed();
}

// One item while it is read: the fields that go straight into Item, plus the content, guid and
// three dates that ParseFeed uses as fallbacks once the item is complete.
struct TItemFields {
    TFeedItem Item;
    QString Content;
    QString Guid;
    // Tells an item with a link element from one without, since a link may be empty.
    bool HasLink = false;
    QDateTime Published, Updated, Created;
};

// Starts with the reader on an item's start element and returns at its end tag. Every branch
// consumes its element, through ReadContent or skipCurrentElement, so each readNextStartElement
// begins after the previous child. A repeated field overwrites the earlier one, except for Atom
// links.
void ReadItem(QXmlStreamReader &r, TItemFields &f)
{
    while (r.readNextStartElement()) {
        const QString name = Local(r).toString();
        if (name == QLatin1String("title")) {
            f.Item.Title = ReadContent(r);
        } else if (name == QLatin1String("link")) {
            const auto attrs = r.attributes();
            if (attrs.hasAttribute(QLatin1String("href"))) {
                const QStringView rel = attrs.value(QLatin1String("rel"));
                const QString href = attrs.value(QLatin1String("href")).toString();
                // The Atom link element has no content; its attribute values are taken first and
                // the element is then consumed.
                r.skipCurrentElement();
                // Only the first href link with no rel or rel="alternate" is kept; "self",
                // "enclosure" and the like are ignored.
                if ((rel.isEmpty() || rel == QLatin1String("alternate")) && !f.HasLink) {
                    f.Item.Link = href.trimmed();
                    f.HasLink = true;
                }
            } else {
                // An RSS link as text; it replaces any link found before it.
                f.Item.Link = ReadContent(r);
                f.HasLink = true;
            }
        } else if (name == QLatin1String("guid")) {
            // A guid is a link only when isPermaLink is absent or anything other than "false"; it
            // is read either way so the element is consumed.
            const bool permaLink = r.attributes().value(QLatin1String("isPermaLink")) != QLatin1String("false");
            const QString guid = ReadContent(r);
            if (permaLink)
                f.Guid = guid;
        } else if (name == QLatin1String("description") || name == QLatin1String("summary")) {
            f.Item.Description = ReadContent(r);
        } else if (name == QLatin1String("content") || name == QLatin1String("encoded")) {
            f.Content = ReadContent(r);
        } else if (name == QLatin1String("pubDate") || name == QLatin1String("issued") ||
                   name == QLatin1String("published")) {
            f.Published = ParseFeedDate(ReadContent(r));
        } else if (name == QLatin1String("date") || name == QLatin1String("updated") ||
                   name == QLatin1String("modified")) {
            f.Updated = ParseFeedDate(ReadContent(r));
        } else if (name == QLatin1String("created")) {
            f.Created = ParseFeedDate(ReadContent(r));
        } else {
            // Unknown elements are skipped whole, nested children included.
            r.skipCurrentElement();
        }
    }
}

// Month number from its first three letters, case-insensitive: "September" and "Sept" give 9.
// Returns 0 for a name it does not know.
int MonthFromName(QStringView m)
{
    static const char *const names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
    const QString key = m.left(3).toString().toLower();
    for (int i = 0; i < 12; ++i)
        if (key == QLatin1String(names[i]))
            return i + 1;
    return 0;
}

// Offset in seconds of a zone written as a name or as +hh:mm / +hhmm.
bool ZoneOffset(const QString &zone, int &seconds)
{
    // Set first so that every return leaves a defined value.
    seconds = 0;
    // No zone means UTC.
    if (zone.isEmpty())
        return true;
    if (zone[0] == QLatin1Char('+') || zone[0] == QLatin1Char('-')) {
        QString digits = zone.mid(1);
        digits.remove(QLatin1Char(':'));
        // "+05" becomes "0500"; "+05:30" gives "0530", 5 * 3600 + 30 * 60 = 19800 seconds; "-0800"
        // gives -28800.
        if (digits.size() == 2)
            digits += QLatin1String("00");
        // Forms such as "+5" or "+123" are rejected, which makes the date invalid.
        if (digits.size() != 4)
            return false;
        const int v = digits.left(2).toInt() * 3600 + digits.mid(2).toInt() * 60;
        seconds = zone[0] == QLatin1Char('-') ? -v : v;
        return true;
    }
    // Hours from UTC; multiplied by 3600 below, so "EST" gives -18000 seconds. The lookup is
    // case-insensitive.
    static const QHash<QString, int> names = {{"gmt", 0}, {"ut", 0},   {"utc", 0},  {"z", 0},
                                              {"est", -5}, {"edt", -4}, {"cst", -6}, {"cdt", -5},
                                              {"mst", -7}, {"mdt", -6}, {"pst", -8}, {"pdt", -7}};
    const auto it = names.find(zone.toLower());
    seconds = it == names.end() ? 0 : *it * 3600;  // unknown names (military letters) count as UTC
    return true;
}

// Invalid for impossible fields such as 30 February or hour 24. Subtracting the offset turns local
// time into UTC: 10:00 at +02:00 is 08:00 UTC.
QDateTime MakeUtc(int y, int mo, int d, int h, int mi, int s, int offsetSeconds)
{
    const QDate date(y, mo, d);
    const QTime time(h, mi, s);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

} // namespace

QDateTime ParseFeedDate(const QString &input)
{
    const QString text = input.trimmed();
    // Groups: 1 year, 2 month, 3 day, 4 hour, 5 minute, 6 second, 7 zone. Missing time groups
    // capture empty and toInt gives 0, so a date alone reads as midnight UTC. The hyphens are
    // optional, so "20031231" matches, and a fraction is matched but dropped.
    static const QRegularExpression iso(
        QStringLiteral("^(\\d{4})-?(\\d{2})-?(\\d{2})(?:[Tt ](\\d{2}):?(\\d{2})(?::?(\\d{2})(?:[.,]\\d+)?)?\\s*"
                       "(Z|z|[+-]\\d{2}(?::?\\d{2})?)?)?$"));
    // Groups: 1 day, 2 month name, 3 year, 4 to 6 time, 7 zone; a leading weekday is matched and
    // ignored.
    static const QRegularExpression rfc822(
        QStringLiteral("^(?:[A-Za-z]+\\.?,?\\s*)?(\\d{1,2})[\\s-]+([A-Za-z]{3,})\\.?,?[\\s-]+(\\d{2,4})"
                       "(?:,?\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?\\s*([A-Za-z]{1,4}|[+-]\\d{2}:?\\d{2})?\\s*$"));
    int offset = 0;
    auto m = iso.match(text);
    if (m.hasMatch()) {
        if (!ZoneOffset(m.captured(7), offset))
            return {};
        return MakeUtc(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt(),
                       m.captured(5).toInt(), m.captured(6).toInt(), offset);
    }
    m = rfc822.match(text);
    if (m.hasMatch()) {
        int year = m.captured(3).toInt();
        // Two-digit years pivot at 50: "04" gives 2004, "49" gives 2049, "50" gives 1950.
        if (m.captured(3).size() == 2)
            year += year < 50 ? 2000 : 1900;
        const int month = MonthFromName(m.captured(2));
        if (month == 0 || !ZoneOffset(m.captured(7), offset))
            return {};
        return MakeUtc(year, month, m.captured(1).toInt(), m.captured(4).toInt(), m.captured(5).toInt(),
                       m.captured(6).toInt(), offset);
    }
    return {};
}

bool DecodeFeedText(const QByteArray &bytes, QString &out, const QByteArray &httpCharset)
{
    QByteArray name = httpCharset;
    if (name.isEmpty()) {
        // An explicit HTTP charset skips this check, so a byte-order mark cannot override it.
        // Here, decoding errors make the result false.
        if (auto bom = QStringConverter::encodingForData(bytes)) {
            QStringDecoder d(*bom, QStringDecoder::Flag::Default);
            out = d(bytes);
            return !d.hasError();
        }
        // The declaration is ASCII in every single-byte and multi-byte code page feeds use.
        static const QRegularExpression decl(QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([A-Za-z0-9._:-]+)[\"']"));
        // Only the first 512 bytes are searched, and the pattern is anchored at the start; a
        // document without a declaration is read as UTF-8.
        const auto m = decl.match(QString::fromLatin1(bytes.left(512)));
        name = m.hasMatch() ? m.captured(1).toLatin1() : QByteArray("UTF-8");
    }
    // Looked up by name; a name Qt does not know, such as a misspelt HTTP charset, makes the
    // result false.
    QStringDecoder d(name.constData());
    if (!d.isValid())
        return false;
    out = d(bytes);
    return true;
}

bool ParseFeed(const QByteArray &bytes, const QDateTime &parseTime, std::vector<TFeedItem> &items, QString *error,
               const QByteArray &httpCharset)
{
    // Cleared first, so a failed parse leaves no items; on success they are replaced all at once.
    items.clear();
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QString text;
    if (!DecodeFeedText(bytes, text, httpCharset))
        return fail(QStringLiteral("unknown encoding"));
    // The text is already decoded; a declaration naming another encoding must not be applied twice.
    static const QRegularExpression decl(QStringLiteral("^\\s*<\\?xml[^>]*\\?>"));
    text.remove(decl);

    THtmlEntityResolver resolver;
    QXmlStreamReader r(text);
    // The resolver is declared before the reader, so it outlives the reader that points to it.
    r.setEntityResolver(&resolver);
    bool rootSeen = false;
    std::vector<TFeedItem> parsed;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        const QStringView name = Local(r);
        // The first start element is the root. The container roots are only checked, and every
        // later start element is scanned, so items are found at any depth, such as under an RSS
        // channel.
        if (!rootSeen) {
            rootSeen = true;
            // An Atom entry document (RFC 4287, 4.1.2) reads as a feed of its one entry.
            const bool entryDocument = name == QLatin1String("entry");
            if (!entryDocument && name != QLatin1String("rss") && name != QLatin1String("RDF") &&
                name != QLatin1String("feed") && name != QLatin1String("channel"))
                return fail(QStringLiteral("not a feed: root element %1").arg(name.toString()));
            // An entry root falls through and is read as an item.
            if (!entryDocument)
                continue;
        }
        if (name == QLatin1String("item") || name == QLatin1String("entry")) {
            TItemFields f;
            ReadItem(r, f);
            // An item cut short by an XML error is not kept.
            if (r.hasError())
                break;
            if (!f.HasLink)
                f.Item.Link = f.Guid;
            if (f.Item.Description.isEmpty())
                f.Item.Description = f.Content;
            // Published, then updated, then created, then the time of parsing in UTC, so every
            // item has a date.
            f.Item.PubDate = f.Published.isValid() ? f.Published
                             : f.Updated.isValid() ? f.Updated
                             : f.Created.isValid() ? f.Created
                                                   : parseTime.toUTC();
            parsed.push_back(std::move(f.Item));
        }
    }
    // A feed broken after some complete items still gives those; one that
    // breaks before any is unreadable.
    if (r.hasError() && (parsed.empty() || !rootSeen))
        return fail(r.errorString());
    if (!rootSeen)
        return fail(QStringLiteral("empty document"));
    items = std::move(parsed);
    return true;
}

} // namespace gb
