#pragma once
// TBitmap32: the engine's 32-bit picture. Frames, pictures, masks and overlays
// are all of this type.
//
// Pixels are 32-bit words 0xAARRGGBB (blue in the lowest byte, alpha in the
// highest), rows packed without padding, so the memory layout equals
// QImage::Format_ARGB32 on little-endian machines and canvas() is a zero-copy
// QImage view for QPainter drawing.
//
// Every draw operation reads the *source* bitmap's draw mode, master alpha and
// stretch filter (the source decides how it is drawn):
//   - Opaque: source pixels are copied as they are (alpha byte included).
//   - Blend: weight w = Fa, or ((A + 1) * Fa) div 256 with a master alpha A < 255;
//     w = 0 leaves the destination, w = 255 copies the source, otherwise every
//     channel, alpha included, becomes B + (F - B) * w / 256 (rounded down).
// Rectangles are (left, top, right, bottom) with right and bottom exclusive; an
// empty rectangle draws nothing; parts outside either bitmap are clipped.
#include <QImage>
#include <QTransform>

#include <cstdint>
#include <memory>

namespace gb {

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;

    constexpr Rect() = default;
    constexpr Rect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
    constexpr bool isEmpty() const { return right <= left || bottom <= top; }
    constexpr bool operator==(const Rect &) const = default;
    Rect intersected(const Rect &o) const;
    // The bounding rectangle of both; an empty one adds nothing.
    Rect united(const Rect &o) const;
    QRect toQRect() const { return QRect(left, top, width(), height()); }
    static Rect fromQRect(const QRect &r) { return Rect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()); }
};

struct RectF {
    double left = 0, top = 0, right = 0, bottom = 0;
    constexpr bool operator==(const RectF &) const = default;
};

enum class DrawMode : uint8_t { Opaque, Blend };
enum class StretchFilter : uint8_t { Nearest, Linear };

// Colour helpers for 0xAARRGGBB words.
constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}
constexpr uint32_t AlphaOf(uint32_t c) { return c >> 24; }
constexpr uint32_t RedOf(uint32_t c) { return (c >> 16) & 0xFF; }
constexpr uint32_t GreenOf(uint32_t c) { return (c >> 8) & 0xFF; }
constexpr uint32_t BlueOf(uint32_t c) { return c & 0xFF; }
// A Windows colour value 0x00BBGGRR as an opaque pixel.
constexpr uint32_t FromColorRef(uint32_t bgr)
{
    return 0xFF000000u | ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}

// The blend of one pixel, as every blended draw does it. `weight` is the
// source alpha already scaled by the master alpha (see MasterWeight).
inline uint32_t BlendPixel(uint32_t f, uint32_t b, uint32_t weight)
{
    if (weight == 0)
        return b;
    if (weight >= 255)
        return f;
    const uint32_t inv = 256 - weight;
    const uint32_t rb = (((f & 0x00FF00FFu) * weight + (b & 0x00FF00FFu) * inv) >> 8) & 0x00FF00FFu;
    const uint32_t ag = ((((f >> 8) & 0x00FF00FFu) * weight + ((b >> 8) & 0x00FF00FFu) * inv)) & 0xFF00FF00u;
    return rb | ag;
}
// x / 255 rounded, for 0 <= x <= 65535.
constexpr uint32_t Div255(uint32_t x)
{
    return (x + 128 + ((x + 128) >> 8)) >> 8;
}
// A premultiplied pixel p laid over b, after scaling p by a master alpha.
inline uint32_t OverPremultiplied(uint32_t p, uint32_t b, uint32_t master)
{
    uint32_t r = 0;
    if (master < 255) {
        for (int shift = 0; shift < 32; shift += 8)
            r |= ((((p >> shift) & 0xFF) * (master + 1)) >> 8) << shift;
        p = r;
        r = 0;
    }
    const uint32_t keep = 255 - (p >> 24);
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t c = ((p >> shift) & 0xFF) + Div255(((b >> shift) & 0xFF) * keep);
        r |= (c > 255 ? 255 : c) << shift;
    }
    return r;
}
// Source alpha scaled by a master alpha 0..255.
constexpr uint32_t MasterWeight(uint32_t fa, uint32_t master)
{
    return master >= 255 ? fa : ((master + 1) * fa) >> 8;
}

// Whether drawTransformed takes its eight-pixel AVX2 loops (on by default
// where the CPU has AVX2; the results equal the four-pixel loops bit for bit).
// Tests switch it to compare both; returns whether the AVX2 loops are in use.
bool UseAffineAvx2(bool on);

class TBitmap32 {
public:
    // Largest accepted side and pixel count: sizes come from untrusted pictures
    // and packages, and a claimed 2^31 x 2^31 must fail rather than wrap the
    // byte count or exhaust memory.
    static constexpr int kMaxSide = 65535;
    static constexpr int64_t kMaxPixels = int64_t(1) << 27; // 512 MiB of pixels

    TBitmap32() = default;
    TBitmap32(int width, int height); // empty (0 x 0) when the size is refused
    TBitmap32(const TBitmap32 &other);
    TBitmap32 &operator=(const TBitmap32 &other);
    TBitmap32(TBitmap32 &&other) noexcept;
    TBitmap32 &operator=(TBitmap32 &&other) noexcept;
    ~TBitmap32() = default;

    // New size with every pixel 0; keeps the pixels when the size is unchanged.
    // Negative, oversized or unallocatable sizes leave the bitmap empty and return false.
    bool setSize(int width, int height);
    // Like setSize, but new pixels are left undefined: for buffers the caller
    // overwrites whole, which saves writing every byte twice.
    bool setSizeUninitialized(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    bool isEmpty() const { return width_ == 0 || height_ == 0; }
    Rect boundsRect() const { return Rect(0, 0, width_, height_); }

    // Takes pixel memory that someone else provides (a window's shared-memory
    // image) in place of the current pixels, which are dropped: the caller
    // fills the new memory. keeper holds it alive for as long as this bitmap
    // (or one it is moved into) uses it; a later change of size lets it go.
    // Same-size assignments copy into it, as they do into owned pixels.
    bool adoptPixels(uint32_t *bits, int width, int height, std::shared_ptr<void> keeper);

    // Row access for hot loops. stride() is in bytes (always width * 4).
    uint32_t *scanLine(int y) { return pixels_.get() + int64_t(y) * width_; }
    const uint32_t *scanLine(int y) const { return pixels_.get() + int64_t(y) * width_; }
    int stride() const { return width_ * 4; }
    uint32_t *bits() { return pixels_.get(); }
    const uint32_t *bits() const { return pixels_.get(); }

    // Zero-copy views. canvas() is for QPainter drawing onto the pixels; both are
    // valid until the next setSize/assignment. Null image when empty.
    QImage canvas();
    QImage constImage() const;
    // Deep copies to and from Qt images (any format is converted to ARGB32).
    QImage toImage() const;
    bool assignImage(const QImage &image);

    DrawMode drawMode() const { return drawMode_; }
    void setDrawMode(DrawMode m) { drawMode_ = m; }
    uint8_t masterAlpha() const { return masterAlpha_; }
    void setMasterAlpha(uint8_t a) { masterAlpha_ = a; }
    StretchFilter stretchFilter() const { return filter_; }
    void setStretchFilter(StretchFilter f) { filter_ = f; }
    // Pixels with their colour multiplied by their alpha. Only drawTransformed
    // heeds it (linear filter, blend mode): it filters all four channels
    // alike and lays the result over the target, the cheap way to move a
    // see-through or masked picture; other draws take the pixels as they are.
    bool premultiplied() const { return premultiplied_; }
    // Multiplies every pixel's colour by its alpha (rounded) and marks the
    // bitmap premultiplied.
    void premultiply();

    void clear(uint32_t color = 0);
    void fillRect(const Rect &r, uint32_t color); // plain fill, no blending
    void resetAlpha(uint8_t alpha = 255);         // every alpha byte := alpha
    // A copy of other (pixels and draw settings) with every alpha byte 255, in
    // one pass: assignment and resetAlpha() together.
    void assignOpaque(const TBitmap32 &other);

    // Single pixels; reads outside give 0, writes outside are ignored.
    uint32_t pixel(int x, int y) const;
    void setPixel(int x, int y, uint32_t color);

    void mirror(); // left-right
    void flip();   // top-bottom
    // One-pixel outline just inside r (plain colour, no blending).
    void frameRect(const Rect &r, uint32_t color);

    // Draw this bitmap onto dst with its top-left at (x, y).
    void drawTo(TBitmap32 &dst, int x, int y) const;
    // Draw srcRect of this bitmap onto dst with its top-left at (x, y).
    void drawTo(TBitmap32 &dst, int x, int y, const Rect &srcRect) const;
    // Stretch the whole bitmap into dstRect.
    void drawTo(TBitmap32 &dst, const Rect &dstRect) const;
    // Stretch srcRect of this bitmap into dstRect of dst, by this bitmap's filter.
    void drawTo(TBitmap32 &dst, const Rect &dstRect, const Rect &srcRect) const;
    // Stretch the whole bitmap into dstRect, by this bitmap's filter, for
    // pictures placed on a screen: a linear copy (opaque mode) that does not
    // reduce the picture below half its size in either direction takes the
    // vectorised bilinear filter of drawTransformed, edges clamped as drawTo
    // clamps them (enlargements come within 2 of drawTo's); everything else
    // is drawTo. Every pixel of dstRect is set, none outside it.
    void drawStretched(TBitmap32 &dst, const Rect &dstRect) const;
    // Draw through an affine transformation that maps this bitmap's pixel
    // coordinates to dst's (turn, uniform scale, shift). In blend mode the
    // linear filter gives soft edges.
    void drawTransformed(TBitmap32 &dst, const QTransform &srcToDst) const;
    // The same, changing no pixel of dst outside clip.
    void drawTransformed(TBitmap32 &dst, const QTransform &srcToDst, const Rect &clip) const;
    // The destination pixels drawTransformed may change (not clipped to any
    // destination); empty when it draws nothing.
    Rect transformedBounds(const QTransform &srcToDst) const;
    // The destination pixels drawTransformed sets without regard to what lies
    // beneath: those filtered from source pixels of opaqueSource only, which
    // must all be opaque. Empty for turns, the nearest filter and translucent
    // drawing, where nothing is promised.
    Rect transformedCover(const QTransform &srcToDst, const Rect &opaqueSource) const;
    // Whether every pixel of r (clipped to the bitmap) has alpha 255.
    bool isOpaque(const Rect &r) const;

private:
    void stretchNearest(TBitmap32 &dst, const Rect &dstRect, const Rect &srcRect) const;
    void stretchLinear(TBitmap32 &dst, const Rect &dstRect, const Rect &srcRect) const;

    struct PixelsFree {
        std::shared_ptr<void> keeper; // set for adopted memory, which is not freed here
        void operator()(uint32_t *p) const noexcept;
    };
    std::unique_ptr<uint32_t[], PixelsFree> pixels_;
    int width_ = 0;
    int height_ = 0;
    DrawMode drawMode_ = DrawMode::Opaque;
    uint8_t masterAlpha_ = 255;
    StretchFilter filter_ = StretchFilter::Nearest;
    bool premultiplied_ = false;
};

// Write one row of n source pixels onto a destination row by a draw mode and
// master alpha: the inner loop of every draw, shared with effect code.
void CombineRow(uint32_t *dst, const uint32_t *src, int n, DrawMode mode, uint8_t masterAlpha);

// dst = src blended by its alpha and the master alpha over under (transparent
// black when under is null): CombineRow's blend without first copying under
// into dst. dst may be under; otherwise the rows must not overlap.
void BlendRowOver(uint32_t *dst, const uint32_t *under, const uint32_t *src, int n, uint8_t masterAlpha);

} // namespace gb
