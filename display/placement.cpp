/*
 * Computes where a picture of w x h lands on a screen of W x H for each size-and-position mode.
 * PlacePicture picks fitting, covering, centring or random placement by mode. PlacedSize gives the
 * same sizes without calling Random, so a picture can be sized before it is placed.
 * PlaceMediaPanel does the same for a movie or video panel, with its one-pixel growth. Rectangles
 * are built as left + width and top + height.
 */
#include "display/placement.h"

#include "platform/random.h"

#include <cmath>
#include <cstdlib>

namespace gb {
namespace {

// Round to nearest with halves to even (the default floating-point rounding).
int32_t RoundEven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

Rect Centered(int32_t W, int32_t H, int32_t width, int32_t height)
{
    // Integer division truncates towards zero: W=1920 and width=1001 give left 459; a larger
    // picture gets a negative offset, e.g. W=800 and width=1000 give -100.
    const int32_t left = (W - width) / 2;
    const int32_t top = (H - height) / 2;
    return {left, top, left + width, top + height};
}

// A picture larger than the screen gets a non-positive offset, so a random part of it shows.
Rect RandomNatural(int32_t W, int32_t H, int32_t w, int32_t h)
{
    const int32_t dx = W - w;
    const int32_t dy = H - h;
    // For a larger picture the offset is negated, so it lies between the two edge-aligned
    // positions: W=800 and w=1000 give dx=-200 and x=-Random(200).
    const int32_t x = Random(std::abs(dx)) * (dx > 0 ? 1 : -1);
    const int32_t y = Random(std::abs(dy)) * (dy > 0 ? 1 : -1);
    return {x, y, x + w, y + h};
}

Rect FitMovedAtRandom(int32_t W, int32_t H, int32_t w, int32_t h)
{
    // Fits first, then spends the free margin: a centred left of 100 means 200 pixels of slack, so
    // the new left is drawn from Random(200) with the width kept.
    Rect r = FitRect(W, H, w, h);
    if (r.left > 0) {
        const int32_t width = r.width();
        r.left = Random(2 * r.left);
        r.right = r.left + width;
    }
    if (r.top > 0) {
        const int32_t height = r.height();
        r.top = Random(2 * r.top);
        r.bottom = r.top + height;
    }
    return r;
}

} // namespace

Rect FitRect(int32_t W, int32_t H, int32_t w, int32_t h)
{
    // A zero size would divide by zero below; the full screen is returned instead.
    if (W == 0 || H == 0 || w == 0 || h == 0)
        return {0, 0, W, H};
    int32_t width, height;
    // A picture at least as wide in proportion takes the full width. Example: 1920x1080 and a
    // 4000x2000 picture give ratio 2.0 >= 1.78, width 1920, height 960, and Centered sets top 60.
    if (static_cast<double>(w) / h >= static_cast<double>(W) / H) {
        width = W;
        height = RoundEven(static_cast<double>(W) * h / w);
    } else {
        height = H;
        width = RoundEven(static_cast<double>(H) * w / h);
    }
    return Centered(W, H, width, height);
}

Rect CoverRect(int32_t W, int32_t H, int32_t w, int32_t h)
{
    if (W == 0 || H == 0 || w == 0 || h == 0)
        return {0, 0, W, H};
    int32_t width, height;
    // The opposite choice to FitRect: the wider picture takes the full height and overflows
    // sideways. Example: 1920x1080 and 4000x2000 give height 1080, width 2160, left -120.
    if (static_cast<double>(w) / h > static_cast<double>(W) / H) {
        height = H;
        width = RoundEven(static_cast<double>(H) * w / h);
    } else {
        width = W;
        height = RoundEven(static_cast<double>(W) * h / w);
    }
    return Centered(W, H, width, height);
}

Rect PlacePicture(int32_t mode, int32_t W, int32_t H, int32_t w, int32_t h)
{
    // Guards the divisions by h and w in the formulas below.
    if (w <= 0 || h <= 0)
        return {0, 0, W, H};
    const bool fits = w <= W && h <= H;
    // The integer formulas work in 64 bits: w x H overflows 32 bits for large pictures.
    const auto scaledWidth = [&] { return static_cast<int32_t>(int64_t(w) * H / h); };
    const auto scaledHeight = [&] { return static_cast<int32_t>(int64_t(h) * W / w); };
    switch (mode) {
    case StretchResize:
        // StretchResize fits. When the height limits, the picture takes the full height and a
        // centred scaled width. Halving each side separately drops an odd pixel: W=1920 and
        // sw=1441 give left 240 and right 1680, which is 1440 wide.
        if (static_cast<double>(W) / w > static_cast<double>(H) / h) {
            const int32_t sw = scaledWidth();
            return {W / 2 - sw / 2, 0, W / 2 + sw / 2, H};
        } else {
            const int32_t sh = scaledHeight();
            return {0, H / 2 - sh / 2, W, H / 2 + sh / 2};
        }
    case StretchFull:
        return {0, 0, W, H};
    case StretchNoneCenter:
        return Centered(W, H, w, h);
    case StretchNoneRandom:
        return RandomNatural(W, H, w, h);
    case StretchResizeBigCenter:
        return fits ? Centered(W, H, w, h) : FitRect(W, H, w, h);
    case StretchResizeBigRandom:
        return fits ? RandomNatural(W, H, w, h) : FitMovedAtRandom(W, H, w, h);
    case StretchFill:
        // StretchFill covers: the larger scale wins, so on a tie or a wider screen the picture
        // takes the full width and its top may be negative.
        if (static_cast<double>(W) / w >= static_cast<double>(H) / h) {
            const int32_t sh = scaledHeight();
            return {0, H / 2 - sh / 2, W, H / 2 + sh / 2};
        } else {
            const int32_t sw = scaledWidth();
            return {W / 2 - sw / 2, 0, W / 2 + sw / 2, H};
        }
    // Any other mode value is placed as a fitted picture at a random position.
    default:
        return FitMovedAtRandom(W, H, w, h);
    }
}

QSize PlacedSize(int32_t mode, int32_t W, int32_t H, int32_t w, int32_t h)
{
    // Makes the same choices as PlacePicture, but returns only a size for the random modes, so no
    // Random call is made. FitMovedAtRandom keeps FitRect's size, which is why the default uses
    // FitRect.
    const bool fits = w <= W && h <= H;
    Rect r;
    switch (mode) {
    case StretchResize:
    case StretchFull:
    case StretchNoneCenter:
    case StretchResizeBigCenter:
    case StretchFill:
        // These modes draw no random numbers, so PlacePicture itself is called.
        r = PlacePicture(mode, W, H, w, h);
        break;
    case StretchNoneRandom:
        return QSize(w, h);
    case StretchResizeBigRandom:
        if (fits)
            return QSize(w, h);
        r = FitRect(W, H, w, h);
        break;
    default:
        r = FitRect(W, H, w, h);
        break;
    }
    return QSize(r.width(), r.height());
}

Rect PlaceMediaPanel(int32_t mode, int32_t W, int32_t H, const Rect &media)
{
    const int32_t w = media.width(), h = media.height();
    const bool fits = W >= w && H >= h;
    const auto panel = [](int32_t left, int32_t top, int32_t width, int32_t height) {
        return Rect(left, top, left + width, top + height);
    };
    // Example: media 640x480 on 1920x1080 is fitted as 641x481, which is height-limited to width
    // round(1080*641/481)=1439 and left 240. It then grows to 1440x1081 at the same corner.
    const auto grown = [&](const Rect &r) { return panel(r.left, r.top, r.width() + 1, r.height() + 1); };
    switch (mode) {
    case StretchFull:
        return {0, 0, W, H};
    case StretchNoneCenter:
    case StretchResizeBigCenter:
        if (fits) {
            // Example: media (0,0,640,480) on 1920x1080 gives a 641x481 panel at left 960-320=640
            // and top 540-240=300.
            const int32_t width = media.right + 1, height = media.bottom + 1;
            return panel(W / 2 - width / 2, H / 2 - height / 2, width, height);
        }
        return grown(FitRect(W, H, w + 1, h + 1));
    case StretchResize:
        return grown(FitRect(W, H, w + 1, h + 1));
    case StretchFill:
        return grown(CoverRect(W, H, w + 1, h + 1));
    default: {
        int32_t width, height;
        if (!fits) {
            const Rect r = FitRect(W, H, w, h);
            width = r.width();
            height = r.height();
        } else {
            width = media.right + 1;
            height = media.bottom + 1;
        }
        // The slack W - width and H - height bounds the random offsets; top draws its random
        // number before left, an order a replaced generator sees.
        const int32_t top = Random(H - height);
        const int32_t left = Random(W - width);
        return panel(left, top, width, height);
    }
    }
}

} // namespace gb
