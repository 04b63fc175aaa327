#pragma once
// Region-mask effects 69-102: box, ellipses, triangles, random pieces, spiral.
#include "trans/effects.h"
#include "trans/transition.h"

#include <QRegion>

#include <span>

namespace gb {

class RegionBuilder;

void RunBoxOut(TTransThread &t, int type);
void RunBoxIn(TTransThread &t, int type);
void RunEllipses(TTransThread &t, int type);
void RunTriangles(TTransThread &t, int type);
void RunRandomPieces(TTransThread &t, int type);
void RunSpiral(TTransThread &t, int type);
std::span<const EffectRange> RegionEffectRanges();

// Geometry of one frame, exposed for tests: the clip of ellipse effect `type`
// (1..6) at elapsed fraction p, and the triangles of triangle effect `type`
// (1..19 except the step-driven 9) added to rgn.
QRegion EllipseRegion(int type, int W, int H, double p);
void AddTriangles(RegionBuilder &rgn, int type, int W, int H, double p);
// Length of the spiral's path, over which the spiral spreads its time.
int SpiralPathLength(int W, int H);

} // namespace gb
