// Package layout against fixed bytes: a small saver written out byte by byte
// here, from the format's own offsets and without the package writer, is read
// back field by field. A field shifted in both the writer and the reader
// passes the round trips but not this.
#include "package/extract.h"
#include "package/named_data.h"
#include "package/reader.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gb;

namespace {

// Little-endian writes at fixed offsets of a zero-filled buffer.
struct Bytes {
    QByteArray b;
    explicit Bytes(int size) : b(size, '\0') {}
    void I32(int off, int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b[off + i] = char((uint32_t(v) >> (8 * i)) & 0xFF);
    }
    void U8(int off, uint8_t v) { b[off] = char(v); }
    void Raw(int off, const QByteArray &s) { b.replace(off, s.size(), s); }
    void Short(int off, const QByteArray &s) // a length byte and the text
    {
        U8(off, uint8_t(s.size()));
        Raw(off + 1, s);
    }
};

QByteArray String(const QByteArray &s) // u16 length and the bytes
{
    return QByteArray(1, char(s.size() & 0xFF)) + char(s.size() >> 8) + s;
}

// zlib streams of one stored block, made by hand: "abc" and "ITEM".
const QByteArray kZlibAbc("\x78\x01\x01\x03\x00\xfc\xff\x61\x62\x63\x02\x4d\x01\x27", 14);
const QByteArray kZlibItem("\x78\x01\x01\x04\x00\xfb\xff\x49\x54\x45\x4d\x02\xfb\x01\x30", 15);

} // namespace

TEST(PackageLayout, HandMadeSaverReadsAtTheFormatsOffsets)
{
    const QByteArray engine = "ENGINE-BYTES"; // the package starts behind these
    // Sections from the package start: 1 module, 5 logo (zlib), 6 items,
    // 7 masks, 8 item sounds, 10 melodies, 11 strings, 12 named data; then
    // the blocks the records point at.
    const QByteArray module = "FMOD";
    Bytes item(840);
    Bytes mask(16);
    Bytes sound(20);
    Bytes melody(840 + 4);
    QByteArray strings;
    QByteArray slot[20];
    slot[0] = "Hand Saver";
    slot[2] = "https://example.org/";
    slot[15] = "Other\r\nClose=Wrong\r\nScreen Saver\r\nClose=Shut\r\nLine#13Two=Two lines";
    slot[16] = "sixteen";
    slot[17] = QByteArray("\x01\x05\x78", 3);
    slot[19] = "https://example.org/feed";
    for (int n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 15, 18, 19})
        strings += String(slot[n]);
    Bytes named(4 + 28 + 4);
    named.I32(0, 1);
    named.Short(4, "o:clock:face    ");
    named.I32(4 + 20, 0);
    named.I32(4 + 24, 4);
    named.Raw(4 + 28, QByteArray("\x78\x56\x34\x12", 4));

    const int32_t sectionsEnd = int32_t(module.size() + kZlibAbc.size() + 840 + 16 + 20 + melody.b.size() +
                                        strings.size() + named.b.size());
    const int32_t itemAt = sectionsEnd, maskAt = itemAt + int32_t(kZlibItem.size()), soundAt = maskAt + 4;

    item.I32(0, itemAt);
    item.I32(4, 4);
    item.I32(8, int32_t(kZlibItem.size()));
    item.Raw(12, ".Jpg");
    item.I32(20, 4);          // LabelPosition
    item.I32(24, 0x00112233); // LabelFontColor
    item.I32(28, -15);        // LabelX
    item.I32(32, 27);         // LabelY
    item.I32(36, 0x00445566); // LabelBackColor
    item.Short(40, "Georgia");
    item.I32(292, 2 | 4);    // LabelFontStyle
    item.I32(296, 31);       // LabelFontSize
    item.Short(300, "Caption text");
    item.I32(552, 0);        // LabelTransparent
    item.I32(556, 1);        // LabelAntialiased
    item.I32(560, 1);        // LabelShadow
    item.I32(564, 12);       // ItemSeconds
    item.I32(568, 3);        // ItemStretch
    item.I32(572, 0);        // MaskIndex
    item.I32(576, 0);        // EnterSoundIndex
    item.I32(580, 8 | 1);    // PictureFlags
    item.Short(584, QByteArray("\x07\x09", 2));
    item.I32(836, 7);        // ItemEffectSpeed

    mask.I32(0, maskAt);
    mask.I32(4, 4);
    mask.I32(8, 0);
    mask.U8(12, 1);
    sound.I32(0, soundAt);
    sound.I32(4, 4);
    sound.I32(8, 0);
    sound.Short(12, ".WAV");
    melody.I32(0, 840); // from the start of the melody section
    melody.I32(4, 4);
    melody.I32(8, 0);
    melody.Raw(12, ".MID");
    melody.Raw(840, "MELO");

    const QByteArray blocks = kZlibItem + "MASK" + "SND!";
    Bytes h(520);
    const int32_t packageSize = sectionsEnd + int32_t(blocks.size()) + 530;
    h.I32(0, packageSize);
    h.I32(4, 0); // HostFileSize as a builder may leave it
    h.I32(8, 1);
    h.I32(12, 1);
    h.I32(16, 1);
    h.I32(20, 17);  // DefSeconds
    h.I32(24, 2);   // DefDisplayOrder
    h.I32(28, 840);
    h.I32(32, 0);   // no background picture
    h.I32(40, 16);
    h.I32(44, 0);
    h.I32(48, int32_t(melody.b.size()));
    h.I32(52, int32_t(strings.size()));
    h.I32(56, 0);
    h.I32(60, int32_t(module.size()));
    h.I32(64, 0x7EADBEEF); // reserved: not interpreted
    h.I32(76, 3);           // LogoSize
    h.I32(80, int32_t(kZlibAbc.size()));
    h.I32(84, 20);
    h.I32(88, 1);
    h.I32(92, 0x00010203);  // BackColor1
    h.I32(96, 0x00A0B0C0);  // BackColor2
    h.I32(100, 5);          // GradientStyle
    h.I32(104, 3);          // BackImagePlacement
    h.U8(109, 1);           // RandomBackColors
    h.I32(112, 6);          // DefStretch
    h.U8(116, 0);           // DefLoop off
    h.U8(120, 1);           // IntroItem
    h.U8(126, 0);           // DefExitKeyboard off
    h.U8(129, 1);           // WallpaperKey
    h.U8(135, 1);           // HideFeaturesTab
    h.I32(136, 9);          // DefEffectSpeed
    h.U8(141, 1);           // ImageFrame
    h.Raw(142, ".Png");
    h.Raw(147, ".GIF");
    h.Raw(152, ".jpeg");    // all five bytes used, no terminating zero
    h.I32(208, 4);          // LogoPosition
    h.I32(212, 11);
    h.I32(216, 13);
    h.U8(224, 1);           // AllowPresentation
    h.I32(236, 5);          // RssPosition
    h.I32(240, 21);         // RssMargin
    h.U8(245, 1);           // RssShadow
    h.I32(248, 0x00CCDDEE); // RssFontColor
    h.Short(252, "News Font");
    h.U8(504, 1);           // RssBold
    h.I32(508, 14);         // RssFontSize
    h.U8(512, 1);           // KeepOnBackground
    h.U8(516, 1);           // DefDisableAutoupdate

    const QByteArray file = engine + module + kZlibAbc + item.b + mask.b + sound.b + melody.b + strings + named.b +
                            blocks + h.b + "SCRBui.sig";
    ASSERT_EQ(file.size(), engine.size() + packageSize);
    QTemporaryDir dir;
    const QString path = dir.filePath("hand.scr");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file);
    }

    TPackage pkg;
    QString why;
    ASSERT_TRUE(ReadPackageFile(path, TReadScope::FullScreen, pkg, &why)) << why.toStdString();
    const TPackageHeader &r = pkg.header;
    EXPECT_EQ(pkg.packageStart, engine.size());
    EXPECT_EQ(r.HostFileSize, file.size());
    EXPECT_EQ(r.DefSeconds, 17);
    EXPECT_EQ(r.DefDisplayOrder, 2);
    EXPECT_EQ(r.BackColor1, 0x00010203u);
    EXPECT_EQ(r.BackColor2, 0x00A0B0C0u);
    EXPECT_EQ(r.GradientStyle, 5);
    EXPECT_EQ(r.BackImagePlacement, 3);
    EXPECT_FALSE(r.DesktopBackground);
    EXPECT_TRUE(r.RandomBackColors);
    EXPECT_FALSE(r.RandomGradient);
    EXPECT_EQ(r.DefStretch, 6);
    EXPECT_FALSE(r.DefLoop);
    EXPECT_TRUE(r.IntroItem);
    EXPECT_FALSE(r.MuteVideo);
    EXPECT_TRUE(r.DefExitMouseMove == false && r.DefExitKeyboard == false); // zero bytes are off
    EXPECT_TRUE(r.WallpaperKey);
    EXPECT_FALSE(r.HideBehaviorTab);
    EXPECT_TRUE(r.HideFeaturesTab);
    EXPECT_EQ(r.DefEffectSpeed, 9);
    EXPECT_FALSE(r.SlideZoom);
    EXPECT_TRUE(r.ImageFrame);
    EXPECT_EQ(r.BackImageExt, ".Png");
    EXPECT_EQ(r.ExitBannerExt, ".GIF");
    EXPECT_EQ(r.LogoExt, ".jpeg");
    EXPECT_EQ(r.LogoPosition, 4);
    EXPECT_EQ(r.LogoMarginX, 11);
    EXPECT_EQ(r.LogoMarginY, 13);
    EXPECT_TRUE(r.AllowPresentation);
    EXPECT_FALSE(r.AutoUpdate);
    EXPECT_EQ(r.RssPosition, 5);
    EXPECT_EQ(r.RssMargin, 21);
    EXPECT_FALSE(r.RssAntialiased);
    EXPECT_TRUE(r.RssShadow);
    EXPECT_EQ(r.RssFontColor, 0x00CCDDEEu);
    EXPECT_EQ(r.RssFontName, "News Font");
    EXPECT_FALSE(r.RssItalic);
    EXPECT_TRUE(r.RssBold);
    EXPECT_EQ(r.RssFontSize, 14);
    EXPECT_TRUE(r.KeepOnBackground);
    EXPECT_FALSE(r.DefDisableRSS);
    EXPECT_TRUE(r.DefDisableAutoupdate);

    // String block in file order (slot 15 behind 17) and the language table.
    EXPECT_EQ(pkg.strings[SlotSaverName], "Hand Saver");
    EXPECT_EQ(pkg.strings[SlotWebsite], "https://example.org/");
    EXPECT_EQ(pkg.strings[16], "sixteen");
    EXPECT_EQ(pkg.strings[SlotDefaultEffects], QByteArray("\x01\x05\x78", 3));
    EXPECT_EQ(pkg.strings[SlotNewsFeeds], "https://example.org/feed");
    EXPECT_EQ(pkg.language.Translate("Close"), "Shut");
    EXPECT_EQ(pkg.language.Translate("Line\r\nTwo"), "Two lines");

    ASSERT_EQ(pkg.items.size(), 1u);
    const TItemRecord &it = pkg.items[0];
    EXPECT_EQ(it.DataOffset, itemAt);
    EXPECT_EQ(it.DataSize, 4);
    EXPECT_EQ(it.PackedSize, kZlibItem.size());
    EXPECT_EQ(it.Ext, ".Jpg");
    EXPECT_EQ(it.LabelPosition, 4);
    EXPECT_EQ(it.LabelFontColor, 0x00112233u);
    EXPECT_EQ(it.LabelX, -15);
    EXPECT_EQ(it.LabelY, 27);
    EXPECT_EQ(it.LabelBackColor, 0x00445566u);
    EXPECT_EQ(it.LabelFontName, "Georgia");
    EXPECT_EQ(it.LabelFontStyle, 6);
    EXPECT_EQ(it.LabelFontSize, 31);
    EXPECT_EQ(it.LabelCaption, "Caption text");
    EXPECT_EQ(it.LabelTransparent, 0);
    EXPECT_EQ(it.LabelAntialiased, 1);
    EXPECT_EQ(it.LabelShadow, 1);
    EXPECT_EQ(it.ItemSeconds, 12);
    EXPECT_EQ(it.ItemStretch, 3);
    EXPECT_EQ(it.MaskIndex, 0);
    EXPECT_EQ(it.EnterSoundIndex, 0);
    EXPECT_EQ(it.PictureFlags, 9);
    EXPECT_EQ(it.ItemEffects, QByteArray("\x07\x09", 2));
    EXPECT_EQ(it.ItemEffectSpeed, 7);
    ASSERT_EQ(pkg.masks.size(), 1u);
    EXPECT_EQ(pkg.masks[0].DataOffset, maskAt);
    EXPECT_EQ(pkg.masks[0].MaskFormat, 1);
    ASSERT_EQ(pkg.sounds.size(), 1u);
    EXPECT_EQ(pkg.sounds[0].DataOffset, soundAt);
    EXPECT_EQ(pkg.sounds[0].SoundExt, ".WAV");
    ASSERT_EQ(pkg.melodies.size(), 1u);
    EXPECT_EQ(pkg.melodies[0].DataOffset, 840);
    EXPECT_EQ(pkg.melodies[0].Ext, ".MID");

    // The blocks the records and sections point at.
    TMemoryStream s;
    ExtractItemToStream(pkg, 0, s);
    EXPECT_EQ(s.data, "ITEM");
    s.Clear();
    ExtractBlockToStream(pkg, s, pkg.masks[0].DataOffset, pkg.masks[0].DataSize, pkg.masks[0].PackedSize);
    EXPECT_EQ(s.data, "MASK");
    const QString soundFile = dir.filePath("sound.wav");
    ExtractEnterSoundToFile(pkg, 0, soundFile);
    QFile sf(soundFile);
    ASSERT_TRUE(sf.open(QIODevice::ReadOnly));
    EXPECT_EQ(sf.readAll(), "SND!");
    s.Clear();
    ExtractBlockToStream(pkg, s, pkg.SectionOffset(SectionLogo) - pkg.packageStart, r.LogoSize, r.LogoPackedSize);
    EXPECT_EQ(s.data, "abc");
    s.Clear();
    ExtractBlockToStream(pkg, s, pkg.SectionOffset(SectionMelodies) - pkg.packageStart + pkg.melodies[0].DataOffset,
                         pkg.melodies[0].DataSize, pkg.melodies[0].PackedSize);
    EXPECT_EQ(s.data, "MELO");
    TMemoryStream flash;
    ASSERT_TRUE(ReadFlashModule(flash, path));
    EXPECT_EQ(flash.data, "FMOD");
    int32_t v = 0;
    EXPECT_TRUE(ReadItemInteger(pkg, v, "o:clock:face"));
    EXPECT_EQ(v, 0x12345678);
}
