#pragma once
// The configuration panel's named controls. Each has a typed id, and its
// object name is the id's own spelling: captions, the settings table and the
// panel's rules reach a control by its id, so a misspelt control does not
// compile, and translations and tests that look for the name find it.
#include <cstddef>

namespace gb {

#define GB_PANEL_CONTROLS(X)                                                                              \
    X(BannerPlaceHolderPanel) X(PanelWebBanner) X(imgBanner) X(ConfigControlsPanel) X(PageControl)        \
    X(btnAbout) X(btnWebsite) X(btnClose)                                                                 \
    X(tsGeneral) X(GroupBox3) X(Label12) X(edSeconds) X(Label13) X(gbOrder) X(rbSequential) X(rbRandom)   \
    X(rbMixed) X(GroupBox2) X(cbDesktop)                                                                  \
    X(tsPosition) X(gbSize) X(rbSizeResize) X(rbSizeResizeBig) X(rbSizeFill) X(rbSizeStretch)             \
    X(rbSizeNone) X(Label37) X(gbPosition) X(rbPosCenter) X(rbPosRandom)                                  \
    X(tsEffects) X(GroupBox9) X(lbEffects) X(btnSelectAll) X(btnSelectNone) X(Panel3) X(ImgPreviewTrans)  \
    X(GroupBox6) X(tbEffectSpeed) X(Label16) X(Label26)                                                   \
    X(tsSound) X(GroupBox10) X(cbMute) X(gbPlaylist) X(rbPlayBuiltIn) X(rbPlayMyOwn) X(btnPlaylistEditor) \
    X(cbLoop) X(cbShuffle) X(cbPlayOneRandom)                                                             \
    X(tsBehavior) X(GroupBox12) X(cbExitMouseMove) X(cbExitMouseButton) X(cbExitKeyboard) X(cbExitEscape) \
    X(gbDualMonitor) X(cbDisableDualMonitor)                                                              \
    X(tsFeatures) X(gbFeatures) X(cbFeatHideClock) X(cbFeatHideCalendar) X(cbFeatHideRss)                 \
    X(cbFeatNoAutoUpdates)

enum class TPanelControl : int {
#define GB_PANEL_CONTROL_ID(name) name,
    GB_PANEL_CONTROLS(GB_PANEL_CONTROL_ID)
#undef GB_PANEL_CONTROL_ID
};

#define GB_PANEL_CONTROL_ONE(name) +1
inline constexpr size_t kPanelControlCount = 0 GB_PANEL_CONTROLS(GB_PANEL_CONTROL_ONE);
#undef GB_PANEL_CONTROL_ONE

// The control's object name.
const char *PanelControlName(TPanelControl control);

} // namespace gb
