#pragma once
// The process-wide uniform generator behind Random(n). Seeded at start and at
// every transition start; a test installs its own sequence instead.
#include <cstdint>
#include <functional>

namespace gb {

// Uniform integer in 0..n-1; 0 when n <= 0.
int Random(int n);

// Reseeds from the clock, or from the installed seed source.
void Randomize();
void RandSeed(uint64_t seed);

// Test hook: Random(n) returns fn(n) (clamped into 0..n-1). nullptr restores the generator.
void SetRandomSource(std::function<int(int)> fn);

// Randomize takes its seeds from fn instead of the real clock, so that a run
// driven by an injected clock repeats exactly. nullptr restores the clock.
void SetSeedSource(std::function<uint64_t()> fn);

} // namespace gb
