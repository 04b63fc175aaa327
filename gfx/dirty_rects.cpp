/*
 * Keeps the changed areas of a frame as a short list of rectangles clipped to the frame bounds,
 * and marks the whole frame when they cover it all. SetWhole or Clear sets the bounds that Add
 * clips to.
 */
#include "gfx/dirty_rects.h"

#include <limits>

namespace gb {
namespace {

int64_t AreaOf(const Rect &r) { return r.isEmpty() ? 0 : int64_t(r.width()) * r.height(); }

} // namespace

void TDirtyRects::SetWhole(const Rect &bounds)
{
    bounds_ = bounds;
    whole_ = true;
    rects_.assign(1, bounds);
}

void TDirtyRects::Clear(const Rect &bounds)
{
    bounds_ = bounds;
    whole_ = false;
    rects_.clear();
}

void TDirtyRects::Add(Rect r)
{
    r = r.intersected(bounds_);
    if (whole_ || r.isEmpty())
        return;
    // One already covering it, or covered by it.
    for (Rect &k : rects_) {
        // Only the first rectangle that contains r, or that r contains, is used; others that r
        // also covers stay, since overlaps are allowed.
        const Rect u = k.united(r);
        if (u == k)
            return;
        if (u == r) {
            k = r;
            if (r == bounds_)
                SetWhole(bounds_);
            return;
        }
    }
    rects_.push_back(r);
    // One push leaves at most kMaxRects + 1 rectangles, so one merge runs.
    while (int(rects_.size()) > kMaxRects) {
        size_t bi = 0, bj = 1;
        int64_t best = std::numeric_limits<int64_t>::max();
        for (size_t i = 0; i < rects_.size(); ++i)
            for (size_t j = i + 1; j < rects_.size(); ++j) {
                // Growth can be zero or negative: two 10x10 squares side by side unite to an area
                // of 200 with growth 0, and overlapping squares give less than 0.
                const int64_t growth = AreaOf(rects_[i].united(rects_[j])) - AreaOf(rects_[i]) - AreaOf(rects_[j]);
                if (growth < best) {
                    best = growth;
                    bi = i;
                    bj = j;
                }
            }
        rects_[bi] = rects_[bi].united(rects_[bj]);
        // bj is always greater than bi, so erasing it leaves rects_[bi] in place.
        rects_.erase(rects_.begin() + std::ptrdiff_t(bj));
    }
    if (rects_.size() == 1 && rects_[0] == bounds_)
        whole_ = true;
}

int64_t TDirtyRects::Area() const
{
    int64_t a = 0;
    for (const Rect &r : rects_)
        a += AreaOf(r);
    return a;
}

} // namespace gb
