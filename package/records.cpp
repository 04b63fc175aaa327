/*
 * Converts the package's fixed-size little-endian records to and from their in-memory structs, one
 * field at a time at fixed byte offsets. Each Decode function reads from a raw pointer that must
 * already hold at least the record's size in bytes. Each Encode function starts from a zero-filled
 * buffer of that size and writes the fields over it, so any byte no field covers stays zero. Text
 * uses two shapes: a zero-padded five-byte extension, and a short string made of a length byte
 * followed by text cut to a capacity. The extension lists at the end sort item files into kinds by
 * a lookup that ignores letter case.
 */
#include "package/records.h"

#include <cstring>

namespace gb {
namespace {

// Builds the value from the four bytes at off, least significant first, so the result is the same
// on any host. Each byte is widened through uint8_t, so a char with its high bit set does not
// sign-extend. Example: the bytes 10 27 00 00 give 0x2710, which is 10000.
int32_t I32(const char *p, int off)
{
    const auto *b = reinterpret_cast<const uint8_t *>(p + off);
    return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}
// The same bits as I32, read as unsigned. Colour fields use it, so values above 0x7FFFFFFF stay
// positive.
uint32_t U32(const char *p, int off) { return static_cast<uint32_t>(I32(p, off)); }
// Any nonzero byte reads as true. PutFlag writes back only 0 or 1, so a flag byte of 7 becomes 1
// after a decode and encode.
bool Flag(const char *p, int off) { return p[off] != 0; }

// Writes v least significant byte first at off. b must already hold off + 4 bytes, as the
// zero-filled buffers of the Encode functions do. Example: -1 becomes FF FF FF FF.
void PutI32(QByteArray &b, int off, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    b[off] = char(u & 0xFF);
    b[off + 1] = char((u >> 8) & 0xFF);
    b[off + 2] = char((u >> 16) & 0xFF);
    b[off + 3] = char((u >> 24) & 0xFF);
}
void PutU32(QByteArray &b, int off, uint32_t v) { PutI32(b, off, static_cast<int32_t>(v)); }
void PutFlag(QByteArray &b, int off, bool v) { b[off] = v ? 1 : 0; }
// Copies at most five bytes and adds no terminator. A five-letter extension fills the field
// completely, which DecodeExt handles by stopping at five. A shorter one relies on the buffer
// having been zero-filled beforehand.
void PutExt(QByteArray &b, int off, const QByteArray &ext)
{
    const int n = std::min<int>(int(ext.size()), 5);
    std::memcpy(b.data() + off, ext.constData(), size_t(n));
}
// Writes a length byte followed by up to capacity bytes of text, so the slot takes capacity + 1
// bytes. Example: a 300-byte string with capacity 250 stores the length 250 and its first 250
// bytes.
void PutShortString(QByteArray &b, int off, int capacity, const QByteArray &s)
{
    const int n = std::min<int>(int(s.size()), capacity);
    // n never exceeds capacity, and every caller in this file passes at most 250, so the length
    // fits in the byte.
    b[off] = char(n);
    std::memcpy(b.data() + off + 1, s.constData(), size_t(n));
}

} // namespace

// Stops at the first zero byte or after five bytes, whichever comes first. Example: ".JPG"
// followed by a zero gives four bytes, while five nonzero bytes give all five.
QByteArray DecodeExt(const char *p)
{
    int n = 0;
    while (n < 5 && p[n] != 0)
        ++n;
    return QByteArray(p, n);
}

// The length byte is read unsigned and then clamped to capacity. A damaged length of 255 in a
// 250-byte slot yields only 250 bytes and never reads past the slot.
QByteArray DecodeShortString(const char *p, int capacity)
{
    const int n = std::min<int>(uint8_t(p[0]), capacity);
    return QByteArray(p + 1, n);
}

// p must point at kHeaderSize readable bytes; the last field read is the flag at 516. Offsets not
// named here are neither read nor written, among them 64–67, 157–207 and 220–223, so a decode
// followed by an encode sets them to zero.
void DecodeHeader(const char *p, TPackageHeader &h)
{
    h.PackageSize = I32(p, 0);
    h.HostFileSize = I32(p, 4);
    h.ItemCount = I32(p, 8);
    h.MelodyCount = I32(p, 12);
    h.MaskCount = I32(p, 16);
    h.DefSeconds = I32(p, 20);
    h.DefDisplayOrder = I32(p, 24);
    h.ItemTableSize = I32(p, 28);
    h.BackImagePackedSize = I32(p, 32);
    h.BackImageSize = I32(p, 36);
    h.MaskTableSize = I32(p, 40);
    h.PreviewImageSize = I32(p, 44);
    h.MelodySectionSize = I32(p, 48);
    h.StringBlockSize = I32(p, 52);
    h.BannerImageSize = I32(p, 56);
    h.FlashModuleSize = I32(p, 60);
    h.ExitBannerPackedSize = I32(p, 68);
    h.ExitBannerSize = I32(p, 72);
    h.LogoSize = I32(p, 76);
    h.LogoPackedSize = I32(p, 80);
    h.EnterSoundTableSize = I32(p, 84);
    h.EnterSoundCount = I32(p, 88);
    h.BackColor1 = U32(p, 92);
    h.BackColor2 = U32(p, 96);
    h.GradientStyle = I32(p, 100);
    h.BackImagePlacement = I32(p, 104);
    h.DesktopBackground = Flag(p, 108);
    h.RandomBackColors = Flag(p, 109);
    h.RandomGradient = Flag(p, 110);
    h.BackgroundPerItem = Flag(p, 111);
    h.DefStretch = I32(p, 112);
    h.DefLoop = Flag(p, 116);
    h.DefMute = Flag(p, 117);
    h.DefShuffleMelody = Flag(p, 118);
    h.DefDesktopStart = Flag(p, 119);
    h.IntroItem = Flag(p, 120);
    h.MuteVideo = Flag(p, 121);
    h.AllowCustomPlaylist = Flag(p, 122);
    h.DefPlayOneRandom = Flag(p, 123);
    h.DefExitMouseMove = Flag(p, 124);
    h.DefExitMouseButton = Flag(p, 125);
    h.DefExitKeyboard = Flag(p, 126);
    h.DefExitESC = Flag(p, 127);
    h.DefDisableTwoMonitors = Flag(p, 128);
    h.WallpaperKey = Flag(p, 129);
    h.HideGeneralTab = Flag(p, 130);
    h.HidePositionTab = Flag(p, 131);
    h.HideEffectsTab = Flag(p, 132);
    h.HideSoundTab = Flag(p, 133);
    h.HideBehaviorTab = Flag(p, 134);
    h.HideFeaturesTab = Flag(p, 135);
    h.DefEffectSpeed = I32(p, 136);
    h.SlideZoom = Flag(p, 140);
    h.ImageFrame = Flag(p, 141);
    // The three extension fields sit back to back at 142, 147 and 152, five bytes each with no
    // separator between them.
    h.BackImageExt = DecodeExt(p + 142);
    h.ExitBannerExt = DecodeExt(p + 147);
    h.LogoExt = DecodeExt(p + 152);
    h.LogoPosition = I32(p, 208);
    h.LogoMarginX = I32(p, 212);
    h.LogoMarginY = I32(p, 216);
    h.AllowPresentation = Flag(p, 224);
    h.AutoUpdate = Flag(p, 225);
    h.RssOrder = I32(p, 228);
    h.RssNoBackground = I32(p, 232);
    h.RssPosition = I32(p, 236);
    h.RssMargin = I32(p, 240);
    h.RssAntialiased = Flag(p, 244);
    h.RssShadow = Flag(p, 245);
    h.RssFontColor = U32(p, 248);
    // The font name's short string takes 251 bytes, 252 through 502, which is why the next field
    // starts at 503.
    h.RssFontName = DecodeShortString(p + 252, 250);
    h.RssItalic = Flag(p, 503);
    h.RssBold = Flag(p, 504);
    h.RssFontSize = I32(p, 508);
    h.KeepOnBackground = Flag(p, 512);
    h.DefHideClock = Flag(p, 513);
    h.DefHideCalendar = Flag(p, 514);
    h.DefDisableRSS = Flag(p, 515);
    h.DefDisableAutoupdate = Flag(p, 516);
}

// Mirrors DecodeHeader offset for offset. A change to one side must be made to the other, or a
// written package reads back with its fields shifted.
QByteArray EncodeHeader(const TPackageHeader &h)
{
    // Zero-filled first, so the gaps between fields, the padding after flags and the unused tails
    // of the extension and string slots all come out as zero bytes.
    QByteArray b(kHeaderSize, '\0');
    PutI32(b, 0, h.PackageSize);
    PutI32(b, 4, h.HostFileSize);
    PutI32(b, 8, h.ItemCount);
    PutI32(b, 12, h.MelodyCount);
    PutI32(b, 16, h.MaskCount);
    PutI32(b, 20, h.DefSeconds);
    PutI32(b, 24, h.DefDisplayOrder);
    PutI32(b, 28, h.ItemTableSize);
    PutI32(b, 32, h.BackImagePackedSize);
    PutI32(b, 36, h.BackImageSize);
    PutI32(b, 40, h.MaskTableSize);
    PutI32(b, 44, h.PreviewImageSize);
    PutI32(b, 48, h.MelodySectionSize);
    PutI32(b, 52, h.StringBlockSize);
    PutI32(b, 56, h.BannerImageSize);
    PutI32(b, 60, h.FlashModuleSize);
    PutI32(b, 68, h.ExitBannerPackedSize);
    PutI32(b, 72, h.ExitBannerSize);
    PutI32(b, 76, h.LogoSize);
    PutI32(b, 80, h.LogoPackedSize);
    PutI32(b, 84, h.EnterSoundTableSize);
    PutI32(b, 88, h.EnterSoundCount);
    PutU32(b, 92, h.BackColor1);
    PutU32(b, 96, h.BackColor2);
    PutI32(b, 100, h.GradientStyle);
    PutI32(b, 104, h.BackImagePlacement);
    PutFlag(b, 108, h.DesktopBackground);
    PutFlag(b, 109, h.RandomBackColors);
    PutFlag(b, 110, h.RandomGradient);
    PutFlag(b, 111, h.BackgroundPerItem);
    PutI32(b, 112, h.DefStretch);
    PutFlag(b, 116, h.DefLoop);
    PutFlag(b, 117, h.DefMute);
    PutFlag(b, 118, h.DefShuffleMelody);
    PutFlag(b, 119, h.DefDesktopStart);
    PutFlag(b, 120, h.IntroItem);
    PutFlag(b, 121, h.MuteVideo);
    PutFlag(b, 122, h.AllowCustomPlaylist);
    PutFlag(b, 123, h.DefPlayOneRandom);
    PutFlag(b, 124, h.DefExitMouseMove);
    PutFlag(b, 125, h.DefExitMouseButton);
    PutFlag(b, 126, h.DefExitKeyboard);
    PutFlag(b, 127, h.DefExitESC);
    PutFlag(b, 128, h.DefDisableTwoMonitors);
    PutFlag(b, 129, h.WallpaperKey);
    PutFlag(b, 130, h.HideGeneralTab);
    PutFlag(b, 131, h.HidePositionTab);
    PutFlag(b, 132, h.HideEffectsTab);
    PutFlag(b, 133, h.HideSoundTab);
    PutFlag(b, 134, h.HideBehaviorTab);
    PutFlag(b, 135, h.HideFeaturesTab);
    PutI32(b, 136, h.DefEffectSpeed);
    PutFlag(b, 140, h.SlideZoom);
    PutFlag(b, 141, h.ImageFrame);
    PutExt(b, 142, h.BackImageExt);
    PutExt(b, 147, h.ExitBannerExt);
    PutExt(b, 152, h.LogoExt);
    PutI32(b, 208, h.LogoPosition);
    PutI32(b, 212, h.LogoMarginX);
    PutI32(b, 216, h.LogoMarginY);
    PutFlag(b, 224, h.AllowPresentation);
    PutFlag(b, 225, h.AutoUpdate);
    PutI32(b, 228, h.RssOrder);
    PutI32(b, 232, h.RssNoBackground);
    PutI32(b, 236, h.RssPosition);
    PutI32(b, 240, h.RssMargin);
    PutFlag(b, 244, h.RssAntialiased);
    PutFlag(b, 245, h.RssShadow);
    PutU32(b, 248, h.RssFontColor);
    PutShortString(b, 252, 250, h.RssFontName);
    PutFlag(b, 503, h.RssItalic);
    PutFlag(b, 504, h.RssBold);
    PutI32(b, 508, h.RssFontSize);
    PutFlag(b, 512, h.KeepOnBackground);
    PutFlag(b, 513, h.DefHideClock);
    PutFlag(b, 514, h.DefHideCalendar);
    PutFlag(b, 515, h.DefDisableRSS);
    PutFlag(b, 516, h.DefDisableAutoupdate);
    return b;
}

// p must point at kItemRecordSize bytes. The label flags such as LabelTransparent are four-byte
// integers here, not one-byte flags as in the header. Bytes 17–19, 291, 551 and 835 sit between
// fields and are not read.
void DecodeItem(const char *p, TItemRecord &r)
{
    r.DataOffset = I32(p, 0);
    r.DataSize = I32(p, 4);
    r.PackedSize = I32(p, 8);
    r.Ext = DecodeExt(p + 12);
    r.LabelPosition = I32(p, 20);
    r.LabelFontColor = U32(p, 24);
    r.LabelX = I32(p, 28);
    r.LabelY = I32(p, 32);
    r.LabelBackColor = U32(p, 36);
    r.LabelFontName = DecodeShortString(p + 40, 250);
    r.LabelFontStyle = I32(p, 292);
    r.LabelFontSize = I32(p, 296);
    r.LabelCaption = DecodeShortString(p + 300, 250);
    r.LabelTransparent = I32(p, 552);
    r.LabelAntialiased = I32(p, 556);
    r.LabelShadow = I32(p, 560);
    r.ItemSeconds = I32(p, 564);
    r.ItemStretch = I32(p, 568);
    r.MaskIndex = I32(p, 572);
    r.EnterSoundIndex = I32(p, 576);
    r.PictureFlags = I32(p, 580);
    // ItemEffects holds a list of byte values, not text; the unpacker writes each byte out as a
    // number.
    r.ItemEffects = DecodeShortString(p + 584, 250);
    r.ItemEffectSpeed = I32(p, 836);
}

// Mirrors DecodeItem offset for offset; the three 250-capacity strings each take 251 bytes.
QByteArray EncodeItem(const TItemRecord &r)
{
    QByteArray b(kItemRecordSize, '\0');
    PutI32(b, 0, r.DataOffset);
    PutI32(b, 4, r.DataSize);
    PutI32(b, 8, r.PackedSize);
    PutExt(b, 12, r.Ext);
    PutI32(b, 20, r.LabelPosition);
    PutU32(b, 24, r.LabelFontColor);
    PutI32(b, 28, r.LabelX);
    PutI32(b, 32, r.LabelY);
    PutU32(b, 36, r.LabelBackColor);
    PutShortString(b, 40, 250, r.LabelFontName);
    PutI32(b, 292, r.LabelFontStyle);
    PutI32(b, 296, r.LabelFontSize);
    PutShortString(b, 300, 250, r.LabelCaption);
    PutI32(b, 552, r.LabelTransparent);
    PutI32(b, 556, r.LabelAntialiased);
    PutI32(b, 560, r.LabelShadow);
    PutI32(b, 564, r.ItemSeconds);
    PutI32(b, 568, r.ItemStretch);
    PutI32(b, 572, r.MaskIndex);
    PutI32(b, 576, r.EnterSoundIndex);
    PutI32(b, 580, r.PictureFlags);
    PutShortString(b, 584, 250, r.ItemEffects);
    PutI32(b, 836, r.ItemEffectSpeed);
    return b;
}

// The format is one unsigned byte at offset 12; bytes 13–15 are not read.
void DecodeMask(const char *p, TMaskRecord &r)
{
    r.DataOffset = I32(p, 0);
    r.DataSize = I32(p, 4);
    r.PackedSize = I32(p, 8);
    r.MaskFormat = uint8_t(p[12]);
}

QByteArray EncodeMask(const TMaskRecord &r)
{
    QByteArray b(kMaskRecordSize, '\0');
    PutI32(b, 0, r.DataOffset);
    PutI32(b, 4, r.DataSize);
    PutI32(b, 8, r.PackedSize);
    b[12] = char(r.MaskFormat);
    return b;
}

// The extension here is a short string of capacity 7 in bytes 12–19, unlike the zero-padded
// five-byte Ext of items and melodies.
void DecodeEnterSound(const char *p, TEnterSoundRecord &r)
{
    r.DataOffset = I32(p, 0);
    r.DataSize = I32(p, 4);
    r.PackedSize = I32(p, 8);
    r.SoundExt = DecodeShortString(p + 12, 7);
}

QByteArray EncodeEnterSound(const TEnterSoundRecord &r)
{
    QByteArray b(kEnterSoundRecordSize, '\0');
    PutI32(b, 0, r.DataOffset);
    PutI32(b, 4, r.DataSize);
    PutI32(b, 8, r.PackedSize);
    PutShortString(b, 12, 7, r.SoundExt);
    return b;
}

// Only the first 17 bytes are decoded. The remaining 823 are copied whole into Rest, so
// EncodeMelody can write them back unchanged.
void DecodeMelody(const char *p, TMelodyRecord &r)
{
    r.DataOffset = I32(p, 0);
    r.DataSize = I32(p, 4);
    r.PackedSize = I32(p, 8);
    r.Ext = DecodeExt(p + 12);
    r.Rest = QByteArray(p + 17, kMelodyRecordSize - 17);
}

QByteArray EncodeMelody(const TMelodyRecord &r)
{
    QByteArray b(kMelodyRecordSize, '\0');
    PutI32(b, 0, r.DataOffset);
    PutI32(b, 4, r.DataSize);
    PutI32(b, 8, r.PackedSize);
    PutExt(b, 12, r.Ext);
    // Rest is written back only when it has exactly the tail's length. A default-constructed
    // record, whose Rest is empty, gets a zero tail rather than a partial copy.
    if (r.Rest.size() == kMelodyRecordSize - 17)
        std::memcpy(b.data() + 17, r.Rest.constData(), size_t(r.Rest.size()));
    return b;
}

void DecodeNamedEntry(const char *p, TNamedDataEntry &e)
{
    // The length byte is always 16; the key itself is the 16 bytes behind it.
    e.EntryKey = QByteArray(p + 1, kNamedDataKeyLength);
    // Bytes 17–19, between the key and the offset, are not read.
    e.EntryOffset = I32(p, 20);
    e.EntrySize = I32(p, 24);
}

// The key is padded or cut to 16 bytes first, so the length byte written is always 16, as
// DecodeNamedEntry assumes. Example: "Config" is stored as "Config" followed by ten spaces.
QByteArray EncodeNamedEntry(const TNamedDataEntry &e)
{
    QByteArray b(kNamedDataEntrySize, '\0');
    PutShortString(b, 0, kNamedDataKeyLength, NormaliseNamedKey(e.EntryKey));
    PutI32(b, 20, e.EntryOffset);
    PutI32(b, 24, e.EntrySize);
    return b;
}

// An empty name becomes 16 spaces; a 20-byte name keeps only its first 16 bytes.
QByteArray NormaliseNamedKey(const QByteArray &name)
{
    QByteArray key = name.left(kNamedDataKeyLength);
    while (key.size() < kNamedDataKeyLength)
        key.append(' ');
    return key;
}

// The entries are upper case with the leading dot, so a lookup must upper-case the candidate
// first.
const QStringList kPictureExts = {".JPG", ".JPEG", ".JPE", ".PNG", ".GIF", ".BMP", ".DIB", ".TIF", ".TIFF",
                                  ".WEBP", ".TGA", ".ICO", ".PCX", ".WMF", ".EMF", ".PPM", ".PGM", ".PBM"};
// The last five are what phones and cameras make today; GStreamer plays them
// like the others.
const QStringList kVideoExts = {".ASF", ".WMV", ".AVI", ".MPEG", ".MPG", ".MP4", ".M4V", ".MOV", ".MKV", ".WEBM"};
const QStringList kFlashExts = {".SWF", ".FLA"};
const QStringList kSoundExts = {".WAV", ".MP3", ".MID", ".MIDI", ".RMI", ".WMA", ".OGG", ".AU", ".AIF", ".AIFF",
                                ".OGA", ".OPUS", ".FLAC"};

// The extension is upper-cased before the lookup, so ".swf" and ".Swf" both match. The dot must be
// included, because a bare "SWF" is not in the list.
bool IsFlashExt(const QByteArray &ext) { return kFlashExts.contains(QString::fromLatin1(ext.toUpper())); }

// Same lookup as IsFlashExt, against the video list.
bool IsVideoExt(const QByteArray &ext) { return kVideoExts.contains(QString::fromLatin1(ext.toUpper())); }

} // namespace gb
