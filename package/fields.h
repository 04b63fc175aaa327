#pragma once
// Named access to every field of the header and item records, for the
// builder's manifest and for dumping a saver. One table per record.
#include "package/records.h"

#include <variant>
#include <vector>

namespace gb {

// The values a field takes where the format gives it a closed set of codes;
// other numeric fields take their stored type's whole range.
struct TFieldRange {
    int32_t lo = 0;
    int32_t hi = -1; // hi < lo: no range beyond the stored type's
    bool orMinusOne = false; // -1 ("use the setting", "none") is allowed too
    bool isSet() const { return hi >= lo; }
};

template <typename R>
struct TFieldDef {
    const char *name;
    std::variant<int32_t R::*, uint32_t R::*, bool R::*, QByteArray R::*> member;
    bool colour = false; // a 0x00BBGGRR colour value
    TFieldRange range;
};

const std::vector<TFieldDef<TPackageHeader>> &HeaderFields();
const std::vector<TFieldDef<TItemRecord>> &ItemFields();

// Header fields the writer computes (sizes, counts); a manifest cannot set them.
bool IsComputedHeaderField(const char *name);

// Names of the string slots as the manifest writes them.
extern const char *const kStringSlotNames[kStringSlotCount];

} // namespace gb
