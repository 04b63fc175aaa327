/*
 * Keeps the source and translation pairs of a language table's "Screen Saver" section and looks
 * texts up in them; Translate returns text unchanged until Build has run.
 */
#include "package/language.h"

namespace gb {
namespace {
// Each pair takes one table line, so a line break inside a text is written as this token on both
// sides.
const QByteArray kLineBreakToken = "#13";
}

void TLanguage::Build(const QByteArray &table)
{
    sources_.clear();
    translations_.clear();
    built_ = true;
    QByteArray section;
    // Lines end in CR LF, LF or CR; empty lines name the empty section.
    QByteArray normalised = table;
    normalised.replace("\r\n", "\n");
    normalised.replace('\r', '\n');
    const QList<QByteArray> lines = normalised.split('\n');
    for (const QByteArray &line : lines) {
        // Splits at the first '=', so a translation may hold '='. A line without one names the
        // section, compared whole with no trimming.
        const int eq = line.indexOf('=');
        if (eq < 0) {
            section = line;
            continue;
        }
        if (section == "Screen Saver") {
            sources_.append(line.left(eq));
            translations_.append(line.mid(eq + 1));
        }
    }
}

QByteArray TLanguage::Translate(const QByteArray &text) const
{
    if (!built_)
        return text;
    QByteArray key = text;
    key.replace("\r\n", kLineBreakToken);
    key.replace('\r', kLineBreakToken);
    key.replace('\n', kLineBreakToken);
    // When a source appears twice, the first pair wins.
    const qsizetype i = sources_.indexOf(key);
    if (i < 0)
        return text;
    QByteArray out = translations_[i];
    out.replace(kLineBreakToken, "\r\n");
    return out;
}

} // namespace gb
