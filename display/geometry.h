#pragma once
// Integer rectangles as the display code uses them: (Left, Top, Right, Bottom)
// with Right and Bottom exclusive, so width = Right - Left.
#include <cstdint>

namespace gb {

struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    constexpr int32_t Width() const { return Right - Left; }
    constexpr int32_t Height() const { return Bottom - Top; }
    constexpr TRect Grown(int32_t by) const { return {Left - by, Top - by, Right + by, Bottom + by}; }
    constexpr TRect Moved(int32_t dx, int32_t dy) const { return {Left + dx, Top + dy, Right + dx, Bottom + dy}; }
    friend constexpr bool operator==(const TRect &, const TRect &) = default;
};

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
