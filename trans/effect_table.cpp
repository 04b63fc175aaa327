/*
 * Builds, on the first lookup, a table indexed by effect number whose index 0 stays an empty row.
 * Every number from 1 to kEffectCount first gets its catalogue name with no routine. Each family's
 * ranges then fill in routine and type. Numbers in a range outside 1..kEffectCount are skipped,
 * and a number covered twice keeps the entry of the family listed later.
 */
#include "trans/catalogue.h"
#include "trans/effects.h"
#include "trans/effects_region.h"
#include "trans/effects_zoomfade.h"

#include <array>
#include <initializer_list>

namespace gb {
namespace {

using RangeList = std::span<const EffectRange> (*)();

// Every family's range function; a family adds its line here.
constexpr RangeList kFamilies[] = {
    SlideEffectRanges,
    RegionEffectRanges,
    ZoomFadeEffectRanges,
};

std::array<EffectRow, kEffectCount + 1> BuildTable()
{
    std::array<EffectRow, kEffectCount + 1> table{};
    for (int n = 1; n <= kEffectCount; ++n)
        table[size_t(n)] = EffectRow{n, EffectName(n), nullptr, 0};
    for (RangeList family : kFamilies) {
        for (const EffectRange &range : family()) {
            for (int n = range.first; n <= range.last; ++n) {
                if (n < 1 || n > kEffectCount)
                    continue;
                table[size_t(n)].routine = range.routine;
                // type counts from 1 inside the range: in the range 77-95, effect 80 gets type 4.
                table[size_t(n)].type = n - range.first + 1;
            }
        }
    }
    return table;
}

} // namespace

const EffectRow &EffectRowFor(int number)
{
    static const std::array<EffectRow, kEffectCount + 1> table = BuildTable();
    static const EffectRow none{};
    if (number < 1 || number > kEffectCount)
        return none;
    return table[size_t(number)];
}

} // namespace gb
