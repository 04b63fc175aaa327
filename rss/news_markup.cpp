/*
 * Cuts untrusted feed HTML down to a small, bounded subset that QTextDocument can lay out.
 * TBounder reads the input once. It keeps text, entity references and the elements listed in
 * kRules without their attributes. It drops comments, declarations and unlisted tags, and it skips
 * the content of elements marked Skip entirely. It counts text characters, elements and lines
 * against TNewsBounds, caps nesting at kNewsMaxDepth and collapses blanks to one space. When the
 * text is full it writes an ellipsis and stops. Elements it writes are kept on a stack and closed
 * by their end tag or at the end.
 */
#include "rss/news_markup.h"

#include <QList>

#include <algorithm>

namespace gb {
namespace {

// Keep: an inline element; Block: one that starts a line; Break: a line break; Space: a word gap,
// as between table cells; Skip: the element and all its content are dropped.
enum class TKind { Keep, Block, Break, Space, Skip };

struct TTagRule {
    const char *name;
    TKind kind;
    const char *as;  // the element written for a kept one; null: the same name
};

// Kept elements lose their attributes, so no style sheet, picture or link
// reaches the renderer. Headings become paragraphs: the title is the box's
// heading, and forty lines of heading type would fill a screen. Sectioning
// and table elements become blocks so their text does not run together.
// Elements not listed are dropped, their text kept.
constexpr TTagRule kRules[] = {
    {"b", TKind::Keep, nullptr},          {"strong", TKind::Keep, nullptr},  {"i", TKind::Keep, nullptr},
    {"em", TKind::Keep, nullptr},         {"u", TKind::Keep, nullptr},       {"s", TKind::Keep, nullptr},
    {"strike", TKind::Keep, nullptr},     {"del", TKind::Keep, "s"},         {"ins", TKind::Keep, "u"},
    {"big", TKind::Keep, nullptr},        {"small", TKind::Keep, nullptr},   {"sub", TKind::Keep, nullptr},
    {"sup", TKind::Keep, nullptr},        {"code", TKind::Keep, nullptr},    {"tt", TKind::Keep, nullptr},
    {"kbd", TKind::Keep, nullptr},        {"samp", TKind::Keep, nullptr},    {"var", TKind::Keep, nullptr},
    {"cite", TKind::Keep, nullptr},       {"dfn", TKind::Keep, nullptr},     {"p", TKind::Block, nullptr},
    {"div", TKind::Block, nullptr},       {"blockquote", TKind::Block, nullptr}, {"h1", TKind::Block, "p"},
    {"h2", TKind::Block, "p"},            {"h3", TKind::Block, "p"},         {"h4", TKind::Block, "p"},
    {"h5", TKind::Block, "p"},            {"h6", TKind::Block, "p"},     {"ul", TKind::Block, nullptr},
    {"ol", TKind::Block, nullptr},        {"li", TKind::Block, nullptr},     {"dl", TKind::Block, nullptr},
    {"dt", TKind::Block, nullptr},        {"dd", TKind::Block, nullptr},     {"pre", TKind::Block, "p"},
    {"center", TKind::Block, "div"},      {"section", TKind::Block, "div"},  {"article", TKind::Block, "div"},
    {"header", TKind::Block, "div"},      {"footer", TKind::Block, "div"},   {"aside", TKind::Block, "div"},
    {"nav", TKind::Block, "div"},         {"main", TKind::Block, "div"},     {"figure", TKind::Block, "div"},
    {"figcaption", TKind::Block, "div"},  {"address", TKind::Block, "div"},  {"table", TKind::Block, "div"},
    {"tr", TKind::Block, "div"},          {"caption", TKind::Block, "div"},  {"br", TKind::Break, nullptr},
    {"hr", TKind::Break, "br"},           {"td", TKind::Space, nullptr},     {"th", TKind::Space, nullptr},
    // Their content is code, style or another document, never text of the item.
    {"script", TKind::Skip, nullptr},     {"style", TKind::Skip, nullptr},   {"title", TKind::Skip, nullptr},
    {"noscript", TKind::Skip, nullptr},   {"iframe", TKind::Skip, nullptr},  {"object", TKind::Skip, nullptr},
    {"applet", TKind::Skip, nullptr},     {"template", TKind::Skip, nullptr}, {"svg", TKind::Skip, nullptr},
    {"math", TKind::Skip, nullptr},       {"textarea", TKind::Skip, nullptr}, {"select", TKind::Skip, nullptr},
    {"noembed", TKind::Skip, nullptr},    {"noframes", TKind::Skip, nullptr}, {"xmp", TKind::Skip, nullptr},
};

// A linear search over lower-case names; Markup lower-cases a tag first. Close looks up the name
// as written, so a heading written as "p" still counts as a block.
const TTagRule *FindRule(const QString &name)
{
    for (const TTagRule &r : kRules)
        if (name == QLatin1String(r.name))
            return &r;
    return nullptr;
}

// HTML's blank characters only; a no-break space or other Unicode space stays as text.
bool IsSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
           c == QLatin1Char('\f');
}

bool IsAsciiLetter(QChar c) { return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')); }
bool IsAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool IsHexDigit(QChar c)
{
    return IsAsciiDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Length of an entity reference at s[i] ("&amp;", "&#233;", "&#xE9;"), 0 when none.
qsizetype EntityLength(QStringView s, qsizetype i)
{
    qsizetype j = i + 1;
    const qsizetype n = s.size();
    if (j < n && s[j] == QLatin1Char('#')) {
        ++j;
        const bool hex = j < n && (s[j] == QLatin1Char('x') || s[j] == QLatin1Char('X'));
        if (hex)
            ++j;
        const qsizetype start = j;
        while (j < n && j - start < 7 && (hex ? IsHexDigit(s[j]) : IsAsciiDigit(s[j])))
            ++j;
        if (j == start)
            return 0;
    } else {
        const qsizetype start = j;
        while (j < n && j - start < 32 && (IsAsciiLetter(s[j]) || (j > start && IsAsciiDigit(s[j]))))
            ++j;
        if (j == start)
            return 0;
    }
    // The length counts from '&' to ';' inclusive.
    return j < n && s[j] == QLatin1Char(';') ? j + 1 - i : 0;
}

// Used once: constructed over the input and Run called a single time.
class TBounder {
public:
    TBounder(QStringView in, TNewsBounds bounds) : in_(in), bounds_(bounds) {}

    QString Run()
    {
        // Only a capacity hint; the output may grow past it, since an entity counts as one
        // character.
        out_.reserve(static_cast<qsizetype>(std::min<qsizetype>(in_.size(), bounds_.Text * 4)) + 16);
        const qsizetype n = in_.size();
        qsizetype i = 0;
        while (i < n && !stopped_) {
            const QChar c = in_[i];
            if (c == QLatin1Char('<')) {
                i = Markup(i);
            } else if (c == QLatin1Char('&')) {
                // A valid reference is passed on as it is and counts as one character; a bare '&'
                // becomes "&amp;".
                const qsizetype len = EntityLength(in_, i);
                if (len > 0)
                    Text(in_.mid(i, len));
                else
                    Text(u"&amp;");
                i += len > 0 ? len : 1;
            } else if (IsSpace(c)) {
                // Blanks are not written now; FlushSpace writes at most one space before the next
                // text or inline element.
                pendingSpace_ = true;
                ++i;
            } else if (c == QLatin1Char('>')) {
                // A stray '>' is escaped so the output stays well formed.
                Text(u"&gt;");
                ++i;
            } else {
                // A surrogate pair stays together: it is one character.
                const qsizetype len = c.isHighSurrogate() && i + 1 < n && in_[i + 1].isLowSurrogate() ? 2 : 1;
                Text(in_.mid(i, len));
                i += len;
            }
        }
        // Runs after a stop as well, so cut-off output still has every open element closed.
        while (!open_.isEmpty())
            Close(open_.size() - 1);
        return out_;
    }

private:
    // Counts one character of text; false, with the ellipsis written, once the text is full.
    bool Room()
    {
        // Once stopped, nothing more is counted and the ellipsis is never written twice.
        if (stopped_)
            return false;
        if (text_ >= bounds_.Text) {
            out_ += QChar(0x2026);
            stopped_ = true;
            return false;
        }
        ++text_;
        return true;
    }

    // Writes the space that blanks before this point left, collapsed to one.
    void FlushSpace()
    {
        // No space at a line start, so text after a block start or a <br> begins with a word; the
        // space itself counts as a character.
        if (pendingSpace_ && !atLineStart_ && Room())
            out_ += QLatin1Char(' ');
        pendingSpace_ = false;
    }

    void Text(QStringView t)
    {
        FlushSpace();
        if (!Room())
            return;
        out_ += t;
        atLineStart_ = false;
    }

    // A space between the text before and after, as a table cell gives.
    void Space() { pendingSpace_ = true; }

    // A pending blank before a line break is dropped.
    void LineBreak()
    {
        pendingSpace_ = false;
        atLineStart_ = true;
    }

    // Each budget is used up only when it has room left.
    bool ElementRoom()
    {
        if (elements_ >= bounds_.Elements)
            return false;
        ++elements_;
        return true;
    }

    bool LineRoom()
    {
        if (lines_ >= bounds_.Lines)
            return false;
        ++lines_;
        return true;
    }

    // Checks in order: nesting depth, the line budget for blocks, then the element budget. A block
    // over the line budget becomes a space, so words in "a</p><p>b" stay apart; a refused element
    // is dropped and its text kept.
    void Open(const QString &name, bool block)
    {
        if (open_.size() >= kNewsMaxDepth)
            return;
        if (block && !LineRoom()) {
            Space();
            return;
        }
        if (!ElementRoom())
            return;
        if (!block)
            FlushSpace();  // "a <b>b</b>" keeps its space outside the bold text
        // FlushSpace may just have hit the text bound; then no tag is written.
        if (stopped_)
            return;
        out_ += QLatin1Char('<') + name + QLatin1Char('>');
        open_.append(name);
        if (block)
            LineBreak();
    }

    // Closes everything from the top of the stack down to index, innermost first, so the misnested
    // "<b><i>x</b>" writes "</i></b>".
    void Close(qsizetype index)
    {
        bool block = false;
        while (open_.size() > index) {
            const QString name = open_.takeLast();
            const TTagRule *rule = FindRule(name);
            block = block || (rule && rule->kind == TKind::Block);
            out_ += QLatin1String("</") + name + QLatin1Char('>');
        }
        // A block closed along with an outer element ends its line as its
        // own end tag does, so the output reads back the same.
        if (block)
            LineBreak();
    }

    // Closes the innermost open element of that name and all inside it; an end tag with no open
    // match is ignored.
    void CloseNamed(const QString &name, bool block)
    {
        for (qsizetype k = open_.size() - 1; k >= 0; --k) {
            if (open_[k] == name) {
                Close(k);
                if (block)
                    LineBreak();
                return;
            }
        }
    }

    // Handles the markup starting with '<' at i; returns where reading goes on.
    qsizetype Markup(qsizetype i)
    {
        const qsizetype n = in_.size();
        // A comment is skipped to its "-->"; one with no end stops reading, dropping the rest of
        // the input.
        if (in_.mid(i).startsWith(QLatin1String("<!--"))) {
            const qsizetype end = in_.indexOf(QLatin1String("-->"), i + 4);
            return Stop(end, end + 3);
        }
        const bool closing = i + 1 < n && in_[i + 1] == QLatin1Char('/');
        const qsizetype nameStart = i + (closing ? 2 : 1);
        // Tested after the comment check: "<!DOCTYPE ...>" and "<?xml ...?>" are skipped to the
        // next '>'.
        if (i + 1 < n && (in_[i + 1] == QLatin1Char('!') || in_[i + 1] == QLatin1Char('?'))) {
            const qsizetype end = in_.indexOf(QLatin1Char('>'), i + 2);
            return Stop(end, end + 1);
        }
        // A '<' not followed by a letter, as in "a < b", is text and is escaped.
        if (nameStart >= n || !IsAsciiLetter(in_[nameStart])) {
            Text(u"&lt;");
            return i + 1;
        }
        qsizetype j = nameStart;
        while (j < n && !IsSpace(in_[j]) && in_[j] != QLatin1Char('/') && in_[j] != QLatin1Char('>'))
            ++j;
        // Lower-cased so "<B>" and "<b>" share a rule.
        const QString name = in_.mid(nameStart, j - nameStart).toString().toLower();
        // The tag's end: attribute values in quotes may hold '>'.
        bool afterEquals = false;
        // Scans to the tag's closing '>'. A quote counts as opening a value only when it follows
        // '=', blanks allowed between them, so in <a title="x>y"> the inner '>' is skipped.
        while (j < n && in_[j] != QLatin1Char('>')) {
            const QChar c = in_[j];
            if (afterEquals && (c == QLatin1Char('"') || c == QLatin1Char('\''))) {
                const qsizetype q = in_.indexOf(c, j + 1);
                // An unclosed quote or an unclosed tag ends the text, as Stop does for any markup
                // that runs to the end.
                if (q < 0)
                    return Stop(-1, 0);
                j = q + 1;
                afterEquals = false;
                continue;
            }
            if (c == QLatin1Char('='))
                afterEquals = true;
            else if (!IsSpace(c))
                afterEquals = false;
            ++j;
        }
        if (j >= n)
            return Stop(-1, 0);
        // "<b/>" opens nothing for Keep and Block; "<br/>" is still a break.
        const bool selfClosing = j > nameStart && in_[j - 1] == QLatin1Char('/');
        const qsizetype next = j + 1;

        const TTagRule *rule = FindRule(name);
        // An unlisted tag is dropped and reading goes on after it, so its text is kept.
        if (!rule)
            return next;
        // The written name: "h2" is written as "p", "del" as "s". The end tag looks up the same
        // written name, so "</h2>" closes that "p".
        const QString as = rule->as ? QString::fromLatin1(rule->as) : name;
        switch (rule->kind) {
        case TKind::Keep:
        case TKind::Block:
            if (closing)
                CloseNamed(as, rule->kind == TKind::Block);
            else if (!selfClosing)
                Open(as, rule->kind == TKind::Block);
            break;
        case TKind::Break:
            if (closing)
                break;
            // Over the line budget a break becomes a space; otherwise it needs an element and one
            // text character, and "<br>" is written unclosed.
            if (!LineRoom()) {
                Space();
            } else if (ElementRoom() && Room()) {
                out_ += QLatin1String("<br>");
                LineBreak();
            }
            break;
        // Both the start and the end tag of a cell give a word gap.
        case TKind::Space:
            Space();
            break;
        case TKind::Skip: {
            if (closing || selfClosing)
                break;
            // The matching end tag is searched without regard to case from after the start tag, so
            // "<script>...</SCRIPT>" is skipped whole; with no end tag the rest of the input is
            // dropped.
            const qsizetype end = in_.indexOf(QLatin1String("</") + name, next, Qt::CaseInsensitive);
            if (end < 0)
                return Stop(-1, 0);
            const qsizetype close = in_.indexOf(QLatin1Char('>'), end);
            return Stop(close, close + 1);
        }
        }
        return next;
    }

    // found < 0: the markup runs to the end of the input, which ends the text.
    qsizetype Stop(qsizetype found, qsizetype next)
    {
        if (found < 0) {
            stopped_ = true;
            return in_.size();
        }
        return next;
    }

    // A view only: the input must outlive the bounder, which BoundNewsMarkup ensures by running it
    // in one expression.
    QStringView in_;
    TNewsBounds bounds_;
    QString out_;
    // Names as written of the open elements, innermost last.
    QList<QString> open_;
    // Characters counted against bounds_.Text: text, entities, written spaces and line breaks.
    int text_ = 0;
    int elements_ = 0;
    int lines_ = 0;
    bool pendingSpace_ = false;
    // True at the start, so leading blanks in the input are dropped.
    bool atLineStart_ = true;
    bool stopped_ = false;
};

} // namespace

QString BoundNewsMarkup(QStringView html, TNewsBounds bounds)
{
    return TBounder(html, bounds).Run();
}

} // namespace gb
