#pragma once
// Transforms the picture tests draw through.
#include <QTransform>

namespace gb::test {

// Turn by angle degrees and scale by sx, sy about (cx, cy), then shift by (dx, dy).
inline QTransform About(double cx, double cy, double angle, double sx, double sy, double dx = 0, double dy = 0)
{
    QTransform t;
    t.translate(cx + dx, cy + dy);
    t.rotate(angle);
    t.scale(sx, sy);
    t.translate(-cx, -cy);
    return t;
}

} // namespace gb::test
