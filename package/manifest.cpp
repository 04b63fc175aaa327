#include "package/manifest.h"

#include "package/fields.h"
#include "package/named_data.h"
#include "package/reader.h"
#include "platform/ansi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringEncoder>
#include <QTextStream>
#include <cmath>
#include <stdexcept>

namespace gb {
namespace {

struct ManifestError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const QString &message) { throw ManifestError(message.toStdString()); }

// Package text is Windows-1252; a character it cannot hold is an author error.
QByteArray Ansi(const QString &text, const QString &where)
{
    QStringEncoder encode("windows-1252");
    QByteArray bytes = encode(text);
    if (encode.hasError())
        Fail(QStringLiteral("%1: \"%2\" has characters that Windows-1252 cannot hold").arg(where, text));
    return bytes;
}

// Picture, video, Flash and sound extensions the builder knows.
const QStringList kPictureExts = {".JPG", ".JPEG", ".JPE", ".PNG", ".GIF", ".BMP", ".DIB", ".TIF", ".TIFF",
                                  ".WEBP", ".TGA", ".ICO", ".PCX", ".WMF", ".EMF", ".PPM", ".PGM", ".PBM"};
const QStringList kVideoExts = {".ASF", ".WMV", ".AVI", ".MPEG", ".MPG"};
const QStringList kFlashExts = {".SWF", ".FLA"};
const QStringList kSoundExts = {".WAV", ".MP3", ".MID", ".MIDI", ".RMI", ".WMA", ".OGG", ".AU", ".AIF", ".AIFF"};

struct Context {
    QDir dir;
};

QByteArray ReadFile(const Context &ctx, const QString &name, const QString &where)
{
    if (name.isEmpty())
        Fail(where + QStringLiteral(": no file named"));
    QFile f(ctx.dir.filePath(name));
    if (!f.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("%1: cannot read \"%2\": %3").arg(where, f.fileName(), f.errorString()));
    return f.readAll();
}

QByteArray ExtOf(const QString &file, const QStringList &allowed, const QString &where)
{
    const QString suffix = QFileInfo(file).suffix();
    const QString ext = QLatin1Char('.') + suffix.toUpper();
    if (suffix.isEmpty() || !allowed.contains(ext))
        Fail(QStringLiteral("%1: unknown extension of \"%2\"").arg(where, file));
    return ("." + QFileInfo(file).suffix()).toLatin1();
}

uint32_t ColourValue(const QJsonValue &v, const QString &where)
{
    if (v.isString()) {
        // "#RRGGBB" as in web colours, stored as 0x00BBGGRR.
        const QString s = v.toString();
        bool ok = false;
        const uint32_t rgb = s.startsWith('#') && s.size() == 7 ? s.mid(1).toUInt(&ok, 16) : 0;
        if (!ok)
            Fail(QStringLiteral("%1: colour \"%2\" is not #RRGGBB").arg(where, s));
        return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    }
    if (!v.isDouble())
        Fail(where + QStringLiteral(": a colour is \"#RRGGBB\" or a number"));
    return uint32_t(v.toInteger());
}

QByteArray EffectList(const QJsonValue &v, const QString &where)
{
    if (v.isString() && v.toString() == QLatin1String("all")) {
        QByteArray all;
        for (int i = 1; i <= 120; ++i)
            all.append(char(i));
        return all;
    }
    if (!v.isArray())
        Fail(where + QStringLiteral(": an effect list is an array of numbers 1..120 or \"all\""));
    QList<int> numbers;
    for (const QJsonValue &e : v.toArray()) {
        const int n = e.toInt(-1);
        if (n < 1 || n > 120)
            Fail(where + QStringLiteral(": effect numbers run from 1 to 120"));
        if (!numbers.contains(n))
            numbers.append(n);
    }
    std::sort(numbers.begin(), numbers.end());
    QByteArray list;
    for (int n : numbers)
        list.append(char(n));
    return list;
}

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
        if (!def)
            Fail(QStringLiteral("%1: unknown field \"%2\"").arg(where, key));
        if (computed && computed(def->name))
            Fail(QStringLiteral("%1: \"%2\" is computed by the builder").arg(where, key));
        const QJsonValue v = it.value();
        const QString at = where + QLatin1Char('.') + key;
        std::visit(
            [&](auto member) {
                using T = std::remove_cvref_t<decltype(record.*member)>;
                if constexpr (std::is_same_v<T, bool>) {
                    if (!v.isBool() && !v.isDouble())
                        Fail(at + QStringLiteral(": expected true or false"));
                    record.*member = v.isBool() ? v.toBool() : v.toInt() != 0;
                } else if constexpr (std::is_same_v<T, QByteArray>) {
                    if (key == QLatin1String("ItemEffects"))
                        record.*member = EffectList(v, at);
                    else if (v.isString())
                        record.*member = Ansi(v.toString(), at);
                    else
                        Fail(at + QStringLiteral(": expected text"));
                } else if constexpr (std::is_same_v<T, uint32_t>) {
                    record.*member = def->colour ? ColourValue(v, at) : uint32_t(v.toInteger());
                } else {
                    if (!v.isDouble())
                        Fail(at + QStringLiteral(": expected a number"));
                    record.*member = int32_t(v.toInteger());
                }
            },
            def->member);
    }
}

bool Compress(const QJsonObject &o, bool fallback)
{
    return o.contains(QLatin1String("compress")) ? o.value(QLatin1String("compress")).toBool() : fallback;
}

void LoadStrings(const QJsonObject &root, TPackageContent &c)
{
    const QJsonObject strings = root.value(QLatin1String("strings")).toObject();
    for (auto it = strings.begin(); it != strings.end(); ++it) {
        int slot = -1;
        for (int i = 0; i < kStringSlotCount; ++i)
            if (it.key() == QLatin1String(kStringSlotNames[i]))
                slot = i;
        if (slot < 0)
            Fail(QStringLiteral("strings: unknown string \"%1\"").arg(it.key()));
        const QString at = QStringLiteral("strings.") + it.key();
        if (slot == SlotDefaultEffects) {
            c.strings[size_t(slot)] = EffectList(it.value(), at);
        } else if (it.value().isArray()) {
            // Lines (news feeds, language table) may be given as an array.
            QStringList lines;
            for (const QJsonValue &l : it.value().toArray())
                lines.append(l.toString());
            c.strings[size_t(slot)] = Ansi(lines.join(QLatin1String("\r\n")), at);
        } else {
            c.strings[size_t(slot)] = Ansi(it.value().toString(), at);
        }
        if (c.strings[size_t(slot)].size() > 65535)
            Fail(at + QStringLiteral(": longer than 65535 bytes"));
    }
    if (root.contains(QLatin1String("name")))
        c.strings[SlotSaverName] = Ansi(root.value(QLatin1String("name")).toString(), QStringLiteral("name"));
}

// Clock and calendar artwork and parameters by their meaning, stored as the
// named data the overlays read ("o:clock:...", "o:cld:...").
void LoadOverlayArtwork(const QJsonObject &root, const Context &ctx, std::vector<TPackNamed> &named)
{
    auto add = [&](const char *key, const QByteArray &data) {
        named.push_back({QByteArray(key).left(kNamedDataKeyLength), data});
    };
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
        if (!data.startsWith("\x89PNG\r\n\x1a\n"))
            Fail(at + QStringLiteral(": overlay artwork must be a PNG picture"));
        add(key, data);
    };
    auto integer = [&](const QJsonObject &o, const char *field, const char *key, const QString &where) {
        if (!o.contains(QLatin1String(field)))
            return;
        const QJsonValue v = o.value(QLatin1String(field));
        if (!v.isDouble())
            Fail(QStringLiteral("%1.%2: a whole number").arg(where, QLatin1String(field)));
        addInt(key, v.toInteger());
    };
    // Position codes by name or number.
    auto position = [&](const QJsonObject &o, const char *key, const QString &where) {
        static const QStringList names = {"center",     "topLeft",     "topRight",     "topCenter",
                                          "bottomLeft", "bottomRight", "bottomCenter", "random"};
        const QJsonValue v = o.value(QLatin1String("position"));
        if (v.isUndefined())
            return;
        const int code = v.isString() ? int(names.indexOf(v.toString())) : v.isDouble() ? v.toInt(-1) : -1;
        if (code < 0 || code > 7)
            Fail(where + QStringLiteral(".position: a number 0..7 or one of ") + names.join(QStringLiteral(", ")));
        addInt(key, code);
    };
    auto checkKeys = [](const QJsonObject &o, const QStringList &known, const QString &where) {
        for (const QString &k : o.keys())
            if (!known.contains(k))
                Fail(QStringLiteral("%1: unknown entry \"%2\"").arg(where, k));
    };

    if (root.contains(QLatin1String("clock"))) {
        const QJsonObject o = root.value(QLatin1String("clock")).toObject();
        const QString w = QStringLiteral("clock");
        checkKeys(o, {"face", "hourHand", "minuteHand", "secondHand", "position", "spacing"}, w);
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
        const QJsonObject o = root.value(QLatin1String("calendar")).toObject();
        const QString w = QStringLiteral("calendar");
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
        const double scale = o.value(QLatin1String("scale")).toDouble(1.0);
        if (!(scale > 0 && scale < 20))
            Fail(QStringLiteral("calendar.scale: a number above 0 and below 20"));
        addInt("o:cld:aspect", std::llround(scale * 100000000.0));
        if (o.contains(QLatin1String("font")))
            add("o:cld:font", Ansi(o.value(QLatin1String("font")).toString(), w + QStringLiteral(".font")));
        for (const Style &st : styles) {
            const QJsonObject so = o.value(QLatin1String(st.field)).toObject();
            const QString at = w + QLatin1Char('.') + QLatin1String(st.field);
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

void Load(const QString &path, TPackageContent &c)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("cannot read the manifest \"%1\": %2").arg(path, f.errorString()));
    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &perr);
    if (doc.isNull() || !doc.isObject())
        Fail(QStringLiteral("%1: not a JSON object (%2 at offset %3)").arg(path, perr.errorString()).arg(perr.offset));
    const QJsonObject root = doc.object();
    Context ctx{QFileInfo(path).absoluteDir()};

    static const QStringList rootKeys = {"name", "strings", "header", "preview", "banner", "exitBanner", "logo",
                                         "backImage", "flashModule", "items", "masks", "sounds", "melodies", "named",
                                         "clock", "calendar"};
    for (const QString &k : root.keys())
        if (!rootKeys.contains(k))
            Fail(QStringLiteral("unknown manifest entry \"%1\"").arg(k));

    SetFields(c.header, HeaderFields(), root.value(QLatin1String("header")).toObject(), QStringLiteral("header"), {},
              IsComputedHeaderField);
    LoadStrings(root, c);

    auto file = [&](const char *key) { return root.value(QLatin1String(key)).toString(); };
    if (!file("preview").isEmpty())
        c.previewImage = ReadFile(ctx, file("preview"), QStringLiteral("preview"));
    if (!file("banner").isEmpty())
        c.bannerImage = ReadFile(ctx, file("banner"), QStringLiteral("banner"));
    if (!file("flashModule").isEmpty())
        c.flashModule = ReadFile(ctx, file("flashModule"), QStringLiteral("flashModule"));
    const QStringList pictureOnly = {".GIF", ".PNG", ".JPG", ".JPEG", ".BMP"};
    if (!file("exitBanner").isEmpty()) {
        c.header.ExitBannerExt = ExtOf(file("exitBanner"), kPictureExts, QStringLiteral("exitBanner"));
        c.exitBanner = ReadFile(ctx, file("exitBanner"), QStringLiteral("exitBanner"));
    }
    if (!file("logo").isEmpty()) {
        c.header.LogoExt = ExtOf(file("logo"), kPictureExts, QStringLiteral("logo"));
        c.logo = ReadFile(ctx, file("logo"), QStringLiteral("logo"));
    }
    if (!file("backImage").isEmpty()) {
        c.header.BackImageExt = ExtOf(file("backImage"), pictureOnly, QStringLiteral("backImage"));
        c.backImage = ReadFile(ctx, file("backImage"), QStringLiteral("backImage"));
    }

    const QJsonArray items = root.value(QLatin1String("items")).toArray();
    for (int i = 0; i < items.size(); ++i) {
        const QJsonObject o = items[i].toObject();
        const QString where = QStringLiteral("items[%1]").arg(i);
        const QString name = o.value(QLatin1String("file")).toString();
        TPackItem item;
        item.record.Ext = ExtOf(name, kPictureExts + kVideoExts + kFlashExts, where);
        SetFields(item.record, ItemFields(), o, where, {"file", "compress"}, nullptr);
        item.block.data = ReadFile(ctx, name, where);
        item.block.compress = Compress(o, true);
        c.items.push_back(std::move(item));
    }
    const QJsonArray masks = root.value(QLatin1String("masks")).toArray();
    for (int i = 0; i < masks.size(); ++i) {
        const QJsonObject o = masks[i].toObject();
        const QString where = QStringLiteral("masks[%1]").arg(i);
        const QString name = o.value(QLatin1String("file")).toString();
        const QByteArray ext = ExtOf(name, {".BMP", ".PNG", ".GIF"}, where).toUpper();
        TPackMask m;
        m.format = ext == ".BMP" ? 0 : ext == ".PNG" ? 1 : 2;
        m.block = {ReadFile(ctx, name, where), Compress(o, true)};
        c.masks.push_back(std::move(m));
    }
    const QJsonArray sounds = root.value(QLatin1String("sounds")).toArray();
    for (int i = 0; i < sounds.size(); ++i) {
        const QJsonObject o = sounds[i].toObject();
        const QString where = QStringLiteral("sounds[%1]").arg(i);
        const QString name = o.value(QLatin1String("file")).toString();
        TPackSound s;
        s.ext = ExtOf(name, kSoundExts, where);
        if (s.ext.size() > 7)
            Fail(where + QStringLiteral(": a sound extension holds at most 7 characters"));
        s.block = {ReadFile(ctx, name, where), Compress(o, false)};
        c.sounds.push_back(std::move(s));
    }
    const QJsonArray melodies = root.value(QLatin1String("melodies")).toArray();
    for (int i = 0; i < melodies.size(); ++i) {
        const QJsonObject o = melodies[i].toObject();
        const QString where = QStringLiteral("melodies[%1]").arg(i);
        const QString name = o.value(QLatin1String("file")).toString();
        TPackMelody m;
        m.ext = ExtOf(name, kSoundExts, where);
        m.block = {ReadFile(ctx, name, where), Compress(o, false)};
        c.melodies.push_back(std::move(m));
    }
    LoadOverlayArtwork(root, ctx, c.named);
    const QJsonArray named = root.value(QLatin1String("named")).toArray();
    for (int i = 0; i < named.size(); ++i) {
        const QJsonObject o = named[i].toObject();
        const QString where = QStringLiteral("named[%1]").arg(i);
        TPackNamed n;
        n.key = Ansi(o.value(QLatin1String("key")).toString(), where);
        if (n.key.isEmpty())
            Fail(where + QStringLiteral(": no key"));
        if (n.key.size() > kNamedDataKeyLength)
            Fail(QStringLiteral("%1: key \"%2\" is longer than 16 characters").arg(where, o.value("key").toString()));
        if (o.contains(QLatin1String("file"))) {
            n.data = ReadFile(ctx, o.value(QLatin1String("file")).toString(), where);
        } else if (o.contains(QLatin1String("int"))) {
            const auto v = uint32_t(o.value(QLatin1String("int")).toInteger());
            for (int b = 0; b < 4; ++b)
                n.data.append(char((v >> (8 * b)) & 0xFF));
        } else if (o.contains(QLatin1String("text"))) {
            n.data = Ansi(o.value(QLatin1String("text")).toString(), where);
        } else {
            Fail(where + QStringLiteral(": give \"file\", \"int\" or \"text\""));
        }
        c.named.push_back(std::move(n));
    }
    const QString invalid = ValidatePackage(c);
    if (!invalid.isEmpty())
        Fail(invalid);
}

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

QString EffectsText(const QByteArray &list)
{
    QStringList numbers;
    for (char ch : list)
        numbers.append(QString::number(uint8_t(ch)));
    return QLatin1Char('[') + numbers.join(QLatin1Char(',')) + QLatin1Char(']');
}

} // namespace

bool LoadManifest(const QString &manifestPath, TPackageContent &content, QString *error)
{
    try {
        content = TPackageContent{};
        Load(manifestPath, content);
        return true;
    } catch (const ManifestError &e) {
        if (error)
            *error = QString::fromStdString(e.what());
        return false;
    }
}

bool DumpSaver(const QString &saverPath, QString &out, QString *error)
{
    TPackage pkg;
    if (!ReadPackageFile(saverPath, ReadScope::FullScreen, pkg, error))
        return false;
    QTextStream s(&out);
    s << "file " << saverPath << "\nfile size " << pkg.fileSize << "\npackage start " << pkg.packageStart << "\n";
    s << "\n[header]\n";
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
    s << "\n[named] " << pkg.namedData.size() << "\n";
    for (const TNamedDataEntry &e : pkg.namedData)
        s << "\"" << FromAnsi(e.EntryKey) << "\" offset=" << e.EntryOffset << " size=" << e.EntrySize << "\n";
    return true;
}

} // namespace gb
