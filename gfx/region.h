#pragma once
// Clip regions for the masked transition effects.
//
// Regions are QRegions; the shapes are rasterised here rather than by Qt's own
// ellipse and polygon constructors, so that every shape covers exactly the
// pixels the effects expect: a pixel belongs to a shape when its centre
// (x + 0.5, y + 0.5) lies inside it, and a centre on a left or top edge is in,
// on a right or bottom edge is out. A rectangle (l, t, r, b) thus covers
// columns l..r-1 and rows t..b-1, and shapes that share an edge tile without
// gaps or overlaps. Boxes given with left > right or top > bottom are
// normalised first.
#include <QPoint>
#include <QRect>
#include <QRegion>

#include <cstdint>
#include <vector>

namespace gb {

QRegion RectRgn(int l, int t, int r, int b);

// The ellipse inscribed in the box.
QRegion EllipticRgn(int l, int t, int r, int b);

// A rectangle whose corners are quarters of an ew x eh ellipse. A corner
// ellipse larger than the box is limited to the box (so ew >= width and
// eh >= height give the inscribed ellipse); ew or eh of 0 gives square corners.
QRegion RoundRectRgn(int l, int t, int r, int b, int ew, int eh);

// Polygon closed back to its first point, filled by the non-zero winding rule.
QRegion PolygonRgn(const QPoint *points, int count);
QRegion TriangleRgn(QPoint a, QPoint b, QPoint c);

// Collects the rows of many shapes and builds their union in one pass; far
// cheaper than uniting a hundred small regions one after the other.
class RegionBuilder {
public:
    void addRect(int l, int t, int r, int b);
    void addEllipse(int l, int t, int r, int b);
    void addRoundRect(int l, int t, int r, int b, int ew, int eh);
    void addPolygon(const QPoint *points, int count);
    void addTriangle(QPoint a, QPoint b, QPoint c);
    bool isEmpty() const { return spans_.empty(); }
    void clear() { spans_.clear(); }
    // The union of everything added so far.
    QRegion region();

private:
    struct Span {
        int y, x0, x1; // columns x0..x1-1 of row y
    };
    void addSpan(int y, int x0, int x1)
    {
        if (x0 < x1)
            spans_.push_back({y, x0, x1});
    }
    std::vector<Span> spans_;
    std::vector<QRect> rects_;
    std::vector<std::pair<int64_t, int>> crossings_;
};

// Copies the pixels of src that lie inside clip (and inside limit, when it is
// not empty) to the same places in dst. Both are 32-bit pixel rows of
// width x height; strides are in bytes.
void CopyThroughRegion(const QRegion &clip, const QRect &limit, int width, int height,
                       const uint8_t *src, qsizetype srcStride, uint8_t *dst, qsizetype dstStride);

} // namespace gb
