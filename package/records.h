#pragma once
// The fixed-size records of a saver package and their byte layout.
// Every record is decoded and encoded field by field at explicit offsets, so
// the in-memory structs never depend on compiler packing or endianness.
#include <QByteArray>
#include <QStringList>
#include <array>
#include <cstdint>

namespace gb {

constexpr int kTrailerSize = 530;
constexpr int kHeaderSize = 520;
constexpr int kSignatureSize = 10;
constexpr char kSignature[] = "SCRBui.sig";
constexpr int kItemRecordSize = 840;
constexpr int kMaskRecordSize = 16;
constexpr int kEnterSoundRecordSize = 20;
constexpr int kMelodyRecordSize = 840;
constexpr int kNamedDataEntrySize = 28;
constexpr int kNamedDataKeyLength = 16;
constexpr int kStringSlotCount = 20;

// Size-and-position modes: the header's DefStretch, an item's ItemStretch and
// the "Stretch" setting. Any other value fits and then moves at random. The
// configuration panel's size buttons are the centred modes; its position
// button adds one to the two modes that have a position.
enum TStretchMode : int32_t {
    StretchResize = 0,      // fit, integer formula
    StretchFull = 1,        // whole screen
    StretchNoneCenter = 2,
    StretchNoneRandom = 3,
    StretchResizeBigCenter = 4,
    StretchResizeBigRandom = 5,
    StretchFill = 6,        // cover, integer formula
};

// Text fields hold single-byte Windows-1252 bytes, kept as bytes until shown.
struct TPackageHeader {
    int32_t PackageSize = 0;
    int32_t HostFileSize = 0;
    int32_t ItemCount = 0;
    int32_t MelodyCount = 0;
    int32_t MaskCount = 0;
    int32_t DefSeconds = 10;
    int32_t DefDisplayOrder = 0;
    int32_t ItemTableSize = 0;
    int32_t BackImagePackedSize = 0;
    int32_t BackImageSize = 0;
    int32_t MaskTableSize = 0;
    int32_t PreviewImageSize = 0;
    int32_t MelodySectionSize = 0;
    int32_t StringBlockSize = 0;
    int32_t BannerImageSize = 0;
    int32_t FlashModuleSize = 0;
    int32_t ExitBannerPackedSize = 0;
    int32_t ExitBannerSize = 0;
    int32_t LogoSize = 0;
    int32_t LogoPackedSize = 0;
    int32_t EnterSoundTableSize = 0;
    int32_t EnterSoundCount = 0;
    uint32_t BackColor1 = 0;
    uint32_t BackColor2 = 0;
    int32_t GradientStyle = 0;
    int32_t BackImagePlacement = 0;
    bool DesktopBackground = false;
    bool RandomBackColors = false;
    bool RandomGradient = false;
    bool BackgroundPerItem = false;
    int32_t DefStretch = 0;
    bool DefLoop = true;
    bool DefMute = false;
    bool DefShuffleMelody = false;
    bool DefDesktopStart = false;
    bool IntroItem = false;
    bool MuteVideo = false;
    bool AllowCustomPlaylist = false;
    bool DefPlayOneRandom = false;
    bool DefExitMouseMove = true;
    bool DefExitMouseButton = true;
    bool DefExitKeyboard = true;
    bool DefExitESC = true;
    bool DefDisableTwoMonitors = false;
    bool WallpaperKey = false;
    bool HideGeneralTab = false;
    bool HidePositionTab = false;
    bool HideEffectsTab = false;
    bool HideSoundTab = false;
    bool HideBehaviorTab = false;
    bool HideFeaturesTab = false;
    int32_t DefEffectSpeed = 5;
    bool SlideZoom = false;
    bool ImageFrame = false;
    QByteArray BackImageExt;
    QByteArray ExitBannerExt;
    QByteArray LogoExt;
    int32_t LogoPosition = 0;
    int32_t LogoMarginX = 0;
    int32_t LogoMarginY = 0;
    bool AllowPresentation = false;
    bool AutoUpdate = false;
    int32_t RssOrder = 0;
    int32_t RssNoBackground = 0;
    int32_t RssPosition = 0;
    int32_t RssMargin = 0;
    bool RssAntialiased = false;
    bool RssShadow = false;
    uint32_t RssFontColor = 0;
    QByteArray RssFontName;
    bool RssItalic = false;
    bool RssBold = false;
    int32_t RssFontSize = 10;
    bool KeepOnBackground = false;
    bool DefHideClock = false;
    bool DefHideCalendar = false;
    bool DefDisableRSS = false;
    bool DefDisableAutoupdate = false;
};

struct TItemRecord {
    int32_t DataOffset = 0;
    int32_t DataSize = 0;
    int32_t PackedSize = 0;
    QByteArray Ext;
    int32_t LabelPosition = 0;
    uint32_t LabelFontColor = 0x00FFFFFF;
    int32_t LabelX = 0;
    int32_t LabelY = 0;
    uint32_t LabelBackColor = 0;
    QByteArray LabelFontName;
    int32_t LabelFontStyle = 0;
    int32_t LabelFontSize = -1;
    QByteArray LabelCaption;
    int32_t LabelTransparent = 1;
    int32_t LabelAntialiased = 1;
    int32_t LabelShadow = 0;
    int32_t ItemSeconds = -1;
    int32_t ItemStretch = -1;
    int32_t MaskIndex = -1;
    int32_t EnterSoundIndex = -1;
    int32_t PictureFlags = 0;
    QByteArray ItemEffects;
    int32_t ItemEffectSpeed = -1;
};

struct TMaskRecord {
    int32_t DataOffset = 0;
    int32_t DataSize = 0;
    int32_t PackedSize = 0;
    uint8_t MaskFormat = 0; // 0 BMP, 1 PNG, other GIF
};

struct TEnterSoundRecord {
    int32_t DataOffset = 0;
    int32_t DataSize = 0;
    int32_t PackedSize = 0;
    QByteArray SoundExt; // short string of 7
};

struct TMelodyRecord {
    int32_t DataOffset = 0; // from the start of the melody section
    int32_t DataSize = 0;
    int32_t PackedSize = 0;
    QByteArray Ext;
    QByteArray Rest; // the uninterpreted tail, kept so a copied record stays whole
};

struct TNamedDataEntry {
    QByteArray EntryKey; // always 16 bytes, space padded
    int32_t EntryOffset = 0;
    int32_t EntrySize = 0;
};

// The 20 strings of the string block, by slot.
using TSCVarSizeInfo = std::array<QByteArray, kStringSlotCount>;

// Well-known string slots.
enum StringSlot : int {
    SlotSaverName = 0,
    SlotAboutText = 1,
    SlotWebsite = 2,
    SlotF1Link = 10,
    SlotExitLink = 11,
    SlotBannerLink = 12,
    SlotExitBannerLink = 13,
    SlotLanguageTable = 15,
    SlotDefaultEffects = 17,
    SlotUpdateAddress = 18,
    SlotNewsFeeds = 19,
};

// File order of the string slots: slot 15 lies after slot 17.
constexpr std::array<int, kStringSlotCount> kStringFileOrder = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
                                                                  11, 12, 13, 14, 16, 17, 15, 18, 19};

// Text of a zero-padded char[5] extension field or a short string.
QByteArray DecodeExt(const char *p);
QByteArray DecodeShortString(const char *p, int capacity);

void DecodeHeader(const char *p, TPackageHeader &h);
QByteArray EncodeHeader(const TPackageHeader &h);
void DecodeItem(const char *p, TItemRecord &r);
QByteArray EncodeItem(const TItemRecord &r);
void DecodeMask(const char *p, TMaskRecord &r);
QByteArray EncodeMask(const TMaskRecord &r);
void DecodeEnterSound(const char *p, TEnterSoundRecord &r);
QByteArray EncodeEnterSound(const TEnterSoundRecord &r);
void DecodeMelody(const char *p, TMelodyRecord &r);
QByteArray EncodeMelody(const TMelodyRecord &r);
void DecodeNamedEntry(const char *p, TNamedDataEntry &e);
QByteArray EncodeNamedEntry(const TNamedDataEntry &e);

// A named-data key padded with spaces or cut to 16 characters.
QByteArray NormaliseNamedKey(const QByteArray &name);

// The extensions a package holds, by kind: upper case, with the dot.
extern const QStringList kPictureExts;
extern const QStringList kVideoExts;
extern const QStringList kFlashExts;
extern const QStringList kSoundExts;

// Item kinds decided by the extension, in any letter case.
bool IsFlashExt(const QByteArray &ext);
bool IsVideoExt(const QByteArray &ext);

} // namespace gb
