#include "package/writer.h"

#include "package/inflate.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>

namespace gb {
namespace {

struct Stored {
    QByteArray bytes;
    int32_t packed = 0; // 0 = plain
    int32_t size = 0;
};

Stored Store(const TPackBlock &b)
{
    Stored s;
    s.size = int32_t(b.data.size());
    if (b.compress && !b.data.isEmpty()) {
        s.bytes = DeflateBlock(b.data);
        s.packed = int32_t(s.bytes.size());
    } else {
        s.bytes = b.data;
    }
    return s;
}

void PutU16(QByteArray &b, int v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

void PutI32(QByteArray &b, int32_t v)
{
    const auto u = uint32_t(v);
    for (int i = 0; i < 4; ++i)
        b.append(char((u >> (8 * i)) & 0xFF));
}

bool WriteAll(QIODevice &out, const QByteArray &b, QString *error)
{
    if (out.write(b) == b.size())
        return true;
    if (error)
        *error = QStringLiteral("cannot write the saver: ") + out.errorString();
    return false;
}

} // namespace

QString ValidatePackage(const TPackageContent &c)
{
    for (int i = 0; i < kStringSlotCount; ++i)
        if (c.strings[size_t(i)].size() > 65535)
            return QStringLiteral("string %1 is longer than 65535 bytes").arg(i);
    auto shortString = [](const QByteArray &s, int limit, const QString &what) -> QString {
        if (s.size() > limit)
            return QStringLiteral("%1 is longer than %2 characters (%3)").arg(what).arg(limit).arg(s.size());
        return {};
    };
    auto ext = [](const QByteArray &s, const QString &what) -> QString {
        if (s.size() > 5)
            return QStringLiteral("%1 extension \"%2\" is longer than 5 characters").arg(what, QString::fromLatin1(s));
        return {};
    };
    QString e;
    if (!(e = shortString(c.header.RssFontName, 250, QStringLiteral("news font name"))).isEmpty())
        return e;
    for (const QByteArray *x : {&c.header.BackImageExt, &c.header.ExitBannerExt, &c.header.LogoExt})
        if (!(e = ext(*x, QStringLiteral("picture"))).isEmpty())
            return e;
    for (size_t i = 0; i < c.items.size(); ++i) {
        const TItemRecord &r = c.items[i].record;
        const QString where = QStringLiteral("item %1: ").arg(i);
        if (!(e = ext(r.Ext, where + QStringLiteral("item"))).isEmpty() ||
            !(e = shortString(r.LabelFontName, 250, where + QStringLiteral("label font name"))).isEmpty() ||
            !(e = shortString(r.LabelCaption, 250, where + QStringLiteral("label caption"))).isEmpty() ||
            !(e = shortString(r.ItemEffects, 250, where + QStringLiteral("effect list"))).isEmpty())
            return e;
    }
    for (size_t i = 0; i < c.sounds.size(); ++i)
        if (!(e = shortString(c.sounds[i].ext, 7, QStringLiteral("item sound %1 extension").arg(i))).isEmpty())
            return e;
    for (size_t i = 0; i < c.melodies.size(); ++i)
        if (!(e = ext(c.melodies[i].ext, QStringLiteral("melody %1").arg(i))).isEmpty())
            return e;
    for (const TPackNamed &n : c.named)
        if (n.key.size() > kNamedDataKeyLength)
            return QStringLiteral("named-data key \"%1\" is longer than 16 characters").arg(QString::fromLatin1(n.key));
    return {};
}

bool WritePackage(const TPackageContent &c, QIODevice &out, QString *error)
{
    const QString invalid = ValidatePackage(c);
    if (!invalid.isEmpty()) {
        if (error)
            *error = invalid;
        return false;
    }
    TPackageHeader h = c.header;

    const Stored exitBanner = Store({c.exitBanner, true});
    const Stored logo = Store({c.logo, true});
    const Stored back = Store({c.backImage, true});

    // Melody section: the records, then each melody's data.
    std::vector<Stored> melodies;
    for (const TPackMelody &m : c.melodies)
        melodies.push_back(Store(m.block));
    QByteArray melodySection;
    int64_t melodyData = int64_t(kMelodyRecordSize) * int64_t(c.melodies.size());
    for (size_t i = 0; i < c.melodies.size(); ++i) {
        TMelodyRecord r;
        r.DataOffset = int32_t(melodyData);
        r.DataSize = melodies[i].size;
        r.PackedSize = melodies[i].packed;
        r.Ext = c.melodies[i].ext;
        melodySection += EncodeMelody(r);
        melodyData += melodies[i].bytes.size();
    }
    for (const Stored &m : melodies)
        melodySection += m.bytes;

    QByteArray stringBlock;
    for (int slot : kStringFileOrder) {
        const QByteArray &s = c.strings[size_t(slot)];
        PutU16(stringBlock, int(s.size()));
        stringBlock += s;
    }

    QByteArray namedSection;
    PutI32(namedSection, int32_t(c.named.size()));
    QByteArray namedData;
    for (const TPackNamed &n : c.named) {
        TNamedDataEntry e;
        e.EntryKey = n.key;
        e.EntryOffset = int32_t(namedData.size());
        e.EntrySize = int32_t(n.data.size());
        namedSection += EncodeNamedEntry(e);
        namedData += n.data;
    }
    namedSection += namedData;

    h.FlashModuleSize = int32_t(c.flashModule.size());
    h.PreviewImageSize = int32_t(c.previewImage.size());
    h.BannerImageSize = int32_t(c.bannerImage.size());
    h.ExitBannerPackedSize = exitBanner.packed;
    h.ExitBannerSize = exitBanner.size;
    h.LogoPackedSize = logo.packed;
    h.LogoSize = logo.size;
    h.ItemCount = int32_t(c.items.size());
    h.ItemTableSize = kItemRecordSize * h.ItemCount;
    h.MaskCount = int32_t(c.masks.size());
    h.MaskTableSize = kMaskRecordSize * h.MaskCount;
    h.EnterSoundCount = int32_t(c.sounds.size());
    h.EnterSoundTableSize = kEnterSoundRecordSize * h.EnterSoundCount;
    h.BackImagePackedSize = back.packed;
    h.BackImageSize = back.size;
    h.MelodyCount = int32_t(c.melodies.size());
    h.MelodySectionSize = int32_t(melodySection.size());
    h.StringBlockSize = int32_t(stringBlock.size());

    // Item, mask and sound data follow section 12; their records point there.
    int64_t dataPos = int64_t(h.FlashModuleSize) + h.PreviewImageSize + h.BannerImageSize + exitBanner.bytes.size() +
                      logo.bytes.size() + h.ItemTableSize + h.MaskTableSize + h.EnterSoundTableSize +
                      back.bytes.size() + melodySection.size() + stringBlock.size() + namedSection.size();
    const int64_t tableEnd = dataPos;

    QByteArray itemTable, maskTable, soundTable;
    std::vector<Stored> blocks;
    auto place = [&](const TPackBlock &b, int32_t &offset, int32_t &size, int32_t &packed) {
        blocks.push_back(Store(b));
        offset = int32_t(dataPos);
        size = blocks.back().size;
        packed = blocks.back().packed;
        dataPos += blocks.back().bytes.size();
    };
    for (const TPackItem &it : c.items) {
        TItemRecord r = it.record;
        place(it.block, r.DataOffset, r.DataSize, r.PackedSize);
        itemTable += EncodeItem(r);
    }
    for (const TPackMask &m : c.masks) {
        TMaskRecord r;
        r.MaskFormat = m.format;
        place(m.block, r.DataOffset, r.DataSize, r.PackedSize);
        maskTable += EncodeMask(r);
    }
    for (const TPackSound &s : c.sounds) {
        TEnterSoundRecord r;
        r.SoundExt = s.ext;
        place(s.block, r.DataOffset, r.DataSize, r.PackedSize);
        soundTable += EncodeEnterSound(r);
    }
    if (dataPos + kTrailerSize > INT32_MAX) {
        if (error)
            *error = QStringLiteral("the package would be larger than 2 GiB, which the format cannot address");
        return false;
    }
    h.PackageSize = int32_t(dataPos + kTrailerSize);
    h.HostFileSize = 0; // the engine takes the real file size

    const QByteArray *parts[] = {&c.flashModule, &c.previewImage, &c.bannerImage, &exitBanner.bytes,
                                 &logo.bytes,    &itemTable,      &maskTable,     &soundTable,
                                 &back.bytes,    &melodySection,  &stringBlock,   &namedSection};
    int64_t written = 0;
    for (const QByteArray *p : parts) {
        if (!WriteAll(out, *p, error))
            return false;
        written += p->size();
    }
    Q_ASSERT(written == tableEnd);
    for (const Stored &b : blocks)
        if (!WriteAll(out, b.bytes, error))
            return false;
    return WriteAll(out, EncodeHeader(h), error) && WriteAll(out, QByteArray(kSignature, kSignatureSize), error);
}

QByteArray BuildPackage(const TPackageContent &content, QString *error)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!WritePackage(content, buffer, error))
        return {};
    return bytes;
}

bool WriteSaver(const QString &enginePath, const TPackageContent &content, const QString &outPath, QString *error)
{
    QFile engine(enginePath);
    if (!engine.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read the engine %1: %2").arg(enginePath, engine.errorString());
        return false;
    }
    QSaveFile out(outPath);
    if (!out.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(outPath, out.errorString());
        return false;
    }
    while (!engine.atEnd()) {
        const QByteArray chunk = engine.read(1 << 20);
        if (!WriteAll(out, chunk, error))
            return false;
    }
    if (!WritePackage(content, out, error))
        return false;
    if (!out.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(outPath, out.errorString());
        return false;
    }
    QFile::setPermissions(outPath, QFile::permissions(outPath) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther |
                                       QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}

} // namespace gb
