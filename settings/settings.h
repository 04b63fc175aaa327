#pragma once
// The user's twenty settings: read from the key store over the package
// defaults, shown in (and written back from) the configuration panel's
// controls. The settings table is declared once and drives reading, writing
// and the panel.
#include "package/records.h"
#include "settings/panel_controls.h"

#include <QByteArray>
#include <array>
#include <stdexcept>

namespace gb {

class TRegistry;

// The run-wide values of the settings.
struct TSettings {
    int32_t Seconds = 10;
    int32_t Stretch = 0;
    int32_t DisplayOrder = 0;
    bool DesktopStart = false;
    bool Loop = true;
    bool Mute = false;
    bool ShuffleMelody = false;
    QByteArray Effect;
    int32_t EffectSpeed = 5;
    bool PlayOneRandom = false;
    bool ExitMouseMove = true;
    bool ExitMouseButton = true;
    bool ExitKeyboard = true;
    bool ExitESC = true;
    bool UseCustomPlaylist = false;
    bool DisableTwoMonitors = false;
    bool HideClock = false;
    bool HideCalendar = false;
    bool DisableRSS = false;
    bool DisableAutoupdate = false;

    // The package's defaults: header fields and the default effect list.
    static TSettings FromPackage(const TPackageHeader &h, const QByteArray &defaultEffects);

    // A show must be endable by the user: when none of the four exit
    // conditions is on (a package's defaults or a hand-edited key store),
    // Esc counts as on, as the dialog would have kept it.
    void KeepAnExitCondition();
};

// A settings read that cannot go on: a value of the wrong type, or an effect
// list with a character that names no effect.
struct TSettingsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Registry key of a saver's settings.
QByteArray SettingsKeyPath(const QByteArray &saverName);

// The panel controls the settings are shown in, as state. The configuration
// dialog binds its widgets to this model; reading fills it, writing takes
// every value from it.
struct TSettingsPanelModel {
    int edSeconds = 10;              // spin edit, 1..1000
    int sizeCode = StretchResize;    // checked size radio button: a centred TStretchMode
    int posCode = 0;                 // checked position radio button: 0 centre, 1 random
    bool posEnabled = false;         // position group enabled (size codes 2 and 4)
    int orderCode = 0;               // the order group's code, kept as read until a button is clicked
    int orderButton = 0;             // checked order button: 0 rbSequential, 1 rbRandom, 2 rbMixed
    bool cbDesktop = false;
    bool cbLoop = true;
    bool cbMute = false;
    bool cbShuffle = false;
    std::array<bool, 121> lbEffects{}; // entries 1..120
    int tbEffectSpeed = 5;           // track bar, 1..10
    bool cbPlayOneRandom = false;
    bool cbExitMouseMove = true;
    bool cbExitMouseButton = true;
    bool cbExitKeyboard = true;
    bool cbExitEscape = true;
    bool rbPlayMyOwn = false;
    bool cbDisableDualMonitor = false;
    bool cbFeatHideClock = false;
    bool cbFeatHideCalendar = false;
    bool cbFeatHideRss = false;
    bool cbFeatNoAutoUpdates = false;

    static constexpr int kSecondsMin = 1;
    static constexpr int kSecondsMax = 1000;

    // Shows the settings in the controls.
    void Show(const TSettings &s);
    // Click handlers of the radio groups.
    void SizeClick(int code);
    void PositionClick(int code);
    void OrderClick(int code);
    void SetSeconds(int seconds);
    void SetEffectSpeed(int speed);
    // Click of an exit check box (or a feature box): when no exit condition
    // is left checked, the clicked one is checked again, so the show can
    // always be ended. Pass nullptr for a feature box.
    void ExitConditionClick(bool TSettingsPanelModel::*clicked);

    // Values as they are written from the controls.
    int32_t StretchValue() const;
    QByteArray EffectValue() const;
    TSettings ToSettings() const;
};

enum class TSettingType { Integer, Boolean, String };

struct TSettingDef {
    const char *name;
    TSettingType type;
    int32_t TSettings::*integer;
    bool TSettings::*boolean;
    QByteArray TSettings::*string;
    // The panel's state of the setting, when one control shows it alone: a
    // check box or radio button (box), or a number the model clamps (number,
    // set through setNumber). The button groups of size, position and order
    // and the effect list have rules of their own and neither.
    bool TSettingsPanelModel::*box;
    int TSettingsPanelModel::*number;
    void (TSettingsPanelModel::*setNumber)(int);
    // The control that shows it.
    TPanelControl control;
};

// The twenty settings, in the order they are read and written.
extern const std::array<TSettingDef, 20> kSettingDefs;

// Reads the settings over the defaults. Throws TSettingsError on a value of
// the wrong type or an effect character of code 0 or above 120.
TSettings ReadSettings(TRegistry &reg, const QByteArray &saverName, const TSettings &defaults);

// Writes all twenty values from the panel, in their fixed order.
void WriteSettings(TRegistry &reg, const QByteArray &saverName, const TSettingsPanelModel &panel);

// The user's own playlist ("item0", "item1", ... under "\PlayList"); the list
// ends at the first missing index.
QList<QByteArray> LoadCustomPlayListNoWindow(TRegistry &reg, const QByteArray &saverName);
// Writes the rows as "item0".."itemN-1" and deletes "itemN".
void SaveCustomPlayList(TRegistry &reg, const QByteArray &saverName, const QList<QByteArray> &paths);

} // namespace gb
