// Where every effect puts the new picture part-way through: one table with a
// few sample pixels per effect, each to show the old picture, the new one in
// place, a piece of the new (or old) picture taken from elsewhere, a blend, or
// black. The pictures tell every pixel's origin, so a reversed direction, a
// piece in the wrong place or a mirrored shape fails here.
#include "effect_run_support.h"

#include "platform/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

namespace {

using gbtest::NewAt;
using gbtest::OldAt;

// 160 x 120: tenths, quarters, eighths and the 32 lines come out whole or
// nearly so; D = 1000 ms.
constexpr int W = 160, H = 120, D = 1000;

enum class Shows {
    Old,     // the old picture in place
    New,     // the new picture in place
    NewFrom, // the new picture's pixel (sx, sy), give or take one
    OldFrom, // the old picture's pixel (sx, sy), give or take one
    Mix,     // the new picture blended over the old in place, its weight in [lo, hi]
    Dark,    // (nearly) black
};

struct Sample {
    int x, y;
    Shows shows;
    int sx = 0, sy = 0;
    double lo = 0, hi = 0;
};

Sample O(int x, int y) { return {x, y, Shows::Old}; }
Sample N(int x, int y) { return {x, y, Shows::New}; }
Sample NF(int x, int y, int sx, int sy) { return {x, y, Shows::NewFrom, sx, sy}; }
Sample OF(int x, int y, int sx, int sy) { return {x, y, Shows::OldFrom, sx, sy}; }
Sample Mix(int x, int y, double lo, double hi) { return {x, y, Shows::Mix, 0, 0, lo, hi}; }
Sample Dark(int x, int y) { return {x, y, Shows::Dark}; }

// The samples of one effect at a fraction of its duration: the last frame shown
// at or before that time.
struct Row {
    int effect;
    double at;
    std::vector<Sample> samples;
};

// Derived from each effect's description and geometry for W x H = 160 x 120.
// Offsets of sliding pieces at time t are start * (1 - t / duration); sweeps
// and zooms move linearly; bands step once per frame.
const std::vector<Row> &Table()
{
    static const std::vector<Row> rows = {
        // Slides: the piece shows the new picture shifted by its offset.
        {1, 0.5, {NF(20, 20, 100, 80), NF(60, 50, 140, 110), O(120, 30), O(30, 100)}},
        {2, 0.5, {NF(140, 20, 60, 80), O(20, 20), O(140, 100)}},
        {3, 0.5, {NF(140, 100, 60, 40), O(20, 100), O(140, 20)}},
        {4, 0.5, {NF(20, 100, 100, 40), O(140, 100), O(20, 20)}},
        {5, 0.5, {NF(20, 50, 100, 50), O(140, 50)}},
        {6, 0.5, {NF(140, 50, 60, 50), O(20, 50)}},
        {7, 0.5, {NF(50, 100, 50, 40), O(50, 20)}},
        {8, 0.5, {NF(50, 20, 50, 80), O(50, 100)}},
        {9, 0.5, {NF(10, 50, 50, 50), NF(150, 50, 110, 50), O(60, 50), O(100, 50)}},
        // Door Open: the old halves move out, the middle is revealed.
        {10, 0.5, {OF(10, 50, 50, 50), OF(150, 50, 110, 50), N(60, 50), N(100, 50)}},
        {11, 0.5, {NF(10, 10, 50, 40), NF(150, 10, 110, 40), NF(10, 110, 50, 80), NF(150, 110, 110, 80), O(80, 60),
                   O(60, 20)}},
        // Iris Close: top-left from the left, top-right from the top,
        // bottom-left from the bottom, bottom-right from the right.
        {12, 0.5, {NF(10, 30, 50, 30), NF(100, 10, 100, 40), NF(50, 110, 50, 80), NF(150, 90, 110, 90), O(60, 30),
                   O(100, 45), O(100, 75), O(60, 75)}},
        {13, 0.5, {NF(8, 20, 8, 80), O(8, 100), NF(24, 100, 24, 40), O(24, 20)}},
        // Falling Columns: the first column has fallen further than the
        // second; the last has not come in yet.
        {14, 0.5, {NF(8, 20, 8, 73), NF(24, 20, 24, 87), O(8, 100), O(152, 20)}},
        {15, 0.5, {NF(20, 6, 100, 6), O(140, 6), NF(140, 18, 60, 18), O(20, 18)}},
        {16, 0.5, {NF(20, 6, 87, 6), O(140, 6), O(20, 114)}},
        {17, 0.5, {NF(40, 20, 40, 80), O(40, 100), NF(120, 100, 120, 40), O(120, 20)}},
        {18, 0.5, {NF(20, 30, 100, 30), O(140, 30), NF(140, 90, 60, 90), O(20, 90)}},
        {19, 0.5, {NF(20, 6, 87, 6), O(140, 6), NF(140, 114, 73, 114), O(40, 114)}},
        {20, 0.5, {NF(8, 20, 8, 73), O(8, 100), NF(152, 100, 152, 47), O(152, 30)}},
        {21, 0.5, {NF(34, 50, 42, 50), O(44, 50), NF(2, 50, 10, 50), O(12, 50)}},
        {22, 0.5, {NF(44, 50, 36, 50), O(34, 50), NF(140, 50, 132, 50), O(130, 50)}},
        // Unfolds: revealed in place.
        {23, 0.5, {N(20, 60), O(140, 60)}},
        {24, 0.5, {N(140, 60), O(20, 60)}},
        {25, 0.5, {N(80, 20), O(80, 100)}},
        {26, 0.5, {N(80, 100), O(80, 20)}},
        {27, 0.5, {N(20, 20), O(140, 20), O(20, 100), O(140, 100)}},
        {28, 0.5, {N(140, 20), O(20, 20), O(20, 100), O(140, 100)}},
        {29, 0.5, {N(140, 100), O(20, 20), O(140, 20), O(20, 100)}},
        {30, 0.5, {N(20, 100), O(140, 100), O(20, 20), O(140, 20)}},
        {31, 0.5, {N(10, 60), N(150, 60), O(80, 60)}},
        {32, 0.5, {N(60, 60), N(100, 60), O(10, 60), O(150, 60)}},
        {33, 0.5, {N(10, 10), N(150, 10), N(10, 110), N(150, 110), O(80, 60), O(60, 10), O(10, 50)}},
        // Unfolding Iris: top-left swept right, bottom-right left, top-right
        // down, bottom-left up.
        {34, 0.5, {N(20, 30), O(60, 30), N(150, 90), O(100, 90), N(120, 15), O(120, 45), N(40, 105), O(40, 75)}},
        {35, 0.5, {N(8, 30), O(8, 90), N(24, 90), O(24, 30)}},
        {36, 0.5, {N(8, 100), N(72, 100), N(88, 20), O(88, 100), O(152, 20)}},
        {37, 0.5, {N(40, 6), O(120, 6), N(120, 18), O(40, 18)}},
        {38, 0.5, {N(150, 6), N(20, 66), O(120, 66), O(20, 114)}},
        {39, 0.5, {N(40, 30), O(40, 90), N(120, 90), O(120, 30)}},
        {40, 0.5, {N(40, 30), O(120, 30), N(120, 90), O(40, 90)}},
        {41, 0.5, {N(40, 6), O(120, 6), N(120, 114), O(40, 114), O(80, 66)}},
        {42, 0.5, {N(8, 30), O(8, 90), N(152, 90), O(152, 30)}},
        // Lines stepping in: 2 pixels of every 4.
        {43, 0.5, {N(20, 60), O(22, 60), N(40, 60), N(142, 60), O(140, 60)}},
        {44, 0.5, {N(80, 20), O(80, 22), N(80, 102), O(80, 100)}},
        {45, 0.5, {N(20, 60), O(62, 60), N(140, 60), O(142, 60), N(158, 60)}},
        {46, 0.5, {N(80, 20), O(80, 22), N(80, 100), O(80, 102), N(80, 118)}},
        // 32 rows of 4 pixels (columns of 5): odd ones in the first half of
        // the time, even ones in the second.
        {47, 0.375, {N(20, 1), O(140, 1), O(20, 5)}},
        {47, 0.625, {N(140, 1), N(20, 5), O(140, 5)}},
        {48, 0.375, {N(140, 1), O(20, 1), O(140, 5)}},
        {48, 0.625, {N(20, 1), N(140, 5), O(20, 5)}},
        {49, 0.375, {N(20, 1), O(140, 1), O(140, 5)}},
        {49, 0.625, {N(140, 1), N(140, 5), O(20, 5)}},
        {50, 0.375, {N(140, 1), O(20, 1), O(20, 5)}},
        {50, 0.625, {N(20, 1), N(20, 5), O(140, 5)}},
        {51, 0.5, {N(20, 1), O(140, 1), N(140, 5), O(20, 5)}},
        {52, 0.375, {N(2, 20), O(2, 110), O(7, 20)}},
        {52, 0.625, {N(2, 110), N(7, 10), O(7, 100)}},
        {53, 0.375, {N(2, 110), O(2, 10), O(7, 110)}},
        {53, 0.625, {N(2, 10), N(7, 110), O(7, 10)}},
        {54, 0.375, {N(2, 20), O(2, 110), O(7, 110)}},
        {54, 0.625, {N(2, 110), N(7, 110), O(7, 10)}},
        {55, 0.375, {N(2, 110), O(2, 10), O(7, 10)}},
        {55, 0.625, {N(2, 10), N(7, 10), O(7, 110)}},
        {56, 0.5, {N(2, 20), O(2, 100), N(7, 100), O(7, 20)}},
        // Cross lines: a quarter in, the first passes have covered about half
        // from their sides; three quarters in, the second passes have filled
        // the gaps from the other sides.
        {57, 0.25, {N(1, 20), N(38, 20), O(40, 20), O(120, 20), N(140, 61), O(140, 60)}},
        {57, 0.75, {N(40, 20), N(120, 100), O(40, 100)}},
        {58, 0.25, {N(1, 100), N(38, 100), O(40, 100), O(120, 100), N(140, 20), O(140, 22)}},
        {58, 0.75, {N(40, 102), N(120, 22), O(40, 22)}},
        {59, 0.25, {N(158, 20), N(120, 20), O(117, 20), O(40, 20), N(20, 61), O(20, 60)}},
        {59, 0.75, {N(40, 20), N(40, 100), O(117, 100)}},
        {60, 0.25, {N(158, 100), N(120, 100), O(117, 100), O(40, 100), N(20, 20), O(20, 22)}},
        {60, 0.75, {N(40, 22), N(40, 100), O(117, 22)}},
        // Sweeps one column (row) after the other: only one moves at a time.
        {61, 0.55, {N(72, 20), N(72, 100), N(88, 100), O(88, 20), O(104, 20), O(104, 100)}},
        {61, 0.65, {N(88, 20), N(104, 20), O(104, 100), O(120, 100)}},
        {62, 0.55, {N(20, 54), N(140, 54), N(140, 66), O(20, 66), O(20, 78)}},
        {62, 0.65, {N(20, 66), N(20, 78), O(140, 78), O(140, 90)}},
        // Download: the first two passes are done, the third starts at the left (top).
        {63, 0.5, {N(80, 60), N(82, 60), O(84, 60), O(86, 60), N(4, 60), N(12, 60)}},
        {64, 0.5, {N(80, 40), N(80, 42), O(80, 44), O(80, 46), N(80, 4), N(80, 12)}},
        // Line drops: the line under the sweep repeats over what is still to come.
        {65, 0.5, {N(20, 60), NF(140, 60, 80, 60), NF(100, 30, 80, 30)}},
        {66, 0.5, {N(140, 60), NF(20, 60, 80, 60), NF(60, 30, 80, 30)}},
        {67, 0.5, {N(80, 20), NF(80, 100, 80, 60), NF(30, 80, 30, 60)}},
        {68, 0.5, {N(80, 100), NF(80, 20, 80, 60), NF(30, 40, 30, 60)}},
        // Boxes: (40, 30, 120, 90).
        {69, 0.5, {N(80, 60), N(50, 40), O(20, 60), O(80, 10), O(130, 60)}},
        {70, 0.5, {O(80, 60), O(50, 40), N(20, 60), N(80, 10), N(150, 110)}},
        // Ellipses: radii 60 x 45 about the centre; the half ellipses reach
        // 3/4 of the way across at their middle.
        {71, 0.5, {N(80, 60), N(120, 60), N(80, 20), O(25, 20), O(10, 60), O(150, 10)}},
        {72, 0.5, {O(80, 60), O(120, 60), O(80, 20), N(25, 20), N(10, 60), N(150, 10)}},
        {73, 0.5, {N(20, 60), N(110, 60), N(60, 10), O(100, 10), O(140, 60)}},
        {74, 0.5, {N(140, 60), N(50, 60), N(100, 10), O(60, 10), O(20, 60)}},
        {75, 0.5, {N(80, 20), N(80, 80), N(10, 20), O(10, 75), O(80, 100)}},
        {76, 0.5, {N(80, 100), N(80, 40), N(10, 100), O(10, 45), O(80, 20)}},
        // Corner triangles reaching the opposite corners' neighbours.
        {77, 0.5, {N(20, 20), N(70, 50), O(100, 60), O(140, 100)}},
        {78, 0.5, {N(140, 20), N(90, 50), O(60, 60), O(20, 100)}},
        {79, 0.5, {N(140, 100), N(90, 70), O(60, 60), O(20, 20)}},
        {80, 0.5, {N(20, 100), N(70, 70), O(100, 60), O(140, 20)}},
        // Propellers: each blade runs along half an edge from its corner.
        {81, 0.5, {N(40, 5), O(120, 5), N(150, 30), O(150, 90), N(120, 110), O(40, 110), N(10, 100), O(10, 20)}},
        {82, 0.5, {N(120, 5), O(40, 5), N(10, 20), O(10, 100), N(40, 110), O(120, 110), N(150, 90), O(150, 30)}},
        // Clocks at half time: the top and right (left and bottom) triangles.
        {83, 0.5, {N(80, 10), N(40, 20), N(150, 60), N(150, 100), O(80, 110), O(10, 60), O(20, 30)}},
        {84, 0.5, {N(10, 60), N(20, 30), N(80, 110), O(80, 10), O(40, 20), O(150, 60)}},
        // Chaos Star after about 130 triangles: radii up to 62 across, 82 down.
        {85, 0.5, {N(80, 60), N(90, 70), N(100, 40), N(60, 80), O(10, 60), O(155, 60), O(5, 5)}},
        {86, 0.5, {N(20, 60), N(50, 60), N(140, 60), N(110, 60), O(50, 30), O(110, 30), O(80, 10), O(80, 110)}},
        // 7 x 7 triangles with legs of 27 across and 20 down.
        {87, 0.5, {N(2, 2), N(28, 21), N(82, 62), N(55, 41), O(50, 38), O(100, 75)}},
        // Quarter clocks: the line has turned 140 of the 280 pixels of its way.
        {88, 0.5, {N(20, 20), N(100, 20), N(10, 80), O(150, 20), O(100, 60), O(140, 100)}},
        {89, 0.5, {N(140, 100), N(80, 80), N(150, 5), O(100, 20), O(20, 20)}},
        {90, 0.5, {N(140, 100), N(60, 100), N(150, 40), O(10, 100), O(60, 60)}},
        {91, 0.5, {N(20, 20), N(80, 40), N(10, 115), O(60, 100), O(140, 100)}},
        {92, 0.5, {N(10, 10), N(150, 10), N(150, 110), N(10, 110), O(80, 60), O(40, 40)}},
        {93, 0.5, {N(80, 60), N(40, 40), N(120, 60), O(10, 10), O(150, 110)}},
        {94, 0.5, {N(10, 10), N(150, 110), O(150, 10), O(10, 110), O(80, 60)}},
        {95, 0.5, {N(150, 10), N(10, 110), O(10, 10), O(150, 110), O(80, 60)}},
        // Random pieces with a generator that always answers 0: the shuffle
        // leaves the lines (cells) in order with the last one moved to the
        // front, and they are taken from the back: rows from the bottom up
        // (row 59 last), columns from the right, cells from the right.
        {96, 0.5, {N(80, 100), N(5, 84), N(155, 84), O(80, 30), O(80, 119)}},
        {97, 0.5, {N(120, 60), N(100, 5), N(100, 115), O(20, 60), O(157, 60)}},
        {98, 0.5, {N(120, 60), N(150, 5), N(150, 115), O(20, 60), O(60, 60)}},
        {99, 0.5, {N(120, 60), N(150, 10), O(20, 60), O(50, 60)}},
        {100, 0.5, {N(120, 60), N(150, 10), O(20, 60), O(40, 60)}},
        // Spirals, turning clockwise: from the centre, now moving right along the top of
        // its ring; from the top-left corner, the outer ring done and
        // the second going down its right side.
        {101, 0.5, {N(80, 60), N(30, 60), N(100, 17), O(150, 17), O(10, 17), O(150, 60), O(80, 112), O(5, 5)}},
        {102, 0.5, {N(5, 5), N(155, 5), N(155, 115), N(5, 115), N(80, 20), N(10, 60), N(130, 35), O(130, 60),
                    O(80, 60)}},
        // Zooms: the whole picture (or its part) squeezed into the growing rectangle.
        {103, 0.5, {NF(60, 50, 40, 40), NF(100, 70, 120, 80), O(20, 60), O(80, 10)}},
        {104, 0.5, {NF(20, 20, 40, 40), O(120, 90), O(100, 20)}},
        {105, 0.5, {NF(120, 20, 80, 40), O(20, 20), O(120, 90)}},
        {106, 0.5, {NF(20, 80, 40, 40), O(20, 20), O(120, 80)}},
        {107, 0.5, {NF(120, 80, 80, 40), O(20, 80), O(120, 20)}},
        {108, 0.5, {NF(20, 60, 40, 60), O(120, 60)}},
        {109, 0.5, {NF(80, 20, 80, 40), O(80, 100)}},
        {110, 0.5, {NF(120, 60, 80, 60), O(20, 60)}},
        {111, 0.5, {NF(80, 80, 80, 40), O(80, 20)}},
        {112, 0.5, {NF(20, 60, 40, 60), NF(140, 60, 120, 60), O(80, 60)}},
        {113, 0.5, {NF(80, 10, 80, 20), NF(80, 110, 80, 100), O(80, 60)}},
        {114, 0.5, {NF(40, 30, 40, 30), NF(30, 20, 20, 10), NF(130, 40, 140, 50), NF(50, 100, 60, 110),
                    NF(110, 80, 100, 70), O(80, 60), O(5, 5), O(155, 5)}},
        // Crossfade about half-way; fade to black at its darkest.
        {115, 0.5, {Mix(80, 60, 0.4, 0.6), Mix(10, 10, 0.4, 0.6)}},
        {116, 0.5, {Dark(80, 60), Dark(150, 110)}},
        // Fade unfolds: new behind the band, old beyond it, the new picture's
        // weight falling across the band towards its leading edge.
        {117, 0.5, {N(40, 60), Mix(82, 60, 0.6, 0.95), Mix(94, 60, 0.02, 0.2), O(130, 60)}},
        {118, 0.5, {N(130, 60), Mix(86, 60, 0.6, 0.95), Mix(74, 60, 0.02, 0.2), O(30, 60)}},
        {119, 0.5, {N(80, 30), Mix(80, 61, 0.6, 0.95), Mix(80, 70, 0.02, 0.2), O(80, 100)}},
        {120, 0.5, {N(80, 100), Mix(80, 64, 0.6, 0.95), Mix(80, 55, 0.02, 0.2), O(80, 20)}},
    };
    return rows;
}

std::string Describe(uint32_t p)
{
    std::ostringstream s;
    const uint32_t red = gb::RedOf(p);
    if (gb::AlphaOf(p) == 255 && red == 0x80)
        s << "new (" << gb::BlueOf(p) << ", " << gb::GreenOf(p) << ")";
    else if (gb::AlphaOf(p) == 255 && red == 0x10)
        s << "old (" << gb::BlueOf(p) << ", " << gb::GreenOf(p) << ")";
    else
        s << "0x" << std::hex << p;
    return s.str();
}

// Empty when the pixel shows what the sample asks for, else what went wrong.
std::string Check(const Sample &s, uint32_t p)
{
    const auto from = [p](uint32_t red, int sx, int sy) {
        return gb::AlphaOf(p) == 255 && gb::RedOf(p) == red && std::abs(int(gb::BlueOf(p)) - sx) <= 1 &&
               std::abs(int(gb::GreenOf(p)) - sy) <= 1;
    };
    bool ok = false;
    std::ostringstream want;
    switch (s.shows) {
    case Shows::Old:
        ok = p == OldAt(s.x, s.y);
        want << "old in place";
        break;
    case Shows::New:
        ok = p == NewAt(s.x, s.y);
        want << "new in place";
        break;
    case Shows::NewFrom:
        ok = from(0x80, s.sx, s.sy);
        want << "new from (" << s.sx << ", " << s.sy << ")";
        break;
    case Shows::OldFrom:
        ok = from(0x10, s.sx, s.sy);
        want << "old from (" << s.sx << ", " << s.sy << ")";
        break;
    case Shows::Mix: {
        // Both pictures carry the position in green and blue; only red differs.
        const double weight = (double(gb::RedOf(p)) - 0x10) / (0x80 - 0x10);
        ok = gb::BlueOf(p) == uint32_t(s.x) && gb::GreenOf(p) == uint32_t(s.y) && weight >= s.lo && weight <= s.hi;
        want << "new over old with weight " << s.lo << ".." << s.hi << " (has " << weight << ")";
        break;
    }
    case Shows::Dark:
        ok = std::max({gb::RedOf(p), gb::GreenOf(p), gb::BlueOf(p)}) <= 12;
        want << "black";
        break;
    }
    if (ok)
        return {};
    return "(" + std::to_string(s.x) + ", " + std::to_string(s.y) + ") shows " + Describe(p) + ", wants " + want.str();
}

TEST(EffectGeometry, EveryEffectPartWayShowsWhatItsDescriptionSays)
{
    const gb::TBitmap32 oldPic = gbtest::Picture(W, H, OldAt), newPic = gbtest::Picture(W, H, NewAt);
    std::map<int, std::vector<const Row *>> byEffect;
    for (const Row &row : Table())
        byEffect[row.effect].push_back(&row);
    ASSERT_EQ(byEffect.size(), 120u);
    ASSERT_EQ(byEffect.begin()->first, 1);
    ASSERT_EQ(byEffect.rbegin()->first, 120);

    // The random pieces draw in a known order.
    gb::SetRandomSource([](int) { return 0; });
    struct Restore {
        ~Restore() { gb::SetRandomSource(nullptr); }
    } restore;
    // Named references, not a structured binding: the frame callback below
    // captures them, which clang before 16 refuses for bindings.
    for (const auto &entry : byEffect) {
        const int effect = entry.first;
        const std::vector<const Row *> &rows = entry.second;
        struct Seen {
            gb::TBitmap32 frame;
            uint32_t ms = 0;
            int index = -1;
        };
        std::vector<Seen> seen(rows.size());
        int frames = 0;
        gbtest::WatchEffect(effect, oldPic, newPic, D, [&](const gb::TBitmap32 &frame, uint32_t ms) {
            for (size_t r = 0; r < rows.size(); ++r)
                if (ms <= uint32_t(rows[r]->at * D)) {
                    seen[r].frame = frame;
                    seen[r].ms = ms;
                    seen[r].index = frames;
                }
            ++frames;
        });
        for (size_t r = 0; r < rows.size(); ++r) {
            const Row &row = *rows[r];
            SCOPED_TRACE(testing::Message() << "effect " << effect << " at " << row.at * D << " ms");
            // A frame of the effect itself, not the closing one, close to the time asked.
            if (seen[r].index < 0 || seen[r].index >= frames - 1) {
                ADD_FAILURE() << "no frame of the effect by then";
                continue;
            }
            EXPECT_LE(row.at * D - seen[r].ms, 50) << "the frame came at " << seen[r].ms << " ms";
            for (const Sample &s : row.samples) {
                const std::string fault = Check(s, seen[r].frame.pixel(s.x, s.y));
                EXPECT_TRUE(fault.empty()) << fault;
            }
        }
    }
}

} // namespace
