/*
 * Maps effect numbers 1..120 to names, converts the list of enabled effects to a byte string and
 * back, and picks an effect and a duration for the next picture. An effect string holds one byte
 * per enabled effect whose value is that effect's number. EncodeEffects writes it in list order,
 * DecodeEffects reads it back into checked entries, and RandomEffect draws one byte from it.
 * ChooseEffect decides whether an item's own string and speed or the settings' apply. It then
 * pairs RandomEffect's pick with SpeedDurations, which clamps the speed before indexing the
 * duration table.
 */
#include "trans/catalogue.h"

#include "platform/random.h"

#include <algorithm>

namespace gb {
namespace {

// List position i (0-based) is effect number i + 1; the names are shown in the
// configuration panel exactly as written here.
constexpr const char *kEffectNames[kEffectCount] = {
    "Slide From Up Left",
    "Slide From Up Right",
    "Slide From Bottom Right",
    "Slide From Bottom Left",
    "Slide From Left",
    "Slide From Right",
    "Slide From Bottom",
    "Slide From Up",
    "Door Close",
    "Door Open",
    "Close From Corners",
    "Iris Close",
    "Sliding Jaws Vertical",
    "Falling Columns",
    "Sliding Jaws Horizontal",
    "Sliding Columns",
    "Vertical Two Part Slide",
    "Horizontal Two Part Slide",
    "Sliding Columns From Sides",
    "Sliding Columns From Up & Bottom",
    "Blinds Slide Right",
    "Blinds Slide Left",
    "Unfold From Left",
    "Unfold From Right",
    "Unfold From Up",
    "Unfold From Bottom",
    "Unfold From Up Left",
    "Unfold From Up Right",
    "Unfold From Bottom Right",
    "Unfold From Bottom Left",
    "Unfold From Both Sides",
    "Unfold From Middle To Sides",
    "Unfold From All Corners",
    "Unfolding Iris",
    "Unfolding Vertical Jaws",
    "Unfolding Falling Columns",
    "Unfolding Horizontal Jaws",
    "Unfolding Horizontal Columns",
    "Vertical Two Part Unfold",
    "Horizontal Two Part Unfold",
    "Unfolding Columns Horizontally",
    "Unfolding Columns Vertically",
    "Vertical Lines From Sides",
    "Horizontal Lines From Up & Bottom",
    "Vertical Lines From Left & Back",
    "Horizontal Lines From Up & Back",
    "Horizontal Lines From Left",
    "Horizontal Lines From Right",
    "Horizontal Lines From Left & Back",
    "Horizontal Lines From Right & Back",
    "Horizontal Lines From Both Sides",
    "Vertical Lines From Up",
    "Vertical Lines From Bottom",
    "Vertical Lines From Up & Back",
    "Vertical Lines From Bottom & Back",
    "Vertical Lines From Up & Bottom",
    "Cross Lines From Bottom Left",
    "Cross Lines From Up Left",
    "Cross Lines From Bottom Right",
    "Cross Lines From Up Right",
    "Sweep From Left",
    "Sweep From Up",
    "Download From Left",
    "Download From Up",
    "Line Drop From Right",
    "Line Drop From Left",
    "Line Drop From Bottom",
    "Line Drop From Up",
    "Box Out",
    "Box In",
    "Ellipse Out",
    "Ellipse In",
    "Ellipse From Left",
    "Ellipse From Right",
    "Ellipse From Up",
    "Ellipse From Bottom",
    "Diagonal Unfold From Up Left",
    "Diagonal Unfold From Up Right",
    "Diagonal Unfold From Bottom Right",
    "Diagonal Unfold From Bottom Left",
    "Propeller Clockwise",
    "Propeller Counter-Clockwise",
    "Clock",
    "Clock Counter-Clockwise",
    "Chaos Star",
    "Window Washer",
    "Triangles",
    "Quarter Clock To Bottom Right",
    "Quarter Clock To Up Left 1",
    "Quarter Clock To Up Left 2",
    "Quarter Clock To Bottom Left",
    "Diamond In",
    "Diamond Out",
    "Diagonal Unfold From Corners 1",
    "Diagonal Unfold From Corners 2",
    "Random Horizontal Lines",
    "Random Vertical Lines",
    "Random Rectangles",
    "Random Ellipses",
    "Random Large Ellipses",
    "Sweep From Inside Out",
    "Sweep From Outside In",
    "Zoom In",
    "Zoom From Up Left",
    "Zoom From Up Right",
    "Zoom From Bottom Left",
    "Zoom From Bottom Right",
    "Zoom From Left",
    "Zoom From Up",
    "Zoom From Right",
    "Zoom From Bottom",
    "Zoom Door Close Horizontal",
    "Zoom Door Close Vertical",
    "Quattro Zoom In",
    "Crossfade",
    "Fade To Black",
    "Fade Unfold From Left",
    "Fade Unfold From Right",
    "Fade Unfold From Up",
    "Fade Unfold From Bottom",
};

// Durations in milliseconds, indexed by speed minus 1: speed 1 gives 15000 and speed 10 gives 500.
constexpr int32_t kSpeedDurations[10] = {15000, 10000, 6000, 4000, 3000, 3500, 2000, 1500, 1000, 500};

} // namespace

const char *EffectName(int number)
{
    // Both bounds are checked so that the table index number - 1 stays within 0..119.
    if (number < 1 || number > kEffectCount)
        return nullptr;
    return kEffectNames[number - 1];
}

int RandomEffect(const std::string &effects)
{
    if (effects.empty())
        return 0;
    // The byte is read as unsigned so a value above 127 is not sign-extended to a negative number;
    // its value is returned as it is. For the bytes 5, 5, 9 the result is 5 or 9.
    return static_cast<unsigned char>(effects[size_t(Random(int(effects.size())))]);
}

std::string EncodeEffects(const std::array<bool, kEffectCount> &checked)
{
    std::string out;
    // With entries 1 and 5 checked (indices 0 and 4) the string is the two bytes 1 and 5, always
    // in ascending order.
    for (int i = 0; i < kEffectCount; ++i)
        if (checked[size_t(i)])
            out.push_back(char(i + 1));
    return out;
}

std::array<bool, kEffectCount> DecodeEffects(const std::string &effects)
{
    std::array<bool, kEffectCount> checked{};
    // A byte that appears twice sets the same entry twice, so duplicates collapse, and encoding
    // the result again lists each effect once.
    for (const char c : effects) {
        const int code = static_cast<unsigned char>(c);
        // A code outside 1..120 names no list entry and is skipped.
        if (code >= 1 && code <= kEffectCount)
            checked[size_t(code - 1)] = true;
    }
    return checked;
}

int ClampEffectSpeed(int speed)
{
    // A speed of 0 becomes 1 and 15 becomes 10, so SpeedDurations never indexes outside its table.
    return std::clamp(speed, 1, 10);
}

bool TimeDrivenEffect(int n)
{
    // The numbers left out are 43-46, 57-60, 63, 64, 85 (Chaos Star), 96-102, 115 (Crossfade) and
    // 116 (Fade To Black); 0 and anything above 120 are false as well.
    return (n >= 1 && n <= 42) || (n >= 47 && n <= 56) || n == 61 || n == 62 || (n >= 65 && n <= 84) ||
           (n >= 86 && n <= 95) || (n >= 103 && n <= 114) || (n >= 117 && n <= 120);
}

int32_t SpeedDurations(int speed)
{
    return kSpeedDurations[ClampEffectSpeed(speed) - 1];
}

EffectChoice ChooseEffect(const std::string &settingEffects, int settingSpeed, const std::string &itemEffects,
                          int itemEffectSpeed)
{
    // Only -1 means "use the settings"; any other speed, even one out of range, selects the item's
    // effects and is then clamped.
    const bool own = itemEffectSpeed != -1;
    // Effects and speed always come from the same side. An item with its own speed but an empty
    // effect string gets number 0, a cut, not one of the settings' effects: item speed 3 with ""
    // gives {0, 6000}.
    const std::string &effects = own ? itemEffects : settingEffects;
    const int speed = own ? itemEffectSpeed : settingSpeed;
    return EffectChoice{RandomEffect(effects), SpeedDurations(speed)};
}

} // namespace gb
