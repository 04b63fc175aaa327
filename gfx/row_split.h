#pragma once
// Both cores for big frames: a draw over many rows hands the lower half of
// its rows to one persistent helper thread and does the upper half itself.
// Rows are drawn by the same code whichever thread draws them, so the frame
// is the same bit for bit as with one thread.
//
// One helper for the process, started on first use and never joined (it
// only ever waits for work). A draw that finds the helper busy (the main
// thread and a transition worker drawing at once) or that is too small to
// pay for the hand-over runs on its calling thread alone.
#include <cstdint>
#include <functional>

namespace gb {

// Fewer pixels than this are drawn on the calling thread: the hand-over costs
// some microseconds, about what a thread draws of this many pixels.
inline constexpr int64_t kRowSplitMinPixels = int64_t(1) << 18;

// Calls rows(begin, end) over [first, last): split in two at a row boundary
// (the calling thread takes the first part) when pixels reaches
// kRowSplitMinPixels, there are at least two rows, splitting is on and the
// helper is free; else once over the whole range. rows must only write its
// own rows and must not throw.
void SplitRows(int first, int last, int64_t pixels, const std::function<void(int begin, int end)> &rows);

// On by default where the machine has two cores or more (and GB_DRAW_THREADS
// is not 1). Tests switch it on
// and off to compare one thread against two; returns whether splitting is on.
bool UseRowSplit(bool on);
bool RowSplitOn();
// Draws split between the two threads so far (tests see that a draw was split).
uint64_t RowSplitCount();

} // namespace gb
