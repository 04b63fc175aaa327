#pragma once
// The bytes by which the builder recognises a Glimmerbox engine: the engine
// keeps them in its read-only data (app/main.cpp), where stripping leaves them.
// They are written here in two halves, so that only the engine holds them as
// one string, not every program that includes this header.
#define GB_ENGINE_MARKER_HEAD "\x7f" "Glimmerbox engine"
#define GB_ENGINE_MARKER_TAIL " package host v1\x7f"
