#include "settings/settings.h"

#include "platform/registry.h"

#include <algorithm>

namespace gb {

const std::array<TSettingDef, 20> kSettingDefs = {{
    {"Seconds", TSettingType::Integer, &TSettings::Seconds, nullptr, nullptr},
    {"Stretch", TSettingType::Integer, &TSettings::Stretch, nullptr, nullptr},
    {"DisplayOrder", TSettingType::Integer, &TSettings::DisplayOrder, nullptr, nullptr},
    {"DesktopStart", TSettingType::Boolean, nullptr, &TSettings::DesktopStart, nullptr},
    {"Loop", TSettingType::Boolean, nullptr, &TSettings::Loop, nullptr},
    {"Mute", TSettingType::Boolean, nullptr, &TSettings::Mute, nullptr},
    {"ShuffleMelody", TSettingType::Boolean, nullptr, &TSettings::ShuffleMelody, nullptr},
    {"Effect", TSettingType::String, nullptr, nullptr, &TSettings::Effect},
    {"EffectSpeed", TSettingType::Integer, &TSettings::EffectSpeed, nullptr, nullptr},
    {"PlayOneRandom", TSettingType::Boolean, nullptr, &TSettings::PlayOneRandom, nullptr},
    {"ExitMouseMove", TSettingType::Boolean, nullptr, &TSettings::ExitMouseMove, nullptr},
    {"ExitMouseButton", TSettingType::Boolean, nullptr, &TSettings::ExitMouseButton, nullptr},
    {"ExitKeyboard", TSettingType::Boolean, nullptr, &TSettings::ExitKeyboard, nullptr},
    {"ExitESC", TSettingType::Boolean, nullptr, &TSettings::ExitESC, nullptr},
    {"UseCustomPlaylist", TSettingType::Boolean, nullptr, &TSettings::UseCustomPlaylist, nullptr},
    {"DisableTwoMonitors", TSettingType::Boolean, nullptr, &TSettings::DisableTwoMonitors, nullptr},
    {"HideClock", TSettingType::Boolean, nullptr, &TSettings::HideClock, nullptr},
    {"HideCalendar", TSettingType::Boolean, nullptr, &TSettings::HideCalendar, nullptr},
    {"DisableRSS", TSettingType::Boolean, nullptr, &TSettings::DisableRSS, nullptr},
    {"DisableAutoupdate", TSettingType::Boolean, nullptr, &TSettings::DisableAutoupdate, nullptr},
}};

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
    s.KeepAnExitCondition();
    return s;
}

void TSettings::KeepAnExitCondition()
{
    if (!ExitMouseMove && !ExitMouseButton && !ExitKeyboard && !ExitESC)
        ExitESC = true;
}

QByteArray SettingsKeyPath(const QByteArray &saverName) { return "Software\\Glimmerbox\\" + saverName; }

TSettings ReadSettings(TRegistry &reg, const QByteArray &saverName, const TSettings &defaults)
{
    TSettings s = defaults;
    if (reg.OpenKeyReadOnly(SettingsKeyPath(saverName))) {
        try {
            for (const TSettingDef &d : kSettingDefs) {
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
    edSeconds = std::clamp(seconds, kSecondsMin, kSecondsMax);
}

void TSettingsPanelModel::SetEffectSpeed(int speed) { tbEffectSpeed = std::clamp(speed, 1, 10); }

void TSettingsPanelModel::ExitConditionClick(bool TSettingsPanelModel::*clicked)
{
    if (!cbExitMouseMove && !cbExitMouseButton && !cbExitKeyboard && !cbExitEscape && clicked)
        this->*clicked = true;
}

void TSettingsPanelModel::SizeClick(int code)
{
    sizeCode = code;
    posEnabled = code == StretchNoneCenter || code == StretchResizeBigCenter;
}

void TSettingsPanelModel::PositionClick(int code) { posCode = code; }

void TSettingsPanelModel::OrderClick(int code)
{
    orderButton = code;
    orderCode = code;
}

void TSettingsPanelModel::Show(const TSettings &s)
{
    SetSeconds(s.Seconds);
    orderCode = s.DisplayOrder;
    orderButton = (s.DisplayOrder == 1 || s.DisplayOrder == 2) ? s.DisplayOrder : 0;
    cbDesktop = s.DesktopStart;
    // A stretch value above 6 leaves the designed default (resize) checked.
    int size = sizeCode;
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
    if (s.Stretch == StretchNoneCenter || s.Stretch == StretchResizeBigCenter)
        posCode = 0;
    else if (s.Stretch == StretchNoneRandom || s.Stretch == StretchResizeBigRandom)
        posCode = 1;
    SizeClick(size);
    PositionClick(posCode);
    SetEffectSpeed(s.EffectSpeed);
    lbEffects.fill(false);
    for (char c : s.Effect) {
        const int code = uint8_t(c);
        if (code >= 1 && code <= 120)
            lbEffects[size_t(code)] = true;
    }
    cbLoop = s.Loop;
    cbShuffle = s.ShuffleMelody;
    cbMute = s.Mute;
    cbPlayOneRandom = s.PlayOneRandom;
    cbExitMouseMove = s.ExitMouseMove;
    cbExitMouseButton = s.ExitMouseButton;
    cbExitKeyboard = s.ExitKeyboard;
    cbExitEscape = s.ExitESC;
    rbPlayMyOwn = s.UseCustomPlaylist;
    cbDisableDualMonitor = s.DisableTwoMonitors;
    cbFeatHideClock = s.HideClock;
    cbFeatHideCalendar = s.HideCalendar;
    cbFeatHideRss = s.DisableRSS;
    cbFeatNoAutoUpdates = s.DisableAutoupdate;
}

int32_t TSettingsPanelModel::StretchValue() const
{
    return sizeCode + ((sizeCode == StretchNoneCenter || sizeCode == StretchResizeBigCenter) ? posCode : 0);
}

QByteArray TSettingsPanelModel::EffectValue() const
{
    QByteArray effects;
    for (int i = 1; i <= 120; ++i)
        if (lbEffects[size_t(i)])
            effects.append(char(i));
    return effects;
}

TSettings TSettingsPanelModel::ToSettings() const
{
    TSettings s;
    s.Seconds = edSeconds;
    s.Stretch = StretchValue();
    s.DisplayOrder = orderCode;
    s.DesktopStart = cbDesktop;
    s.Loop = cbLoop;
    s.Mute = cbMute;
    s.ShuffleMelody = cbShuffle;
    s.Effect = EffectValue();
    s.EffectSpeed = tbEffectSpeed;
    s.PlayOneRandom = cbPlayOneRandom;
    s.ExitMouseMove = cbExitMouseMove;
    s.ExitMouseButton = cbExitMouseButton;
    s.ExitKeyboard = cbExitKeyboard;
    s.ExitESC = cbExitEscape;
    s.UseCustomPlaylist = rbPlayMyOwn;
    s.DisableTwoMonitors = cbDisableDualMonitor;
    s.HideClock = cbFeatHideClock;
    s.HideCalendar = cbFeatHideCalendar;
    s.DisableRSS = cbFeatHideRss;
    s.DisableAutoupdate = cbFeatNoAutoUpdates;
    return s;
}

void WriteSettings(TRegistry &reg, const QByteArray &saverName, const TSettingsPanelModel &panel)
{
    const TSettings s = panel.ToSettings();
    if (!reg.OpenKey(SettingsKeyPath(saverName), true))
        return;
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
