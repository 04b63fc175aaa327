// Effects 69-102: the new picture revealed inside shapes that grow or pile up.
// The shaped effects build one clip region per frame, copy the new picture
// through it onto Scratch (which piles up everything revealed so far) and show
// Scratch whole.
#include "trans/effects_region.h"

#include "platform/clock.h"
#include "platform/random.h"
#include "gfx/region.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace gb {
namespace {

int Ceil(double v) { return int(std::ceil(v)); }
int Floor(double v) { return int(std::floor(v)); }
// Nearest, halves to even (the default rounding mode).
int Round(double v) { return int(std::nearbyint(v)); }

// At least 1, so the divisions by the duration in this file never divide by zero;
// TransitionDuration is read anew on each call.
int DurationMs() { return std::max(1, int(TransitionDuration)); }

// Elapsed fraction of the transition, not clamped.
double Progress(uint32_t start) { return double(MsBetween(start, NowMs())) / DurationMs(); }

// Pauses of zero or less are skipped and longer ones are capped at 100, so a computed pause of 350
// sleeps only 100 and the loop checks Stopping again sooner.
void PauseCapped(int ms)
{
    if (ms > 0)
        PauseMs(uint32_t(std::min(ms, 100)));
}

// Copies the new picture through clip onto Scratch. Effects that copy only the
// clip's bounding box pass it as the limit; the ellipses copy the whole picture.
void MaskedCopy(TTransThread &t, const QRegion &clip, bool boundingBoxOnly)
{
    // An empty clip copies nothing; the copy is limited to the overlap of both bitmaps' sizes so
    // it stays inside each of them.
    if (clip.isEmpty())
        return;
    const TBitmap32 &src = t.NewPicture;
    TBitmap32 &dst = t.Scratch;
    const int w = std::min(src.width(), dst.width());
    const int h = std::min(src.height(), dst.height());
    CopyThroughRegion(clip, boundingBoxOnly ? clip.boundingRect() : QRect(), w, h,
                      reinterpret_cast<const uint8_t *>(src.bits()), src.stride(),
                      reinterpret_cast<uint8_t *>(dst.bits()), dst.stride());
}

// Resets the frame, draws all of Scratch over the picture area and shows it; the effects that pile
// up reveals in Scratch call this once per frame.
void ShowScratch(TTransThread &t)
{
    t.RestoreFrame();
    t.SrcRect = t.DstRect = Rect(0, 0, t.PictureWidth, t.PictureHeight);
    t.DrawScratch();
    t.ShowFrame();
}

void ScratchFromOld(TTransThread &t)
{
    // Scratch is cleared first, so any part the old picture does not cover is zero instead of
    // whatever Scratch held.
    t.Scratch.clear(0);
    t.OldPicture.drawTo(t.Scratch, 0, 0);
}

} // namespace

void RunBoxOut(TTransThread &t, int)
{
    const int W = t.PictureWidth, H = t.PictureHeight;
    const double D = DurationMs();
    const uint32_t start = NowMs();
    const int c = W / 2, cy = H / 2;
    int d = 1;
    // d starts at 1, so the loop runs at least once.
    while (d < c && !TTransThread::Stopping()) {
        t.RestoreFrame();
        // The half-width grows linearly with elapsed time and the half-height follows the aspect
        // ratio: with W 800, H 600 and duration 1000, at 500 ms d is 200 and g is 150, so the box
        // is 200,150 to 600,450. The loop ends once d reaches W/2.
        d = Ceil(c / D * MsBetween(start, NowMs()));
        const int g = Round(double(H) / W * d);
        t.SrcRect = t.DstRect = Rect(c - d, cy - g, c + d, cy + g);
        t.DrawNew();
        t.ShowFrame();
        PauseMs(2);
    }
}

void RunBoxIn(TTransThread &t, int)
{
    const int W = t.PictureWidth, H = t.PictureHeight;
    const double D = DurationMs();
    const uint32_t start = NowMs();
    const int c = W / 2, cy = H / 2;
    int d = c;
    while (d > 0 && !TTransThread::Stopping()) {
        t.RestoreFrame();
        // Scratch gets the whole new picture, and the old one stays only inside a box that shrinks
        // from the full picture: with W 800, H 600 and duration 1000, at 500 ms g is 200, d 200
        // and h 150, so the old picture remains at 200,150 to 600,450.
        const int g = Ceil(c / D * MsBetween(start, NowMs()));
        d = c - g;
        const int h = Round(double(H) / W * d);
        const Rect box(g, cy - h, d + c, cy + h);
        t.NewPicture.drawTo(t.Scratch, 0, 0);
        if (!box.isEmpty())
            t.OldPicture.drawTo(t.Scratch, box, box);
        t.SrcRect = t.DstRect = Rect(0, 0, W, H);
        t.DrawScratch();
        t.ShowFrame();
        PauseMs(2);
    }
}

QRegion EllipseRegion(int type, int W, int H, double p)
{
    const int cx = W / 2, cy = H / 2;
    const double m = 1.5 * p;
    const int u = W + 1, t = H + 1;
    RegionBuilder shape;
    switch (type) {
    case 1:
    case 2: {
        // Type 1 grows a rounded rectangle from the centre to 0.75 of the picture each side, so
        // its rounded corners clear the picture's corners at p = 1. Type 2 shrinks the same shape
        // to nothing, and XOR with the picture keeps the part outside it.
        const double q = type == 1 ? 0.75 * p : 0.75 * (1 - p);
        const int a = Ceil(W * q), b = Ceil(H * q);
        shape.addRoundRect(cx - a, cy - b, cx + a, cy + b, W, H);
        if (type == 1)
            return shape.region() & RectRgn(0, 0, W, H);
        return shape.region() ^ RectRgn(0, 0, W, H);
    }
    // m runs from 0 to 1.5 as p runs from 0 to 1. While m < 1 (p below 2/3), a fully rounded shape
    // centred on one edge grows across the picture. From m = 1 its corner sizes shrink, until at m
    // = 1.5 they are 0 and the shape is a plain rectangle. Types 5 and 6 do the same from the top
    // and bottom.
    case 3:
        if (m < 1)
            shape.addRoundRect(-Ceil(u * m), 0, Ceil(u * m), t, u, H);
        else
            shape.addRoundRect(-u, 0, u, t, std::max(0, u - Ceil(u * (m - 1) * 2)),
                               std::max(0, H - Ceil(H * (m - 1) * 2)));
        return shape.region() & RectRgn(0, 0, u, H);
    case 4:
        // The corner width shrinks without the factor 2 of the other three
        // directions, so these corners are still half round at the end.
        if (m < 1)
            shape.addRoundRect(u - Ceil(u * m), 0, u + Ceil(u * m), t, u, H);
        else
            shape.addRoundRect(0, 0, 2 * u, t, std::max(0, u - Ceil(u * (m - 1))),
                               std::max(0, H - Ceil(H * (m - 1) * 2)));
        return shape.region() & RectRgn(0, 0, u, H);
    case 5:
        if (m < 1)
            shape.addRoundRect(0, -Ceil(t * m), u, Ceil(t * m), W, t);
        else
            shape.addRoundRect(0, -t, u, t, std::max(0, W - Ceil(W * (m - 1) * 2)),
                               std::max(0, t - Ceil(t * (m - 1) * 2)));
        return shape.region() & RectRgn(0, 0, W, t);
    case 6:
        if (m < 1)
            shape.addRoundRect(0, t - Ceil(t * m), u, t + Ceil(t * m), W, t);
        else
            shape.addRoundRect(0, 0, u, 2 * t, std::max(0, W - Ceil(W * (m - 1) * 2)),
                               std::max(0, t - Ceil(t * (m - 1) * 2)));
        return shape.region() & RectRgn(0, 0, W, t);
    }
    // Any other type gives an empty region, which MaskedCopy skips.
    return QRegion();
}

void RunEllipses(TTransThread &t, int type)
{
    // Scratch starts as the old picture, and each frame copies the new one through the current
    // clip on top, so earlier reveals stay. p is tested after drawing, so the last frame drawn has
    // p at or past 1.
    ScratchFromOld(t);
    const uint32_t start = NowMs();
    double p = 0;
    while (!TTransThread::Stopping() && p < 1) {
        p = Progress(start);
        MaskedCopy(t, EllipseRegion(type, t.PictureWidth, t.PictureHeight, p), false);
        ShowScratch(t);
        PauseMs(2);
    }
}

// Adds to rgn rather than replacing it. RunTriangles keeps one builder for the whole run, so the
// triangles of all frames pile up and the later, larger ones cover the earlier ones.
void AddTriangles(RegionBuilder &rgn, int type, int W, int H, double p)
{
    const int cx = W / 2, cy = H / 2;
    const QPoint centre(cx, cy);
    auto tri = [&rgn](QPoint a, QPoint b, QPoint c) { rgn.addTriangle(a, b, c); };
    const int a = Ceil(W * p), b = Ceil(H * p);
    switch (type) {
    case 1:
        // Types 1 to 4 grow a right triangle from one corner with legs 2W p and 2H p. Its
        // hypotenuse reaches the picture's diagonal at p = 0.5 and passes the opposite corner at p
        // = 1, covering the whole picture.
        tri({0, 0}, {0, Ceil(2 * H * p)}, {Ceil(2 * W * p), 0});
        break;
    case 2:
        tri({W, 0}, {W, Ceil(2 * H * p)}, {W - Ceil(2 * W * p), 0});
        break;
    case 3:
        tri({W, H}, {W, H - Ceil(2 * H * p)}, {W - Ceil(2 * W * p), H});
        break;
    case 4:
        tri({0, H}, {0, H - Ceil(2 * H * p)}, {Ceil(2 * W * p), H});
        break;
    case 5:
        // Types 5 and 6 fan four triangles from the centre, each sweeping one side from a corner
        // as a and b grow to W and H, turning in opposite senses.
        tri({0, 0}, centre, {a, 0});
        tri({0, H}, centre, {0, H - b});
        tri({W, H}, centre, {W - a, H});
        tri({W, 0}, centre, {W, b});
        break;
    case 6:
        tri({W, 0}, centre, {W - a, 0});
        tri({0, 0}, centre, {0, b});
        tri({0, H}, centre, {a, H});
        tri({W, H}, centre, {W, H - b});
        break;
    case 7:
        // Type 7 sweeps once round the centre clockwise, one side per quarter of the time: top
        // left to right, right side down, bottom right to left, left side up. Each quarter re-adds
        // the full triangle of the previous side. Type 8 goes the other way, down the left side
        // first.
        if (p <= 0.25) {
            tri({0, 0}, centre, {Ceil(4 * W * p), 0});
        } else if (p <= 0.5) {
            tri({0, 0}, centre, {W, 0});
            tri({W, 0}, centre, {W, Ceil(4 * H * (p - 0.25))});
        } else if (p <= 0.75) {
            tri({W, 0}, centre, {W, H});
            tri({W, H}, centre, {W - Ceil(4 * W * (p - 0.5)), H});
        } else {
            tri({W, H}, centre, {0, H});
            tri({0, H}, centre, {0, H - Ceil(4 * H * (p - 0.75))});
        }
        break;
    case 8:
        if (p <= 0.25) {
            tri({0, 0}, centre, {0, Ceil(4 * H * p)});
        } else if (p <= 0.5) {
            tri({0, 0}, centre, {0, H});
            tri({0, H}, centre, {Ceil(4 * W * (p - 0.25)), H});
        } else if (p <= 0.75) {
            tri({0, H}, centre, {W, H});
            tri({W, H}, centre, {W, H - Ceil(4 * H * (p - 0.5))});
        } else {
            tri({W, H}, centre, {W, 0});
            tri({W, 0}, centre, {W - Ceil(4 * W * (p - 0.75)), 0});
        }
        break;
    case 10:
        // The apexes move from the bottom-left and top-right corners to the opposite ones; at p =
        // 1 the two triangles are the picture's two halves.
        tri({0, 0}, {0, H}, {a, H - b});
        tri({W, H}, {W, 0}, {W - a, b});
        break;
    case 11:
        for (int j = 0; j <= 6; ++j)
            for (int k = 0; k <= 6; ++k) {
                // The points form a 7 by 7 lattice at sixths of the picture. Each triangle's legs
                // reach two cells at p = 1, so its hypotenuse passes the far corner of its cell
                // and the cell is covered.
                const int x = (j * W) / 6, y = (k * H) / 6;
                tri({x, y}, {x, y + Ceil(H * p / 3)}, {x + Ceil(W * p / 3), y});
            }
        break;
    case 12:
    case 13:
    case 14:
    case 15: {
        // run is the distance the sweep has covered along two edges. With W 800, H 600, p 0.5
        // gives run 700 and type 12 draws one triangle reaching x 700 along the top. p 0.75 gives
        // 1050: the top is covered and a second triangle reaches down the right edge to y 250.
        const double run = (W + H) * p;
        const int s = Ceil(run);
        if (type == 12) {
            if (W < s) {
                tri({0, 0}, {0, H}, {W, 0});
                tri({W, 0}, {0, H}, {W, Ceil(run - W)});
            } else {
                tri({0, 0}, {0, H}, {s, 0});
            }
        } else if (type == 13) {
            if (H < s) {
                tri({0, H}, {W, H}, {W, 0});
                tri({W, 0}, {0, H}, {W - Ceil(run - H), 0});
            } else {
                tri({W, H}, {0, H}, {W, H - s});
            }
        } else if (type == 14) {
            if (W < s) {
                tri({W, H}, {W, 0}, {0, H});
                tri({0, H}, {W, 0}, {0, H - Ceil(run - W)});
            } else {
                tri({W, H}, {W, 0}, {W - s, H});
            }
        } else {
            if (H < s) {
                tri({W, 0}, {0, 0}, {0, H});
                tri({0, H}, {W, 0}, {Ceil(run - H), H});
            } else {
                tri({0, 0}, {W, 0}, {0, s});
            }
        }
        break;
    }
    case 16:
        // Types 16, 18 and 19 grow corner triangles with legs a and b: all four corners, top-left
        // with bottom-right, or top-right with bottom-left. At p = 1 each opposite pair makes the
        // two halves of the picture.
        tri({0, 0}, {0, b}, {a, 0});
        tri({W, 0}, {W, b}, {W - a, 0});
        tri({W, H}, {W, H - b}, {W - a, H});
        tri({0, H}, {0, H - b}, {a, H});
        break;
    case 17:
        // A diamond around the centre with half-diagonals a and b; at p = 1 its edges pass through
        // the picture's corners.
        tri(centre, {cx, cy - b}, {cx - a, cy});
        tri(centre, {cx, cy - b}, {cx + a, cy});
        tri(centre, {cx, cy + b}, {cx + a, cy});
        tri(centre, {cx, cy + b}, {cx - a, cy});
        break;
    case 18:
        tri({0, 0}, {0, b}, {a, 0});
        tri({W, H}, {W, H - b}, {W - a, H});
        break;
    case 19:
        tri({W, 0}, {W, b}, {W - a, 0});
        tri({0, H}, {0, H - b}, {a, H});
        break;
    }
}

void AddChaosStarTriangle(RegionBuilder &rgn, int W, int H, int i, int n)
{
    const int cx = W / 2, cy = H / 2;
    // The horizontal radius grows with H and the vertical one with W.
    const double rx = double(i) * H / n, ry = double(i) * W / n;
    // Triangle i spans a quarter turn from angle i radians, and its radii grow linearly to H and W
    // at i = n. Integer angles in radians scatter successive triangles round the centre.
    const double a = i, b = i + std::numbers::pi / 2;
    rgn.addTriangle({cx, cy}, {cx + Round(std::cos(a) * rx), cy + Round(std::sin(a) * ry)},
                    {cx + Round(std::cos(b) * rx), cy + Round(std::sin(b) * ry)});
}

void RunTriangles(TTransThread &t, int type)
{
    constexpr int kChaosSteps = 256;
    const int W = t.PictureWidth, H = t.PictureHeight;
    const double D = DurationMs();
    ScratchFromOld(t);
    const uint32_t start = NowMs();
    double p = 0;
    int pause = 2;
    int i = 0;
    RegionBuilder shape;
    while (!TTransThread::Stopping() && p < 1) {
        p = Progress(start);
        if (type == 9) {
            // The rest of the time is spread over the remaining steps: duration 1000, p 0.5 and i
            // 128 give 500 / 128, floored to 3.
            pause = i < kChaosSteps ? Floor(D * (1 - p) / (kChaosSteps - i)) : 2;
            // At least one triangle a frame, and all that are due by now when
            // frames are slower than the schedule, so the star ends on time.
            const int due = std::min(kChaosSteps, Floor(std::max(p, 0.0) * kChaosSteps));
            do {
                ++i;
                AddChaosStarTriangle(shape, W, H, i, kChaosSteps);
            } while (i < due);
            // p is then taken from the step count, not the clock, so the loop ends when triangle
            // 256 is added.
            p = double(i) / kChaosSteps;
        } else {
            // The other types keep pause 2 and read p from the clock.
            AddTriangles(shape, type, W, H, p);
        }
        // The whole piled-up region is copied every frame, limited to its bounding box.
        MaskedCopy(t, shape.region(), true);
        ShowScratch(t);
        PauseCapped(pause);
    }
}

void RunRandomPieces(TTransThread &t, int type)
{
    const int W = t.PictureWidth, H = t.PictureHeight;
    const double D = DurationMs();
    // Types 1 and 2 draw strips straight onto the frame; the other types pile up squares or discs
    // on Scratch.
    const bool lines = type <= 2;
    if (!lines)
        ScratchFromOld(t);
    const uint32_t start = NowMs();
    int pause = 2;
    bool done = false;
    // Besides done and Stopping, the frame count is capped at (H/4) cubed: 3,375,000 for H 600.
    const int64_t maxFrames = int64_t(H / 4) * (H / 4) * (H / 4);
    int64_t i = 0;
    int left = 0;
    bool firstPass = true;

    int N;
    // Type 1 uses strips two pixels high and type 2 columns four wide. Type 3 uses a grid of H/4
    // cells a side, type 4 one of H/8, and other types one of 10.
    switch (type) {
    case 1: N = H / 2; break;
    case 2: N = W / 4; break;
    case 3: N = H / 4; break;
    case 4: N = H / 8; break;
    default: N = 10; break;
    }
    // Pictures too small for a single line or cell are left to the closing frame.
    if (N <= 0)
        return;
    // Cells per frame are 1 for type 5; otherwise N rounded down to a multiple of 4, at least 1,
    // so N 150 gives 148.
    const int per = type == 5 ? 1 : std::max(1, (N / 4) * 4);
    std::vector<int> order;               // lines
    std::vector<std::pair<int, int>> cells; // (col, row)
    RegionBuilder shape;

    while (!done && i < maxFrames && !TTransThread::Stopping()) {
        if (lines)
            t.RestoreFrame();
        const double x = 1 - Progress(start);
        if (lines) {
            if (firstPass) {
                // The order is shuffled once and then used from its end, so each line is drawn
                // exactly once.
                order.resize(N);
                for (int k = 0; k < N; ++k)
                    order[k] = k;
                for (int k = 0; k < N; ++k)
                    std::swap(order[k], order[Random(N)]);
                left = N;
                firstPass = false;
            }
            // One line a frame; when frames take longer than the schedule
            // allows, the lines due by now come in together, so the effect ends
            // on time on a slow machine or a large screen.
            const int64_t due = int64_t(N) * int64_t(std::clamp(1 - x, 0.0, 1.0) * 65536) / 65536;
            while (left > 0) {
                // l is 64-bit, so products such as H * l are computed without int overflow.
                const int64_t l = order[left - 1];
                done = left == 1;
                if (type == 1)
                    t.SrcRect = Rect(0, int(H * l / N), W, int(H * (l + 1) / N));
                else
                    t.SrcRect = Rect(int(W * l / N), 0, int(W * (l + 1) / N), H);
                t.DstRect = t.SrcRect;
                t.DrawNew();
                // The pause spreads the remaining time over the lines still left after this one:
                // duration 1000, x 0.5 and left 151 give 500 / 150, floored to 3.
                pause = left == 1 ? 2 : Floor(x * D / (left - 1));
                --left;
                if (N - left >= due)
                    break;
            }
            t.ShowFrame();
        } else {
            if (firstPass) {
                cells.clear();
                cells.reserve(size_t(N + 1) * (N + 1));
                // Grid points run from 0 to N on both axes, (N+1) squared in all. Squares fill
                // cell l,m, while discs are centred on point l,m with a radius of one cell, so
                // discs on points 0 and N reach both edges.
                for (int col = 0; col <= N; ++col)
                    for (int row = 0; row <= N; ++row)
                        cells.emplace_back(col, row);
                const int count = int(cells.size());
                for (int k = 0; k < count; ++k)
                    std::swap(cells[k], cells[Random(count)]);
                left = count;
                firstPass = false;
            }
            // As with lines: the cells due by now, at least one frame's worth.
            const int count = int(cells.size());
            const int64_t due = int64_t(count) * int64_t(std::clamp(1 - x, 0.0, 1.0) * 65536) / 65536;
            for (int k = 0; left > 0 && (k < per || count - left < due); ++k) {
                const int64_t l = cells[left - 1].first, m = cells[left - 1].second;
                done = left == 1;
                --left;
                if (type == 3)
                    shape.addRect(int(W * l / N), int(H * m / N), int(W * (l + 1) / N), int(H * (m + 1) / N));
                else
                    shape.addEllipse(int(W * (l - 1) / N), int(H * (m - 1) / N), int(W * (l + 1) / N),
                                     int(H * (m + 1) / N));
            }
            // The pause spreads the remaining time over the frames still needed, left divided by
            // per.
            pause = left < 1 ? 2 : Floor(D * x / (double(left) / per));
            MaskedCopy(t, shape.region(), true);
            ShowScratch(t);
        }
        // i counts frames for the maxFrames cap.
        ++i;
        PauseCapped(pause);
    }
}

// Sums the legs of the inward path for blocks an eighth of the picture: across the top, down the
// right side less one block, then alternating legs each shortened by one block. W 800 and H 600
// give blocks of 100 by 75 and L 5600.
int SpiralPathLength(int W, int H)
{
    const int bw = Ceil(W / 8.0), bh = Ceil(H / 8.0);
    int L = W + (H - bh);
    int a = W - bw, b = H - 2 * bh;
    while (a > 0 && b > 0) {
        L += a;
        a -= bw;
        if (a > 0) {
            L += b;
            b -= bh;
        }
    }
    return L;
}

void RunSpiral(TTransThread &t, int type)
{
    const int W = t.PictureWidth, H = t.PictureHeight;
    if (W <= 0 || H <= 0)
        return;
    const int D = DurationMs();
    const int cx = W / 2, cy = H / 2;
    // Steps are H/64 rounded up, 10 pixels for H 600.
    const int bw = Ceil(W / 8.0), bh = Ceil(H / 8.0), s = Ceil(H / 64.0);
    const int L = SpiralPathLength(W, H);
    const bool outwards = type == 1;
    int x, y, R, Bt, Lf, Tp;
    // The outward spiral starts one block up and left of the centre, with its bounds there. The
    // inward one starts at the top-left corner, with bounds one past the last block position and
    // at -1.
    if (outwards) {
        x = cx - bw;
        y = cy - bh;
        R = cx;
        Bt = cy;
        Lf = cx - bw;
        Tp = cy - bh;
    } else {
        x = 0;
        y = 0;
        R = W - bw + 1;
        Bt = H - bh + 1;
        Lf = -1;
        Tp = -1;
    }
    const int grow = outwards ? 1 : -1; // bounds move out, or in
    int dx = s, dy = 0;
    int travelled = 0;
    const uint32_t t0 = NowMs();
    bool finished = false;
    auto draw = [&] {
        t.SrcRect = t.DstRect = Rect(x, y, x + bw, y + bh).intersected(Rect(0, 0, W, H));
        t.DrawNew();
    };
    // Moves one step. On passing a bound it clamps to it, subtracts the overshoot from travelled
    // and turns clockwise: right, down, left, up. Each turn moves the bound of the side just
    // travelled by one block, inwards for the inward spiral and outwards for the outward one. The
    // result tells whether the path is done: outwards at the top-left corner, inwards once bounds
    // cross.
    auto advance = [&] {
        x += dx;
        y += dy;
        travelled += std::abs(dx) + std::abs(dy);
        if (dx > 0 && x >= R) {
            travelled -= x - R;
            x = R;
            Tp -= grow * bh;
            dx = 0;
            dy = s;
        } else if (dy > 0 && y >= Bt) {
            travelled -= y - Bt;
            y = Bt;
            R += grow * bw;
            dx = -s;
            dy = 0;
        } else if (dy < 0 && y <= Tp) {
            travelled -= Tp - y;
            y = Tp;
            Lf -= grow * bw;
            dx = s;
            dy = 0;
        } else if (dx < 0 && x <= Lf) {
            travelled -= Lf - x;
            x = Lf;
            Bt += grow * bh;
            dx = 0;
            dy = -s;
        }
        return outwards ? (x <= 0 && y <= 0) : (R < Lf || Bt < Tp);
    };
    while (!TTransThread::Stopping() && !finished) {
        t.RestoreFrame();
        draw();
        // When frames are slower than the path's schedule, the blocks due by
        // now are drawn together (DrawNew keeps them), so the spiral ends on time.
        const int elapsed = MsBetween(t0, NowMs());
        // due is the path length the elapsed time calls for: L 5600 and duration 1000 at 250 ms
        // give 1400.
        const int64_t due = elapsed >= D ? L : int64_t(L) * std::max(elapsed, 0) / D;
        while (travelled + std::abs(dx) + std::abs(dy) <= due && !(finished = advance()))
            draw();
        // A path that finishes inside the catch-up loop breaks before ShowFrame.
        if (finished)
            break;
        t.ShowFrame();

        // Spread the rest of the path over the rest of the time.
        const int now = MsBetween(t0, NowMs());
        if (now >= 0 && now < D && L - travelled > 0)
            PauseCapped(Floor(double(std::abs(dx) + std::abs(dy)) * (D - now) / (L - travelled)));
        finished = advance();
    }
}

std::span<const EffectRange> RegionEffectRanges()
{
    // type is the position in each range: effect 85 is RunTriangles type 9, the chaos star, while
    // 101 is the outward spiral and 102 the inward one.
    static constexpr EffectRange kRanges[] = {
        {69, 69, RunBoxOut, "RunBoxOut"},
        {70, 70, RunBoxIn, "RunBoxIn"},
        {71, 76, RunEllipses, "RunEllipses"},
        {77, 95, RunTriangles, "RunTriangles"},
        {96, 100, RunRandomPieces, "RunRandomPieces"},
        {101, 102, RunSpiral, "RunSpiral"},
    };
    return kRanges;
}

} // namespace gb
