#pragma once
// Integer helpers of the display code.
#include <cstdint>

namespace gb {

// Windows-style MulDiv: a * b / c with a 64-bit product, rounded to the
// nearest integer, halves away from zero. A zero divisor gives 0 here rather
// than the platform's -1, so callers never get a colour or band edge out of range.
inline int32_t MulDiv(int32_t a, int32_t b, int32_t c)
{
    if (c == 0)
        return 0;
    int64_t p = static_cast<int64_t>(a) * b;
    const bool negative = (p < 0) != (c < 0);
    const int64_t ap = p < 0 ? -p : p;
    const int64_t ac = c < 0 ? -static_cast<int64_t>(c) : c;
    const int64_t q = (ap + ac / 2) / ac;
    return static_cast<int32_t>(negative ? -q : q);
}

} // namespace gb
