#include "gfx/bitmap32.h"

#include "gfx/row_split.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <new>
#include <type_traits>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace gb {

Rect Rect::united(const Rect &o) const
{
    if (isEmpty())
        return o;
    if (o.isEmpty())
        return *this;
    return Rect(std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom));
}

Rect Rect::intersected(const Rect &o) const
{
    Rect r(std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom));
    if (r.isEmpty())
        return Rect();
    return r;
}

namespace {

// The blend of CombineRow with the background read from under (transparent
// black when null) instead of from dst, so a frame can be composed from two
// pictures in one pass.
template <bool kBlack>
void BlendRowImpl(uint32_t *dst, const uint32_t *under, const uint32_t *src, int n, uint8_t masterAlpha)
{
    // Weight per pixel: Fa, raised to 256 for Fa = 255 so that an opaque source
    // is copied exactly, or ((A + 1) * Fa) div 256 with a master alpha A < 255
    // (at most 254). Every channel becomes (F * w + B * (256 - w)) div 256,
    // which is B + (F - B) * w / 256 rounded down and keeps B for w = 0.
    const uint32_t m = uint32_t(masterAlpha) + 1;
    const bool full = masterAlpha == 255;
    int i = 0;
#ifdef __SSE2__
    // Four pixels at a time in 16-bit lanes; the products stay below 65536.
    const __m128i zero = _mm_setzero_si128();
    const __m128i c256 = _mm_set1_epi16(256);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i m16 = _mm_set1_epi16(short(m));
    auto weights = [&](__m128i px) {
        __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(px, 0xFF), 0xFF);
        if (full)
            return _mm_add_epi16(a, _mm_srli_epi16(_mm_add_epi16(a, one), 8));
        return _mm_srli_epi16(_mm_mullo_epi16(a, m16), 8);
    };
    const __m128i colourBits = _mm_set1_epi32(0x00FFFFFF);
    const __m128i allOnes = _mm_set1_epi32(-1);
    for (; i + 4 <= n; i += 4) {
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        // Four opaque pixels at full master alpha come out as they are (a
        // weight of 256): a picture's opaque middle costs a copy.
        if (full && _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(f, colourBits), allOnes)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), f);
            continue;
        }
        const __m128i flo = _mm_unpacklo_epi8(f, zero), fhi = _mm_unpackhi_epi8(f, zero);
        const __m128i wlo = weights(flo), whi = weights(fhi);
        __m128i rlo = _mm_mullo_epi16(flo, wlo), rhi = _mm_mullo_epi16(fhi, whi);
        if (!kBlack) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(under + i));
            rlo = _mm_add_epi16(rlo, _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), _mm_sub_epi16(c256, wlo)));
            rhi = _mm_add_epi16(rhi, _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), _mm_sub_epi16(c256, whi)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i),
                         _mm_packus_epi16(_mm_srli_epi16(rlo, 8), _mm_srli_epi16(rhi, 8)));
    }
#endif
    for (; i < n; ++i) {
        const uint32_t f = src[i], b = kBlack ? 0u : under[i];
        const uint32_t fa = f >> 24;
        const uint32_t w = full ? fa + ((fa + 1) >> 8) : (m * fa) >> 8;
        const uint32_t inv = 256 - w;
        const uint32_t rb = (((f & 0x00FF00FFu) * w + (b & 0x00FF00FFu) * inv) >> 8) & 0x00FF00FFu;
        const uint32_t ag = (((f >> 8) & 0x00FF00FFu) * w + ((b >> 8) & 0x00FF00FFu) * inv) & 0xFF00FF00u;
        dst[i] = rb | ag;
    }
}

} // namespace

void CombineRow(uint32_t *dst, const uint32_t *src, int n, DrawMode mode, uint8_t masterAlpha)
{
    if (n <= 0)
        return;
    if (mode == DrawMode::Opaque) {
        std::memmove(dst, src, size_t(n) * 4);
        return;
    }
    if (masterAlpha == 0)
        return;
    BlendRowImpl<false>(dst, dst, src, n, masterAlpha);
}

void BlendRowOver(uint32_t *dst, const uint32_t *under, const uint32_t *src, int n, uint8_t masterAlpha)
{
    if (n <= 0)
        return;
    if (masterAlpha == 0) {
        if (!under)
            std::memset(dst, 0, size_t(n) * 4);
        else if (under != dst)
            std::memmove(dst, under, size_t(n) * 4);
        return;
    }
    if (under)
        BlendRowImpl<false>(dst, under, src, n, masterAlpha);
    else
        BlendRowImpl<true>(dst, nullptr, src, n, masterAlpha);
}

TBitmap32::TBitmap32(int width, int height)
{
    setSize(width, height);
}

TBitmap32::TBitmap32(const TBitmap32 &other)
{
    *this = other;
}

TBitmap32 &TBitmap32::operator=(const TBitmap32 &other)
{
    if (this == &other)
        return *this;
    if (setSizeUninitialized(other.width_, other.height_) && !other.isEmpty())
        std::memcpy(pixels_.get(), other.pixels_.get(), size_t(width_) * size_t(height_) * 4);
    drawMode_ = other.drawMode_;
    masterAlpha_ = other.masterAlpha_;
    filter_ = other.filter_;
    premultiplied_ = other.premultiplied_;
    return *this;
}

TBitmap32::TBitmap32(TBitmap32 &&other) noexcept
{
    *this = std::move(other);
}

TBitmap32 &TBitmap32::operator=(TBitmap32 &&other) noexcept
{
    if (this == &other)
        return *this;
    pixels_ = std::move(other.pixels_);
    width_ = other.width_;
    height_ = other.height_;
    drawMode_ = other.drawMode_;
    masterAlpha_ = other.masterAlpha_;
    filter_ = other.filter_;
    premultiplied_ = other.premultiplied_;
    other.width_ = other.height_ = 0;
    return *this;
}

namespace {

// Pixel memory. Frame-sized buffers are first touched page by page, and a
// fault per 4 KiB page is what a fresh 1920x1080 buffer costs most (tens of
// milliseconds at start-up in a virtual machine): they are asked for in
// 2 MiB pages where the system offers them.
uint32_t *AllocatePixels(size_t count)
{
    const size_t bytes = count * sizeof(uint32_t);
    constexpr size_t kHugePage = size_t(2) << 20;
    if (bytes < kHugePage)
        return static_cast<uint32_t *>(std::malloc(bytes));
    const size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    void *p = std::aligned_alloc(kHugePage, rounded);
    if (p)
        ::madvise(p, rounded, MADV_HUGEPAGE);
    return static_cast<uint32_t *>(p);
}

} // namespace

void TBitmap32::PixelsFree::operator()(uint32_t *p) const noexcept
{
    if (!keeper)
        std::free(p);
}

bool TBitmap32::adoptPixels(uint32_t *bits, int width, int height, std::shared_ptr<void> keeper)
{
    if (!bits || !keeper || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        int64_t(width) * height > kMaxPixels)
        return false;
    pixels_.reset();
    pixels_.get_deleter().keeper = std::move(keeper);
    pixels_.reset(bits);
    width_ = width;
    height_ = height;
    return true;
}

bool TBitmap32::setSize(int width, int height)
{
    if (width == width_ && height == height_ && (pixels_ || width == 0 || height == 0))
        return true;
    if (!setSizeUninitialized(width, height))
        return false;
    if (pixels_)
        std::memset(pixels_.get(), 0, size_t(width_) * size_t(height_) * 4);
    return true;
}

bool TBitmap32::setSizeUninitialized(int width, int height)
{
    if (width == width_ && height == height_ && (pixels_ || width == 0 || height == 0))
        return true;
    pixels_.reset();
    pixels_.get_deleter().keeper.reset();
    width_ = height_ = 0;
    if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide)
        return false;
    const int64_t count = int64_t(width) * int64_t(height);
    if (count > kMaxPixels)
        return false;
    if (count == 0) {
        width_ = width;
        height_ = height;
        return true;
    }
    pixels_.reset(AllocatePixels(size_t(count)));
    if (!pixels_)
        return false;
    width_ = width;
    height_ = height;
    return true;
}

QImage TBitmap32::canvas()
{
    if (isEmpty())
        return QImage();
    return QImage(reinterpret_cast<uchar *>(pixels_.get()), width_, height_, stride(), QImage::Format_ARGB32);
}

QImage TBitmap32::constImage() const
{
    if (isEmpty())
        return QImage();
    return QImage(reinterpret_cast<const uchar *>(pixels_.get()), width_, height_, stride(), QImage::Format_ARGB32);
}

QImage TBitmap32::toImage() const
{
    return constImage().copy();
}

bool TBitmap32::assignImage(const QImage &image)
{
    const QImage src = image.format() == QImage::Format_ARGB32 ? image : image.convertToFormat(QImage::Format_ARGB32);
    if (src.isNull()) {
        setSize(0, 0);
        return image.isNull();
    }
    if (!setSize(src.width(), src.height()))
        return false;
    for (int y = 0; y < height_; ++y)
        std::memcpy(scanLine(y), src.constScanLine(y), size_t(width_) * 4);
    return true;
}

void TBitmap32::clear(uint32_t color)
{
    std::fill_n(pixels_.get(), size_t(width_) * size_t(height_), color);
}

void TBitmap32::fillRect(const Rect &r, uint32_t color)
{
    const Rect c = r.intersected(boundsRect());
    for (int y = c.top; y < c.bottom; ++y)
        std::fill_n(scanLine(y) + c.left, c.width(), color);
}

void TBitmap32::resetAlpha(uint8_t alpha)
{
    const uint32_t a = uint32_t(alpha) << 24;
    uint32_t *p = pixels_.get();
    const size_t n = size_t(width_) * size_t(height_);
    for (size_t i = 0; i < n; ++i)
        p[i] = (p[i] & 0x00FFFFFFu) | a;
}

void TBitmap32::premultiply()
{
    const size_t n = size_t(width_) * size_t(height_);
    uint32_t *p = pixels_.get();
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = p[i], a = c >> 24;
        if (a == 255)
            continue;
        p[i] = (c & 0xFF000000u) | (Div255(((c >> 16) & 0xFF) * a) << 16) | (Div255(((c >> 8) & 0xFF) * a) << 8) |
               Div255((c & 0xFF) * a);
    }
    premultiplied_ = true;
}

void TBitmap32::assignOpaque(const TBitmap32 &other)
{
    if (this == &other) {
        resetAlpha();
        return;
    }
    if (!setSizeUninitialized(other.width_, other.height_))
        return;
    drawMode_ = other.drawMode_;
    masterAlpha_ = other.masterAlpha_;
    filter_ = other.filter_;
    premultiplied_ = false;
    const uint32_t *s = other.pixels_.get();
    uint32_t *d = pixels_.get();
    const size_t n = size_t(width_) * size_t(height_);
    for (size_t i = 0; i < n; ++i)
        d[i] = s[i] | 0xFF000000u;
}

uint32_t TBitmap32::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    return scanLine(y)[x];
}

void TBitmap32::setPixel(int x, int y, uint32_t color)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    scanLine(y)[x] = color;
}

void TBitmap32::mirror()
{
    for (int y = 0; y < height_; ++y) {
        uint32_t *row = scanLine(y);
        std::reverse(row, row + width_);
    }
}

void TBitmap32::flip()
{
    for (int y = 0; y < height_ / 2; ++y)
        std::swap_ranges(scanLine(y), scanLine(y) + width_, scanLine(height_ - 1 - y));
}

void TBitmap32::frameRect(const Rect &r, uint32_t color)
{
    if (r.isEmpty())
        return;
    fillRect(Rect(r.left, r.top, r.right, r.top + 1), color);
    fillRect(Rect(r.left, r.bottom - 1, r.right, r.bottom), color);
    fillRect(Rect(r.left, r.top, r.left + 1, r.bottom), color);
    fillRect(Rect(r.right - 1, r.top, r.right, r.bottom), color);
}

void TBitmap32::drawTo(TBitmap32 &dst, int x, int y) const
{
    drawTo(dst, x, y, boundsRect());
}

void TBitmap32::drawTo(TBitmap32 &dst, int x, int y, const Rect &srcRect) const
{
    // Clip the source to this bitmap, then the placed rectangle to dst.
    Rect s = srcRect.intersected(boundsRect());
    if (s.isEmpty())
        return;
    const int dx = x - srcRect.left, dy = y - srcRect.top;
    Rect d(s.left + dx, s.top + dy, s.right + dx, s.bottom + dy);
    const Rect dc = d.intersected(dst.boundsRect());
    if (dc.isEmpty())
        return;
    const int sx = dc.left - dx;
    const int n = dc.width();
    if (drawMode_ == DrawMode::Blend && masterAlpha_ == 0)
        return;
    auto rows = [&](int begin, int end) {
        for (int row = begin; row < end; ++row)
            CombineRow(dst.scanLine(row) + dc.left, scanLine(row - dy) + sx, n, drawMode_, masterAlpha_);
    };
    // A bitmap drawn onto itself may read rows the other thread writes.
    if (&dst == this)
        rows(dc.top, dc.bottom);
    else
        SplitRows(dc.top, dc.bottom, int64_t(n) * dc.height(), rows);
}

void TBitmap32::drawTo(TBitmap32 &dst, const Rect &dstRect) const
{
    drawTo(dst, dstRect, boundsRect());
}

void TBitmap32::drawTo(TBitmap32 &dst, const Rect &dstRect, const Rect &srcRect) const
{
    if (dstRect.isEmpty() || srcRect.isEmpty() || isEmpty() || dst.isEmpty())
        return;
    if (drawMode_ == DrawMode::Blend && masterAlpha_ == 0)
        return;
    if (dstRect.width() == srcRect.width() && dstRect.height() == srcRect.height()) {
        drawTo(dst, dstRect.left, dstRect.top, srcRect);
        return;
    }
    if (filter_ == StretchFilter::Linear)
        stretchLinear(dst, dstRect, srcRect);
    else
        stretchNearest(dst, dstRect, srcRect);
}

void TBitmap32::drawStretched(TBitmap32 &dst, const Rect &dstRect) const
{
    if (isEmpty() || dstRect.isEmpty() || dst.isEmpty())
        return;
    const double sx = double(dstRect.width()) / width_, sy = double(dstRect.height()) / height_;
    // Below half the size the bilinear taps would skip source pixels: the
    // tent filter lets every one of them count.
    if (filter_ != StretchFilter::Linear || drawMode_ != DrawMode::Opaque || sx < 0.5 || sy < 0.5 ||
        (dstRect.width() == width_ && dstRect.height() == height_)) {
        drawTo(dst, dstRect);
        return;
    }
    // Source steps per destination pixel in 16.16, rounded down: the walk
    // along a row then never drifts past the picture's last column, so every
    // pixel of dstRect is drawn.
    const int64_t du = (int64_t(width_) << 16) / dstRect.width();
    const int64_t dv = (int64_t(height_) << 16) / dstRect.height();
    drawTransformed(dst, QTransform(65536.0 / double(du), 0, 0, 65536.0 / double(dv), dstRect.left, dstRect.top),
                    dstRect);
}

namespace {

// Nearest source index for destination index i of a span of dn mapped onto sn:
// the source pixel under the destination pixel's centre.
inline int NearestIndex(int i, int sn, int dn)
{
    return int(((2 * int64_t(i) + 1) * sn) / (2 * int64_t(dn)));
}

// Reused per thread so that per-frame stretches allocate only when they grow.
thread_local std::vector<int> t_xmap;
thread_local std::vector<uint32_t> t_row;
thread_local std::vector<int32_t> t_colX;
thread_local std::vector<uint32_t> t_colW;

} // namespace

void TBitmap32::stretchNearest(TBitmap32 &dst, const Rect &dstRect, const Rect &srcRect) const
{
    const int dw = dstRect.width(), dh = dstRect.height();
    const int sw = srcRect.width(), sh = srcRect.height();
    const Rect dc = dstRect.intersected(dst.boundsRect());
    if (dc.isEmpty())
        return;

    // Column map over the clipped destination; the mapping is monotonic, so the
    // columns whose source lies inside this bitmap form one run.
    int x0 = dc.left, x1 = dc.right;
    while (x0 < x1) {
        const int sx = srcRect.left + NearestIndex(x0 - dstRect.left, sw, dw);
        if (sx >= 0 && sx < width_)
            break;
        ++x0;
    }
    while (x1 > x0) {
        const int sx = srcRect.left + NearestIndex(x1 - 1 - dstRect.left, sw, dw);
        if (sx >= 0 && sx < width_)
            break;
        --x1;
    }
    const int n = x1 - x0;
    if (n <= 0)
        return;
    t_xmap.resize(size_t(n));
    int *xmap = t_xmap.data();
    bool identityColumns = (sw == dw);
    for (int i = 0; i < n; ++i)
        xmap[i] = srcRect.left + NearestIndex(x0 + i - dstRect.left, sw, dw);
    auto rows = [&](int begin, int end) {
        // Each thread gathers its source rows into a row of its own.
        t_row.resize(size_t(n));
        uint32_t *tmp = t_row.data();
        int lastSy = -1;
        for (int y = begin; y < end; ++y) {
            const int sy = srcRect.top + NearestIndex(y - dstRect.top, sh, dh);
            if (sy < 0 || sy >= height_)
                continue;
            const uint32_t *srow = scanLine(sy);
            if (identityColumns) {
                CombineRow(dst.scanLine(y) + x0, srow + xmap[0], n, drawMode_, masterAlpha_);
                continue;
            }
            if (sy != lastSy) {
                for (int i = 0; i < n; ++i)
                    tmp[i] = srow[xmap[i]];
                lastSy = sy;
            }
            CombineRow(dst.scanLine(y) + x0, tmp, n, drawMode_, masterAlpha_);
        }
    };
    if (&dst == this)
        rows(dc.top, dc.bottom);
    else
        SplitRows(dc.top, dc.bottom, int64_t(n) * dc.height(), rows);
}

namespace {

// Filter taps of one output pixel: a run of source indices with 14-bit weights.
struct Taps {
    int first = 0;
    int count = 0;
    int offset = 0; // into the weight array
};

constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;

// Tent filter taps for mapping the source span [s0, s0 + sn) onto dn outputs,
// reading only source indices in [lo, hi). Upscaling interpolates between the
// two nearest pixels; downscaling widens the tent to the scale so that every
// source pixel contributes (no aliasing on large reductions).
void BuildTaps(int s0, int sn, int dn, int first, int count, int lo, int hi, std::vector<Taps> &taps,
               std::vector<int> &weights)
{
    taps.resize(size_t(count));
    weights.clear();
    const double scale = double(sn) / dn;
    const double radius = std::max(1.0, scale);
    std::vector<double> w;
    for (int k = 0; k < count; ++k) {
        const int i = first + k;
        const double centre = s0 + (i + 0.5) * scale - 0.5;
        int a = int(std::ceil(centre - radius));
        int b = int(std::floor(centre + radius));
        if (b < a)
            b = a;
        // Fold taps outside [lo, hi) onto the edge pixels.
        const int ca = std::clamp(a, lo, hi - 1);
        const int cb = std::clamp(b, lo, hi - 1);
        w.assign(size_t(cb - ca + 1), 0.0);
        double sum = 0;
        for (int j = a; j <= b; ++j) {
            const double t = 1.0 - std::abs(j - centre) / radius;
            if (t <= 0)
                continue;
            w[size_t(std::clamp(j, lo, hi - 1) - ca)] += t;
            sum += t;
        }
        if (sum <= 0) {
            w.assign(1, 1.0);
            sum = 1.0;
            const int c = std::clamp(int(std::lround(centre)), lo, hi - 1);
            taps[size_t(k)] = {c, 1, int(weights.size())};
            weights.push_back(kWeightOne);
            continue;
        }
        taps[size_t(k)] = {ca, int(w.size()), int(weights.size())};
        int total = 0, best = 0;
        for (size_t j = 0; j < w.size(); ++j) {
            const int q = int(std::lround(w[j] / sum * kWeightOne));
            weights.push_back(q);
            total += q;
            if (q > weights[size_t(taps[size_t(k)].offset + best)])
                best = int(j);
        }
        weights[size_t(taps[size_t(k)].offset + best)] += kWeightOne - total;
    }
}

} // namespace

void TBitmap32::stretchLinear(TBitmap32 &dst, const Rect &dstRect, const Rect &srcRect) const
{
    const Rect dc = dstRect.intersected(dst.boundsRect());
    const Rect sc = srcRect.intersected(boundsRect());
    if (dc.isEmpty() || sc.isEmpty())
        return;
    const int dw = dstRect.width(), dh = dstRect.height();
    const int n = dc.width();

    std::vector<Taps> xt, yt;
    std::vector<int> xw, yw;
    BuildTaps(srcRect.left, srcRect.width(), dw, dc.left - dstRect.left, n, sc.left, sc.right, xt, xw);
    BuildTaps(srcRect.top, srcRect.height(), dh, dc.top - dstRect.top, dc.height(), sc.top, sc.bottom, yt, yw);
    int maxYTaps = 1;
    for (const Taps &t : yt)
        maxYTaps = std::max(maxYTaps, t.count);

    // Horizontal pass results for the source rows in use, in a ring: the rows
    // a destination row needs only move forward. Channels are weighted by alpha
    // so that transparent pixels do not bleed their colour into the edges.
    const int ring = maxYTaps + 1;
    std::vector<float> cache(size_t(ring) * size_t(n) * 4);
    std::vector<int> rowInSlot(size_t(ring), -1);
    std::vector<uint32_t> out(static_cast<size_t>(n));
    std::vector<float> acc(size_t(n) * 4);

    // Opaque drawing ignores alpha, so colours are then averaged unweighted.
    const bool premul = drawMode_ == DrawMode::Blend;
    auto horizontal = [&](int sy) -> const float * {
        const int slot = sy % ring;
        float *h = cache.data() + size_t(slot) * size_t(n) * 4;
        if (rowInSlot[size_t(slot)] == sy)
            return h;
        rowInSlot[size_t(slot)] = sy;
        const uint32_t *srow = scanLine(sy);
        for (int i = 0; i < n; ++i) {
            const Taps &t = xt[size_t(i)];
            const int *w = xw.data() + t.offset;
            int64_t sa = 0, sr = 0, sg = 0, sb = 0;
            for (int j = 0; j < t.count; ++j) {
                const uint32_t p = srow[t.first + j];
                sa += int64_t(p >> 24) * w[j];
                const int64_t a = int64_t(premul ? (p >> 24) : 255) * w[j];
                sr += a * ((p >> 16) & 0xFF);
                sg += a * ((p >> 8) & 0xFF);
                sb += a * (p & 0xFF);
            }
            h[4 * i + 0] = float(sa) / kWeightOne;
            h[4 * i + 1] = float(sr) / kWeightOne;
            h[4 * i + 2] = float(sg) / kWeightOne;
            h[4 * i + 3] = float(sb) / kWeightOne;
        }
        return h;
    };

    for (int k = 0; k < dc.height(); ++k) {
        const Taps &t = yt[size_t(k)];
        const int *w = yw.data() + t.offset;
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (int j = 0; j < t.count; ++j) {
            const float *h = horizontal(t.first + j);
            const float wf = float(w[j]) / kWeightOne;
            for (int i = 0; i < n * 4; ++i)
                acc[size_t(i)] += h[i] * wf;
        }
        for (int i = 0; i < n; ++i) {
            const float alpha = acc[size_t(4 * i)];
            const float a = premul ? alpha : 255.0f;
            if (a <= 0.0f) {
                out[size_t(i)] = 0;
                continue;
            }
            auto chan = [](float v) { return uint32_t(std::clamp(int(v + 0.5f), 0, 255)); };
            out[size_t(i)] = (chan(alpha) << 24) | (chan(acc[size_t(4 * i + 1)] / a) << 16) |
                             (chan(acc[size_t(4 * i + 2)] / a) << 8) | chan(acc[size_t(4 * i + 3)] / a);
        }
        CombineRow(dst.scanLine(dc.top + k) + dc.left, out.data(), n, drawMode_, masterAlpha_);
    }
}

namespace {

// Bilinear blend of four pixels per channel with weights ax, ay in 0..255,
// rounded down once: (sum of p * (1/256 weights)) div 65536.
inline uint32_t Bilinear(uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11, uint32_t ax, uint32_t ay)
{
    const uint32_t sx = 256 - ax, sy = 256 - ay;
    uint32_t r = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t top = ((p00 >> shift) & 0xFF) * sx + ((p01 >> shift) & 0xFF) * ax;
        const uint32_t bot = ((p10 >> shift) & 0xFF) * sx + ((p11 >> shift) & 0xFF) * ax;
        r |= ((top * sy + bot * ay) >> 16) << shift;
    }
    return r;
}

// The alpha-weighted bilinear sample of four partly transparent pixels (the
// soft edge of a masked picture), all inside the picture: colour channels
// weighted by each pixel's alpha times its bilinear weight, alpha by the
// weights alone. The colour quotients go through single-precision SIMD
// (products below 2^32, relative error near 2^-24, so within 1 of the exact
// rounding); the alpha is exact.
inline uint32_t SoftBilinear(uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11, uint32_t ax, uint32_t ay)
{
    const uint32_t sx = 256 - ax, sy = 256 - ay;
    const uint32_t aw0 = (p00 >> 24) * sx * sy, aw1 = (p01 >> 24) * ax * sy;
    const uint32_t aw2 = (p10 >> 24) * sx * ay, aw3 = (p11 >> 24) * ax * ay;
    const uint32_t ca = aw0 + aw1 + aw2 + aw3;
    if (ca == 0)
        return 0;
    const __m128i zero = _mm_setzero_si128();
    auto channels = [zero](uint32_t p) {
        return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p)), zero), zero));
    };
    __m128 acc = _mm_mul_ps(channels(p00), _mm_set1_ps(float(aw0)));
    acc = _mm_add_ps(acc, _mm_mul_ps(channels(p01), _mm_set1_ps(float(aw1))));
    acc = _mm_add_ps(acc, _mm_mul_ps(channels(p10), _mm_set1_ps(float(aw2))));
    acc = _mm_add_ps(acc, _mm_mul_ps(channels(p11), _mm_set1_ps(float(aw3))));
    acc = _mm_add_ps(_mm_mul_ps(acc, _mm_set1_ps(1.0f / float(ca))), _mm_set1_ps(0.5f));
    const __m128i q = _mm_cvttps_epi32(acc);
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(q, zero), zero);
    const uint32_t rgb = uint32_t(_mm_cvtsi128_si32(packed)) & 0x00FFFFFFu;
    return (std::min<uint32_t>((ca + 32768) >> 16, 255) << 24) | rgb;
}

} // namespace

// GCC only: clang does not carry the target into the loops' lambdas, so its
// builds (the sanitizer and fuzzing trees) keep the four-pixel loops.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__clang__)
#define GB_HAVE_AVX2_PATH 1
namespace {

// Eight-pixel copies of drawTransformed's four-pixel loops for CPUs with AVX2.
// Each 128-bit half of a register does exactly what the four-pixel loop does
// for pixels 0..3 and 4..7 (AVX2 unpacks and packs stay within halves), so the
// results are the same bit for bit. Only AVX2 is enabled here, not FMA, so
// products and sums stay separate roundings as in the four-pixel soft path.
#pragma GCC push_options
#pragma GCC target("avx2")

// One row's interior run as the caller walks it.
struct AffineRun {
    const uint32_t *bits;
    int64_t stride, dux, dvx;
    uint32_t *drow;
    bool soft, fade;
    uint32_t opaqueWeight, masterAlpha;
    // Tap offsets y * stride + x fit 32 bits (every picture's do: kMaxPixels),
    // and so do the 16.16 positions when both sides are below 32768.
    bool index32;
    // Without turn or shear every row samples the same columns: per pixel of
    // the row, the left tap's column and the horizontal weight in both 16-bit
    // halves, worked out once per draw (null: walk the positions).
    const int32_t *colX = nullptr;
    const uint32_t *colW = nullptr;
    // A frame-sized draw: its rows may be stored past the cache.
    bool large = false;
    // Premultiplied pixels laid over the frame.
    bool premul = false;
};

// r01 and r23 (pixels 0, 1, 4, 5 and 2, 3, 6, 7, 16 bits a channel) faded
// over the eight frame pixels at out by weight (keep = 256 - weight).
__attribute__((target("avx2"), always_inline)) inline void FadeOver(__m256i &r01, __m256i &r23, const uint32_t *out,
                                                                  __m256i weight, __m256i keep)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(out));
    r01 = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(r01, weight), _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), keep)), 8);
    r23 = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(r23, weight), _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), keep)), 8);
}

// The taps of two pixels a half: p and q's left taps, then their right ones
// (each pointer at a left tap); pixels 0..3 of a block in the low half, 4..7
// in the high half.
__attribute__((target("avx2"), always_inline)) inline __m256i TapPairs(const uint32_t *p, const uint32_t *q,
                                                                       const uint32_t *p4, const uint32_t *q4)
{
    auto pair = [&](const uint32_t *a, const uint32_t *b) __attribute__((always_inline)) {
        return _mm_unpacklo_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(a)),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i *>(b)));
    };
    return _mm256_inserti128_si256(_mm256_castsi128_si256(pair(p, q)), pair(p4, q4), 1);
}

// A block of eight pixels whose left taps (columns colX[0..7], rising) lie
// within 14 of the first finds all its taps among the sixteen source pixels
// from there: the lanes of them in TapPairs order, and which come from the
// upper eight.
struct NearLanes {
    __m256i i01, i23, high01, high23;
};

__attribute__((target("avx2"), always_inline)) inline NearLanes NearTapLanes(const int32_t *colX)
{
    const __m256i rightTap = _mm256_setr_epi32(0, 0, 1, 1, 0, 0, 1, 1);
    const __m256i seven = _mm256_set1_epi32(7);
    const __m256i rel =
        _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(colX)), _mm256_set1_epi32(colX[0]));
    NearLanes l;
    l.i01 = _mm256_add_epi32(_mm256_permutevar8x32_epi32(rel, _mm256_setr_epi32(0, 1, 0, 1, 4, 5, 4, 5)), rightTap);
    l.i23 = _mm256_add_epi32(_mm256_permutevar8x32_epi32(rel, _mm256_setr_epi32(2, 3, 2, 3, 6, 7, 6, 7)), rightTap);
    l.high01 = _mm256_cmpgt_epi32(l.i01, seven);
    l.high23 = _mm256_cmpgt_epi32(l.i23, seven);
    return l;
}

// The block's taps from the sixteen source pixels at p (its first left tap).
__attribute__((target("avx2"), always_inline)) inline void PickNearTaps(const uint32_t *p, const NearLanes &l,
                                                                       __m256i &x01, __m256i &x23)
{
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 8));
    x01 = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(lo, l.i01), _mm256_permutevar8x32_epi32(hi, l.i01), l.high01);
    x23 = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(lo, l.i23), _mm256_permutevar8x32_epi32(hi, l.i23), l.high23);
}

// r01 and r23 as above, premultiplied, scaled by the master alpha when
// masterPlusOne is not 256, then laid over the eight frame pixels at out as
// OverPremultiplied does.
__attribute__((target("avx2"), always_inline)) inline void OverAvx2(__m256i &r01, __m256i &r23, const uint32_t *out,
                                                                  __m256i masterPlusOne, bool fade)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c255 = _mm256_set1_epi16(255), c128 = _mm256_set1_epi16(128);
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(out));
    auto over = [&](__m256i &r, __m256i b) __attribute__((always_inline)) {
        if (fade)
            r = _mm256_srli_epi16(_mm256_mullo_epi16(r, masterPlusOne), 8);
        const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(r, 0xFF), 0xFF);
        const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(b, _mm256_sub_epi16(c255, a)), c128);
        r = _mm256_add_epi16(r, _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8));
    };
    over(r01, _mm256_unpacklo_epi8(d, zero));
    over(r23, _mm256_unpackhi_epi8(d, zero));
}

__attribute__((target("avx2"))) void AffineBlocksAvx2(const AffineRun &r, int &i, int ib, int64_t &u, int64_t &v)
{
    const int64_t half = 32768, stride = r.stride, dux = r.dux;
    const uint32_t *const bits = r.bits;
    uint32_t *const drow = r.drow;
    const bool soft = r.soft, fade = r.fade;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c256 = _mm256_set1_epi16(256);
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    const __m256i colourBits = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i allOnes = _mm256_set1_epi32(-1);
    const __m256i one16 = _mm256_set1_epi16(1);
    const __m256i fadeWeight = _mm256_set1_epi16(short(r.opaqueWeight));
    const __m256i fadeKeep = _mm256_set1_epi16(short(256 - r.opaqueWeight));
    const __m256i masterPlus = _mm256_set1_epi16(short(r.masterAlpha + 1));
    // Captures nothing but takes [&]: a captureless lambda also gets a plain
    // function copy, which would be built without AVX.
    auto lanes = [&](int64_t p, int64_t d) {
        return _mm256_setr_epi32(int32_t(uint32_t(p)), int32_t(uint32_t(p + d)), int32_t(uint32_t(p + 2 * d)),
                                 int32_t(uint32_t(p + 3 * d)), int32_t(uint32_t(p + 4 * d)),
                                 int32_t(uint32_t(p + 5 * d)), int32_t(uint32_t(p + 6 * d)),
                                 int32_t(uint32_t(p + 7 * d)));
    };
    auto weights = [&](__m256i f, __m256i &w01, __m256i &w23) {
        __m256i t = _mm256_and_si256(_mm256_srli_epi32(f, 8), byteMask);
        t = _mm256_or_si256(t, _mm256_slli_epi32(t, 16));
        w01 = _mm256_unpacklo_epi32(t, t);
        w23 = _mm256_unpackhi_epi32(t, t);
    };
    auto lerp2 = [&](__m256i t, __m256i b, __m256i wx, __m256i wy) {
        const __m256i sx = _mm256_sub_epi16(c256, wx), sy = _mm256_sub_epi16(c256, wy);
        const __m256i top = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(t, zero), sx),
                                             _mm256_mullo_epi16(_mm256_unpackhi_epi8(t, zero), wx));
        const __m256i bot = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(b, zero), sx),
                                             _mm256_mullo_epi16(_mm256_unpackhi_epi8(b, zero), wx));
        const __m256i lx = _mm256_mullo_epi16(top, sy), ly = _mm256_mullo_epi16(bot, wy);
        const __m256i hs = _mm256_add_epi16(_mm256_mulhi_epu16(top, sy), _mm256_mulhi_epu16(bot, wy));
        const __m256i noCarry =
            _mm256_cmpeq_epi16(_mm256_subs_epu16(ly, _mm256_xor_si256(lx, allOnes)), zero);
        return _mm256_add_epi16(hs, _mm256_andnot_si256(noCarry, one16));
    };
    auto tap = [&](int64_t uu, int64_t vv) { return bits + ((vv - half) >> 16) * stride + ((uu - half) >> 16); };
    const __m256i masterPlusOne = _mm256_set1_epi32(int32_t(r.masterAlpha) + 1);
    const __m256i c255 = _mm256_set1_epi32(255);
    // Inlined: called out of line it takes its seven registers through memory.
    auto softBlock = [&](__m256i t01, __m256i b01, __m256i t23, __m256i b23, __m256i fxv, __m256i fyv,
                         uint32_t *out) __attribute__((always_inline)) {
        const __m256i p00 = _mm256_unpacklo_epi64(t01, t23), p01 = _mm256_unpackhi_epi64(t01, t23);
        const __m256i p10 = _mm256_unpacklo_epi64(b01, b23), p11 = _mm256_unpackhi_epi64(b01, b23);
        const __m256 ax = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(fxv, 8), byteMask));
        const __m256 ay = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(fyv, 8), byteMask));
        const __m256 sx = _mm256_sub_ps(_mm256_set1_ps(256.0f), ax), sy = _mm256_sub_ps(_mm256_set1_ps(256.0f), ay);
        auto alphaWeight = [&](__m256i p, __m256 wx, __m256 wy) __attribute__((always_inline)) {
            return _mm256_mul_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(p, 24)), wx), wy);
        };
        const __m256 aw0 = alphaWeight(p00, sx, sy), aw1 = alphaWeight(p01, ax, sy);
        const __m256 aw2 = alphaWeight(p10, sx, ay), aw3 = alphaWeight(p11, ax, ay);
        const __m256 ca = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(aw0, aw1), aw2), aw3);
        const __m256 inv = _mm256_div_ps(_mm256_set1_ps(1.0f), ca);
        // Inlined too, so that each shift is a constant.
        auto channel = [&](int shift) __attribute__((always_inline)) {
            auto c = [&](__m256i p) __attribute__((always_inline)) {
                return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srl_epi32(p, _mm_cvtsi32_si128(shift)), byteMask));
            };
            __m256 acc = _mm256_mul_ps(c(p00), aw0);
            acc = _mm256_add_ps(acc, _mm256_mul_ps(c(p01), aw1));
            acc = _mm256_add_ps(acc, _mm256_mul_ps(c(p10), aw2));
            acc = _mm256_add_ps(acc, _mm256_mul_ps(c(p11), aw3));
            const __m256i q = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(acc, inv), _mm256_set1_ps(0.5f)));
            return _mm256_and_si256(q, byteMask);
        };
        const __m256i alpha =
            _mm256_srli_epi32(_mm256_add_epi32(_mm256_cvttps_epi32(ca), _mm256_set1_epi32(32768)), 16);
        __m256i softPx = _mm256_or_si256(_mm256_or_si256(channel(0), _mm256_slli_epi32(channel(8), 8)),
                                         _mm256_or_si256(_mm256_slli_epi32(channel(16), 16), _mm256_slli_epi32(alpha, 24)));
        softPx = _mm256_andnot_si256(_mm256_castps_si256(_mm256_cmp_ps(ca, _mm256_setzero_ps(), _CMP_EQ_OQ)), softPx);
        const __m256i opaque = _mm256_cmpeq_epi32(
            _mm256_or_si256(_mm256_and_si256(_mm256_and_si256(p00, p01), _mm256_and_si256(p10, p11)), colourBits),
            allOnes);
        __m256i px = softPx;
        if (_mm256_movemask_epi8(opaque) != 0) {
            __m256i wx01, wx23, wy01, wy23;
            weights(fxv, wx01, wx23);
            weights(fyv, wy01, wy23);
            const __m256i plain =
                _mm256_packus_epi16(lerp2(t01, b01, wx01, wy01), lerp2(t23, b23, wx23, wy23));
            px = _mm256_or_si256(_mm256_and_si256(opaque, plain), _mm256_andnot_si256(opaque, softPx));
        }
        __m256i w = _mm256_srli_epi32(px, 24);
        if (fade)
            w = _mm256_srli_epi32(_mm256_mullo_epi16(w, masterPlusOne), 8);
        w = _mm256_sub_epi32(w, _mm256_cmpeq_epi32(w, c255));
        const __m256i w16 = _mm256_packs_epi32(w, w);
        const __m256i wPairs = _mm256_unpacklo_epi16(w16, w16);
        const __m256i wlo = _mm256_unpacklo_epi32(wPairs, wPairs), whi = _mm256_unpackhi_epi32(wPairs, wPairs);
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(out));
        auto mix = [&](__m256i f, __m256i b, __m256i wt) __attribute__((always_inline)) {
            return _mm256_srli_epi16(
                _mm256_add_epi16(_mm256_mullo_epi16(f, wt), _mm256_mullo_epi16(b, _mm256_sub_epi16(c256, wt))), 8);
        };
        const __m256i lo = mix(_mm256_unpacklo_epi8(px, zero), _mm256_unpacklo_epi8(d, zero), wlo);
        const __m256i hi = mix(_mm256_unpackhi_epi8(px, zero), _mm256_unpackhi_epi8(d, zero), whi);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), _mm256_packus_epi16(lo, hi));
    };
    auto blocks = [&](auto noTurn) {
        const int64_t dv = decltype(noTurn)::value ? 0 : r.dvx;
        __m256i fxv = lanes(u - half, dux), fyv = lanes(v - half, dv);
        const __m256i stepX = _mm256_set1_epi32(int32_t(uint32_t(8 * dux)));
        const __m256i stepY = _mm256_set1_epi32(int32_t(uint32_t(8 * dv)));
        const __m256i strideV = _mm256_set1_epi32(int32_t(stride));
        const uint32_t *const base = decltype(noTurn)::value ? tap(u, v) - ((u - half) >> 16) : bits;
        const bool cols = decltype(noTurn)::value && r.colX;
        // A row without turn keeps one source row pair: one vertical weight.
        __m256i rowWy01, rowWy23;
        weights(fyv, rowWy01, rowWy23);
        // A move or zoom that does not shrink the picture below half its size
        // finds the taps of eight pixels among sixteen neighbouring source
        // pixels: two loads a row and lane permutes instead of sixteen
        // scattered loads.
        const bool forward = cols && dux > 0;
        auto nearTaps = [&](int first, __m256i &t01, __m256i &b01, __m256i &t23, __m256i &b23) {
            if (!forward)
                return false;
            const int32_t x0 = r.colX[first];
            if (r.colX[first + 7] - x0 > 14 || x0 + 16 > stride)
                return false;
            const NearLanes near = NearTapLanes(r.colX + first);
            PickNearTaps(base + x0, near, t01, t23);
            PickNearTaps(base + x0 + stride, near, b01, b23);
            return true;
        };
        // Any transform: each pixel's taps loaded where they lie.
        auto scatteredTaps = [&](int first, __m256i &t01, __m256i &b01, __m256i &t23, __m256i &b23) {
            const uint32_t *q[8];
            if (cols) {
                const int32_t *at = r.colX + first;
                for (int k = 0; k < 8; ++k)
                    q[k] = base + at[k];
            } else if (r.index32) {
                // Tap offsets in 32-bit lanes; the interior positions are not
                // negative, so the shifts are the floors of the scalar ones.
                alignas(32) int32_t at[8];
                __m256i x = _mm256_srai_epi32(fxv, 16);
                if (!decltype(noTurn)::value)
                    x = _mm256_add_epi32(x, _mm256_mullo_epi32(_mm256_srai_epi32(fyv, 16), strideV));
                _mm256_store_si256(reinterpret_cast<__m256i *>(at), x);
                for (int k = 0; k < 8; ++k)
                    q[k] = base + at[k];
            } else {
                for (int k = 0; k < 8; ++k)
                    q[k] = tap(u + k * dux, v + k * dv);
            }
            t01 = TapPairs(q[0], q[1], q[4], q[5]);
            b01 = TapPairs(q[0] + stride, q[1] + stride, q[4] + stride, q[5] + stride);
            t23 = TapPairs(q[2], q[3], q[6], q[7]);
            b23 = TapPairs(q[2] + stride, q[3] + stride, q[6] + stride, q[7] + stride);
        };
        for (; i + 8 <= ib; i += 8) {
            __m256i t01, b01, t23, b23;
            if (!nearTaps(i, t01, b01, t23, b23))
                scatteredTaps(i, t01, b01, t23, b23);
            bool fast = true;
            if (soft) {
                const __m256i all = _mm256_and_si256(_mm256_and_si256(t01, b01), _mm256_and_si256(t23, b23));
                fast = _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_or_si256(all, colourBits), allOnes)) == -1;
                const __m256i any = _mm256_or_si256(_mm256_or_si256(t01, b01), _mm256_or_si256(t23, b23));
                if (!fast &&
                    _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_andnot_si256(colourBits, any), zero)) == -1) {
                    // All taps transparent: the frame stays as it is.
                    u += 8 * dux;
                    v += 8 * dv;
                    fxv = _mm256_add_epi32(fxv, stepX);
                    fyv = _mm256_add_epi32(fyv, stepY);
                    continue;
                }
            }
            if (fast) {
                __m256i wx01, wx23, wy01 = rowWy01, wy23 = rowWy23;
                if (cols) {
                    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(r.colW + i));
                    wx01 = _mm256_unpacklo_epi32(t, t);
                    wx23 = _mm256_unpackhi_epi32(t, t);
                } else {
                    weights(fxv, wx01, wx23);
                }
                if (!decltype(noTurn)::value)
                    weights(fyv, wy01, wy23);
                __m256i r01 = lerp2(t01, b01, wx01, wy01), r23 = lerp2(t23, b23, wx23, wy23);
                if (r.premul)
                    OverAvx2(r01, r23, drow + i, masterPlus, r.masterAlpha < 255);
                else if (fade)
                    FadeOver(r01, r23, drow + i, fadeWeight, fadeKeep);
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(drow + i), _mm256_packus_epi16(r01, r23));
            } else {
                softBlock(t01, b01, t23, b23, fxv, fyv, drow + i);
            }
            u += 8 * dux;
            v += 8 * dv;
            fxv = _mm256_add_epi32(fxv, stepX);
            fyv = _mm256_add_epi32(fyv, stepY);
        }
    };
    if (r.dvx == 0)
        blocks(std::true_type());
    else
        blocks(std::false_type());
}

// Without turn or shear a source row's horizontal pass (each pixel's left
// and right taps weighted across, exact in 16 bits) is the same for every
// destination row that samples it, and a zoom that enlarges the picture
// samples each source row for one or two destination rows: the passes of the
// two rows last used are kept, and a destination row is their vertical blend,
// the same arithmetic as AffineBlocksAvx2's in the same order, so the same
// pixels.
struct TapRows {
    static constexpr int kSlots = 2;
    int row[kSlots] = {-1, -1};
    int first = 0, blocks = 0;
    // Sixteen 16-bit channels twice a block: pixels 0, 1, 4, 5, then 2, 3, 6, 7.
    std::vector<uint64_t> pass[kSlots];
    std::vector<uint8_t> opaque[kSlots];  // a block's taps all opaque
    int next = 0;
    // Rows of soft blocks only since the last row with opaque ones (a
    // see-through picture, a mask's edge): their passes are of no use, so
    // only every 16th such row tries them again.
    int softRows = 0;
    // Per block, worked out once per draw: the first left tap's column and,
    // when the eight pixels' taps lie within nine source pixels (a zoom that
    // does not shrink), the lanes of their left taps in pair order.
    bool indexed = false;
    std::vector<int32_t> lanes;   // 16 a block
    std::vector<uint8_t> near;

    void Forget()
    {
        row[0] = row[1] = -1;
        indexed = false;
        softRows = 0;
    }

    void Reset(int firstPixel, int blockCount)
    {
        Forget();
        first = firstPixel;
        blocks = blockCount;
        for (int k = 0; k < kSlots; ++k) {
            pass[k].resize(size_t(blockCount) * 8);
            opaque[k].resize(size_t(blockCount));
        }
    }
};

thread_local TapRows t_tapRows;

__attribute__((target("avx2"))) void IndexTapsAvx2(TapRows &c, int width, const int32_t *colX)
{
    c.lanes.resize(size_t(c.blocks) * 16);
    c.near.resize(size_t(c.blocks));
    const __m256i pairOf01 = _mm256_setr_epi32(0, 1, 0, 1, 4, 5, 4, 5);
    const __m256i pairOf23 = _mm256_setr_epi32(2, 3, 2, 3, 6, 7, 6, 7);
    for (int k = 0; k < c.blocks; ++k) {
        const int i = c.first + 8 * k;
        const int32_t x0 = colX[i];
        c.near[k] = colX[i + 7] >= x0 && colX[i + 7] - x0 <= 7 && x0 + 9 <= width;
        const __m256i rel = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(colX + i)),
                                             _mm256_set1_epi32(x0));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(c.lanes.data() + 16 * k),
                            _mm256_permutevar8x32_epi32(rel, pairOf01));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(c.lanes.data() + 16 * k + 8),
                            _mm256_permutevar8x32_epi32(rel, pairOf23));
    }
    c.indexed = true;
}

__attribute__((target("avx2"))) void HorizontalPassAvx2(const TapRows &c, const uint32_t *srow, int width,
                                                        const int32_t *colX, const uint32_t *colW, int first,
                                                        int blocks, uint64_t *out, uint8_t *opaque)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c256 = _mm256_set1_epi16(256);
    const __m256i colourBits = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i allOnes = _mm256_set1_epi32(-1);
    for (int k = 0; k < blocks; ++k) {
        const int i = first + 8 * k;
        const int32_t x0 = colX[i];
        __m256i t01, t23;
        if (c.near[k]) {
            // Left taps from the eight pixels at x0, right taps from the eight
            // one further: four lane permutes and two fixed blends.
            const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(srow + x0));
            const __m256i lo1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(srow + x0 + 1));
            const __m256i a01 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(c.lanes.data() + 16 * k));
            const __m256i a23 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(c.lanes.data() + 16 * k + 8));
            t01 = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(lo, a01),
                                     _mm256_permutevar8x32_epi32(lo1, a01), 0xCC);
            t23 = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(lo, a23),
                                     _mm256_permutevar8x32_epi32(lo1, a23), 0xCC);
        } else if (colX[i + 7] >= x0 && colX[i + 7] - x0 <= 14 && x0 + 16 <= width) {
            PickNearTaps(srow + x0, NearTapLanes(colX + i), t01, t23);
        } else {
            const int32_t *at = colX + i;
            t01 = TapPairs(srow + at[0], srow + at[1], srow + at[4], srow + at[5]);
            t23 = TapPairs(srow + at[2], srow + at[3], srow + at[6], srow + at[7]);
        }
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(colW + i));
        const __m256i wx01 = _mm256_unpacklo_epi32(w, w), wx23 = _mm256_unpackhi_epi32(w, w);
        auto across = [&](__m256i t, __m256i wx) {
            return _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(t, zero), _mm256_sub_epi16(c256, wx)),
                                    _mm256_mullo_epi16(_mm256_unpackhi_epi8(t, zero), wx));
        };
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 8 * k), across(t01, wx01));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 8 * k + 4), across(t23, wx23));
        opaque[k] = _mm256_movemask_epi8(_mm256_cmpeq_epi32(
                        _mm256_or_si256(_mm256_and_si256(t01, t23), colourBits), allOnes)) == -1;
    }
}

// The interior blocks [i, i + 8 * blocks) of a row without turn, from the
// kept horizontal passes of its two source rows; blocks that are not opaque
// all through (soft edges) go to AffineBlocksAvx2.
__attribute__((target("avx2"))) void CachedRowAvx2(const AffineRun &r, int width, int height, int &i, int ib,
                                                   int64_t &u, int64_t v)
{
    const int64_t half = 32768;
    const int blocks = (ib - i) / 8;
    TapRows &c = t_tapRows;
    if (c.first != i || c.blocks != blocks)
        c.Reset(i, blocks);
    const int64_t fy = v - half;
    const int y0 = int(fy >> 16);
    if (y0 < 0 || y0 + 1 >= height)
        return;
    if (r.soft && c.softRows > 0 && c.softRows % 16 != 0) {
        ++c.softRows;
        return;
    }
    if (!c.indexed)
        IndexTapsAvx2(c, width, r.colX);
    auto slotOf = [&](int row, int avoid) {
        for (int k = 0; k < TapRows::kSlots; ++k)
            if (c.row[k] == row)
                return k;
        const int k = c.row[0] == avoid ? 1 : c.row[1] == avoid ? 0 : c.next;
        c.next = 1 - k;
        c.row[k] = row;
        HorizontalPassAvx2(c, r.bits + int64_t(row) * r.stride, width, r.colX, r.colW, i, blocks, c.pass[k].data(),
                           c.opaque[k].data());
        return k;
    };
    const int top = slotOf(y0, y0 + 1);
    const int bottom = slotOf(y0 + 1, y0);
    const uint64_t *tp = c.pass[top].data(), *bp = c.pass[bottom].data();
    auto at = [&](const uint64_t *p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)); };
    const uint8_t *to = c.opaque[top].data(), *bo = c.opaque[bottom].data();
    const __m256i zero = _mm256_setzero_si256();
    const __m256i allOnes = _mm256_set1_epi32(-1);
    const __m256i one16 = _mm256_set1_epi16(1);
    const uint32_t ay = uint32_t((fy >> 8) & 0xFF);
    const __m256i wy = _mm256_set1_epi16(short(ay)), sy = _mm256_set1_epi16(short(256 - ay));
    const __m256i fadeWeight = _mm256_set1_epi16(short(r.opaqueWeight));
    const __m256i fadeKeep = _mm256_set1_epi16(short(256 - r.opaqueWeight));
    auto down = [&](__m256i t, __m256i b) {
        const __m256i lx = _mm256_mullo_epi16(t, sy), ly = _mm256_mullo_epi16(b, wy);
        const __m256i hs = _mm256_add_epi16(_mm256_mulhi_epu16(t, sy), _mm256_mulhi_epu16(b, wy));
        const __m256i noCarry = _mm256_cmpeq_epi16(_mm256_subs_epu16(ly, _mm256_xor_si256(lx, allOnes)), zero);
        return _mm256_add_epi16(hs, _mm256_andnot_si256(noCarry, one16));
    };
    uint32_t *const drow = r.drow;
    const int start = i;
    // A frame-sized draw goes past the cache: stores that would first read
    // each line cost a third of the frame's memory traffic.
    const bool stream = r.large && !r.fade && !r.premul && (reinterpret_cast<uintptr_t>(drow + start) & 31) == 0;
    const __m256i masterPlus = _mm256_set1_epi16(short(r.masterAlpha + 1));
    if (r.soft) {
        bool any = false;
        for (int k = 0; k < blocks && !any; ++k)
            any = to[k] && bo[k];
        if (!any) {
            ++c.softRows;
            return;
        }
        c.softRows = 0;
    }
    for (int k = 0; k < blocks;) {
        if (r.soft && !(to[k] && bo[k])) {
            // A run of soft blocks: the general loop, from its own position.
            int e = k + 1;
            while (e < blocks && !(to[e] && bo[e]))
                ++e;
            int j = start + 8 * k;
            int64_t uj = u + int64_t(8 * k) * r.dux, vj = v;
            AffineBlocksAvx2(r, j, start + 8 * e, uj, vj);
            k = e;
            continue;
        }
        __m256i r01 = down(at(tp + 8 * k), at(bp + 8 * k)), r23 = down(at(tp + 8 * k + 4), at(bp + 8 * k + 4));
        uint32_t *out = drow + start + 8 * k;
        if (r.premul)
            OverAvx2(r01, r23, out, masterPlus, r.masterAlpha < 255);
        else if (r.fade)
            FadeOver(r01, r23, out, fadeWeight, fadeKeep);
        if (stream)
            _mm256_stream_si256(reinterpret_cast<__m256i *>(out), _mm256_packus_epi16(r01, r23));
        else
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), _mm256_packus_epi16(r01, r23));
        ++k;
    }
    if (stream)
        _mm_sfence();
    i = start + 8 * blocks;
    u += int64_t(8 * blocks) * r.dux;
}

#pragma GCC pop_options

bool CpuHasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

bool g_affineAvx2 = CpuHasAvx2();

} // namespace

bool UseAffineAvx2(bool on)
{
    g_affineAvx2 = on && CpuHasAvx2();
    return g_affineAvx2;
}
#else
bool UseAffineAvx2(bool)
{
    return false;
}
#endif

Rect TBitmap32::transformedBounds(const QTransform &srcToDst) const
{
    if (isEmpty() || !srcToDst.isInvertible() || !srcToDst.inverted().isAffine())
        return Rect();
    if (drawMode_ == DrawMode::Blend && masterAlpha_ == 0)
        return Rect();
    // The transformed source bounds, one pixel wider for soft edges.
    const QRectF mapped = srcToDst.mapRect(QRectF(0, 0, width_, height_));
    if (!(std::abs(mapped.left()) < 1e7 && std::abs(mapped.right()) < 1e7 && std::abs(mapped.top()) < 1e7 &&
          std::abs(mapped.bottom()) < 1e7))
        return Rect();
    return Rect(int(std::floor(mapped.left())) - 1, int(std::floor(mapped.top())) - 1, int(std::ceil(mapped.right())) + 1,
                int(std::ceil(mapped.bottom())) + 1);
}

Rect TBitmap32::transformedCover(const QTransform &srcToDst, const Rect &opaqueSource) const
{
    const Rect src = opaqueSource.intersected(boundsRect());
    if (src.width() < 2 || src.height() < 2 || filter_ != StretchFilter::Linear ||
        (drawMode_ == DrawMode::Blend && masterAlpha_ < 255) || srcToDst.type() > QTransform::TxScale ||
        transformedBounds(srcToDst).isEmpty())
        return Rect();
    // A pixel's taps lie in the rectangle when its centre maps between the
    // outer tap centres; the margin covers the fixed-point stepping of the
    // source position along a row (under 1/65536 a pixel per step).
    constexpr double kMargin = 1.0 / 8;
    const QRectF taps(src.left + 0.5 + kMargin, src.top + 0.5 + kMargin, src.width() - 1 - 2 * kMargin,
                      src.height() - 1 - 2 * kMargin);
    const QRectF mapped = srcToDst.mapRect(taps);
    const Rect cover(int(std::ceil(mapped.left() - 0.5)), int(std::ceil(mapped.top() - 0.5)),
                     int(std::floor(mapped.right() - 0.5)) + 1, int(std::floor(mapped.bottom() - 0.5)) + 1);
    return cover.isEmpty() ? Rect() : cover;
}

bool TBitmap32::isOpaque(const Rect &r) const
{
    const Rect c = r.intersected(boundsRect());
    for (int y = c.top; y < c.bottom; ++y) {
        const uint32_t *row = scanLine(y);
        uint32_t all = 0xFF000000u;
        for (int x = c.left; x < c.right; ++x)
            all &= row[x];
        if (all < 0xFF000000u)
            return false;
    }
    return true;
}

void TBitmap32::drawTransformed(TBitmap32 &dst, const QTransform &srcToDst) const
{
    drawTransformed(dst, srcToDst, dst.boundsRect());
}

void TBitmap32::drawTransformed(TBitmap32 &dst, const QTransform &srcToDst, const Rect &clip) const
{
    if (dst.isEmpty())
        return;
    const bool linear = filter_ == StretchFilter::Linear;
    // A premultiplied picture is filtered like an opaque one, all four
    // channels alike, and laid over the frame; a straight one with alpha
    // weighs each tap's colour by its alpha.
    const bool premul = linear && drawMode_ == DrawMode::Blend && premultiplied_;
    const bool soft = linear && drawMode_ == DrawMode::Blend && !premul;
    const Rect area = transformedBounds(srcToDst).intersected(dst.boundsRect()).intersected(clip);
    if (area.isEmpty())
        return;
    const QTransform inv = srcToDst.inverted();
    // Source coordinates of destination pixel centres advance linearly along a
    // row; they are walked in 16.16 fixed point.
    constexpr double kOne = 65536.0;
    const int64_t dux = std::llround(inv.m11() * kOne), dvx = std::llround(inv.m12() * kOne);
    const int64_t w16 = int64_t(width_) << 16, h16 = int64_t(height_) << 16;
    const int n = area.width();

    // Edge and translucent pixels: bilinear with alpha weighting; with soft edges
    // pixels outside count as transparent, opaque drawing clamps to the edge.
    auto slowSample = [&](int64_t u, int64_t v) -> uint32_t {
        const int64_t fx = u - 32768, fy = v - 32768;
        const int x0 = int(fx >> 16), y0 = int(fy >> 16);
        const int ax = int((fx >> 8) & 0xFF), ay = int((fy >> 8) & 0xFF);
        if (premul) {
            // Outside the picture is transparent: premultiplied, all zero.
            uint32_t p[4];
            for (int k = 0; k < 4; ++k) {
                const int sx = x0 + (k & 1), sy = y0 + (k >> 1);
                p[k] = sx < 0 || sy < 0 || sx >= width_ || sy >= height_ ? 0u : scanLine(sy)[sx];
            }
            return Bilinear(p[0], p[1], p[2], p[3], uint32_t(ax), uint32_t(ay));
        }
        const int wts[4] = {(256 - ax) * (256 - ay), ax * (256 - ay), (256 - ax) * ay, ax * ay};
        int64_t ca = 0, cw = 0, cr = 0, cg = 0, cb = 0;
        for (int k = 0; k < 4; ++k) {
            int sx = x0 + (k & 1), sy = y0 + (k >> 1);
            if (sx < 0 || sy < 0 || sx >= width_ || sy >= height_) {
                if (soft)
                    continue;
                sx = std::clamp(sx, 0, width_ - 1);
                sy = std::clamp(sy, 0, height_ - 1);
            }
            const uint32_t p = scanLine(sy)[sx];
            ca += int64_t(p >> 24) * wts[k];
            const int64_t a = int64_t(soft ? (p >> 24) : 255) * wts[k];
            cw += a;
            cr += a * ((p >> 16) & 0xFF);
            cg += a * ((p >> 8) & 0xFF);
            cb += a * (p & 0xFF);
        }
        if (cw <= 0)
            return 0;
        // Rounded c / cw for three channels: a multiply by the reciprocal, then
        // a one-step correction makes it the exact integer quotient without
        // three 64-bit divisions (the operands stay far below 2^53).
        const double inv = 1.0 / double(cw);
        auto chan = [cw, inv](int64_t c) {
            const int64_t num = c + cw / 2;
            int64_t q = int64_t(double(num) * inv);
            if (q * cw > num)
                --q;
            else if ((q + 1) * cw <= num)
                ++q;
            return uint32_t(std::clamp<int64_t>(q, 0, 255));
        };
        return (uint32_t(std::clamp<int64_t>((ca + 32768) >> 16, 0, 255)) << 24) | (chan(cr) << 16) |
               (chan(cg) << 8) | chan(cb);
    };

    // The pixels of a row whose source point lies in a box form one run, the
    // source point moving on a straight line: find it from a generous estimate,
    // shrunk until both ends pass the exact test.
    auto run = [n, dux, dvx](int64_t u0, int64_t v0, int64_t ulo, int64_t uhi, int64_t vlo, int64_t vhi, int &a,
                             int &b) {
        double lo = 0, hi = n;
        auto axis = [&](int64_t p0, int64_t d, int64_t plo, int64_t phi) {
            if (d == 0) {
                if (p0 < plo || p0 >= phi)
                    lo = 1, hi = 0;
                return;
            }
            double t1 = double(plo - p0) / double(d), t2 = double(phi - p0) / double(d);
            if (d < 0)
                std::swap(t1, t2);
            lo = std::max(lo, std::ceil(t1) - 1);
            hi = std::min(hi, std::floor(t2) + 2);
        };
        axis(u0, dux, ulo, uhi);
        axis(v0, dvx, vlo, vhi);
        a = int(std::clamp(lo, 0.0, double(n)));
        b = std::max(a, int(std::clamp(hi, 0.0, double(n))));
        auto inside = [&](int i) {
            const int64_t u = u0 + i * dux, v = v0 + i * dvx;
            return u >= ulo && u < uhi && v >= vlo && v < vhi;
        };
        while (a < b && !inside(a))
            ++a;
        while (b > a && !inside(b - 1))
            --b;
    };
    const int64_t half = 32768;
    const int64_t edge = soft || premul ? half : 0;
    // The linear filter writes straight into the frame, blending as it goes with
    // the same arithmetic as CombineRow. Filtered pixels of an opaque
    // neighbourhood come out opaque, so their weight is one constant per call.
    const bool blend = drawMode_ == DrawMode::Blend;
    const bool fade = blend && masterAlpha_ < 255;
    const uint32_t opaqueWeight = MasterWeight(255, masterAlpha_);
    const uint32_t *const bits = pixels_.get();
    const int64_t stride = width_;

#ifdef GB_HAVE_AVX2_PATH
    // A draw without turn or shear (a zoom or a move) samples the same source
    // columns on every row: their taps and weights are worked out once here.
    const bool columnTable = linear && g_affineAvx2 && dvx == 0 && inv.m21() == 0 && n >= 8;
    int64_t colU0 = 0;
    if (columnTable) {
        colU0 = std::llround(inv.map(QPointF(area.left + 0.5, area.top + 0.5)).x() * kOne);
        t_colX.resize(size_t(n));
        t_colW.resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            const int64_t fx = colU0 + i * dux - 32768;
            const uint32_t w = uint32_t((fx >> 8) & 0xFF);
            t_colX[size_t(i)] = int32_t(fx >> 16);
            t_colW[size_t(i)] = w | (w << 16);
        }
    }
#endif
    // Every row is worked out from its own y alone, so the rows may be
    // shared between two threads; the column table is only read.
#ifdef GB_HAVE_AVX2_PATH
    const int32_t *const colX = columnTable ? t_colX.data() : nullptr;
    const uint32_t *const colW = columnTable ? t_colW.data() : nullptr;
#endif
    SplitRows(area.top, area.bottom, int64_t(n) * area.height(), [&](int rowsBegin, int rowsEnd) {
    t_row.resize(size_t(n));
#ifdef GB_HAVE_AVX2_PATH
    // Kept passes belong to the last draw's picture and columns.
    t_tapRows.Forget();
#endif
    for (int y = rowsBegin; y < rowsEnd; ++y) {
        const QPointF start = inv.map(QPointF(area.left + 0.5, y + 0.5));
        const int64_t u0 = std::llround(start.x() * kOne), v0 = std::llround(start.y() * kOne);
        int a = 0, b = 0;
        run(u0, v0, -edge, w16 + edge, -edge, h16 + edge, a, b);
        if (a >= b)
            continue;
        uint32_t *const drow = dst.scanLine(y) + area.left;
        if (!linear) {
            uint32_t *const o = blend ? t_row.data() : drow;
            int64_t u = u0 + a * dux, v = v0 + a * dvx;
            for (int i = a; i < b; ++i, u += dux, v += dvx)
                o[i] = bits[(v >> 16) * stride + (u >> 16)];
            if (blend)
                CombineRow(drow + a, o + a, b - a, drawMode_, masterAlpha_);
            continue;
        }
        auto put = [&](int i, uint32_t p) {
            drow[i] = premul  ? OverPremultiplied(p, drow[i], masterAlpha_)
                      : blend ? BlendPixel(p, drow[i], MasterWeight(p >> 24, masterAlpha_))
                              : p;
        };
        // One interior pixel: all four neighbours inside the picture.
        auto interior = [&](int i, int64_t u, int64_t v) {
            const int64_t fx = u - half, fy = v - half;
            const uint32_t *r0 = bits + (fy >> 16) * stride + (fx >> 16);
            const uint32_t *r1 = r0 + stride;
            const uint32_t p00 = r0[0], p01 = r0[1], p10 = r1[0], p11 = r1[1];
            const uint32_t ax = uint32_t((fx >> 8) & 0xFF), ay = uint32_t((fy >> 8) & 0xFF);
            if (soft && (p00 & p01 & p10 & p11) < 0xFF000000u) {
                // Wholly transparent neighbourhoods (the outside of a mask) give 0
                // without the weighted sums.
                put(i, (p00 | p01 | p10 | p11) < 0x01000000u ? 0u : SoftBilinear(p00, p01, p10, p11, ax, ay));
                return;
            }
            put(i, Bilinear(p00, p01, p10, p11, ax, ay));
        };
        int ia = 0, ib = 0;
        run(u0, v0, half, (w16 - 65536) + half, half, (h16 - 65536) + half, ia, ib);
        ia = std::clamp(ia, a, b);
        ib = std::clamp(ib, ia, b);
        int64_t u = u0 + a * dux, v = v0 + a * dvx;
        int i = a;
        for (; i < ia; ++i, u += dux, v += dvx)
            put(i, slowSample(u, v));
#ifdef GB_HAVE_AVX2_PATH
        if (g_affineAvx2 && ib - i >= 8) {
            const AffineRun r{bits, stride, dux, dvx, drow, soft, fade, opaqueWeight, masterAlpha_,
                              width_ < 32768 && height_ < 32768, columnTable && u0 == colU0 ? colX : nullptr,
                              columnTable && u0 == colU0 ? colW : nullptr,
                              int64_t(n) * area.height() >= kRowSplitMinPixels, premul};
            if (r.colX && dux > 0) {
                // Blocks that start on 32 bytes of the frame are stored past
                // the cache (only frame-sized draws that do not read the frame).
                if (r.large && !r.fade && !r.premul)
                    for (; i < ib && (reinterpret_cast<uintptr_t>(drow + i) & 31) != 0; ++i, u += dux)
                        interior(i, u, v);
                if (ib - i >= 8)
                    CachedRowAvx2(r, width_, height_, i, ib, u, v);
            }
            if (ib - i >= 8)
                AffineBlocksAvx2(r, i, ib, u, v);
        }
#endif
#ifdef __SSE2__
        if (ib - i >= 4) {
            // Four pixels at a time, the same arithmetic as Bilinear in 16-bit
            // lanes. The weights are bits 8..15 of the fixed-point position, which
            // 32-bit lanes carry exactly.
            const __m128i zero = _mm_setzero_si128();
            const __m128i c256 = _mm_set1_epi16(256);
            const __m128i byteMask = _mm_set1_epi32(0xFF);
            const __m128i colourBits = _mm_set1_epi32(0x00FFFFFF);
            const __m128i allOnes = _mm_set1_epi32(-1);
            const __m128i one16 = _mm_set1_epi16(1);
            const __m128i fadeWeight = _mm_set1_epi16(short(opaqueWeight));
            const __m128i fadeKeep = _mm_set1_epi16(short(256 - opaqueWeight));
            auto lanes = [](int64_t p, int64_t d) {
                return _mm_setr_epi32(int32_t(uint32_t(p)), int32_t(uint32_t(p + d)), int32_t(uint32_t(p + 2 * d)),
                                      int32_t(uint32_t(p + 3 * d)));
            };
            auto weights = [&](__m128i f, __m128i &w01, __m128i &w23) {
                __m128i t = _mm_and_si128(_mm_srli_epi32(f, 8), byteMask);
                t = _mm_or_si128(t, _mm_slli_epi32(t, 16));
                w01 = _mm_unpacklo_epi32(t, t);
                w23 = _mm_unpackhi_epi32(t, t);
            };
            // Two pixels: t holds their top-left and top-right taps, b the bottom
            // ones. The row sums (below 65281) fit 16 bits; the column pass needs
            // the high word of top * sy + bot * wy, taken from the two high
            // product halves plus the carry out of the two low ones
            // (lo1 + lo2 > 65535 exactly when lo2 exceeds ~lo1).
            auto lerp2 = [&](__m128i t, __m128i b, __m128i wx, __m128i wy) {
                const __m128i sx = _mm_sub_epi16(c256, wx), sy = _mm_sub_epi16(c256, wy);
                const __m128i top = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), sx),
                                                  _mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), wx));
                const __m128i bot = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), sx),
                                                  _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), wx));
                const __m128i lx = _mm_mullo_epi16(top, sy), ly = _mm_mullo_epi16(bot, wy);
                const __m128i hs = _mm_add_epi16(_mm_mulhi_epu16(top, sy), _mm_mulhi_epu16(bot, wy));
                const __m128i noCarry = _mm_cmpeq_epi16(_mm_subs_epu16(ly, _mm_xor_si128(lx, allOnes)), zero);
                return _mm_add_epi16(hs, _mm_andnot_si128(noCarry, one16));
            };
            auto tap = [&](int64_t uu, int64_t vv) { return bits + ((vv - half) >> 16) * stride + ((uu - half) >> 16); };
            // Four pixels of a soft edge: SoftBilinear one pixel a lane (the same
            // float operations in the same order, so the same results), the plain
            // filter where all four taps are opaque, then each blended into the
            // frame by its alpha and the master alpha as BlendPixel does.
            const __m128i masterPlusOne = _mm_set1_epi32(int32_t(masterAlpha_) + 1);
            const __m128i c255 = _mm_set1_epi32(255);
            auto softBlock = [&](__m128i t01, __m128i b01, __m128i t23, __m128i b23, __m128i fxv, __m128i fyv,
                                 uint32_t *out) {
                // A pair holds the left taps of its two pixels, then their right taps.
                const __m128i p00 = _mm_unpacklo_epi64(t01, t23), p01 = _mm_unpackhi_epi64(t01, t23);
                const __m128i p10 = _mm_unpacklo_epi64(b01, b23), p11 = _mm_unpackhi_epi64(b01, b23);
                const __m128 ax = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(fxv, 8), byteMask));
                const __m128 ay = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(fyv, 8), byteMask));
                const __m128 sx = _mm_sub_ps(_mm_set1_ps(256.0f), ax), sy = _mm_sub_ps(_mm_set1_ps(256.0f), ay);
                // Integer products below 2^24: exact in single precision.
                auto alphaWeight = [](__m128i p, __m128 wx, __m128 wy) {
                    return _mm_mul_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(p, 24)), wx), wy);
                };
                const __m128 aw0 = alphaWeight(p00, sx, sy), aw1 = alphaWeight(p01, ax, sy);
                const __m128 aw2 = alphaWeight(p10, sx, ay), aw3 = alphaWeight(p11, ax, ay);
                const __m128 ca = _mm_add_ps(_mm_add_ps(_mm_add_ps(aw0, aw1), aw2), aw3);
                const __m128 inv = _mm_div_ps(_mm_set1_ps(1.0f), ca);
                auto channel = [&](int shift) {
                    auto c = [&](__m128i p) {
                        return _mm_cvtepi32_ps(_mm_and_si128(_mm_srl_epi32(p, _mm_cvtsi32_si128(shift)), byteMask));
                    };
                    __m128 acc = _mm_mul_ps(c(p00), aw0);
                    acc = _mm_add_ps(acc, _mm_mul_ps(c(p01), aw1));
                    acc = _mm_add_ps(acc, _mm_mul_ps(c(p10), aw2));
                    acc = _mm_add_ps(acc, _mm_mul_ps(c(p11), aw3));
                    const __m128i q = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(acc, inv), _mm_set1_ps(0.5f)));
                    // Never above 255 (a weighted mean of bytes), never below 0.
                    return _mm_and_si128(q, byteMask);
                };
                const __m128i alpha = _mm_srli_epi32(_mm_add_epi32(_mm_cvttps_epi32(ca), _mm_set1_epi32(32768)), 16);
                __m128i softPx = _mm_or_si128(_mm_or_si128(channel(0), _mm_slli_epi32(channel(8), 8)),
                                              _mm_or_si128(_mm_slli_epi32(channel(16), 16), _mm_slli_epi32(alpha, 24)));
                // No weight at all (transparent taps): nothing is drawn.
                softPx = _mm_andnot_si128(_mm_castps_si128(_mm_cmpeq_ps(ca, _mm_setzero_ps())), softPx);
                const __m128i opaque = _mm_cmpeq_epi32(
                    _mm_or_si128(_mm_and_si128(_mm_and_si128(p00, p01), _mm_and_si128(p10, p11)), colourBits), allOnes);
                __m128i px = softPx;
                if (_mm_movemask_epi8(opaque) != 0) {
                    __m128i wx01, wx23, wy01, wy23;
                    weights(fxv, wx01, wx23);
                    weights(fyv, wy01, wy23);
                    const __m128i plain = _mm_packus_epi16(lerp2(t01, b01, wx01, wy01), lerp2(t23, b23, wx23, wy23));
                    px = _mm_or_si128(_mm_and_si128(opaque, plain), _mm_andnot_si128(opaque, softPx));
                }
                // Weight = MasterWeight(alpha, master); 255 takes the source as is.
                __m128i w = _mm_srli_epi32(px, 24);
                if (fade)
                    w = _mm_srli_epi32(_mm_mullo_epi16(w, masterPlusOne), 8);
                w = _mm_sub_epi32(w, _mm_cmpeq_epi32(w, c255));
                const __m128i w16 = _mm_packs_epi32(w, w);
                const __m128i wPairs = _mm_unpacklo_epi16(w16, w16);
                const __m128i wlo = _mm_unpacklo_epi32(wPairs, wPairs), whi = _mm_unpackhi_epi32(wPairs, wPairs);
                const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(out));
                auto mix = [&](__m128i f, __m128i b, __m128i wt) {
                    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(f, wt), _mm_mullo_epi16(b, _mm_sub_epi16(c256, wt))),
                                          8);
                };
                const __m128i lo = mix(_mm_unpacklo_epi8(px, zero), _mm_unpacklo_epi8(d, zero), wlo);
                const __m128i hi = mix(_mm_unpackhi_epi8(px, zero), _mm_unpackhi_epi8(d, zero), whi);
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(lo, hi));
            };
            // Without a turn the source row is the same along the whole
            // destination row: a copy of the loop with that known lets the
            // row offset and vertical weights be computed once.
            auto blocks = [&](auto noTurn) {
                const int64_t dv = decltype(noTurn)::value ? 0 : dvx;
                __m128i fxv = lanes(u - half, dux), fyv = lanes(v - half, dv);
                const __m128i stepX = _mm_set1_epi32(int32_t(uint32_t(4 * dux)));
                const __m128i stepY = _mm_set1_epi32(int32_t(uint32_t(4 * dv)));
                for (; i + 4 <= ib; i += 4) {
                    const uint32_t *q0 = tap(u, v), *q1 = tap(u + dux, v + dv);
                    const uint32_t *q2 = tap(u + 2 * dux, v + 2 * dv), *q3 = tap(u + 3 * dux, v + 3 * dv);
                    auto pair = [](const uint32_t *p, const uint32_t *q) {
                        return _mm_unpacklo_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)),
                                                  _mm_loadl_epi64(reinterpret_cast<const __m128i *>(q)));
                    };
                    const __m128i t01 = pair(q0, q1), b01 = pair(q0 + stride, q1 + stride);
                    const __m128i t23 = pair(q2, q3), b23 = pair(q2 + stride, q3 + stride);
                    bool fast = true;
                    if (soft) {
                        const __m128i all = _mm_and_si128(_mm_and_si128(t01, b01), _mm_and_si128(t23, b23));
                        fast = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(all, colourBits), allOnes)) == 0xFFFF;
                        const __m128i any = _mm_or_si128(_mm_or_si128(t01, b01), _mm_or_si128(t23, b23));
                        if (!fast && _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_andnot_si128(colourBits, any), zero)) ==
                                         0xFFFF) {
                            // All sixteen taps transparent: blending four transparent
                            // results leaves the frame as it is.
                            u += 4 * dux;
                            v += 4 * dv;
                            fxv = _mm_add_epi32(fxv, stepX);
                            fyv = _mm_add_epi32(fyv, stepY);
                            continue;
                        }
                    }
                    if (fast) {
                        __m128i wx01, wx23, wy01, wy23;
                        weights(fxv, wx01, wx23);
                        weights(fyv, wy01, wy23);
                        __m128i r01 = lerp2(t01, b01, wx01, wy01), r23 = lerp2(t23, b23, wx23, wy23);
                        if (premul) {
                            // Laid over the frame as OverPremultiplied does.
                            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(drow + i));
                            const __m128i c255 = _mm_set1_epi16(255), c128 = _mm_set1_epi16(128);
                            const __m128i plus = _mm_set1_epi16(short(masterAlpha_ + 1));
                            auto over = [&](__m128i &r, __m128i b) {
                                if (fade)
                                    r = _mm_srli_epi16(_mm_mullo_epi16(r, plus), 8);
                                const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(r, 0xFF), 0xFF);
                                const __m128i t = _mm_add_epi16(_mm_mullo_epi16(b, _mm_sub_epi16(c255, a)), c128);
                                r = _mm_add_epi16(r, _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8));
                            };
                            over(r01, _mm_unpacklo_epi8(d, zero));
                            over(r23, _mm_unpackhi_epi8(d, zero));
                        } else if (fade) {
                            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(drow + i));
                            r01 = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(r01, fadeWeight),
                                                               _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), fadeKeep)),
                                                 8);
                            r23 = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(r23, fadeWeight),
                                                               _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), fadeKeep)),
                                                 8);
                        }
                        _mm_storeu_si128(reinterpret_cast<__m128i *>(drow + i), _mm_packus_epi16(r01, r23));
                    } else {
                        softBlock(t01, b01, t23, b23, fxv, fyv, drow + i);
                    }
                    u += 4 * dux;
                    v += 4 * dv;
                    fxv = _mm_add_epi32(fxv, stepX);
                    fyv = _mm_add_epi32(fyv, stepY);
                }
            };
            if (dvx == 0)
                blocks(std::true_type());
            else
                blocks(std::false_type());
        }
#endif
        for (; i < ib; ++i, u += dux, v += dvx)
            interior(i, u, v);
        for (; i < b; ++i, u += dux, v += dvx)
            put(i, slowSample(u, v));
    }
    });
}

} // namespace gb
