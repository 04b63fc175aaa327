#pragma once
// Run statistics for measuring the engine from outside: frames composed by
// transitions, frames painted on the show's windows, slide changes. Printed
// on standard error at exit when GB_STATS is set; nothing depends on them.
#include <atomic>
#include <cstdint>

namespace gb {

struct TRunStats {
    std::atomic<uint64_t> FramesComposed{0};  // transition frames handed to the main thread
    std::atomic<uint64_t> FramesPainted{0};   // paints of a show window
    std::atomic<uint64_t> FramesPutDirect{0}; // of those, put from shared memory without Qt
    std::atomic<uint64_t> PixelsPutDirect{0}; // the pixels those puts carried
    std::atomic<uint64_t> SlideChanges{0};    // items brought in (LoadImage)
};

TRunStats &RunStats();
// "stats: composed=N painted=N slides=N direct=N putpixels=N" on standard error when GB_STATS is set.
void PrintRunStatsIfAsked();

} // namespace gb
