#include "gfx/region.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gb {
namespace {

int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

void Normalise(int &l, int &t, int &r, int &b)
{
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
}

// Largest k >= 0 with k^2 * eh^2 <= ew^2 * (eh^2 - dy^2): the half-width, in
// half pixels, of an ew x eh ellipse at vertical offset dy (in half pixels)
// from its centre. -1 when the offset lies outside the ellipse.
int64_t HalfSpan(int64_t dy, int64_t ew, int64_t eh)
{
    const int64_t rest = eh * eh - dy * dy;
    if (rest < 0)
        return -1;
    const int64_t rhs = ew * ew * rest;
    const int64_t eh2 = eh * eh;
    auto k = static_cast<int64_t>(std::sqrt(static_cast<double>(rhs)) / static_cast<double>(eh));
    while (k > 0 && k * k * eh2 > rhs)
        --k;
    while ((k + 1) * (k + 1) * eh2 <= rhs)
        ++k;
    return k;
}

} // namespace

void RegionBuilder::addRect(int l, int t, int r, int b)
{
    Normalise(l, t, r, b);
    if (l == r)
        return;
    for (int y = t; y < b; ++y)
        addSpan(y, l, r);
}

void RegionBuilder::addEllipse(int l, int t, int r, int b)
{
    addRoundRect(l, t, r, b, std::abs(r - l), std::abs(b - t));
}

void RegionBuilder::addRoundRect(int l, int t, int r, int b, int ew, int eh)
{
    Normalise(l, t, r, b);
    ew = std::min(ew, r - l);
    eh = std::min(eh, b - t);
    if (ew <= 0 || eh <= 0) {
        addRect(l, t, r, b);
        return;
    }
    // Work in half pixels so that pixel centres and the corner ellipses'
    // centres are whole numbers and the tests are exact.
    for (int y = t; y < b; ++y) {
        const int64_t cy2 = 2 * int64_t(y) + 1;
        int64_t dy;
        if (cy2 < 2 * int64_t(t) + eh)
            dy = cy2 - (2 * int64_t(t) + eh); // upper corners
        else if (cy2 > 2 * int64_t(b) - eh)
            dy = cy2 - (2 * int64_t(b) - eh); // lower corners
        else {
            addSpan(y, l, r);
            continue;
        }
        const int64_t k = HalfSpan(dy, ew, eh);
        if (k < 0)
            continue;
        // Left corner ellipse spans 2x+1 >= 2l+ew-k, right one 2x+1 <= 2r-ew+k.
        const int64_t x0 = CeilDiv(2 * int64_t(l) + ew - k - 1, 2);
        const int64_t x1 = FloorDiv(2 * int64_t(r) - ew + k - 1, 2) + 1;
        addSpan(y, int(x0), int(x1));
    }
}

void RegionBuilder::addPolygon(const QPoint *points, int count)
{
    if (count < 3)
        return;
    int top = points[0].y(), bottom = points[0].y();
    for (int i = 1; i < count; ++i) {
        top = std::min(top, points[i].y());
        bottom = std::max(bottom, points[i].y());
    }
    for (int y = top; y < bottom; ++y) {
        crossings_.clear();
        for (int i = 0; i < count; ++i) {
            QPoint a = points[i];
            QPoint c = points[(i + 1) % count];
            int dir = 1;
            if (a.y() == c.y())
                continue;
            if (a.y() > c.y()) {
                std::swap(a, c);
                dir = -1;
            }
            // The edge counts for row y when the row's centre line y + 0.5
            // lies in [a.y, c.y).
            if (y < a.y() || y >= c.y())
                continue;
            const int64_t dy = c.y() - a.y();
            // First column whose centre is at or right of the crossing.
            const int64_t num = (2 * int64_t(y) + 1 - 2 * int64_t(a.y())) * (c.x() - a.x())
                + (2 * int64_t(a.x()) - 1) * dy;
            crossings_.emplace_back(CeilDiv(num, 2 * dy), dir);
        }
        std::sort(crossings_.begin(), crossings_.end());
        // A pixel is inside when the windings of the crossings at or left of
        // it do not sum to zero.
        int winding = 0;
        int64_t spanStart = 0;
        for (size_t i = 0; i < crossings_.size();) {
            const int64_t x = crossings_[i].first;
            const int before = winding;
            while (i < crossings_.size() && crossings_[i].first == x)
                winding += crossings_[i++].second;
            if (before == 0 && winding != 0)
                spanStart = x;
            else if (before != 0 && winding == 0)
                addSpan(y, int(spanStart), int(x));
        }
    }
}

void RegionBuilder::addTriangle(QPoint a, QPoint b, QPoint c)
{
    const QPoint points[3] = {a, b, c};
    addPolygon(points, 3);
}

QRegion RegionBuilder::region()
{
    if (spans_.empty())
        return QRegion();
    std::sort(spans_.begin(), spans_.end(), [](const Span &a, const Span &b) {
        return a.y != b.y ? a.y < b.y : a.x0 < b.x0;
    });
    // Merge overlapping and touching spans of each row in place.
    size_t out = 0;
    for (size_t i = 1; i < spans_.size(); ++i) {
        Span &last = spans_[out];
        const Span &s = spans_[i];
        if (s.y == last.y && s.x0 <= last.x1)
            last.x1 = std::max(last.x1, s.x1);
        else
            spans_[++out] = s;
    }
    spans_.resize(out + 1);

    // Rows with the same spans as the row above extend its band, which keeps
    // the region (and the masked copy's loop) small for tall straight shapes.
    rects_.clear();
    size_t bandStart = 0, bandEnd = 0; // spans of the current band: [bandStart, bandEnd)
    int bandTop = 0, bandBottom = 0;
    auto flush = [&] {
        for (size_t i = bandStart; i < bandEnd; ++i)
            rects_.emplace_back(spans_[i].x0, bandTop, spans_[i].x1 - spans_[i].x0, bandBottom - bandTop);
    };
    size_t i = 0;
    while (i < spans_.size()) {
        size_t j = i;
        while (j < spans_.size() && spans_[j].y == spans_[i].y)
            ++j;
        const int y = spans_[i].y;
        bool same = bandEnd > bandStart && y == bandBottom && (j - i) == (bandEnd - bandStart);
        for (size_t k = 0; same && k < j - i; ++k)
            same = spans_[i + k].x0 == spans_[bandStart + k].x0 && spans_[i + k].x1 == spans_[bandStart + k].x1;
        if (same) {
            ++bandBottom;
        } else {
            flush();
            bandStart = i;
            bandEnd = j;
            bandTop = y;
            bandBottom = y + 1;
        }
        i = j;
    }
    flush();
    spans_.clear();

    QRegion result;
    result.setRects(rects_.data(), int(rects_.size()));
    return result;
}

QRegion RectRgn(int l, int t, int r, int b)
{
    Normalise(l, t, r, b);
    if (l == r || t == b)
        return QRegion();
    return QRegion(l, t, r - l, b - t);
}

QRegion EllipticRgn(int l, int t, int r, int b)
{
    RegionBuilder builder;
    builder.addEllipse(l, t, r, b);
    return builder.region();
}

QRegion RoundRectRgn(int l, int t, int r, int b, int ew, int eh)
{
    RegionBuilder builder;
    builder.addRoundRect(l, t, r, b, ew, eh);
    return builder.region();
}

QRegion PolygonRgn(const QPoint *points, int count)
{
    RegionBuilder builder;
    builder.addPolygon(points, count);
    return builder.region();
}

QRegion TriangleRgn(QPoint a, QPoint b, QPoint c)
{
    RegionBuilder builder;
    builder.addTriangle(a, b, c);
    return builder.region();
}

void CopyThroughRegion(const QRegion &clip, const QRect &limit, int width, int height,
                       const uint8_t *src, qsizetype srcStride, uint8_t *dst, qsizetype dstStride)
{
    QRect bounds(0, 0, width, height);
    if (!limit.isEmpty())
        bounds &= limit;
    if (bounds.isEmpty())
        return;
    for (const QRect &rect : clip) {
        const QRect r = rect & bounds;
        if (r.isEmpty())
            continue;
        const size_t bytes = size_t(r.width()) * 4;
        const qsizetype offset = qsizetype(r.left()) * 4;
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memcpy(dst + y * dstStride + offset, src + y * srcStride + offset, bytes);
    }
}

} // namespace gb
