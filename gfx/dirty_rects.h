#pragma once
// What changed in a frame: a few rectangles, so that a frame in which a strip
// or two moved is copied and put on screen as those strips, not whole.
#include "gfx/bitmap32.h"

#include <vector>

namespace gb {

class TDirtyRects {
public:
    // At most this many rectangles are kept; beyond, the two whose union
    // grows least are merged.
    static constexpr int kMaxRects = 8;

    // Everything within bounds changed (the first frame, or a writer that
    // cannot say where it drew).
    void SetWhole(const Rect &bounds);
    // r, clipped to the bounds given to the last SetWhole or Clear.
    void Add(Rect r);
    void Clear(const Rect &bounds);

    bool Whole() const { return whole_; }
    bool IsEmpty() const { return !whole_ && rects_.empty(); }
    // The changed rectangles (the bounds alone when whole); they may overlap.
    const std::vector<Rect> &Rects() const { return rects_; }
    // Their total area, overlaps counted twice.
    int64_t Area() const;

private:
    Rect bounds_;
    bool whole_ = false;
    std::vector<Rect> rects_;
};

} // namespace gb
