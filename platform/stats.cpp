/*
 * Holds one process-wide set of counters and prints them on standard error when GB_STATS is
 * non-empty.
 */
#include "platform/stats.h"

#include <cstdio>
#include <cstdlib>

namespace gb {

TRunStats &RunStats()
{
    // A function-local static, initialised once even with many threads, so every caller shares the
    // same counters.
    static TRunStats stats;
    return stats;
}

void PrintRunStatsIfAsked()
{
    const char *asked = std::getenv("GB_STATS");
    if (!asked || !*asked)
        return;
    const TRunStats &s = RunStats();
    // Each counter is read separately, so the printed numbers can come from slightly different
    // moments.
    std::fprintf(stderr, "stats: composed=%llu painted=%llu slides=%llu direct=%llu putpixels=%llu\n",
                 static_cast<unsigned long long>(s.FramesComposed.load()),
                 static_cast<unsigned long long>(s.FramesPainted.load()),
                 static_cast<unsigned long long>(s.SlideChanges.load()),
                 static_cast<unsigned long long>(s.FramesPutDirect.load()),
                 static_cast<unsigned long long>(s.PixelsPutDirect.load()));
}

} // namespace gb
