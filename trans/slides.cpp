// Slide and unfold effects 1-68: pieces that move into place (RunSlides),
// sweeps and bands that reveal the new picture in place (RunUnfolds), and the
// line drops that smear the edge line over what is still to come (RunLineDrops).
#include "platform/clock.h"
#include "trans/effects.h"
#include "trans/motion.h"
#include "trans/transition.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace gb {
namespace {

int Ceil(double v) { return int(std::ceil(v)); }
int Floor(double v) { return int(std::floor(v)); }

// Each edge rounds half to even, so an edge at 10.5 lands on 10 and one at 11.5 on 12.
Rect RoundRect(const RectF &r)
{
    return Rect(RoundHalfEven(r.left), RoundHalfEven(r.top), RoundHalfEven(r.right), RoundHalfEven(r.bottom));
}

// The divisors of the frame-stepped effects (W div 4 and the like) are 0 on
// tiny pictures; one step then covers the picture.
int AtLeastOne(int n) { return std::max(n, 1); }

// Gathers the motion objects of one slide effect for the picture size W by H and the duration D in
// ms.
struct Slides {
    TTransThread &t;
    int W, H, D;
    std::vector<TSmoothSlide> pieces;
    std::vector<TSmoothFold> sweeps;

    // (x0, y0) is the piece's start offset from its final place and (x1, y1) its end offset, zero
    // by default so the piece ends in place. old takes the piece from the old picture instead of
    // the new one.
    void Piece(int l, int top, int r, int b, int x0, int y0, int duration, int x1 = 0, int y1 = 0, bool old = false)
    {
        TSmoothSlide &p = pieces.emplace_back();
        p.Init(float(x0), float(y0), duration, float(x1), float(y1), l, top, r, b, old ? t.OldPicture : t.NewPicture);
    }
    void Piece(int l, int top, int r, int b, int x0, int y0) { Piece(l, top, r, b, x0, y0, D); }
    // The sweeps accumulate and use the default stepped timing, so each step redraws everything
    // from the start point.
    void Sweep(int x0, int y0, int x1, int y1, int extX, int extY)
    {
        sweeps.emplace_back().Init(x0, y0, D, x1, y1, extX, extY, t.NewPicture, true);
    }
};

// A type without a case adds nothing; RunSlides then finds nothing running and leaves after one
// RestoreFrame.
void CreatePieces(Slides &s, int type)
{
    const int W = s.W, H = s.H, D = s.D;
    // Integer halves: with an odd width the right pieces, which start at w2, get the extra column.
    const int w2 = W / 2, h2 = H / 2;
    switch (type) {
    // The piece starts offset by a whole picture up and left, fully outside, and slides into place
    // over D.
    case 1: s.Piece(0, 0, W, H, -W, -H); break;
    case 2: s.Piece(0, 0, W, H, W, -H); break;
    case 3: s.Piece(0, 0, W, H, W, H); break;
    case 4: s.Piece(0, 0, W, H, -W, H); break;
    case 5: s.Piece(0, 0, W, H, -W, 0); break;
    case 6: s.Piece(0, 0, W, H, W, 0); break;
    case 7: s.Piece(0, 0, W, H, 0, H); break;
    case 8: s.Piece(0, 0, W, H, 0, -H); break;
    case 9:
        // The halves come in from opposite sides.
        s.Piece(0, 0, w2, H, -w2, 0);
        s.Piece(w2, 0, W, H, w2, 0);
        break;
    case 10:
        // The old halves move out; the gap behind them is revealed from the middle.
        s.Piece(0, 0, w2, H, 0, 0, D, -w2, 0, true);
        s.Piece(w2, 0, W, H, 0, 0, D, w2, 0, true);
        // The left sweep starts one column left of the middle with extX 2, so it covers the centre
        // columns; the right sweep starts one column right and covers the rest.
        s.Sweep(w2 - 1, 0, 0, 0, 2, H);
        s.Sweep(w2 + 1, 0, W, 0, 0, H);
        break;
    case 11:
        s.Piece(0, 0, w2, h2, -w2, -h2);
        s.Piece(w2, 0, W, h2, w2, -h2);
        s.Piece(0, h2, w2, H, -w2, h2);
        s.Piece(w2, h2, W, H, w2, h2);
        break;
    case 12:
        s.Piece(0, 0, w2, h2, -w2, 0);
        s.Piece(w2, 0, W, h2, 0, -h2);
        s.Piece(0, h2, w2, H, 0, h2);
        s.Piece(w2, h2, W, H, w2, 0);
        break;
    case 13:
        for (int j = 1; j <= 5; ++j)
            s.Piece(W * (2 * j - 2) / 10, 0, W * (2 * j - 1) / 10, H, 0, -H);
        for (int j = 1; j <= 5; ++j)
            s.Piece(W * (2 * j - 1) / 10, 0, W * 2 * j / 10, H, 0, H);
        break;
    case 14:
        // Durations mix milliseconds and pixels; a piece whose duration comes
        // out zero or negative stands in place from the first frame.
        for (int j = 1; j <= 10; ++j)
            s.Piece((j - 1) * W / 10, 0, j * W / 10, H, 0, RoundHalfEven(0.75 * H * (j - 1) - double(j) * H),
                    (H / 10) * j + D - H);
        break;
    case 15:
        for (int j = 1; j <= 5; ++j)
            s.Piece(0, H * (2 * j - 2) / 10, W, H * (2 * j - 1) / 10, -W, 0);
        for (int j = 1; j <= 5; ++j)
            s.Piece(0, H * (2 * j - 1) / 10, W, H * 2 * j / 10, W, 0);
        break;
    case 16:
        for (int j = 1; j <= 10; ++j)
            s.Piece(0, (j - 1) * H / 10, W, j * H / 10, RoundHalfEven(0.75 * W * (j - 1) - double(j) * W), 0,
                    (W / 10) * j + D - W);
        break;
    case 17:
        s.Piece(0, 0, w2, H, 0, -H);
        s.Piece(w2, 0, W, H, 0, H);
        break;
    case 18:
        s.Piece(0, 0, W, h2, -W, 0);
        s.Piece(0, h2, W, H, W, 0);
        break;
    case 19:
        for (int j = 1; j <= 10; ++j)
            s.Piece(0, (j - 1) * H / 10, RoundHalfEven(W - 0.1 * (j - 1) * W), j * H / 10,
                    RoundHalfEven(0.75 * W * (j - 1) - double(j) * W), 0, (W / 10) * j + D - W);
        for (int k = 1; k <= 10; ++k)
            s.Piece(RoundHalfEven(0.1 * k * W), (10 - k) * H / 10, W, (11 - k) * H / 10,
                    RoundHalfEven(double(k) * W - 0.75 * W * (k - 1)), 0, (W / 10) * k + D - W);
        break;
    case 20:
        for (int j = 1; j <= 10; ++j)
            s.Piece((j - 1) * W / 10, 0, j * W / 10, RoundHalfEven(H - 0.1 * (j - 1) * H), 0,
                    RoundHalfEven(0.75 * H * (j - 1) - double(j) * H), (H / 10) * j + D - H);
        // The lower parts start one row higher and overlap the upper ones by a row.
        for (int k = 1; k <= 10; ++k)
            s.Piece((10 - k) * W / 10, RoundHalfEven(0.1 * k * H) - 1, (11 - k) * W / 10, H, 0,
                    RoundHalfEven(double(k) * H - 0.75 * H * (k - 1)), (H / 10) * k + D - H);
        break;
    case 21:
        for (int j = 1; j <= 10; ++j)
            s.Piece((j - 1) * W / 10, 0, j * W / 10, H, -Ceil(W / 10.0), 0);
        break;
    case 22:
        for (int j = 1; j <= 10; ++j)
            s.Piece((j - 1) * W / 10, 0, j * W / 10, H, Ceil(W / 10.0), 0);
        break;
    default: break;
    }
}

// pause is the wait between frames in ms; the band effects replace it.
struct Unfolds {
    TTransThread &t;
    int W, H, D;
    int pause = 2;
    std::vector<TFold> bands;
    std::vector<TSmoothFold> sweeps;

    // Sweeps default to non-accumulating, so each step draws only the strip swept since its
    // previous step.
    void S(int x0, int y0, int x1, int y1, int extX, int extY, int duration, bool acc = false)
    {
        sweeps.emplace_back().Init(x0, y0, duration, x1, y1, extX, extY, t.NewPicture, acc);
    }
    void S(int x0, int y0, int x1, int y1, int extX, int extY) { S(x0, y0, x1, y1, extX, extY, D); }
    // A frame-stepped band; see TFold.
    void B(double x, double y, double sx, double sy, double dx, double dy, int frames)
    {
        bands.emplace_back().Init(x, y, sx, sy, frames, dx, dy, t.NewPicture);
    }
};

// Effects 47-56: 32 rows or columns; `first` and `second` give start and end
// along the row (or column) for odd and even k; odd ones take half the time
// unless both run at once.
void LinesOf32(Unfolds &u, bool rows, int oddFrom, int oddTo, int evenFrom, int evenTo, bool halfTime)
{
    // Line thickness rounded up so 32 lines cover the picture: H 480 gives 15, with rows at 0, 15,
    // up to 465.
    const int size = rows ? Ceil(u.H / 32.0) : Ceil(u.W / 32.0);
    for (int k = 1; k <= 32; ++k) {
        const int p = (k - 1) * size;
        const bool odd = k % 2 == 1;
        const int from = odd ? oddFrom : evenFrom, to = odd ? oddTo : evenTo;
        // With halfTime, odd lines arrive in D/2 ms. For case 25, the even lines run from -W to W
        // over D, so they pass 0 at D/2, just as the odd lines finish.
        const int duration = odd && halfTime ? u.D / 2 : u.D;
        if (rows)
            u.S(from, p, to, p, 0, size, duration);
        else
            u.S(p, from, p, to, size, 0, duration);
    }
}

void CreateUnfolds(Unfolds &u, int type)
{
    const int W = u.W, H = u.H, D = u.D;
    // The ceiling and floor halves let two sweeps that meet in the middle cover an odd width.
    const int c2 = Ceil(W / 2.0), f2 = Floor(W / 2.0), c2h = Ceil(H / 2.0), f2h = Floor(H / 2.0);
    const int w10 = Ceil(W / 10.0), h10 = Ceil(H / 10.0);
    // Left edge of column k (top edge of row k for yk), rounded half to even.
    auto xk = [W](int k) { return RoundHalfEven((k - 1) * W / 10.0); };
    auto yk = [H](int k) { return RoundHalfEven((k - 1) * H / 10.0); };

    switch (type) {
    case 1: u.S(0, 0, W, 0, 0, H); break;
    case 2: u.S(W, 0, 0, 0, 0, H); break;
    case 3: u.S(0, 0, 0, H, W, 0); break;
    case 4: u.S(0, H, 0, 0, W, 0); break;
    // Accumulating with no extent: the revealed rectangle grows from the start corner to the
    // moving point, diagonally.
    case 5: u.S(0, 0, W, H, 0, 0, D, true); break;
    case 6: u.S(W, 0, 0, H, 0, 0, D, true); break;
    case 7: u.S(W, H, 0, 0, 0, 0, D, true); break;
    case 8: u.S(0, H, W, 0, 0, 0, D, true); break;
    case 9:
        u.S(0, 0, c2, 0, 0, H);
        u.S(W, 0, f2, 0, 0, H);
        break;
    case 10:
        u.S(c2, 0, 0, 0, 0, H);
        u.S(f2, 0, W, 0, 0, H);
        break;
    case 11:
        // Four accumulating sweeps run from the corners to the centre.
        u.S(0, 0, W / 2, H / 2, 0, 0, D, true);
        u.S(0, H, W / 2, H / 2, 0, 0, D, true);
        u.S(W, 0, W / 2, H / 2, 0, 0, D, true);
        u.S(W, H, W / 2, H / 2, 0, 0, D, true);
        break;
    case 12:
        u.S(0, 0, c2, 0, 0, c2h);
        u.S(W, f2h, f2, f2h, 0, c2h);
        u.S(f2, 0, f2, c2h, c2, 0);
        u.S(0, H, 0, f2h, c2, 0);
        break;
    case 13:
        for (int k = 1; k <= 10; ++k) {
            if (k % 2)
                u.S(xk(k), 0, xk(k), H, w10, 0);
            else
                u.S(xk(k), H, xk(k), 0, w10, 0);
        }
        break;
    case 14:
        for (int k = 1; k <= 10; ++k)
            u.S(xk(k), RoundHalfEven(-(H / 2.0) * (k - 1)), xk(k), H, w10, 0, D * k / 10);
        break;
    case 15:
        for (int k = 1; k <= 10; ++k) {
            if (k % 2)
                u.S(0, yk(k), W, yk(k), 0, h10);
            else
                u.S(W, yk(k), 0, yk(k), 0, h10);
        }
        break;
    case 16:
        for (int k = 1; k <= 10; ++k)
            u.S(RoundHalfEven(-(W / 2.0) * (k - 1)), yk(k), W, yk(k), 0, h10, D * k / 10);
        break;
    case 17:
        u.S(0, 0, 0, H, c2, 0);
        u.S(f2, H, f2, 0, c2, 0);
        break;
    case 18:
        u.S(0, 0, W, 0, 0, c2h);
        u.S(W, f2h, 0, f2h, 0, c2h);
        break;
    case 19:
        for (int r = 0; r <= 9; ++r)
            u.S(RoundHalfEven(-r * W / 4.0), r * H / 10, Ceil(W - (W / 10.0) * r), r * H / 10, 0, h10);
        for (int k = 1; k <= 10; ++k) {
            const int m = 10 - k;
            u.S(RoundHalfEven(W + m * W / 4.0), (k - 1) * H / 10, Floor((W / 10.0) * m), (k - 1) * H / 10, 0, h10);
        }
        break;
    case 20:
        for (int r = 0; r <= 9; ++r)
            u.S(r * W / 10, RoundHalfEven(-r * H / 4.0), r * W / 10, Ceil(H - (H / 10.0) * r), w10, 0);
        for (int k = 1; k <= 10; ++k) {
            const int m = 10 - k;
            u.S((k - 1) * W / 10, RoundHalfEven(H + m * H / 4.0), (k - 1) * W / 10, Floor((H / 10.0) * m), w10, 0);
        }
        break;
    case 21: {
        const int n = AtLeastOne(W / 4);
        // With W 640: n is 160, each step moves 4 pixels and bands are 2 wide. The left band
        // covers 4i to 4i+2 and the right band covers the gaps between, and pause is
        // floor(1000/160), which is 6 ms.
        const int g = Ceil(double(W) / n / 2);
        u.B(0, 0, g, H, double(W) / n, 0, n);
        u.B(W, 0, -g, H, -double(W) / n, 0, n);
        u.pause = Floor(double(D) / n);
        break;
    }
    case 22: {
        const int n = AtLeastOne(H / 4);
        const int g = Ceil(double(H) / n / 2);
        u.B(0, 0, W, g, 0, double(H) / n, n);
        u.B(0, H, W, -g, 0, -double(H) / n, n);
        u.pause = Floor(double(D) / n);
        break;
    }
    case 23: {
        const int n = AtLeastOne(W / 4);
        u.B(0, 0, Ceil(double(W) / n / 2), H, double(W) / n, 0, n);
        // The second band starts a whole width outside and spends its first n frames reaching the
        // picture, so it enters as the first band finishes. It is one pixel wider.
        u.B(2.0 * W, 0, -Ceil(double(W) / n / 2 + 1), H, -double(W) / n, 0, 2 * n);
        u.pause = Floor(double(D) / n / 2);
        break;
    }
    case 24: {
        const int n = AtLeastOne(H / 4);
        u.B(0, 0, W, Ceil(double(H) / n / 2), 0, double(H) / n, n);
        u.B(0, 2.0 * H, W, -Ceil(double(H) / n / 2 + 1), 0, -double(H) / n, 2 * n);
        u.pause = Floor(double(D) / n / 2);
        break;
    }
    case 25: LinesOf32(u, true, 0, W, -W, W, true); break;
    case 26: LinesOf32(u, true, W, 0, 2 * W, 0, true); break;
    case 27: LinesOf32(u, true, 0, W, 2 * W, 0, true); break;
    case 28: LinesOf32(u, true, W, 0, -W, W, true); break;
    case 29: LinesOf32(u, true, 0, W, W, 0, false); break;
    case 30: LinesOf32(u, false, 0, H, -H, H, true); break;
    case 31: LinesOf32(u, false, H, 0, 2 * H, 0, true); break;
    case 32: LinesOf32(u, false, 0, H, 2 * H, 0, true); break;
    case 33: LinesOf32(u, false, H, 0, -H, H, true); break;
    case 34: LinesOf32(u, false, 0, H, H, 0, false); break;
    case 35:
    case 36:
    case 37:
    case 38: {
        // Cross lines: a first pass from one side and one end, then second passes
        // that start outside the picture and enter it once the first are done.
        const int n = AtLeastOne(std::min(W / 4, H / 4));
        const double sw = double(W) / n, sh = double(H) / n;
        const bool fromLeft = type == 35 || type == 36;
        const bool fromTop = type == 36 || type == 38;
        if (fromLeft)
            u.B(0, 0, Ceil(sw / 2), H, sw, 0, n);
        else
            u.B(W - 1, 0, -Ceil(sw / 2), H, -sw, 0, n);
        if (fromTop) {
            u.B(0, 0, W, Ceil(sh / 2), 0, sh, n);
            u.B(0, 2.0 * H, W, -Ceil(sh / 2 + 1), 0, -sh, 2 * n);
        } else {
            u.B(0, H - 1, W, -Ceil(sh / 2), 0, -sh, n);
            u.B(0, -H - 1, W, Ceil(sh / 2 + 1), 0, sh, 2 * n);
        }
        if (fromLeft)
            u.B(2.0 * W, 0, -Ceil(sw / 2 + 1), H, -sw, 0, 2 * n);
        else
            u.B(-W - 1, 0, Ceil(sw / 2 + 1), H, sw, 0, 2 * n);
        // Reserves one millisecond per step, then splits the rest over the 2n frames of the second
        // passes.
        u.pause = Floor(double(D - n) / n / 2);
        break;
    }
    case 39:
        for (int k = 1; k <= 10; ++k) {
            if (k % 2)
                u.S(xk(k), -(k - 1) * H, xk(k), H, w10, 0, (D / 10) * k);
            else
                u.S(xk(k), k * H, xk(k), 0, w10, 0, (D / 10) * k);
        }
        break;
    case 40:
        for (int k = 1; k <= 10; ++k) {
            if (k % 2)
                u.S(-(k - 1) * W, yk(k), W, yk(k), 0, h10, (D / 10) * k);
            else
                u.S(k * W, yk(k), 0, yk(k), 0, h10, (D / 10) * k);
        }
        break;
    case 41: {
        const int n = AtLeastOne(W / 8);
        const int g = Ceil(double(W) / n / 4);
        for (int i = 0; i < 4; ++i)
            u.B(double(i) * (g - W), 0, g, H, double(W) / n, 0, (i + 1) * n);
        u.pause = Floor(double(D - n) / n / 4);
        break;
    }
    case 42: {
        const int n = AtLeastOne(H / 8);
        const int g = Ceil(double(H) / n / 4);
        for (int i = 0; i < 4; ++i)
            u.B(0, double(i) * (g - H), W, g, 0, double(H) / n, (i + 1) * n);
        u.pause = Floor(double(D - n) / n / 4);
        break;
    }
    default: break;
    }
}

} // namespace

void RunSlides(TTransThread &t, int type)
{
    // The duration is read once, so a change during the effect does not affect it.
    Slides s{t, t.PictureWidth, t.PictureHeight, TransitionDuration.load(), {}, {}};
    // 20 is the largest piece count, from cases 19 and 20.
    s.pieces.reserve(20);
    s.sweeps.reserve(2);
    CreatePieces(s, type);

    for (;;) {
        // Each frame starts from the restored frame and redraws every visible piece.
        t.RestoreFrame();
        bool running = false;
        for (TSmoothSlide &p : s.pieces) {
            // Step comes first in the expression so no piece is skipped by short-circuiting.
            running = p.Step() || running;
            if (p.source == RectF{})
                continue;
            t.SrcRect = RoundRect(p.source);
            t.DstRect = RoundRect(p.destination);
            // The piece's picture pointer picks which picture it is drawn from.
            if (p.picture == &t.OldPicture)
                t.DrawOld();
            else
                t.DrawNew();
        }
        for (TSmoothFold &f : s.sweeps) {
            running = f.Step() || running;
            t.SrcRect = f.source;
            t.DstRect = f.destination;
            t.DrawNew();
        }
        if (!running)
            break;
        t.ShowFrame();
        if (TTransThread::Stopping())
            break;
        PauseMs(1);
    }
}

void RunUnfolds(TTransThread &t, int type)
{
    Unfolds u{t, t.PictureWidth, t.PictureHeight, TransitionDuration.load(), 2, {}, {}};
    u.bands.reserve(4);
    u.sweeps.reserve(32);
    CreateUnfolds(u, type);

    // Bands step once per pause J on a schedule from the start. When frames
    // take longer, the steps due by now are drawn together (DrawNew keeps each
    // band's strip), so the effect still ends on time.
    int steps = 0;
    // The schedule spans the band with the most frames.
    for (const TFold &b : u.bands)
        steps = std::max(steps, b.framesLeft);
    // With no pause set, the bands' steps are spread evenly over D.
    const double interval = u.pause > 0 ? u.pause : double(u.D) / std::max(1, steps);
    const uint32_t start = NowMs();
    int stepped = 0;
    for (;;) {
        t.RestoreFrame();
        bool running = false;
        // Steps owed by the schedule: with interval 6, 20 ms elapsed and 2 steps done, that is
        // int(3.33) + 1 - 2, which is 2. With sweeps alone it is always 1.
        const int due = u.bands.empty() ? 1 : int(MsBetween(start, NowMs()) / interval) + 1 - stepped;
        // At least one step per frame, even when ahead of schedule.
        for (int k = 0; k < std::max(1, due); ++k) {
            // Reset each round, so after the loop it reflects only the last step; the loop stops
            // early once every band is done.
            running = false;
            for (TFold &b : u.bands) {
                running = b.Step() || running;
                t.SrcRect = b.source;
                t.DstRect = b.destination;
                t.DrawNew();
            }
            ++stepped;
            if (!running)
                break;
        }
        for (TSmoothFold &f : u.sweeps) {
            running = f.Step() || running;
            t.SrcRect = f.source;
            t.DstRect = f.destination;
            t.DrawNew();
        }
        if (!running)
            break;
        t.ShowFrame();
        if (TTransThread::Stopping())
            break;
        if (!u.bands.empty()) {
            // Waits until the next scheduled step, ceil(stepped * interval) from the start, but
            // never more than 100 ms at once.
            const double wait = std::ceil(stepped * interval) - MsBetween(start, NowMs());
            if (wait > 0)
                PauseMs(uint32_t(std::min(wait, 100.0)));
        } else if (u.pause > 0)
            PauseMs(uint32_t(std::min(u.pause, 100)));
    }
}

void RunLineDrops(TTransThread &t, int type)
{
    const int W = t.PictureWidth, H = t.PictureHeight, D = TransitionDuration.load();
    TSmoothFold sweep;
    switch (type) {
    // Non-accumulating, so each step gives only the strip swept since the previous one.
    case 1: sweep.Init(0, 0, D, W, 0, 0, H, t.NewPicture, false); break;
    case 2: sweep.Init(W, 0, D, 0, 0, 0, H, t.NewPicture, false); break;
    case 3: sweep.Init(0, 0, D, 0, H, W, 0, t.NewPicture, false); break;
    case 4: sweep.Init(0, H, D, 0, 0, W, 0, t.NewPicture, false); break;
    default: return;
    }
    // The loop runs while the last step reported running; each later step follows the frame that
    // used the previous rectangles.
    bool running = sweep.Step();
    while (running && !TTransThread::Stopping()) {
        t.RestoreFrame();
        t.SrcRect = sweep.source;
        t.DstRect = sweep.destination;
        t.DrawNew();
        // The line under the sweep stretched over what is still to come; kept in
        // Base, the next strips paint over it.
        const int ex = RoundHalfEven(sweep.x), ey = RoundHalfEven(sweep.y);
        switch (type) {
        // Types 1 and 3 stretch the one-pixel line at the sweep over everything after it, to the
        // right or bottom edge; types 2 and 4 stretch it back to the left or top edge.
        case 1: t.DstRect = Rect(ex, 0, W, H), t.SrcRect = Rect(ex, 0, ex + 1, H); break;
        case 2: t.DstRect = Rect(0, 0, ex, H), t.SrcRect = Rect(ex, 0, ex + 1, H); break;
        case 3: t.DstRect = Rect(0, ey, W, H), t.SrcRect = Rect(0, ey, W, ey + 1); break;
        case 4: t.DstRect = Rect(0, 0, W, ey), t.SrcRect = Rect(0, ey, W, ey + 1); break;
        }
        t.DrawNew();
        t.ShowFrame();
        PauseMs(2);
        running = sweep.Step();
    }
}

std::span<const EffectRange> SlideEffectRanges()
{
    // Maps ranges of effect numbers to their runners, each with a name.
    static constexpr EffectRange kRanges[] = {
        {1, 22, RunSlides, "RunSlides"},
        {23, 64, RunUnfolds, "RunUnfolds"},
        {65, 68, RunLineDrops, "RunLineDrops"},
    };
    return kRanges;
}

} // namespace gb
