#include "package/fields.h"

#include <cstring>

namespace gb {

#define H(f) {#f, &TPackageHeader::f}
#define HC(f) {#f, &TPackageHeader::f, true}
const std::vector<TFieldDef<TPackageHeader>> &HeaderFields()
{
    static const std::vector<TFieldDef<TPackageHeader>> fields = {
        H(PackageSize), H(HostFileSize), H(ItemCount), H(MelodyCount), H(MaskCount), H(DefSeconds),
        H(DefDisplayOrder), H(ItemTableSize), H(BackImagePackedSize), H(BackImageSize), H(MaskTableSize),
        H(PreviewImageSize), H(MelodySectionSize), H(StringBlockSize), H(BannerImageSize), H(FlashModuleSize),
        H(ExitBannerPackedSize), H(ExitBannerSize), H(LogoSize), H(LogoPackedSize), H(EnterSoundTableSize),
        H(EnterSoundCount), HC(BackColor1), HC(BackColor2), H(GradientStyle), H(BackImagePlacement),
        H(DesktopBackground), H(RandomBackColors), H(RandomGradient), H(BackgroundPerItem), H(DefStretch),
        H(DefLoop), H(DefMute), H(DefShuffleMelody), H(DefDesktopStart), H(IntroItem), H(MuteVideo),
        H(AllowCustomPlaylist), H(DefPlayOneRandom), H(DefExitMouseMove), H(DefExitMouseButton),
        H(DefExitKeyboard), H(DefExitESC), H(DefDisableTwoMonitors), H(WallpaperKey), H(HideGeneralTab),
        H(HidePositionTab), H(HideEffectsTab), H(HideSoundTab), H(HideBehaviorTab), H(HideFeaturesTab),
        H(DefEffectSpeed), H(SlideZoom), H(ImageFrame), H(BackImageExt), H(ExitBannerExt), H(LogoExt),
        H(LogoPosition), H(LogoMarginX), H(LogoMarginY), H(AllowPresentation), H(AutoUpdate), H(RssOrder),
        H(RssNoBackground), H(RssPosition), H(RssMargin), H(RssAntialiased), H(RssShadow), HC(RssFontColor),
        H(RssFontName), H(RssItalic), H(RssBold), H(RssFontSize), H(KeepOnBackground), H(DefHideClock),
        H(DefHideCalendar), H(DefDisableRSS), H(DefDisableAutoupdate),
    };
    return fields;
}
#undef H
#undef HC

#define I(f) {#f, &TItemRecord::f}
#define IC(f) {#f, &TItemRecord::f, true}
const std::vector<TFieldDef<TItemRecord>> &ItemFields()
{
    static const std::vector<TFieldDef<TItemRecord>> fields = {
        I(DataOffset), I(DataSize), I(PackedSize), I(Ext), I(LabelPosition), IC(LabelFontColor), I(LabelX),
        I(LabelY), IC(LabelBackColor), I(LabelFontName), I(LabelFontStyle), I(LabelFontSize), I(LabelCaption),
        I(LabelTransparent), I(LabelAntialiased), I(LabelShadow), I(ItemSeconds), I(ItemStretch), I(MaskIndex),
        I(EnterSoundIndex), I(PictureFlags), I(ItemEffects), I(ItemEffectSpeed),
    };
    return fields;
}
#undef I
#undef IC

bool IsComputedHeaderField(const char *name)
{
    static const char *const computed[] = {
        "PackageSize", "HostFileSize", "ItemCount", "MelodyCount", "MaskCount", "ItemTableSize",
        "BackImagePackedSize", "BackImageSize", "MaskTableSize", "PreviewImageSize", "MelodySectionSize",
        "StringBlockSize", "BannerImageSize", "FlashModuleSize", "ExitBannerPackedSize", "ExitBannerSize",
        "LogoSize", "LogoPackedSize", "EnterSoundTableSize", "EnterSoundCount", "BackImageExt", "ExitBannerExt",
        "LogoExt"};
    for (const char *c : computed)
        if (std::strcmp(c, name) == 0)
            return true;
    return false;
}

const char *const kStringSlotNames[kStringSlotCount] = {
    "name",     "about",      "website",        "reserved3",     "reserved4", "reserved5",     "reserved6",
    "reserved7", "reserved8", "reserved9",      "f1Link",        "exitLink",  "bannerLink",    "exitBannerLink",
    "slot14",   "languages",  "slot16",         "effects",       "updateAddress", "newsFeeds"};

} // namespace gb
