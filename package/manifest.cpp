/*
 * Reads a JSON manifest into TPackageContent for the package builder, checking every value and
 * reporting errors in the author's terms. Any fault throws ManifestError through Fail; Guarded
 * catches it and turns it into a false result with a message, after resetting content and info.
 * Load walks the root in a fixed order (header, strings, single pictures, items with folder
 * expansion, masks, sounds, melodies, overlay artwork, named data) and finishes with cross-checks.
 * TManifestInfo, when given, collects input files, pictures and skipped folder entries; other
 * functions drop broken pictures, build a manifest for a folder slideshow, list warnings and dump
 * a saver as text.
 */
#include "package/manifest.h"

#include "package/fields.h"
#include "package/named_data.h"
#include "package/reader.h"
#include "platform/ansi.h"
#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextStream>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <sys/stat.h>

namespace gb {
namespace {

// The only exception Guarded catches; any other exception passes through the load.
struct ManifestError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// CaptionOf cuts generated captions to this many characters.
constexpr int kLabelCaptionMax = 250; // bytes of package text

// Every manifest error passes here; being noreturn lets value-returning checks end with a call to
// it.
[[noreturn]] void Fail(const QString &message) { throw ManifestError(message.toStdString()); }

// Package text is Windows-1252; a character it cannot hold is an author error.
QByteArray Ansi(const QString &text, const QString &where)
{
    bool complete = false;
    // complete turns false when any character had to be replaced with '?'.
    QByteArray bytes = ToAnsi(text, TAnsiUnmappable::Question, &complete);
    if (!complete)
        Fail(QStringLiteral("%1: \"%2\" has characters that Windows-1252 cannot hold").arg(where, text));
    return bytes;
}

// dir is the folder manifest file names resolve against; info may be null when the caller does not
// want the records.
struct Context {
    QDir dir;
    TManifestInfo *info;
};

// How a JSON value looks in a message.
QString Shown(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Whole numbers below 1e18 print without a fraction or exponent: 3.0 shows as 3, 2.5 as
        // 2.5.
        return std::abs(d) < 1e18 && d == std::floor(d) ? QString::number(qint64(d)) : QString::number(d, 'g', 15);
    }
    case QJsonValue::String:
        return QLatin1Char('"') + v.toString() + QLatin1Char('"');
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    default:
        return QStringLiteral("null");
    }
}

// Whether a and b differ by at most one inserted, removed or changed
// character, letter case aside: a likely typing slip.
bool OneSlipApart(const QString &a, const QString &b)
{
    // Example: "DefSecond" and "DefSeconds" share the prefix "defsecond"; the rest is "" and "s",
    // and dropping one character from the longer leaves both empty, so they are one slip apart.
    // "LabelX" and "LabelY" differ in one last character; equal strings count as well.
    const QString x = a.toCaseFolded(), y = b.toCaseFolded();
    if (std::abs(x.size() - y.size()) > 1)
        return false;
    qsizetype i = 0;
    while (i < x.size() && i < y.size() && x[i] == y[i])
        ++i;
    // After the first difference the rest must match with one character
    // skipped in the longer word, or in both for a change.
    const QStringView xs = QStringView(x).mid(i), ys = QStringView(y).mid(i);
    if (x.size() == y.size())
        return xs.size() <= 1 || xs.mid(1) == ys.mid(1);
    // With unequal lengths the extra character must sit at the first difference in the longer
    // word.
    return x.size() > y.size() ? xs.mid(1) == ys : ys.mid(1) == xs;
}

// " (did you mean "Name"?)" for a name one slip away from a known one, else
// nothing. A name that differs only in case is preferred.
QString DidYouMean(const QString &key, const QStringList &known)
{
    // A case-only match is looked for over the whole list first, so it wins over a slip match that
    // comes earlier in it.
    for (const QString &k : known)
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return QStringLiteral(" (did you mean \"%1\"?)").arg(k);
    for (const QString &k : known)
        if (OneSlipApart(key, k))
            return QStringLiteral(" (did you mean \"%1\"?)").arg(k);
    return {};
}

// "where: unknown WHAT "key"", with a suggestion when one fits.
[[noreturn]] void FailUnknown(const QString &where, const char *what, const QString &key, const QStringList &known)
{
    // An empty where leaves out the prefix, as for unknown root entries. Example: header: unknown
    // field "DefSecond" (did you mean "DefSeconds"?).
    Fail(QStringLiteral("%1unknown %2 \"%3\"%4")
             .arg(where.isEmpty() ? QString() : where + QStringLiteral(": "), QLatin1String(what), key,
                  DidYouMean(key, known)));
}

QString RangeText(int64_t lo, int64_t hi, bool orMinusOne)
{
    return (orMinusOne ? QStringLiteral("-1 or ") : QString()) + QStringLiteral("%1 to %2").arg(lo).arg(hi);
}

// A JSON number that is a whole number from lo to hi (or -1 when orMinusOne);
// a fraction, a number out of range or any other type is an author error.
int64_t WholeNumber(const QJsonValue &v, int64_t lo, int64_t hi, const QString &at, bool orMinusOne = false)
{
    // Checks run in order type, whole number, range, so each message names the first thing wrong.
    // Example: DefSeconds of 0 gives "header.DefSeconds: 0 is out of range (allowed: 1 to 1000)".
    const QString allowed = RangeText(lo, hi, orMinusOne);
    if (!v.isDouble())
        Fail(QStringLiteral("%1: expected a whole number from %2, not %3").arg(at, allowed, Shown(v)));
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::floor(d))
        Fail(QStringLiteral("%1: %2 is not a whole number (allowed: %3)").arg(at, Shown(v), allowed));
    // -1 is accepted apart from lo..hi only when orMinusOne is set.
    if (!((d >= double(lo) && d <= double(hi)) || (orMinusOne && d == -1)))
        Fail(QStringLiteral("%1: %2 is out of range (allowed: %3)").arg(at, Shown(v), allowed));
    return v.toInteger();
}

QString Text(const QJsonValue &v, const QString &at)
{
    if (!v.isString())
        Fail(QStringLiteral("%1: expected text, not %2").arg(at, Shown(v)));
    return v.toString();
}

bool Boolean(const QJsonValue &v, const QString &at)
{
    if (!v.isBool())
        Fail(QStringLiteral("%1: expected true or false, not %2").arg(at, Shown(v)));
    return v.toBool();
}

QJsonObject Object(const QJsonValue &v, const QString &at)
{
    if (!v.isObject())
        Fail(QStringLiteral("%1: expected an object {...}, not %2").arg(at, Shown(v)));
    return v.toObject();
}

QJsonArray Array(const QJsonValue &v, const QString &at)
{
    if (!v.isArray())
        Fail(QStringLiteral("%1: expected an array [...], not %2").arg(at, Shown(v)));
    return v.toArray();
}

// The absolute path of a file the manifest names, checked to be a readable,
// non-empty regular file. (The reader takes a block whose sizes are both 0
// for "the rest of the file", so an empty item would show other bytes.)
QString CheckedFile(const Context &ctx, const QString &name, const QString &where)
{
    // A relative name resolves against the manifest folder; an absolute name is kept as given.
    const QString path = QDir::cleanPath(ctx.dir.absoluteFilePath(name));
    const QFileInfo fi(path);
    QFile f;
    QString why;
    // The reason shown is the one OpenRegularFile reports.
    if (!OpenRegularFile(f, path, &why))
        Fail(QStringLiteral("%1: cannot read \"%2\": %3").arg(where, path, why));
    if (fi.size() == 0)
        Fail(QStringLiteral("%1: \"%2\" is empty").arg(where, path));
    // Each call appends the path, so a file named by two entries is listed twice.
    if (ctx.info)
        ctx.info->inputFiles.append(path);
    return path;
}

// The "file" of an entry: its name as written, refused when missing.
QString FileName(const QJsonObject &o, const QString &where)
{
    if (!o.contains(QLatin1String("file")))
        Fail(where + QStringLiteral(": no \"file\" given"));
    const QString name = Text(o.value(QLatin1String("file")), where + QStringLiteral(".file"));
    if (name.isEmpty())
        Fail(where + QStringLiteral(": \"file\" is empty"));
    return name;
}

QByteArray ReadFile(const Context &ctx, const QString &name, const QString &where)
{
    QFile f;
    QString why;
    // CheckedFile checks and records the file; it is then opened again to read its bytes.
    const QString path = CheckedFile(ctx, name, where);
    if (!OpenRegularFile(f, path, &why))
        Fail(QStringLiteral("%1: cannot read \"%2\": %3").arg(where, path, why));
    return f.readAll();
}

// The block holds the file's path, size and compression choice, not its bytes.
TPackBlock FileBlock(const Context &ctx, const QString &name, const QString &where, bool compress)
{
    TPackBlock b;
    b.path = CheckedFile(ctx, name, where);
    b.fileSize = QFileInfo(b.path).size();
    b.compress = compress;
    return b;
}

void NotePicture(const Context &ctx, TManifestPicture::Kind kind, int index, const QString &where, const QString &path,
                 const QByteArray &ext, bool fromFolder = false)
{
    if (ctx.info)
        ctx.info->pictures.push_back({kind, index, where, path, QString::fromLatin1(ext), fromFolder});
}

QByteArray ExtOf(const QString &file, const QStringList &allowed, const QString &where)
{
    const QString suffix = QFileInfo(file).suffix();
    const QString ext = QLatin1Char('.') + suffix.toUpper();
    // allowed holds upper-case names with a dot; only the last suffix counts, so "a.tar.gz" is
    // judged by ".GZ".
    if (suffix.isEmpty() || !allowed.contains(ext))
        Fail(QStringLiteral("%1: unknown extension of \"%2\" (known: %3)")
                 .arg(where, file, allowed.join(QLatin1Char(' ')).toLower()));
    // The returned extension keeps the file's own case: "Photo.jpg" gives ".jpg".
    return ("." + QFileInfo(file).suffix()).toLatin1();
}

uint32_t ColourValue(const QJsonValue &v, const QString &where)
{
    if (v.isString()) {
        // "#RRGGBB" as in web colours, stored as 0x00BBGGRR.
        static const QRegularExpression web(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
        const QString s = v.toString();
        if (!web.match(s).hasMatch())
            Fail(QStringLiteral("%1: colour \"%2\" is not #RRGGBB").arg(where, s));
        const uint32_t rgb = s.mid(1).toUInt(nullptr, 16);
        // Swaps red and blue: "#FF8000" reads as 0xFF8000 and is stored as 0x0080FF.
        return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    }
    if (!v.isDouble())
        Fail(QStringLiteral("%1: a colour is \"#RRGGBB\" or a number from 0 to 16777215 (0x00BBGGRR), not %2")
                 .arg(where, Shown(v)));
    // A number is taken as the stored 0x00BBGGRR value itself, with no swap.
    return uint32_t(WholeNumber(v, 0, 0xFFFFFF, where));
}

QByteArray EffectList(const QJsonValue &v, const QString &where)
{
    if (v.isString() && v.toString() == QLatin1String("all")) {
        QByteArray all;
        // "all" gives the bytes 1 to 120 in order.
        for (int i = 1; i <= 120; ++i)
            all.append(char(i));
        return all;
    }
    if (!v.isArray())
        Fail(where + QStringLiteral(": an effect list is an array of numbers 1..120 or \"all\""));
    QList<int> numbers;
    const QJsonArray list = v.toArray();
    for (int i = 0; i < list.size(); ++i) {
        const QJsonValue e = list[i];
        // Each entry must be a whole number from 1 to 120; the message gives its place in the
        // array.
        if (!e.isDouble() || e.toDouble() != std::floor(e.toDouble()) || e.toDouble() < 1 || e.toDouble() > 120)
            Fail(QStringLiteral("%1[%2]: %3: effect numbers run from 1 to 120").arg(where).arg(i).arg(Shown(e)));
        const int n = e.toInt();
        if (!numbers.contains(n))
            numbers.append(n);
    }
    // Duplicates were dropped and the list is sorted: [5, 3, 5] is stored as the bytes 3, 5.
    std::sort(numbers.begin(), numbers.end());
    QByteArray list8;
    for (int n : numbers)
        list8.append(char(n));
    return list8;
}

// Sets record fields from obj by name through the field table. Keys in extraKeys belong to the
// caller and are passed over; an unknown key fails with a suggestion drawn from the table and
// extraKeys; computed, when given, names fields a manifest may not set. QJsonObject iterates keys
// in sorted order, so the first bad key alphabetically is the one reported.
template <typename R>
void SetFields(R &record, const std::vector<TFieldDef<R>> &fields, const QJsonObject &obj, const QString &where,
               const QStringList &extraKeys, bool (*computed)(const char *))
{
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        const QString key = it.key();
        if (extraKeys.contains(key))
            continue;
        const TFieldDef<R> *def = nullptr;
        for (const auto &f : fields)
            if (key == QLatin1String(f.name))
                def = &f;
        if (!def) {
            QStringList known = extraKeys;
            for (const auto &f : fields)
                known.append(QLatin1String(f.name));
            FailUnknown(where, "field", key, known);
        }
        if (computed && computed(def->name))
            Fail(QStringLiteral("%1: \"%2\" is computed by the builder").arg(where, key));
        const QJsonValue v = it.value();
        const QString at = where + QLatin1Char('.') + key;
        std::visit(
            [&](auto member) {
                using T = std::remove_cvref_t<decltype(record.*member)>;
                // The conversion follows the member's type, chosen at compile time for each
                // alternative of the variant.
                if constexpr (std::is_same_v<T, bool>) {
                    record.*member = Boolean(v, at);
                } else if constexpr (std::is_same_v<T, QByteArray>) {
                    // ItemEffects is a byte list of effect numbers, not text, so it takes the
                    // effect list form.
                    if (key == QLatin1String("ItemEffects"))
                        record.*member = EffectList(v, at);
                    else
                        record.*member = Ansi(Text(v, at), at);
                } else if constexpr (std::is_same_v<T, uint32_t>) {
                    // Colour fields also take "#RRGGBB"; other unsigned fields take any whole
                    // number that fits 32 bits.
                    record.*member = def->colour ? ColourValue(v, at) : uint32_t(WholeNumber(v, 0, UINT32_MAX, at));
                } else if (def->range.isSet()) {
                    // A signed field with a closed set of codes is held to it, -1 included where
                    // the table allows it.
                    record.*member = int32_t(WholeNumber(v, def->range.lo, def->range.hi, at, def->range.orMinusOne));
                } else {
                    record.*member = int32_t(WholeNumber(v, INT32_MIN, INT32_MAX, at));
                }
            },
            def->member);
    }
}

// The default depends on the caller: items and masks pass true, sounds and melodies false.
bool Compress(const QJsonObject &o, bool fallback, const QString &where)
{
    const QLatin1String key("compress");
    return o.contains(key) ? Boolean(o.value(key), where + QStringLiteral(".compress")) : fallback;
}

void LoadStrings(const QJsonObject &root, TPackageContent &c)
{
    const QJsonObject strings = Object(root.value(QLatin1String("strings")), QStringLiteral("strings"));
    for (auto it = strings.begin(); it != strings.end(); ++it) {
        // Slot names are matched exactly; the slot number is the name's position in
        // kStringSlotNames.
        int slot = -1;
        for (int i = 0; i < kStringSlotCount; ++i)
            if (it.key() == QLatin1String(kStringSlotNames[i]))
                slot = i;
        if (slot < 0) {
            QStringList known;
            for (const char *name : kStringSlotNames)
                known.append(QLatin1String(name));
            FailUnknown(QStringLiteral("strings"), "string", it.key(), known);
        }
        const QString at = QStringLiteral("strings.") + it.key();
        // The default effects slot stores effect numbers as bytes, like ItemEffects.
        if (slot == SlotDefaultEffects) {
            c.strings[size_t(slot)] = EffectList(it.value(), at);
        } else if (it.value().isArray()) {
            // Lines (news feeds, language table) may be given as an array.
            QStringList lines;
            const QJsonArray array = it.value().toArray();
            for (int i = 0; i < array.size(); ++i)
                lines.append(Text(array[i], QStringLiteral("%1[%2]").arg(at).arg(i)));
            c.strings[size_t(slot)] = Ansi(lines.join(QLatin1String("\r\n")), at);
        } else {
            c.strings[size_t(slot)] = Ansi(Text(it.value(), at), at);
        }
        // The limit counts the encoded bytes, after array lines were joined with CR LF.
        if (c.strings[size_t(slot)].size() > 65535)
            Fail(at + QStringLiteral(": longer than 65535 bytes"));
    }
}

// Clock and calendar artwork and parameters by their meaning, stored as the
// named data the overlays read ("o:clock:...", "o:cld:...").
void LoadOverlayArtwork(const QJsonObject &root, const Context &ctx, std::vector<TPackNamed> &named)
{
    auto add = [&](const char *key, const QByteArray &data) {
        // Keys are cut to the named data key length; all keys written here fit.
        named.push_back({QByteArray(key).left(kNamedDataKeyLength), data});
    };
    // Stores the low 32 bits low byte first: 300 becomes 2C 01 00 00 and -1 becomes FF FF FF FF.
    auto addInt = [&](const char *key, int64_t v) {
        QByteArray b;
        for (int i = 0; i < 4; ++i)
            b.append(char((uint64_t(v) >> (8 * i)) & 0xFF));
        add(key, b);
    };
    auto png = [&](const QJsonObject &o, const char *field, const char *key, const QString &where) {
        if (!o.contains(QLatin1String(field)))
            return;
        const QString at = where + QLatin1Char('.') + QLatin1String(field);
        const QByteArray data = ReadFile(ctx, o.value(QLatin1String(field)).toString(), at);
        // Only files that begin with the PNG signature are taken as artwork.
        if (!data.startsWith("\x89PNG\r\n\x1a\n"))
            Fail(at + QStringLiteral(": overlay artwork must be a PNG picture"));
        add(key, data);
    };
    auto integer = [&](const QJsonObject &o, const char *field, const char *key, const QString &where) {
        if (!o.contains(QLatin1String(field)))
            return;
        addInt(key, WholeNumber(o.value(QLatin1String(field)), INT32_MIN, INT32_MAX,
                                where + QLatin1Char('.') + QLatin1String(field)));
    };
    // Position codes by name or number.
    auto position = [&](const QJsonObject &o, const char *key, const QString &where) {
        static const QStringList names = {"center",     "topLeft",     "topRight",     "topCenter",
                                          "bottomLeft", "bottomRight", "bottomCenter", "random"};
        const QJsonValue v = o.value(QLatin1String("position"));
        if (v.isUndefined())
            return;
        // A name maps to its place in names, so "topLeft" is 1; a number must be a whole number
        // from 0 to 7, as toInt gives -1 for a fraction.
        const int code = v.isString() ? int(names.indexOf(v.toString())) : v.isDouble() ? v.toInt(-1) : -1;
        if (code < 0 || code > 7)
            Fail(where + QStringLiteral(".position: a number 0..7 or one of ") + names.join(QStringLiteral(", ")));
        addInt(key, code);
    };
    // Unknown keys fail with a suggestion, so a misspelt part of the artwork is not silently
    // dropped.
    auto checkKeys = [](const QJsonObject &o, const QStringList &known, const QString &where) {
        for (const QString &k : o.keys())
            if (!known.contains(k))
                FailUnknown(where, "entry", k, known);
    };

    if (root.contains(QLatin1String("clock"))) {
        const QJsonObject o = Object(root.value(QLatin1String("clock")), QStringLiteral("clock"));
        const QString w = QStringLiteral("clock");
        checkKeys(o, {"face", "hourHand", "minuteHand", "secondHand", "position", "spacing"}, w);
        // The face is required; the hands, position and spacing are optional.
        if (!o.contains(QLatin1String("face")))
            Fail(QStringLiteral("clock: no face"));
        png(o, "face", "o:clock:face", w);
        png(o, "secondHand", "o:clock:hand sec", w);
        png(o, "minuteHand", "o:clock:hand min", w);
        png(o, "hourHand", "o:clock:hand h", w);
        position(o, "o:clock:position", w);
        integer(o, "spacing", "o:clock:spacing", w);
    }
    if (root.contains(QLatin1String("calendar"))) {
        const QJsonObject o = Object(root.value(QLatin1String("calendar")), QStringLiteral("calendar"));
        const QString w = QStringLiteral("calendar");
        // A style names its colour key and its size key; "today" has no size key, so only "color"
        // is allowed in it.
        struct Style {
            const char *field, *colourKey, *sizeKey;
        };
        static const Style styles[] = {
            {"month", "o:cld:monthc", "o:cld:months"},
            {"dayNames", "o:cld:daynamec", "o:cld:daynames"},
            {"sundayNames", "o:cld:day7namec", "o:cld:day7names"},
            {"today", "o:cld:todaynamec", nullptr},
            {"outDates", "o:cld:outdatec", "o:cld:outdates"},
            {"dates", "o:cld:datec", "o:cld:dates"},
            {"sundayDates", "o:cld:date7c", "o:cld:date7s"},
        };
        QStringList known = {"background", "todayTop", "todayBackground", "scale", "font", "position",
                             "spacing", "marginLeft", "marginTop", "marginRight", "marginBottom"};
        for (const Style &st : styles)
            known << QLatin1String(st.field);
        checkKeys(o, known, w);
        if (!o.contains(QLatin1String("background")))
            Fail(QStringLiteral("calendar: no background"));
        png(o, "background", "o:cld:bg", w);
        png(o, "todayTop", "o:cld:todaytop", w);
        png(o, "todayBackground", "o:cld:todaybg", w);
        // Without a scale the engine would shrink everything to nothing: 1 by default.
        const QJsonValue scaleValue = o.value(QLatin1String("scale"));
        // A missing scale reads as 1; anything but a number reads as -1 and fails.
        const double scale = scaleValue.isUndefined() ? 1.0 : scaleValue.isDouble() ? scaleValue.toDouble() : -1;
        if (!(scale > 0 && scale < 20))
            Fail(QStringLiteral("calendar.scale: a number above 0 and below 20"));
        // Stored as scale times 100,000,000, rounded: 1 gives 100,000,000 and 1.5 gives
        // 150,000,000; the bound below 20 keeps it under 2,000,000,000, within signed 32 bits.
        addInt("o:cld:aspect", std::llround(scale * 100000000.0));
        if (o.contains(QLatin1String("font")))
            add("o:cld:font", Ansi(o.value(QLatin1String("font")).toString(), w + QStringLiteral(".font")));
        for (const Style &st : styles) {
            const QString at = w + QLatin1Char('.') + QLatin1String(st.field);
            if (!o.contains(QLatin1String(st.field)))
                continue;
            const QJsonObject so = Object(o.value(QLatin1String(st.field)), at);
            checkKeys(so, st.sizeKey ? QStringList{"color", "size"} : QStringList{"color"}, at);
            if (so.contains(QLatin1String("color")))
                addInt(st.colourKey, ColourValue(so.value(QLatin1String("color")), at + QStringLiteral(".color")));
            if (st.sizeKey)
                integer(so, "size", st.sizeKey, at);
        }
        position(o, "o:cld:position", w);
        integer(o, "spacing", "o:cld:spacing", w);
        integer(o, "marginLeft", "o:cld:marginleft", w);
        integer(o, "marginTop", "o:cld:margintop", w);
        integer(o, "marginRight", "o:cld:marginright", w);
        integer(o, "marginBottom", "o:cld:marginbottom", w);
    }
}

// One item or melody entry as the manifest gives it, or as a folder entry
// expands to.
struct TEntry {
    QJsonObject o;
    QString where;
    // Marks entries expanded from a folder; NotePicture passes it on for item pictures.
    bool fromFolder;
};

// A caption from a file name: "Lake_Geneva-2019.jpg" reads "Lake Geneva-2019".
// Characters the package text cannot hold become '?', as nothing else can stand
// for them.
QString CaptionOf(const QFileInfo &file)
{
    // Only the last suffix goes: "a.b.jpg" gives "a.b"; simplified then trims and collapses runs
    // of spaces.
    QString text = file.completeBaseName();
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    text = FromAnsi(ToAnsi(text.simplified(), TAnsiUnmappable::Question));
    return text.left(kLabelCaptionMax);
}

// Why a link leads nowhere: to a missing file, or round in a loop.
QString BrokenLink(const QFileInfo &f)
{
    struct stat st {};
    // stat follows the link chain; ELOOP tells a loop from a target that is simply missing.
    if (::stat(QFile::encodeName(f.absoluteFilePath()).constData(), &st) != 0 && errno == ELOOP)
        return QStringLiteral("a loop of links");
    return QStringLiteral("a link to \"%1\", which does not exist").arg(f.symLinkTarget());
}

// The names in folder that no QString can carry back to the file system (not
// valid UTF-8): shown with their odd bytes as \xNN.
QStringList UnnamableEntries(const QString &folder)
{
    QStringList names;
    DIR *d = ::opendir(QFile::encodeName(folder).constData());
    if (!d)
        return names;
    while (const dirent *e = ::readdir(d)) {
        const QByteArray raw(e->d_name);
        // Names starting with '.' are passed over, as the hidden files the folder listing leaves
        // out; a name that comes back unchanged through decoding and encoding is usable and not
        // listed.
        if (raw == "." || raw == ".." || raw.startsWith('.') || QFile::encodeName(QFile::decodeName(raw)) == raw)
            continue;
        QString shown;
        for (const char c : raw)
            shown += uchar(c) < 0x80 ? QString(QLatin1Char(c)) : QStringLiteral("\\x%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
        names.append(QDir(folder).filePath(shown));
    }
    ::closedir(d);
    names.sort();
    return names;
}

// {"folder": "photos", "captions": "names", ...item fields}: the folder's files
// by name (numbers in names compare as numbers, letter case aside), pictures,
// videos and Flash movies as items with the entry's fields, sounds as melodies.
// Anything else is listed in info->skipped and left out; the folder itself
// must exist. Subfolders are not entered.
void ExpandFolder(const Context &ctx, const QJsonObject &o, const QString &where, std::vector<TEntry> &items,
                  std::vector<TEntry> &melodies)
{
    const QString name = Text(o.value(QLatin1String("folder")), where + QStringLiteral(".folder"));
    bool captions = false;
    if (o.contains(QLatin1String("captions"))) {
        const QString how = Text(o.value(QLatin1String("captions")), where + QStringLiteral(".captions"));
        if (how != QLatin1String("names") && how != QLatin1String("none"))
            Fail(QStringLiteral("%1.captions: \"%2\" is not \"names\" or \"none\"").arg(where, how));
        captions = how == QLatin1String("names");
    }
    QJsonObject fields = o;
    fields.remove(QLatin1String("folder"));
    // What remains are item fields and "compress", copied into each item the folder yields.
    fields.remove(QLatin1String("captions"));
    {
        // The fields are checked once here, so an empty folder does not hide a
        // mistake in them.
        TItemRecord probe;
        // The probe record is thrown away: it only makes a bad field fail even when the folder has
        // no pictures.
        SetFields(probe, ItemFields(), fields, where, {"folder", "captions", "compress"}, nullptr);
        Compress(fields, true, where);
    }
    const QDir dir(ctx.dir.absoluteFilePath(name));
    if (name.isEmpty() || !QFileInfo(dir.absolutePath()).isDir())
        Fail(QStringLiteral("%1: no folder \"%2\"").arg(where, QDir::cleanPath(dir.absolutePath())));
    // A folder that exists but cannot be opened fails here with the system's reason.
    if (DIR *d = ::opendir(QFile::encodeName(dir.absolutePath()).constData()))
        ::closedir(d);
    else
        Fail(QStringLiteral("%1: cannot read the folder \"%2\": %3")
                 .arg(where, QDir::cleanPath(dir.absolutePath()), QString::fromLocal8Bit(std::strerror(errno))));
    // Every entry is listed, used or not: unreadable ones, dangling links and
    // link loops included (QDir would leave them out without a word).
    QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    // Example: "img2" sorts before "img10", and the stable sort keeps the listing's order where
    // names compare equal.
    std::stable_sort(files.begin(), files.end(),
                     [](const QFileInfo &a, const QFileInfo &b) { return FileNameOrder(a.fileName(), b.fileName()) < 0; });
    auto skip = [&](const QFileInfo &f, const QString &why) {
        if (ctx.info)
            ctx.info->skipped.append(QStringLiteral("\"%1\": %2").arg(QDir::cleanPath(f.absoluteFilePath()), why));
    };
    // Names that are not valid UTF-8 head the skipped list, before the reasons from the loop.
    if (ctx.info)
        for (const QString &name : UnnamableEntries(dir.absolutePath()))
            ctx.info->skipped.append(
                QStringLiteral("\"%1\": its name is not valid UTF-8; rename it to use it").arg(name));
    for (const QFileInfo &f : files) {
        const QString ext = QLatin1Char('.') + f.suffix().toUpper();
        const bool item = kPictureExts.contains(ext) || kVideoExts.contains(ext) || kFlashExts.contains(ext);
        const bool melody = kSoundExts.contains(ext);
        QFile probe;
        QString unreadable;
        if (!f.exists() && !f.isSymLink())
            continue; // gone since the listing, or a name listed above as not UTF-8
        // The checks run in this order and only the first that applies is reported, so a broken
        // link is never also called empty.
        if (f.isSymLink() && !f.exists())
            skip(f, BrokenLink(f));
        else if (f.isDir())
            skip(f, QStringLiteral("a folder (folders inside are not read)"));
        else if (!f.isFile())
            skip(f, QStringLiteral("not a regular file"));
        else if (f.suffix().isEmpty() || (!item && !melody))
            skip(f, QStringLiteral("not a picture, video, Flash movie or sound"));
        else if (f.size() == 0)
            skip(f, QStringLiteral("empty"));
        else if (!OpenRegularFile(probe, f.absoluteFilePath(), &unreadable))
            skip(f, QStringLiteral("cannot read it: %1").arg(unreadable));
        else if (item) {
            QJsonObject entry = fields;
            // The path is absolute, so CheckedFile later resolves it to itself.
            entry.insert(QLatin1String("file"), f.absoluteFilePath());
            // A generated caption replaces any LabelCaption given in the folder entry.
            if (captions)
                entry.insert(QLatin1String("LabelCaption"), CaptionOf(f));
            items.push_back({entry, QStringLiteral("%1 (%2)").arg(where, f.fileName()), true});
        } else {
            // Sounds from a folder take only their file; the item fields of the entry do not apply
            // to them.
            melodies.push_back({QJsonObject{{QLatin1String("file"), f.absoluteFilePath()}},
                                QStringLiteral("%1 (%2)").arg(where, f.fileName()), true});
        }
    }
}

QJsonObject ReadRoot(const QString &path)
{
    QFile f;
    QString why;
    if (!OpenRegularFile(f, path, &why))
        Fail(QStringLiteral("cannot read the manifest \"%1\": %2").arg(path, why));
    QJsonParseError perr;
    const QByteArray text = f.readAll();
    const QJsonDocument doc = QJsonDocument::fromJson(text, &perr);
    if (doc.isNull()) {
        // An author's editor shows lines and columns, not byte offsets. The
        // parser's offset lies on the character it stumbled on or just past it.
        const QByteArray before = text.left(perr.offset);
        const qsizetype lineStart = before.lastIndexOf('\n') + 1;
        Fail(QStringLiteral("%1: not valid JSON: %2 at line %3, column %4")
                 .arg(path, perr.errorString())
                 .arg(before.count('\n') + 1)
                 .arg(QString::fromUtf8(before.mid(lineStart)).size() + 1));
    }
    // A valid JSON array is refused as the root as well.
    if (!doc.isObject())
        Fail(QStringLiteral("%1: the manifest must be a JSON object {...}, not an array").arg(path));
    return doc.object();
}

void Load(const QJsonObject &root, const QDir &folder, TPackageContent &c, TManifestInfo *info)
{
    Context ctx{folder, info};

    static const QStringList rootKeys = {"name", "strings", "header", "preview", "banner", "exitBanner", "logo",
                                         "backImage", "flashModule", "items", "masks", "sounds", "melodies", "named",
                                         "clock", "calendar"};
    // An unknown root key fails before anything is read, so no file is opened for a manifest with
    // a typo.
    for (const QString &k : root.keys())
        if (!rootKeys.contains(k))
            FailUnknown(QString(), "manifest entry", k, rootKeys);

    if (root.contains(QLatin1String("header")))
        SetFields(c.header, HeaderFields(), Object(root.value(QLatin1String("header")), QStringLiteral("header")),
                  QStringLiteral("header"), {}, IsComputedHeaderField);
    if (root.contains(QLatin1String("strings")))
        LoadStrings(root, c);
    // Read after "strings", so "name" wins over a "name" given inside "strings".
    if (root.contains(QLatin1String("name")))
        c.strings[SlotSaverName] = Ansi(Text(root.value(QLatin1String("name")), QStringLiteral("name")),
                                        QStringLiteral("name"));

    // Single pictures and the Flash module: their file name, or absent.
    auto single = [&](const char *key) -> QString {
        // An absent key and an empty name both read as empty and leave that picture out.
        return root.contains(QLatin1String(key)) ? Text(root.value(QLatin1String(key)), QLatin1String(key)) : QString();
    };
    const QStringList bmpOnly = {".BMP"};
    const QStringList pictureOnly = {".GIF", ".PNG", ".JPG", ".JPEG", ".BMP"};
    using K = TManifestPicture::Kind;
    struct Single {
        const char *key;
        QByteArray *data;
        QByteArray *ext;
        const QStringList *allowed;
        K kind;
    };
    // Preview and banner must be BMP and keep no extension; the other three store theirs in the
    // header field the pointer names.
    const Single singles[] = {
        {"preview", &c.previewImage, nullptr, &bmpOnly, K::Preview},
        {"banner", &c.bannerImage, nullptr, &bmpOnly, K::Banner},
        {"exitBanner", &c.exitBanner, &c.header.ExitBannerExt, &kPictureExts, K::ExitBanner},
        {"logo", &c.logo, &c.header.LogoExt, &kPictureExts, K::Logo},
        {"backImage", &c.backImage, &c.header.BackImageExt, &pictureOnly, K::BackImage},
    };
    for (const Single &s : singles) {
        const QString name = single(s.key);
        if (name.isEmpty())
            continue;
        const QString where = QLatin1String(s.key);
        const QByteArray ext = ExtOf(name, *s.allowed, where);
        // The extension is set before the file is read; if reading fails, Guarded discards the
        // content anyway.
        if (s.ext)
            *s.ext = ext;
        *s.data = ReadFile(ctx, name, where);
        NotePicture(ctx, s.kind, 0, where, QDir::cleanPath(ctx.dir.absoluteFilePath(name)), ext);
    }
    // The Flash module has no extension check and is not noted as a picture.
    if (!single("flashModule").isEmpty())
        c.flashModule = ReadFile(ctx, single("flashModule"), QStringLiteral("flashModule"));

    const QJsonArray items =
        root.contains(QLatin1String("items")) ? Array(root.value(QLatin1String("items")), "items") : QJsonArray();
    std::vector<TEntry> entries, folderMelodies;
    for (int i = 0; i < items.size(); ++i) {
        const QString where = QStringLiteral("items[%1]").arg(i);
        const QJsonObject o = Object(items[i], where);
        // A folder entry's items take its place among the other items, so the order of entries is
        // kept.
        if (o.contains(QLatin1String("folder")))
            ExpandFolder(ctx, o, where, entries, folderMelodies);
        else
            entries.push_back({o, where, false});
    }
    for (const TEntry &e : entries) {
        const QString name = FileName(e.o, e.where);
        TPackItem item;
        // The extension is checked against pictures, videos and Flash movies together, before the
        // fields are set.
        item.record.Ext = ExtOf(name, kPictureExts + kVideoExts + kFlashExts, e.where);
        SetFields(item.record, ItemFields(), e.o, e.where, {"file", "compress"}, nullptr);
        item.block = FileBlock(ctx, name, e.where, Compress(e.o, true, e.where));
        // Only picture items are noted, indexed by their place in c.items, which LeaveOutPictures
        // relies on.
        if (kPictureExts.contains(QString::fromLatin1(item.record.Ext).toUpper()))
            NotePicture(ctx, K::Item, int(c.items.size()), e.where, item.block.path, item.record.Ext, e.fromFolder);
        c.items.push_back(std::move(item));
    }
    const QJsonArray masks =
        root.contains(QLatin1String("masks")) ? Array(root.value(QLatin1String("masks")), "masks") : QJsonArray();
    for (int i = 0; i < masks.size(); ++i) {
        const QString where = QStringLiteral("masks[%1]").arg(i);
        const QJsonObject o = Object(masks[i], where);
        const QString name = FileName(o, where);
        // Masks take BMP, PNG or GIF only.
        const QByteArray ext = ExtOf(name, {".BMP", ".PNG", ".GIF"}, where);
        for (const QString &k : o.keys())
            if (k != QLatin1String("file") && k != QLatin1String("compress"))
                FailUnknown(where, "field", k, {"file", "compress"});
        TPackMask m;
        // Format 0 is BMP, 1 PNG, 2 GIF, the codes LoadMask reads back.
        m.format = ext.toUpper() == ".BMP" ? 0 : ext.toUpper() == ".PNG" ? 1 : 2;
        m.block = FileBlock(ctx, name, where, Compress(o, true, where));
        NotePicture(ctx, K::Mask, i, where, m.block.path, ext);
        c.masks.push_back(std::move(m));
    }
    // sounds are the item sound table, melodies the melody list; both are stored uncompressed
    // unless "compress" says otherwise.
    auto sounds = [&](const char *key, bool melody) {
        const QJsonArray list =
            root.contains(QLatin1String(key)) ? Array(root.value(QLatin1String(key)), key) : QJsonArray();
        for (int i = 0; i < list.size(); ++i) {
            const QString where = QStringLiteral("%1[%2]").arg(QLatin1String(key)).arg(i);
            const QJsonObject o = Object(list[i], where);
            const QString name = FileName(o, where);
            for (const QString &k : o.keys())
                if (k != QLatin1String("file") && k != QLatin1String("compress"))
                    FailUnknown(where, "field", k, {"file", "compress"});
            const QByteArray ext = ExtOf(name, kSoundExts, where);
            const TPackBlock block = FileBlock(ctx, name, where, Compress(o, false, where));
            if (melody) {
                c.melodies.push_back({ext, block});
            } else {
                // Counts the dot: ".wav" takes 4 of the 7.
                if (ext.size() > 7)
                    Fail(where + QStringLiteral(": a sound extension holds at most 7 characters"));
                c.sounds.push_back({ext, block});
            }
        }
    };
    sounds("sounds", false);
    sounds("melodies", true);
    // Folder melodies come after the manifest's own "melodies" and are always stored uncompressed.
    for (const TEntry &e : folderMelodies)
        c.melodies.push_back({ExtOf(FileName(e.o, e.where), kSoundExts, e.where),
                              FileBlock(ctx, FileName(e.o, e.where), e.where, false)});

    // Overlay artwork goes into the named data before the manifest's own "named" entries.
    LoadOverlayArtwork(root, ctx, c.named);
    const QJsonArray named =
        root.contains(QLatin1String("named")) ? Array(root.value(QLatin1String("named")), "named") : QJsonArray();
    for (int i = 0; i < named.size(); ++i) {
        const QString where = QStringLiteral("named[%1]").arg(i);
        const QJsonObject o = Object(named[i], where);
        TPackNamed n;
        const QString key = Text(o.value(QLatin1String("key")), where + QStringLiteral(".key"));
        n.key = Ansi(key, where);
        if (n.key.isEmpty())
            Fail(where + QStringLiteral(": no key"));
        if (n.key.size() > kNamedDataKeyLength)
            Fail(QStringLiteral("%1: key \"%2\" is longer than 16 characters").arg(where, key));
        // The first of "file", "int" and "text" present is used; any others in the same entry are
        // not read.
        if (o.contains(QLatin1String("file"))) {
            n.data = ReadFile(ctx, FileName(o, where), where);
        } else if (o.contains(QLatin1String("int"))) {
            // 32 bits, read back as a signed or an unsigned number.
            const auto v = uint32_t(WholeNumber(o.value(QLatin1String("int")), INT32_MIN, UINT32_MAX,
                                                where + QStringLiteral(".int")));
            for (int b = 0; b < 4; ++b)
                n.data.append(char((v >> (8 * b)) & 0xFF));
        } else if (o.contains(QLatin1String("text"))) {
            n.data = Ansi(Text(o.value(QLatin1String("text")), where + QStringLiteral(".text")), where);
        } else {
            Fail(where + QStringLiteral(": give \"file\", \"int\" or \"text\""));
        }
        c.named.push_back(std::move(n));
    }

    // Indexes into the mask and sound tables must name an entry.
    for (size_t i = 0; i < c.items.size(); ++i) {
        const TItemRecord &r = c.items[i].record;
        const QString where = QStringLiteral("items[%1]").arg(i);
        // The field ranges already refuse values below -1, so only the upper bound is checked
        // here. Example: with two masks, MaskIndex 2 fails with "allowed: -1 for none or 0 to 1".
        if (r.MaskIndex >= int32_t(c.masks.size()))
            Fail(QStringLiteral("%1.MaskIndex: %2 is out of range (allowed: -1 for none%3)")
                     .arg(where)
                     .arg(r.MaskIndex)
                     .arg(c.masks.empty() ? QString() : QStringLiteral(" or 0 to %1").arg(c.masks.size() - 1)));
        if (r.EnterSoundIndex >= int32_t(c.sounds.size()))
            Fail(QStringLiteral("%1.EnterSoundIndex: %2 is out of range (allowed: -1 for none%3)")
                     .arg(where)
                     .arg(r.EnterSoundIndex)
                     .arg(c.sounds.empty() ? QString() : QStringLiteral(" or 0 to %1").arg(c.sounds.size() - 1)));
    }
    // The package's own validation runs last, on the complete content; any message it returns
    // fails the load.
    const QString invalid = ValidatePackage(c);
    if (!invalid.isEmpty())
        Fail(invalid);
}

// Runs a load from empty content and info; false with the author's message
// when it fails.
bool Guarded(TPackageContent &content, QString *error, TManifestInfo *info, const std::function<void()> &load)
{
    // Content and info are reset first, so nothing from an earlier load stays; after a failure
    // content holds whatever was loaded before the error.
    try {
        content = TPackageContent{};
        if (info)
            *info = TManifestInfo{};
        load();
        return true;
    } catch (const ManifestError &e) {
        if (error)
            *error = QString::fromStdString(e.what());
        return false;
    }
}

// Colours print as eight hex digits, such as 0x000080ff; texts are decoded from Windows-1252 and
// quoted.
QString FieldText(const auto &record, const auto &def)
{
    return std::visit(
        [&](auto member) -> QString {
            using T = std::remove_cvref_t<decltype(record.*member)>;
            if constexpr (std::is_same_v<T, bool>)
                return (record.*member) ? QStringLiteral("true") : QStringLiteral("false");
            else if constexpr (std::is_same_v<T, QByteArray>)
                return QLatin1Char('"') + FromAnsi(record.*member) + QLatin1Char('"');
            else if constexpr (std::is_same_v<T, uint32_t>)
                return def.colour ? QStringLiteral("0x%1").arg(record.*member, 8, 16, QLatin1Char('0'))
                                  : QString::number(record.*member);
            else
                return QString::number(record.*member);
        },
        def.member);
}

// Each byte prints as an unsigned number: the bytes 3 and 5 give [3,5].
QString EffectsText(const QByteArray &list)
{
    QStringList numbers;
    for (char ch : list)
        numbers.append(QString::number(uint8_t(ch)));
    return QLatin1Char('[') + numbers.join(QLatin1Char(',')) + QLatin1Char(']');
}

} // namespace

// Orders file names as people read them: digit runs compare as numbers, other characters with case
// folded. Example: "img2" before "img10", since the run "2" is shorter than "10". Names that only
// differ in case or leading zeros fall through to an ordinary comparison at the end, so two
// different names never compare equal.
int FileNameOrder(const QString &a, const QString &b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            // Leading zeros aside, the longer run is the larger number.
            QStringView x = QStringView(a).mid(i, ei - i), y = QStringView(b).mid(j, ej - j);
            // Leading zeros are dropped but one digit kept, so "000" becomes "0" and "007" equals
            // "7".
            while (x.size() > 1 && x[0] == u'0')
                x = x.mid(1);
            while (y.size() > 1 && y[0] == u'0')
                y = y.mid(1);
            if (x.size() != y.size())
                return x.size() < y.size() ? -1 : 1;
            // Runs of equal length compare digit by digit, which is numeric order.
            if (const int c = x.compare(y); c != 0)
                return c;
            i = ei;
            j = ej;
            continue;
        }
        const QChar x = a[i].toCaseFolded(), y = b[j].toCaseFolded();
        if (x != y)
            return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    // A name that is a prefix of the other sorts first: "a" before "ab".
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    return a.compare(b);
}

bool LoadManifest(const QString &manifestPath, TPackageContent &content, QString *error, TManifestInfo *info)
{
    // The manifest itself is the first input file; the files it names resolve against its folder.
    return Guarded(content, error, info, [&] {
        const QJsonObject root = ReadRoot(manifestPath);
        if (info)
            info->inputFiles.append(QFileInfo(manifestPath).absoluteFilePath());
        Load(root, QFileInfo(manifestPath).absoluteDir(), content, info);
    });
}

bool LoadManifestObject(const QJsonObject &root, const QString &folder, TPackageContent &content, QString *error,
                        TManifestInfo *info)
{
    // For a manifest built in memory, such as FolderManifest's; folder is where its file names
    // resolve.
    return Guarded(content, error, info,
                   [&] { Load(root, QDir(QFileInfo(folder).absoluteFilePath()), content, info); });
}

// Each broken entry's index must be a valid item or mask index of c, as NotePicture recorded them.
// Items and masks are only marked in the first pass and removed after, so indexes in broken stay
// meaningful however many are dropped.
void LeaveOutPictures(TPackageContent &c, const std::vector<TManifestPicture> &broken)
{
    std::vector<bool> dropItem(c.items.size()), dropMask(c.masks.size());
    for (const TManifestPicture &p : broken) {
        switch (p.kind) {
        case TManifestPicture::Item:
            dropItem[size_t(p.index)] = true;
            break;
        case TManifestPicture::Mask:
            dropMask[size_t(p.index)] = true;
            break;
        case TManifestPicture::Logo:
            c.logo.clear();
            c.header.LogoExt.clear();
            break;
        case TManifestPicture::ExitBanner:
            c.exitBanner.clear();
            c.header.ExitBannerExt.clear();
            break;
        case TManifestPicture::BackImage:
            c.backImage.clear();
            c.header.BackImageExt.clear();
            break;
        case TManifestPicture::Preview:
            c.previewImage.clear();
            break;
        case TManifestPicture::Banner:
            c.bannerImage.clear();
            break;
        }
    }
    // Masks left out renumber the rest; an item that used one goes without.
    std::vector<int32_t> newMask(c.masks.size(), -1);
    std::vector<TPackMask> masks;
    for (size_t i = 0; i < c.masks.size(); ++i)
        if (!dropMask[i]) {
            newMask[i] = int32_t(masks.size());
            masks.push_back(std::move(c.masks[i]));
        }
    c.masks = std::move(masks);
    std::vector<TPackItem> items;
    for (size_t i = 0; i < c.items.size(); ++i)
        if (!dropItem[i]) {
            TPackItem item = std::move(c.items[i]);
            if (item.record.MaskIndex >= 0)
                item.record.MaskIndex = newMask[size_t(item.record.MaskIndex)];
            items.push_back(std::move(item));
        }
    c.items = std::move(items);
}

QJsonObject FolderManifest(const TFolderShow &show)
{
    // Gentle effects that suit photographs: unfolds from the four sides, an
    // ellipse, a sweep, a zoom, the crossfade and the fading unfolds.
    static const int kGentleEffects[] = {23, 24, 25, 26, 71, 101, 103, 115, 117, 118, 119, 120};
    // An effects value given by the caller is used as it is, and checked when the manifest loads.
    QJsonValue effects = show.effects;
    if (effects.isUndefined()) {
        QJsonArray list;
        for (int e : kGentleEffects)
            list.append(e);
        effects = list;
    }
    const QString absolute = QDir::cleanPath(QFileInfo(show.folder).absoluteFilePath());
    // A name that maps to nothing, as for a root folder with an empty file name, falls back to
    // "Slideshow".
    QString name = FromAnsi(ToAnsi(QFileInfo(absolute).fileName(), TAnsiUnmappable::Question));
    if (name.isEmpty())
        name = QStringLiteral("Slideshow");
    // "." names the folder the manifest is loaded against, so the whole show is one folder entry.
    QJsonObject items{{QLatin1String("folder"), QStringLiteral(".")}};
    // Captions come from the file names, with label placement fields set alongside.
    if (show.captions) {
        items.insert(QLatin1String("captions"), QStringLiteral("names"));
        items.insert(QLatin1String("LabelPosition"), 5); // bottom centre
        items.insert(QLatin1String("LabelY"), 48);
        items.insert(QLatin1String("LabelFontSize"), 26);
        items.insert(QLatin1String("LabelShadow"), 1);
    }
    return QJsonObject{
        {QLatin1String("name"), name},
        {QLatin1String("header"),
         QJsonObject{{QLatin1String("DefSeconds"), show.seconds},
                     {QLatin1String("DefStretch"), 0},
                     {QLatin1String("DefEffectSpeed"), 7}, // two-second transitions
                     {QLatin1String("SlideZoom"), true},
                     {QLatin1String("AllowPresentation"), true},
                     {QLatin1String("BackColor1"), QStringLiteral("#000000")},
                     {QLatin1String("BackColor2"), QStringLiteral("#000000")}}},
        {QLatin1String("strings"), QJsonObject{{QLatin1String("effects"), effects}}},
        {QLatin1String("items"), QJsonArray{items}},
    };
}

// Findings that do not stop a build; an empty list means nothing to report.
QStringList ManifestWarnings(const TPackageContent &c)
{
    QStringList warnings;
    if (c.items.empty())
        warnings.append(QStringLiteral("the saver has no items: its show has nothing to show"));
    const TPackageHeader &h = c.header;
    if (!h.DefExitMouseMove && !h.DefExitMouseButton && !h.DefExitKeyboard && !h.DefExitESC)
        warnings.append(QStringLiteral("header: DefExitMouseMove, DefExitMouseButton, DefExitKeyboard and DefExitESC "
                                       "are all false, so no input would end the show; Esc will end it anyway"));
    return warnings;
}

bool DumpSaver(const QString &saverPath, QString &out, QString *error)
{
    TPackage pkg;
    // The package is read in full-screen scope, so the tables below are all present.
    if (!ReadPackageFile(saverPath, TReadScope::FullScreen, pkg, error))
        return false;
    QTextStream s(&out);
    s << "file " << saverPath << "\nfile size " << pkg.fileSize << "\npackage start " << pkg.packageStart << "\n";
    s << "\n[header]\n";
    // Header and item fields print in table order, with each value formatted by its type.
    for (const auto &f : HeaderFields())
        s << f.name << " = " << FieldText(pkg.header, f) << "\n";
    s << "\n[strings]\n";
    for (int i = 0; i < kStringSlotCount; ++i) {
        const QByteArray &v = pkg.strings[size_t(i)];
        s << i << " " << kStringSlotNames[i] << " = ";
        if (i == SlotDefaultEffects)
            s << EffectsText(v);
        else
            s << '"' << FromAnsi(v).replace(QLatin1String("\r\n"), QLatin1String("\\n")) << '"';
        s << "\n";
    }
    s << "\n[items] " << pkg.items.size() << "\n";
    for (size_t i = 0; i < pkg.items.size(); ++i) {
        s << "item " << i << ":";
        for (const auto &f : ItemFields())
            s << " " << f.name << "=" << (QLatin1String(f.name) == QLatin1String("ItemEffects")
                                               ? EffectsText(pkg.items[i].ItemEffects)
                                               : FieldText(pkg.items[i], f));
        s << "\n";
    }
    s << "\n[masks] " << pkg.masks.size() << "\n";
    for (size_t i = 0; i < pkg.masks.size(); ++i)
        s << "mask " << i << ": DataOffset=" << pkg.masks[i].DataOffset << " DataSize=" << pkg.masks[i].DataSize
          << " PackedSize=" << pkg.masks[i].PackedSize << " MaskFormat=" << pkg.masks[i].MaskFormat << "\n";
    s << "\n[sounds] " << pkg.sounds.size() << "\n";
    for (size_t i = 0; i < pkg.sounds.size(); ++i)
        s << "sound " << i << ": DataOffset=" << pkg.sounds[i].DataOffset << " DataSize=" << pkg.sounds[i].DataSize
          << " PackedSize=" << pkg.sounds[i].PackedSize << " SoundExt=\"" << FromAnsi(pkg.sounds[i].SoundExt)
          << "\"\n";
    s << "\n[melodies] " << pkg.melodies.size() << "\n";
    for (size_t i = 0; i < pkg.melodies.size(); ++i)
        s << "melody " << i << ": DataOffset=" << pkg.melodies[i].DataOffset << " DataSize="
          << pkg.melodies[i].DataSize << " PackedSize=" << pkg.melodies[i].PackedSize << " Ext=\""
          << FromAnsi(pkg.melodies[i].Ext) << "\"\n";
    // Which parts play through GStreamer rather than the picture decoders, so
    // an author sees that a phone video or an Ogg melody was taken as one.
    s << "\n[media]\n";
    for (size_t i = 0; i < pkg.items.size(); ++i) {
        const QByteArray &ext = pkg.items[i].Ext;
        if (IsVideoExt(ext))
            s << "item " << i << ": video " << FromAnsi(ext) << ", played through GStreamer\n";
        else if (IsFlashExt(ext))
            s << "item " << i << ": Flash movie " << FromAnsi(ext) << "\n";
    }
    for (size_t i = 0; i < pkg.sounds.size(); ++i)
        s << "sound " << i << ": audio " << FromAnsi(pkg.sounds[i].SoundExt) << ", played through GStreamer\n";
    for (size_t i = 0; i < pkg.melodies.size(); ++i)
        s << "melody " << i << ": audio " << FromAnsi(pkg.melodies[i].Ext) << ", played through GStreamer\n";
    s << "\n[named] " << pkg.namedData.size() << "\n";
    for (const TNamedDataEntry &e : pkg.namedData)
        s << "\"" << FromAnsi(e.EntryKey) << "\" offset=" << e.EntryOffset << " size=" << e.EntrySize << "\n";
    return true;
}

} // namespace gb
