#pragma once
// The show's configuration for a run, taken from the user's settings and the
// package's own choices (backgrounds, frames, the intro item).
#include "display/slideshow.h"

namespace gb {

struct TPackage;
struct TSettings;

// Every field but PresentationMode, which the run decides.
TShowConfig ShowConfigFromSettings(const TSettings &settings, const TPackage &package);

} // namespace gb
