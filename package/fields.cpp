/*
 * Builds the field tables that map each header and item record field name to its member pointer,
 * colour flag and allowed range, and names the header fields the writer computes and the string
 * slots. Each table is a function-local static built once on first call and returned by reference,
 * and its order is the order DumpSaver prints fields in. The manifest loader looks JSON keys up in
 * these tables to set fields by type and range, and refuses the computed ones.
 */
#include "package/fields.h"

#include <cstdint>
#include <cstring>

namespace gb {

// H is a plain field, HC a 0x00BBGGRR colour and HR a closed range without -1; #f turns the member
// name into the key a manifest uses and the dump prints.
#define H(f) {#f, &TPackageHeader::f, false, {}}
#define HC(f) {#f, &TPackageHeader::f, true, {}}
#define HR(f, lo, hi) {#f, &TPackageHeader::f, false, {lo, hi, false}}
const std::vector<TFieldDef<TPackageHeader>> &HeaderFields()
{
    // Built once on the first call; every later call returns the same vector.
    static const std::vector<TFieldDef<TPackageHeader>> fields = {
        H(PackageSize), H(HostFileSize), H(ItemCount), H(MelodyCount), H(MaskCount), HR(DefSeconds, 1, 1000),
        HR(DefDisplayOrder, 0, 2), H(ItemTableSize), H(BackImagePackedSize), H(BackImageSize), H(MaskTableSize),
        H(PreviewImageSize), H(MelodySectionSize), H(StringBlockSize), H(BannerImageSize), H(FlashModuleSize),
        H(ExitBannerPackedSize), H(ExitBannerSize), H(LogoSize), H(LogoPackedSize), H(EnterSoundTableSize),
        H(EnterSoundCount), HC(BackColor1), HC(BackColor2), HR(GradientStyle, 0, 8), HR(BackImagePlacement, 0, 3),
        H(DesktopBackground), H(RandomBackColors), H(RandomGradient), H(BackgroundPerItem), HR(DefStretch, 0, 6),
        H(DefLoop), H(DefMute), H(DefShuffleMelody), H(DefDesktopStart), H(IntroItem), H(MuteVideo),
        H(AllowCustomPlaylist), H(DefPlayOneRandom), H(DefExitMouseMove), H(DefExitMouseButton),
        H(DefExitKeyboard), H(DefExitESC), H(DefDisableTwoMonitors), H(WallpaperKey), H(HideGeneralTab),
        H(HidePositionTab), H(HideEffectsTab), H(HideSoundTab), H(HideBehaviorTab), H(HideFeaturesTab),
        HR(DefEffectSpeed, 1, 10), H(SlideZoom), H(ImageFrame), H(BackImageExt), H(ExitBannerExt), H(LogoExt),
        HR(LogoPosition, 0, 6), H(LogoMarginX), H(LogoMarginY), H(AllowPresentation), H(AutoUpdate),
        HR(RssOrder, 0, 1), H(RssNoBackground), HR(RssPosition, 0, 6), H(RssMargin), H(RssAntialiased),
        H(RssShadow), HC(RssFontColor), H(RssFontName), H(RssItalic), H(RssBold), H(RssFontSize),
        H(KeepOnBackground), H(DefHideClock), H(DefHideCalendar), H(DefDisableRSS), H(DefDisableAutoupdate),
    };
    return fields;
}
#undef H
#undef HC
#undef HR

// The same three shapes for item records; IR also says whether -1 is allowed beside lo..hi.
#define I(f) {#f, &TItemRecord::f, false, {}}
#define IC(f) {#f, &TItemRecord::f, true, {}}
// With minusOne true, -1 passes the manifest check even though it lies below lo, as for MaskIndex
// and ItemStretch.
#define IR(f, lo, hi, minusOne) {#f, &TItemRecord::f, false, {lo, hi, minusOne}}
const std::vector<TFieldDef<TItemRecord>> &ItemFields()
{
    // Member pointers of several types share one variant, so SetFields and FieldText pick the
    // conversion by the member's type at compile time.
    static const std::vector<TFieldDef<TItemRecord>> fields = {
        I(DataOffset), I(DataSize), I(PackedSize), I(Ext), IR(LabelPosition, 0, 6, false), IC(LabelFontColor),
        I(LabelX), I(LabelY), IC(LabelBackColor), I(LabelFontName), IR(LabelFontStyle, 0, 15, false),
        I(LabelFontSize), I(LabelCaption), I(LabelTransparent), I(LabelAntialiased), I(LabelShadow),
        IR(ItemSeconds, -2, 2147483, false), IR(ItemStretch, 0, 6, true), IR(MaskIndex, 0, INT32_MAX, true),
        IR(EnterSoundIndex, 0, INT32_MAX, true), IR(PictureFlags, 0, 15, false), I(ItemEffects),
        IR(ItemEffectSpeed, 1, 10, true),
    };
    return fields;
}
#undef I
#undef IC
#undef IR

// A linear scan with exact, case-sensitive matching. Besides sizes and counts it holds the three
// extension fields, which Load sets from the picture file names, so a manifest cannot give them
// either.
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

// The position in this array is the slot number; the manifest's "strings" keys and the dump's
// [strings] lines both use these names.
const char *const kStringSlotNames[kStringSlotCount] = {
    "name",     "about",      "website",        "reserved3",     "reserved4", "reserved5",     "reserved6",
    "reserved7", "reserved8", "reserved9",      "f1Link",        "exitLink",  "bannerLink",    "exitBannerLink",
    "slot14",   "languages",  "slot16",         "effects",       "updateAddress", "newsFeeds"};

} // namespace gb
