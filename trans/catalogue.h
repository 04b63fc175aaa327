#pragma once
// The catalogue of the 120 effects: names, the effect string that stores the
// enabled ones (one byte per effect, its code the effect number), the choice of
// an effect for a new picture, and the effect speed's durations.
#include <array>
#include <cstdint>
#include <string>

namespace gb {

constexpr int kEffectCount = 120;

// Name shown in the effect list for number 1..120; null otherwise.
const char *EffectName(int number);

// The code of a uniformly random byte of the string; 0 (instant cut) when empty.
// Every byte counts once, so a repeated effect is picked more often.
int RandomEffect(const std::string &effects);

// Effect string from the checked list entries, in list order (position i -> byte i + 1).
std::string EncodeEffects(const std::array<bool, kEffectCount> &checked);
// Checked entries from an effect string; bytes outside 1..120 are skipped.
std::array<bool, kEffectCount> DecodeEffects(const std::string &effects);

// Effect speed 1 ("Smooth") .. 10 ("Fast"); other values are clamped into 1..10.
int ClampEffectSpeed(int speed);
// Transition duration in ms for a speed. Speed 6 is longer than speed 5 by design of the table.
int32_t SpeedDurations(int speed);

// Effects whose progress is measured by time (slides, zooms, time-driven
// unfolds and line drops, boxes, ellipses, triangles but Chaos Star, fade
// unfolds): showing fewer frames changes nothing but smoothness, so their
// frames may be paced to the screen. Step-driven effects and the fades are not.
bool TimeDrivenEffect(int number);

struct EffectChoice {
    int number;
    int32_t durationMs;
};
// The item's own effects and speed apply when itemEffectSpeed is not -1,
// otherwise the settings "Effect" and "EffectSpeed".
EffectChoice ChooseEffect(const std::string &settingEffects, int settingSpeed, const std::string &itemEffects,
                          int itemEffectSpeed);

} // namespace gb
