/*
 * Moves the user's settings between the registry, TSettings and the panel model. One table,
 * kSettingDefs, gives each setting its value name, type, TSettings member, panel state and
 * control. ReadSettings, WriteSettings, Show and ToSettings all walk that table. Reading starts
 * from the package defaults and overlays only the values that exist, then rejects bad effect codes
 * and restores an exit condition. The size, position and order groups and the effect list sit
 * outside the table's panel side and are converted by hand on show and on write. The custom
 * playlist is stored as numbered string values under a "PlayList" subkey.
 */
#include "settings/settings.h"

#include "platform/registry.h"

#include <algorithm>

namespace gb {

namespace {

// A setting shown by a button group or the effect list.
constexpr TSettingDef Grouped(const char *name, int32_t TSettings::*field, TPanelControl control)
{
    // Only the TSettings member is set and the panel pointers stay null, so Show and ToSettings
    // skip this row and handle the setting by hand.
    return {name, TSettingType::Integer, field, nullptr, nullptr, nullptr, nullptr, nullptr, control};
}
constexpr TSettingDef Grouped(const char *name, QByteArray TSettings::*field, TPanelControl control)
{
    return {name, TSettingType::String, nullptr, nullptr, field, nullptr, nullptr, nullptr, control};
}
// Show stores the value through setNumber, so it is clamped, while ToSettings reads the number
// member directly.
constexpr TSettingDef Number(const char *name, int32_t TSettings::*field, int TSettingsPanelModel::*number,
                             void (TSettingsPanelModel::*setNumber)(int), TPanelControl control)
{
    return {name, TSettingType::Integer, field, nullptr, nullptr, nullptr, number, setNumber, control};
}
constexpr TSettingDef Box(const char *name, bool TSettings::*field, bool TSettingsPanelModel::*box,
                          TPanelControl control)
{
    return {name, TSettingType::Boolean, nullptr, field, nullptr, box, nullptr, nullptr, control};
}

using M = TSettingsPanelModel;
using C = TPanelControl;

} // namespace

// Rows follow the order in which values are read from and written to the registry.
const std::array<TSettingDef, 20> kSettingDefs = {{
    Number("Seconds", &TSettings::Seconds, &M::edSeconds, &M::SetSeconds, C::edSeconds),
    Grouped("Stretch", &TSettings::Stretch, C::gbSize),
    Grouped("DisplayOrder", &TSettings::DisplayOrder, C::gbOrder),
    Box("DesktopStart", &TSettings::DesktopStart, &M::cbDesktop, C::cbDesktop),
    Box("Loop", &TSettings::Loop, &M::cbLoop, C::cbLoop),
    Box("Mute", &TSettings::Mute, &M::cbMute, C::cbMute),
    Box("ShuffleMelody", &TSettings::ShuffleMelody, &M::cbShuffle, C::cbShuffle),
    Grouped("Effect", &TSettings::Effect, C::lbEffects),
    Number("EffectSpeed", &TSettings::EffectSpeed, &M::tbEffectSpeed, &M::SetEffectSpeed, C::tbEffectSpeed),
    Box("PlayOneRandom", &TSettings::PlayOneRandom, &M::cbPlayOneRandom, C::cbPlayOneRandom),
    Box("ExitMouseMove", &TSettings::ExitMouseMove, &M::cbExitMouseMove, C::cbExitMouseMove),
    Box("ExitMouseButton", &TSettings::ExitMouseButton, &M::cbExitMouseButton, C::cbExitMouseButton),
    Box("ExitKeyboard", &TSettings::ExitKeyboard, &M::cbExitKeyboard, C::cbExitKeyboard),
    Box("ExitESC", &TSettings::ExitESC, &M::cbExitEscape, C::cbExitEscape),
    Box("UseCustomPlaylist", &TSettings::UseCustomPlaylist, &M::rbPlayMyOwn, C::rbPlayMyOwn),
    Box("DisableTwoMonitors", &TSettings::DisableTwoMonitors, &M::cbDisableDualMonitor, C::cbDisableDualMonitor),
    Box("HideClock", &TSettings::HideClock, &M::cbFeatHideClock, C::cbFeatHideClock),
    Box("HideCalendar", &TSettings::HideCalendar, &M::cbFeatHideCalendar, C::cbFeatHideCalendar),
    Box("DisableRSS", &TSettings::DisableRSS, &M::cbFeatHideRss, C::cbFeatHideRss),
    Box("DisableAutoupdate", &TSettings::DisableAutoupdate, &M::cbFeatNoAutoUpdates, C::cbFeatNoAutoUpdates),
}};

// UseCustomPlaylist has no header default and always starts false.
TSettings TSettings::FromPackage(const TPackageHeader &h, const QByteArray &defaultEffects)
{
    TSettings s;
    s.Seconds = h.DefSeconds;
    s.Stretch = h.DefStretch;
    s.DisplayOrder = h.DefDisplayOrder;
    s.DesktopStart = h.DefDesktopStart;
    s.Loop = h.DefLoop;
    s.Mute = h.DefMute;
    s.ShuffleMelody = h.DefShuffleMelody;
    s.Effect = defaultEffects;
    s.EffectSpeed = h.DefEffectSpeed;
    s.PlayOneRandom = h.DefPlayOneRandom;
    s.ExitMouseMove = h.DefExitMouseMove;
    s.ExitMouseButton = h.DefExitMouseButton;
    s.ExitKeyboard = h.DefExitKeyboard;
    s.ExitESC = h.DefExitESC;
    s.UseCustomPlaylist = false;
    s.DisableTwoMonitors = h.DefDisableTwoMonitors;
    s.HideClock = h.DefHideClock;
    s.HideCalendar = h.DefHideCalendar;
    s.DisableRSS = h.DefDisableRSS;
    s.DisableAutoupdate = h.DefDisableAutoupdate;
    // This runs last, so a package whose defaults turn off all four exits still leaves Esc on.
    s.KeepAnExitCondition();
    return s;
}

void TSettings::KeepAnExitCondition()
{
    // If all four are false, only ExitESC is turned on; if any one is true, nothing changes.
    if (!ExitMouseMove && !ExitMouseButton && !ExitKeyboard && !ExitESC)
        ExitESC = true;
}

QByteArray SettingsKeyPath(const QByteArray &saverName) { return "Software\\Glimmerbox\\" + saverName; }

TSettings ReadSettings(TRegistry &reg, const QByteArray &saverName, const TSettings &defaults)
{
    // Starting from the defaults means a missing key or a missing value keeps its default.
    TSettings s = defaults;
    if (reg.OpenKeyReadOnly(SettingsKeyPath(saverName))) {
        try {
            for (const TSettingDef &d : kSettingDefs) {
                // Absent values are skipped, so a partly written key only overrides what it holds.
                if (!reg.ValueExists(d.name))
                    continue;
                switch (d.type) {
                case TSettingType::Integer: s.*d.integer = reg.ReadInteger(d.name); break;
                case TSettingType::Boolean: s.*d.boolean = reg.ReadBool(d.name); break;
                case TSettingType::String: s.*d.string = reg.ReadString(d.name); break;
                }
            }
        } catch (const TRegistryError &e) {
            reg.CloseKey();
            throw TSettingsError(e.what());
        }
        reg.CloseKey();
    }
    // Each effect character must name a list entry.
    for (char c : s.Effect) {
        const int code = uint8_t(c);
        if (code == 0 || code > 120)
            throw TSettingsError("effect list holds a character that names no effect");
    }
    s.KeepAnExitCondition();
    return s;
}

void TSettingsPanelModel::SetSeconds(int seconds)
{
    // For example, 0 becomes 1 and 5000 becomes 1000.
    edSeconds = std::clamp(seconds, kSecondsMin, kSecondsMax);
}

void TSettingsPanelModel::SetEffectSpeed(int speed) { tbEffectSpeed = std::clamp(speed, 1, 10); }

void TSettingsPanelModel::ExitConditionClick(bool TSettingsPanelModel::*clicked)
{
    // This runs after the click has toggled the box: if that left all four off, the clicked box is
    // turned back on. A null pointer changes nothing.
    if (!cbExitMouseMove && !cbExitMouseButton && !cbExitKeyboard && !cbExitEscape && clicked)
        this->*clicked = true;
}

void TSettingsPanelModel::SizeClick(int code)
{
    sizeCode = code;
    // Only the two sizes that have a random variant enable the position choice.
    posEnabled = code == StretchNoneCenter || code == StretchResizeBigCenter;
}

void TSettingsPanelModel::PositionClick(int code) { posCode = code; }

void TSettingsPanelModel::OrderClick(int code)
{
    // A click sets both the button and the stored code, so an out-of-range code read from the
    // registry survives only until the first click.
    orderButton = code;
    orderCode = code;
}

void TSettingsPanelModel::Show(const TSettings &s)
{
    for (const TSettingDef &d : kSettingDefs) {
        if (d.box)
            this->*d.box = s.*d.boolean;
        else if (d.number)
            (this->*d.setNumber)(s.*d.integer);
    }
    // orderCode keeps the read value even outside 1..2, so it is written back unchanged; for such
    // values the checked button falls back to 0 (sequential).
    orderCode = s.DisplayOrder;
    orderButton = (s.DisplayOrder == 1 || s.DisplayOrder == 2) ? s.DisplayOrder : 0;
    // A stretch value above 6 leaves the designed default (resize) checked.
    int size = sizeCode;
    // The random variants map to their centred size, and the centre or random choice goes to
    // posCode below; for example, StretchNoneRandom checks the none size with position random.
    switch (s.Stretch) {
    case StretchResize: size = StretchResize; break;
    case StretchFull: size = StretchFull; break;
    case StretchNoneCenter:
    case StretchNoneRandom: size = StretchNoneCenter; break;
    case StretchResizeBigCenter:
    case StretchResizeBigRandom: size = StretchResizeBigCenter; break;
    case StretchFill: size = StretchFill; break;
    default: break;
    }
    // Any other stretch value leaves posCode as it was.
    if (s.Stretch == StretchNoneCenter || s.Stretch == StretchResizeBigCenter)
        posCode = 0;
    else if (s.Stretch == StretchNoneRandom || s.Stretch == StretchResizeBigRandom)
        posCode = 1;
    // SizeClick also recomputes posEnabled for the chosen size.
    SizeClick(size);
    PositionClick(posCode);
    // The list is cleared first, so only the listed codes end up selected; out-of-range codes are
    // skipped here, whereas ReadSettings throws on them.
    lbEffects.fill(false);
    for (char c : s.Effect) {
        const int code = uint8_t(c);
        if (code >= 1 && code <= 120)
            lbEffects[size_t(code)] = true;
    }
}

int32_t TSettingsPanelModel::StretchValue() const
{
    // For the two centred sizes, posCode 1 yields the value one above the centred code; for any
    // other size the position is ignored.
    return sizeCode + ((sizeCode == StretchNoneCenter || sizeCode == StretchResizeBigCenter) ? posCode : 0);
}

QByteArray TSettingsPanelModel::EffectValue() const
{
    QByteArray effects;
    // One byte per selected entry, in ascending code order, so the order read from the registry is
    // not kept; with nothing selected the result is empty.
    for (int i = 1; i <= 120; ++i)
        if (lbEffects[size_t(i)])
            effects.append(char(i));
    return effects;
}

TSettings TSettingsPanelModel::ToSettings() const
{
    // The table fills the box and number settings, including UseCustomPlaylist from rbPlayMyOwn;
    // the grouped settings are set just below.
    TSettings s;
    for (const TSettingDef &d : kSettingDefs) {
        if (d.box)
            s.*d.boolean = this->*d.box;
        else if (d.number)
            s.*d.integer = this->*d.number;
    }
    s.Stretch = StretchValue();
    s.DisplayOrder = orderCode;
    s.Effect = EffectValue();
    return s;
}

void WriteSettings(TRegistry &reg, const QByteArray &saverName, const TSettingsPanelModel &panel)
{
    const TSettings s = panel.ToSettings();
    // If the key does not open, nothing is written and no error is reported.
    if (!reg.OpenKey(SettingsKeyPath(saverName), true))
        return;
    // All twenty values are written each time, including those equal to the defaults.
    for (const TSettingDef &d : kSettingDefs) {
        switch (d.type) {
        case TSettingType::Integer: reg.WriteInteger(d.name, s.*d.integer); break;
        case TSettingType::Boolean: reg.WriteBool(d.name, s.*d.boolean); break;
        case TSettingType::String: reg.WriteString(d.name, s.*d.string); break;
        }
    }
    reg.CloseKey();
}

QList<QByteArray> LoadCustomPlayListNoWindow(TRegistry &reg, const QByteArray &saverName)
{
    QList<QByteArray> list;
    if (!reg.OpenKey(SettingsKeyPath(saverName) + "\\PlayList", true))
        return list;
    try {
        // Reads item0, item1, and so on, stopping at the first missing index, so items past a gap
        // are never read.
        for (int i = 0;; ++i) {
            const QByteArray name = "item" + QByteArray::number(i);
            if (!reg.ValueExists(name))
                break;
            list.append(reg.ReadString(name));
        }
    } catch (const TRegistryError &) {
        // A value of the wrong type ends the list where it stands.
    }
    reg.CloseKey();
    return list;
}

void SaveCustomPlayList(TRegistry &reg, const QByteArray &saverName, const QList<QByteArray> &paths)
{
    if (!reg.OpenKey(SettingsKeyPath(saverName) + "\\PlayList", true))
        return;
    // Rows are written from item0 up, in list order.
    for (int i = 0; i < paths.size(); ++i)
        reg.WriteString("item" + QByteArray::number(i), paths[i]);
    // Only the value right after the list goes: reading stops at that gap, so
    // the values of a longer old list beyond it are never read again.
    const QByteArray next = "item" + QByteArray::number(paths.size());
    if (reg.ValueExists(next))
        reg.DeleteValue(next);
    reg.CloseKey();
}

} // namespace gb
