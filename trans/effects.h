#pragma once
// The effect routines and the dispatch table from effect number to routine.
//
// A routine receives the worker (its pictures and frame operations) and the
// effect's type, its 1-based position within the routine's range. It loops
// compose frame -> ShowFrame -> pause, checks TTransThread::Stopping() once per
// frame and returns at once when it is set; the engine paints the closing frame.
//
// Each family file defines its routines and one function returning its rows of
// the routine table (first number, last number, routine); EffectTable() joins
// them with the catalogue's names once, and the worker looks a number up once
// per transition.
#include <cstdint>
#include <span>

namespace gb {

class TTransThread;

using EffectRoutine = void (*)(TTransThread &t, int type);

struct EffectRange {
    int first;
    int last;
    EffectRoutine routine;
    const char *routineName;
};

struct EffectRow {
    int number = 0;
    const char *name = nullptr;
    EffectRoutine routine = nullptr; // null: no routine linked for this number (draws only the closing frame)
    int type = 0;
};

// Slide and unfold effects 1-68 (slides.cpp).
void RunSlides(TTransThread &t, int type);
void RunUnfolds(TTransThread &t, int type);
void RunLineDrops(TTransThread &t, int type);
std::span<const EffectRange> SlideEffectRanges();

// Region-mask effects 69-102 and zoom and fade effects 103-120 declare their
// routines and range functions in their own headers; effect_table.cpp lists the
// range functions.

// Row for effect number 1..120; a row with routine null otherwise.
const EffectRow &EffectRowFor(int number);

} // namespace gb
