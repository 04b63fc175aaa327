#include "package/unpack.h"

#include "package/extract.h"
#include "package/fields.h"
#include "package/loaders.h"
#include "package/named_data.h"
#include "package/reader.h"
#include "platform/ansi.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cstring>
#include <stdexcept>

namespace gb {
namespace {

struct UnpackError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const QString &message) { throw UnpackError(message.toStdString()); }

// Extensions come from the package: only their letters and digits make the
// file name, so none can lead out of the folder.
QString SafeExt(const QByteArray &ext)
{
    QString out = QStringLiteral(".");
    for (const char c : ext)
        if (std::isalnum(static_cast<unsigned char>(c)))
            out += QLatin1Char(c);
    return out;
}

class TUnpacker {
public:
    TUnpacker(const TPackage &pkg, const QDir &dir) : pkg_(pkg), dir_(dir) {}

    QJsonObject Manifest()
    {
        QJsonObject root;
        root.insert(QLatin1String("header"), Fields(pkg_.header, HeaderFields(), IsComputedHeaderField));
        root.insert(QLatin1String("strings"), Strings());
        Singles(root);
        root.insert(QLatin1String("items"), Items());
        root.insert(QLatin1String("masks"), Masks());
        root.insert(QLatin1String("sounds"), Sounds());
        root.insert(QLatin1String("melodies"), Melodies());
        root.insert(QLatin1String("named"), Named());
        return root;
    }

private:
    template <typename R>
    QJsonObject Fields(const R &record, const std::vector<TFieldDef<R>> &defs, bool (*skip)(const char *))
    {
        QJsonObject o;
        for (const auto &def : defs) {
            if (skip(def.name))
                continue;
            const QString name = QLatin1String(def.name);
            std::visit(
                [&](auto member) {
                    using T = std::remove_cvref_t<decltype(record.*member)>;
                    const T &v = record.*member;
                    if constexpr (std::is_same_v<T, bool>) {
                        o.insert(name, v);
                    } else if constexpr (std::is_same_v<T, QByteArray>) {
                        if (name == QLatin1String("ItemEffects"))
                            o.insert(name, Effects(v));
                        else
                            o.insert(name, FromAnsi(v));
                    } else if constexpr (std::is_same_v<T, uint32_t>) {
                        if (def.colour && v > 0xFFFFFFu)
                            Fail(QStringLiteral("the colour %1 = 0x%2 has bits a manifest cannot hold")
                                     .arg(name)
                                     .arg(v, 8, 16, QLatin1Char('0')));
                        o.insert(name, def.colour ? WebColour(v) : QJsonValue(qint64(v)));
                    } else {
                        o.insert(name, qint64(v));
                    }
                },
                def.member);
        }
        return o;
    }

    static QString WebColour(uint32_t bgr)
    {
        return QStringLiteral("#%1%2%3")
            .arg(bgr & 0xFF, 2, 16, QLatin1Char('0'))
            .arg((bgr >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
            .arg((bgr >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
            .toUpper();
    }

    static QJsonArray Effects(const QByteArray &list)
    {
        QJsonArray a;
        for (const char e : list)
            a.append(int(uint8_t(e)));
        return a;
    }

    QJsonObject Strings()
    {
        QJsonObject o;
        for (int i = 0; i < kStringSlotCount; ++i) {
            const QByteArray &v = pkg_.strings[size_t(i)];
            if (v.isEmpty())
                continue;
            o.insert(QLatin1String(kStringSlotNames[i]), i == SlotDefaultEffects ? QJsonValue(Effects(v))
                                                                                  : QJsonValue(FromAnsi(v)));
        }
        return o;
    }

    // Writes bytes to the folder under name; the manifest's entry for it.
    QString Put(const QString &name, const QByteArray &bytes)
    {
        QSaveFile f(dir_.filePath(name));
        if (!dir_.mkpath(QFileInfo(f.fileName()).path()) || !f.open(QIODevice::WriteOnly) ||
            f.write(bytes) != bytes.size() || !f.commit())
            Fail(QStringLiteral("cannot write \"%1\": %2").arg(f.fileName(), f.errorString()));
        return name;
    }

    // A block of the package into a file; empty blocks cannot be built again.
    QString PutBlock(const QString &name, int64_t offset, int64_t size, int64_t packed)
    {
        if (size <= 0)
            Fail(QStringLiteral("%1 is empty, which a manifest cannot hold").arg(name));
        const QString path = dir_.filePath(name);
        dir_.mkpath(QFileInfo(path).path());
        if (!ExtractBlockToFile(pkg_, path, offset, size, packed) || QFileInfo(path).size() != size)
            Fail(QStringLiteral("cannot take out %1: the saver's data is damaged").arg(name));
        return name;
    }

    QByteArray Section(TPackageSection section, int64_t size, int64_t packed)
    {
        TMemoryStream s;
        ExtractBlockToStream(pkg_, s, pkg_.SectionOffset(section) - pkg_.packageStart, size, packed);
        if (s.data.size() != size)
            Fail(QStringLiteral("a part of the saver is damaged (section %1)").arg(int(section)));
        return s.data;
    }

    void Singles(QJsonObject &root)
    {
        const TPackageHeader &h = pkg_.header;
        struct Single {
            const char *key;
            const char *base;
            TPackageSection section;
            int32_t size, packed;
            QByteArray ext;
        };
        const Single singles[] = {
            {"flashModule", "flash-module.bin", SectionFlashModule, h.FlashModuleSize, 0, {}},
            {"preview", "preview", SectionPreviewImage, h.PreviewImageSize, 0, ".bmp"},
            {"banner", "banner", SectionBannerImage, h.BannerImageSize, 0, ".bmp"},
            {"exitBanner", "exit-banner", SectionExitBanner, h.ExitBannerSize, h.ExitBannerPackedSize, h.ExitBannerExt},
            {"logo", "logo", SectionLogo, h.LogoSize, h.LogoPackedSize, h.LogoExt},
            {"backImage", "background", SectionBackImage, h.BackImageSize, h.BackImagePackedSize, h.BackImageExt},
        };
        for (const Single &s : singles) {
            if (s.size <= 0)
                continue;
            const QString name = QLatin1String(s.base) + (s.ext.isEmpty() ? QString() : SafeExt(s.ext));
            root.insert(QLatin1String(s.key), Put(name, Section(s.section, s.size, s.packed)));
        }
    }

    static bool ItemComputed(const char *name)
    {
        for (const char *c : {"DataOffset", "DataSize", "PackedSize", "Ext"})
            if (std::strcmp(c, name) == 0)
                return true;
        return false;
    }

    static QJsonObject Entry(const QString &file, int32_t packed)
    {
        return {{QLatin1String("file"), file}, {QLatin1String("compress"), packed > 0}};
    }

    QJsonArray Items()
    {
        QJsonArray a;
        for (size_t i = 0; i < pkg_.items.size(); ++i) {
            const TItemRecord &r = pkg_.items[i];
            QJsonObject o = Fields(r, ItemFields(), ItemComputed);
            const QString file = QStringLiteral("items/%1%2").arg(i + 1, 4, 10, QLatin1Char('0')).arg(SafeExt(r.Ext));
            o.insert(QLatin1String("file"), PutBlock(file, r.DataOffset, r.DataSize, r.PackedSize));
            o.insert(QLatin1String("compress"), r.PackedSize > 0);
            a.append(o);
        }
        return a;
    }

    QJsonArray Masks()
    {
        QJsonArray a;
        for (size_t i = 0; i < pkg_.masks.size(); ++i) {
            const TMaskRecord &m = pkg_.masks[i];
            const char *ext = m.MaskFormat == 0 ? "bmp" : m.MaskFormat == 1 ? "png" : "gif";
            const QString file = QStringLiteral("masks/%1.%2").arg(i + 1, 2, 10, QLatin1Char('0')).arg(QLatin1String(ext));
            a.append(Entry(PutBlock(file, m.DataOffset, m.DataSize, m.PackedSize), m.PackedSize));
        }
        return a;
    }

    QJsonArray Sounds()
    {
        QJsonArray a;
        for (size_t i = 0; i < pkg_.sounds.size(); ++i) {
            const TEnterSoundRecord &r = pkg_.sounds[i];
            const QString file =
                QStringLiteral("sounds/%1%2").arg(i + 1, 2, 10, QLatin1Char('0')).arg(SafeExt(r.SoundExt));
            a.append(Entry(PutBlock(file, r.DataOffset, r.DataSize, r.PackedSize), r.PackedSize));
        }
        return a;
    }

    QJsonArray Melodies()
    {
        QJsonArray a;
        const int64_t base = pkg_.SectionOffset(SectionMelodies) - pkg_.packageStart;
        for (size_t i = 0; i < pkg_.melodies.size(); ++i) {
            const TMelodyRecord &r = pkg_.melodies[i];
            const QString file = QStringLiteral("music/%1%2").arg(i + 1, 2, 10, QLatin1Char('0')).arg(SafeExt(r.Ext));
            a.append(Entry(PutBlock(file, base + r.DataOffset, r.DataSize, r.PackedSize), r.PackedSize));
        }
        return a;
    }

    QJsonArray Named()
    {
        QJsonArray a;
        for (size_t i = 0; i < pkg_.namedData.size(); ++i) {
            QByteArray key = pkg_.namedData[i].EntryKey;
            while (key.endsWith(' '))
                key.chop(1);
            if (key.isEmpty())
                Fail(QStringLiteral("named data %1 has an empty key").arg(i));
            QByteArray data;
            try {
                data = ReadNamedEntry(pkg_, i);
            } catch (const std::exception &) {
                Fail(QStringLiteral("named data \"%1\" lies outside the saver").arg(FromAnsi(key)));
            }
            if (data.isEmpty())
                Fail(QStringLiteral("named data \"%1\" is empty, which a manifest cannot hold").arg(FromAnsi(key)));
            const QString file = Put(QStringLiteral("named/%1.bin").arg(i + 1, 2, 10, QLatin1Char('0')), data);
            a.append(QJsonObject{{QLatin1String("key"), FromAnsi(key)}, {QLatin1String("file"), file}});
        }
        return a;
    }

    const TPackage &pkg_;
    QDir dir_;
};

} // namespace

bool UnpackSaver(const QString &saver, const QString &folder, QString *manifest, QString *error)
{
    TPackage pkg;
    QString why;
    if (!ReadPackageFile(saver, TReadScope::FullScreen, pkg, &why)) {
        if (error)
            *error = QStringLiteral("%1 is not a readable saver: %2").arg(saver, why);
        return false;
    }
    QDir dir(QFileInfo(folder).absoluteFilePath());
    if (dir.exists() && !dir.isEmpty()) {
        if (error)
            *error = QStringLiteral("the folder \"%1\" is not empty; choose a new one").arg(folder);
        return false;
    }
    if (!dir.mkpath(QStringLiteral("."))) {
        if (error)
            *error = QStringLiteral("cannot make the folder \"%1\"").arg(folder);
        return false;
    }
    try {
        TUnpacker unpacker(pkg, dir);
        const QJsonObject root = unpacker.Manifest();
        QSaveFile f(dir.filePath(QStringLiteral("saver.json")));
        if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(root).toJson()) < 0 || !f.commit())
            Fail(QStringLiteral("cannot write \"%1\": %2").arg(f.fileName(), f.errorString()));
        if (manifest)
            *manifest = f.fileName();
        return true;
    } catch (const UnpackError &e) {
        if (error)
            *error = QString::fromStdString(e.what());
        return false;
    }
}

} // namespace gb
