/*
 * Parses the update description into commands and derives the two keys by which a command is
 * known. Both ParseCommands overloads wrap their input in a stream reader and hand it to
 * ReadCommands, which fills a local list and moves it out only on success. UpdateUrlKey gives the
 * URL form kept in the key store and in the thread's known list; UpdateFileName gives the name a
 * downloaded file is stored under.
 */
#include "update/update_commands.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QXmlStreamReader>

namespace gb {
namespace {

// Existing update files rely on this reading: absent or exactly "no" is
// true, anything else (also "yes") false.
bool FlagAttribute(const QXmlStreamAttributes &a, const char *name)
{
    const QLatin1String key(name);
    // The comparison is case-sensitive, so bold="No" and bold="yes" are both false, while a
    // missing bold attribute is true.
    return !a.hasAttribute(key) || a.value(key) == QLatin1String("no");
}

QString Attribute(const QXmlStreamAttributes &a, const char *name) { return a.value(QLatin1String(name)).toString(); }

} // namespace

QString UpdateUrlKey(const QString &url)
{
    bool ascii = true;
    for (const QChar c : url)
        ascii = ascii && c.unicode() < 0x80;
    // Plain ASCII comes back unchanged, so keys written on earlier runs match without conversion.
    if (ascii)
        return url;
    QStringEncoder encode("windows-1252", QStringConverter::Flag::Stateless);
    QStringDecoder decode("windows-1252", QStringConverter::Flag::Stateless);
    QString out;
    out.reserve(url.size());
    for (const char32_t c : QStringView(url).toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        // A code point is kept when it survives a round trip through Windows-1252: "é" does and
        // stays, "ł" does not, so its UTF-8 bytes C5 82 become "%C5%82".
        const bool kept = c < 0x80 || QString(decode(QByteArray(encode(one)))) == one;
        out += kept ? one : QString::fromLatin1(one.toUtf8().toPercentEncoding());
    }
    return out;
}

QString UpdateFileName(const QString &url)
{
    QString s = url;
    s.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return s.mid(s.lastIndexOf(QLatin1Char('\\')) + 1);
}

namespace {

bool ReadCommands(QXmlStreamReader &r, TUpdateCommands &out, QString &error)
{
    // Cleared first, so a failed parse leaves out empty and error set.
    out.clear();
    error.clear();
    const QString invalid = QStringLiteral("Invalid XML file structure");
    TUpdateCommands commands;
    bool structure = true;
    if (!r.readNextStartElement() || r.name() != QLatin1String("items")) {
        structure = false;
    } else {
        // Children of "items" other than "item" are skipped whole, with their content.
        while (structure && r.readNextStartElement()) {
            if (r.name() != QLatin1String("item")) {
                r.skipCurrentElement();
                continue;
            }
            TUpdateCommand c;
            // One bit per required child: command 1, url 2, caption 4, imagesize 8; all four make
            // 15, and a repeated child just overwrites the earlier value.
            int seen = 0;
            while (r.readNextStartElement()) {
                const QStringView name = r.name();
                if (name == QLatin1String("command")) {
                    c.Command = r.readElementText().toLower();
                    seen |= 1;
                } else if (name == QLatin1String("url")) {
                    c.Url = r.readElementText();
                    seen |= 2;
                } else if (name == QLatin1String("caption")) {
                    const QXmlStreamAttributes a = r.attributes();
                    c.LabelPosition = Attribute(a, "labelposition");
                    c.FontColor = Attribute(a, "fontcolor");
                    c.LabelX = Attribute(a, "labelx");
                    c.LabelY = Attribute(a, "labely");
                    c.FontBg = Attribute(a, "fontbg");
                    c.Transparent = FlagAttribute(a, "transparent");
                    c.Antialiased = FlagAttribute(a, "antialiased");
                    c.Shadow = FlagAttribute(a, "shadow");
                    c.FontName = Attribute(a, "fontname");
                    c.Italic = FlagAttribute(a, "italic");
                    c.Bold = FlagAttribute(a, "bold");
                    c.FontSize = Attribute(a, "fontsize");
                    c.Caption = r.readElementText();
                    seen |= 4;
                } else if (name == QLatin1String("imagesize")) {
                    c.ImagePos = Attribute(r.attributes(), "position");
                    c.ImageSize = r.readElementText();
                    seen |= 8;
                } else {
                    r.skipCurrentElement();
                }
            }
            // A parser error leaves the loop and is reported below with the parser's message.
            if (r.hasError())
                break;
            if (seen != 15) {
                structure = false;
                break;
            }
            // Derived after the item is read, so the file name follows the item's last "url".
            c.FileName = UpdateFileName(c.Url);
            commands.push_back(std::move(c));
        }
    }
    if (structure && !r.hasError()) {
        // Whatever follows the root must still be well-formed.
        while (!r.atEnd())
            r.readNext();
    }
    if (r.hasError()) {
        error = invalid + QStringLiteral("\r\n") + r.errorString();
        return false;
    }
    if (!structure) {
        error = invalid;
        return false;
    }
    out = std::move(commands);
    return true;
}

} // namespace

bool ParseCommands(const QString &xml, TUpdateCommands &out, QString &error)
{
    QXmlStreamReader r(xml);
    return ReadCommands(r, out, error);
}

bool ParseCommands(const QByteArray &xml, TUpdateCommands &out, QString &error)
{
    QXmlStreamReader r(xml);
    return ReadCommands(r, out, error);
}

} // namespace gb
