#include "display/gif_animator.h"

#include <QImageReader>

#include <algorithm>
#include <array>
#include <cstring>

namespace gb {
namespace {

constexpr int kMaxCodes = 4096;  // LZW codes are at most 12 bits

int Le16(const uint8_t *p) { return p[0] | (p[1] << 8); }

bool Fail(QString *error, const char *why)
{
    if (error)
        *error = QString::fromLatin1(why);
    return false;
}

// Steps over a chain of data sub-blocks starting at pos; false when the data
// ends before the chain's terminator.
bool SkipSubBlocks(const uint8_t *p, qsizetype n, qsizetype &pos)
{
    while (pos < n) {
        const int size = p[pos++];
        if (size == 0)
            return true;
        pos += size;
    }
    pos = n;
    return false;
}

// Takes a frame's pixel indices in stream order and writes them onto the
// canvas: rows by the interlace passes, clipped to the screen, transparent
// indices left out. Reports when no further pixel can land on the screen.
class TFrameWriter {
public:
    TFrameWriter(TBitmap32 &canvas, const TGifFrameInfo &f, const std::array<uint32_t, 256> &colors)
        : canvas_(canvas), f_(f), colors_(colors), visibleWidth_(std::clamp(canvas.width() - f.Left, 0, f.Width))
    {
        pass_ = f.Interlaced ? 0 : kPlain;
        done_ = f.Width <= 0 || f.Height <= 0 || visibleWidth_ == 0 || f.Top >= canvas.height();
    }
    bool Done() const { return done_; }
    int64_t Written() const { return written_; }

    // Whether any of the next len pixels lands on the screen. A string that
    // does not is stepped over without being spelled out: a frame claiming a
    // huge rectangle over a small screen costs its codes, not its pixels.
    bool Touches(int len) const
    {
        int x = x_, row = row_, pass = pass_;
        while (len > 0) {
            if (f_.Top + row < canvas_.height() && x < visibleWidth_)
                return true;
            const int n = std::min(len, f_.Width - x);
            len -= n;
            x += n;
            if (x == f_.Width) {
                x = 0;
                if (!Step(row, pass))
                    return false;
            }
        }
        return false;
    }

    // Writes len indices, or steps over them when s is null; false once the
    // frame is full or nothing more can show.
    bool Put(const uint8_t *s, int len)
    {
        while (len > 0 && !done_) {
            const int n = std::min(len, f_.Width - x_);
            const int y = f_.Top + row_;
            if (s && y < canvas_.height() && x_ < visibleWidth_) {
                uint32_t *line = canvas_.scanLine(y) + f_.Left;
                const int end = std::min(x_ + n, visibleWidth_);
                for (int x = x_; x < end; ++x) {
                    const uint8_t index = s[x - x_];
                    if (index != f_.Transparent)
                        line[x] = colors_[index];
                }
            }
            written_ += n;
            x_ += n;
            if (s)
                s += n;
            len -= n;
            if (x_ == f_.Width) {
                x_ = 0;
                done_ = !Step(row_, pass_);
            }
        }
        return !done_;
    }

private:
    static constexpr int kPlain = 4;
    static constexpr int kPassStart[4] = {0, 4, 2, 1};
    static constexpr int kPassStep[4] = {8, 8, 4, 2};

    // The row after row in stream order; false when no further row can show.
    bool Step(int &row, int &pass) const
    {
        if (pass == kPlain) {
            ++row;
            // Rows only go down: past the screen's bottom nothing more shows.
            return row < f_.Height && f_.Top + row < canvas_.height();
        }
        row += kPassStep[pass];
        while (row >= f_.Height) {
            if (++pass == 4)
                return false;
            row = kPassStart[pass];
        }
        // Rows off the screen in earlier passes still take their place in the
        // stream; only the last pass can stop at the screen's bottom.
        return !(pass == 3 && f_.Top + row >= canvas_.height());
    }

    TBitmap32 &canvas_;
    const TGifFrameInfo &f_;
    const std::array<uint32_t, 256> &colors_;
    const int visibleWidth_;
    int pass_ = 0;
    int row_ = 0;
    int x_ = 0;
    int64_t written_ = 0;
    bool done_ = false;
};

// Reads LZW codes of a growing width from the frame's chain of sub-blocks.
class TCodeReader {
public:
    TCodeReader(const uint8_t *p, qsizetype n, qsizetype pos) : p_(p), n_(n), pos_(pos) {}
    // The next code, or -1 at the end of the data.
    int Next(int width)
    {
        while (bits_ < width) {
            if (blockLeft_ == 0) {
                if (pos_ >= n_ || p_[pos_] == 0)
                    return -1;
                blockLeft_ = p_[pos_++];
            }
            if (pos_ >= n_)
                return -1;
            acc_ |= uint32_t(p_[pos_++]) << bits_;
            bits_ += 8;
            --blockLeft_;
        }
        const int code = static_cast<int>(acc_ & ((1u << width) - 1));
        acc_ >>= width;
        bits_ -= width;
        return code;
    }

private:
    const uint8_t *p_;
    qsizetype n_;
    qsizetype pos_;
    int blockLeft_ = 0;
    uint32_t acc_ = 0;
    int bits_ = 0;
};

} // namespace

bool TGifAnimator::Load(const QByteArray &data, QString *error)
{
    Clear();
    data_ = data;
    if (!Parse(error))
        return Clear(), false;
    Restart();
    if (!Advance())
        return Clear(), Fail(error, "corrupt GIF image data");
    return true;
}

void TGifAnimator::Clear()
{
    data_.clear();
    frames_.clear();
    globalPalette_ = -1;
    globalPaletteSize_ = 0;
    loops_ = false;
    canvas_ = TBitmap32();
    saved_.clear();
    savedRect_ = Rect();
    currentIndex_ = -1;
}

bool TGifAnimator::Parse(QString *error)
{
    const auto *p = reinterpret_cast<const uint8_t *>(data_.constData());
    const qsizetype n = data_.size();
    if (n < 13 || (std::memcmp(p, "GIF87a", 6) != 0 && std::memcmp(p, "GIF89a", 6) != 0))
        return Fail(error, "not a GIF");
    int width = Le16(p + 6), height = Le16(p + 8);
    qsizetype pos = 13;
    if (p[10] & 0x80) {
        globalPaletteSize_ = 2 << (p[10] & 7);
        if (pos + 3 * globalPaletteSize_ > n)
            return Fail(error, "truncated GIF colour table");
        globalPalette_ = pos;
        pos += 3 * globalPaletteSize_;
    }
    // A graphic control extension describes the one image that follows it;
    // the delay carries over, as it always has here, to an image without one.
    TGifDisposal disposal = TGifDisposal::None;
    int transparent = -1;
    int delayMs = 100;
    while (pos < n) {
        const uint8_t introducer = p[pos++];
        if (introducer == 0x21) {
            if (pos >= n)
                break;
            const uint8_t label = p[pos++];
            const int size = pos < n ? p[pos] : 0;
            if (label == 0xF9 && size >= 1 && pos + 1 + size <= n) {
                const uint8_t *b = p + pos + 1;
                const int method = (b[0] >> 2) & 7;
                disposal = method <= 3 ? static_cast<TGifDisposal>(method) : TGifDisposal::None;
                const int delay = size >= 3 ? Le16(b + 1) : 1;
                delayMs = (delay < 2 ? 10 : delay) * 10;
                transparent = (b[0] & 1) && size >= 4 ? b[3] : -1;
            } else if (label == 0xFF && size >= 8 && pos + 1 + size <= n &&
                       std::memcmp(p + pos + 1, "NETSCAPE", 8) == 0) {
                const qsizetype next = pos + 1 + size;
                loops_ = loops_ || (next < n && p[next] != 0);
            }
            if (!SkipSubBlocks(p, n, pos))
                break;
        } else if (introducer == 0x2C) {
            if (pos + 9 > n)
                break;
            TGifFrameInfo f;
            f.Left = Le16(p + pos);
            f.Top = Le16(p + pos + 2);
            f.Width = Le16(p + pos + 4);
            f.Height = Le16(p + pos + 6);
            const uint8_t flags = p[pos + 8];
            f.Interlaced = flags & 0x40;
            pos += 9;
            f.Disposal = disposal;
            f.Transparent = transparent;
            f.DelayMs = delayMs;
            disposal = TGifDisposal::None;
            transparent = -1;
            // A frame cut short still counts and shows what it has; one cut
            // before its data shows nothing (code size 0 is no valid size).
            f.DataOffset = n;
            const int paletteSize = flags & 0x80 ? 2 << (flags & 7) : 0;
            if (pos + 3 * paletteSize >= n) {
                frames_.push_back(f);
                break;
            }
            if (paletteSize > 0) {
                f.PaletteOffset = pos;
                f.PaletteSize = paletteSize;
                pos += 3 * paletteSize;
            }
            f.CodeSize = p[pos++];
            f.DataOffset = pos;
            frames_.push_back(f);
            if (!SkipSubBlocks(p, n, pos))
                break;
        } else {
            // The trailer, or bytes that are no block: what came before stands.
            break;
        }
    }
    if (frames_.empty()) {
        // A screen without images is shown empty, as browsers do.
        if (width == 0 || height == 0)
            return Fail(error, "GIF without an image");
        frames_.emplace_back();
    }
    // A screen of no size is taken from the first frame, as browsers do.
    if (width == 0)
        width = frames_[0].Left + frames_[0].Width;
    if (height == 0)
        height = frames_[0].Top + frames_[0].Height;
    // The same allocation limit as every other picture format's reader.
    const int64_t limitBytes = int64_t(QImageReader::allocationLimit()) << 20;
    if (width <= 0 || height <= 0 || width > TBitmap32::kMaxSide || height > TBitmap32::kMaxSide ||
        int64_t(width) * height > TBitmap32::kMaxPixels || (limitBytes > 0 && int64_t(width) * height * 4 > limitBytes) ||
        !canvas_.setSize(width, height))
        return Fail(error, "GIF screen too large");
    return true;
}

void TGifAnimator::Restart()
{
    canvas_.clear(0);
    saved_.clear();
    savedRect_ = Rect();
    currentIndex_ = -1;
}

void TGifAnimator::Dispose(const TGifFrameInfo &f)
{
    const Rect r = Rect(f.Left, f.Top, f.Left + f.Width, f.Top + f.Height).intersected(canvas_.boundsRect());
    if (r.isEmpty())
        return;
    if (f.Disposal == TGifDisposal::RestoreBackground) {
        canvas_.fillRect(r, 0);
    } else if (f.Disposal == TGifDisposal::RestorePrevious && r == savedRect_) {
        for (int y = r.top; y < r.bottom; ++y)
            std::memcpy(canvas_.scanLine(y) + r.left, saved_.data() + size_t(y - r.top) * r.width(),
                        size_t(r.width()) * 4);
    }
}

bool TGifAnimator::Advance()
{
    const int next = currentIndex_ + 1;
    if (currentIndex_ >= 0)
        Dispose(frames_[size_t(currentIndex_)]);
    const TGifFrameInfo &f = frames_[size_t(next)];
    if (f.Disposal == TGifDisposal::RestorePrevious) {
        savedRect_ = Rect(f.Left, f.Top, f.Left + f.Width, f.Top + f.Height).intersected(canvas_.boundsRect());
        saved_.clear();
        if (!savedRect_.isEmpty()) {
            saved_.resize(size_t(savedRect_.width()) * savedRect_.height());
            for (int y = savedRect_.top; y < savedRect_.bottom; ++y)
                std::memcpy(saved_.data() + size_t(y - savedRect_.top) * savedRect_.width(),
                            canvas_.scanLine(y) + savedRect_.left, size_t(savedRect_.width()) * 4);
        }
    }
    currentIndex_ = next;
    return Draw(f);
}

bool TGifAnimator::Draw(const TGifFrameInfo &f)
{
    // Indices past the colour table are transparent; a GIF without any table
    // is drawn in greys.
    std::array<uint32_t, 256> colors{};
    const qsizetype paletteAt = f.PaletteOffset >= 0 ? f.PaletteOffset : globalPalette_;
    const int paletteSize = f.PaletteOffset >= 0 ? f.PaletteSize : globalPaletteSize_;
    const auto *p = reinterpret_cast<const uint8_t *>(data_.constData());
    const qsizetype n = data_.size();
    for (int i = 0; i < 256; ++i) {
        if (paletteAt < 0)
            colors[size_t(i)] = 0xFF000000u | uint32_t(i) << 16 | uint32_t(i) << 8 | uint32_t(i);
        else if (i < paletteSize) {
            const uint8_t *c = p + paletteAt + 3 * i;
            colors[size_t(i)] = 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
        }
    }
    TFrameWriter out(canvas_, f, colors);
    if (out.Done())
        return true;
    // Code sizes outside 1..11 leave no room for a code table.
    if (f.CodeSize < 1 || f.CodeSize > 11)
        return false;
    bool corrupt = false;
    const int clear = 1 << f.CodeSize;
    const int end = clear + 1;
    int width = f.CodeSize + 1;
    int next = clear + 2;
    int previous = -1;
    std::array<uint16_t, kMaxCodes> prefix{};
    std::array<uint8_t, kMaxCodes> suffix{};
    std::array<uint8_t, kMaxCodes> first{};
    std::array<uint16_t, kMaxCodes> lengths{};
    for (int i = 0; i < clear; ++i) {
        suffix[size_t(i)] = first[size_t(i)] = static_cast<uint8_t>(i);
        lengths[size_t(i)] = 1;
    }
    std::array<uint8_t, kMaxCodes> string{};
    TCodeReader codes(p, n, f.DataOffset);
    for (;;) {
        const int code = codes.Next(width);
        if (code < 0 || code == end)
            break;
        if (code == clear) {
            width = f.CodeSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (previous < 0) {
            // The first code after a clear must be a single pixel.
            if (code >= clear) {
                corrupt = true;
                break;
            }
            const uint8_t pixel = static_cast<uint8_t>(code);
            if (!out.Put(&pixel, 1))
                break;
            previous = code;
            continue;
        }
        if (code > next) {
            corrupt = true;  // a code not yet defined
            break;
        }
        if (next < kMaxCodes) {
            // The new entry is the previous string plus the first pixel of this
            // one (of the previous one when this code is the entry being made).
            prefix[size_t(next)] = static_cast<uint16_t>(previous);
            suffix[size_t(next)] = code < next ? first[size_t(code)] : first[size_t(previous)];
            first[size_t(next)] = first[size_t(previous)];
            lengths[size_t(next)] = static_cast<uint16_t>(lengths[size_t(previous)] + 1);
            ++next;
            if (next == (1 << width) && width < 12)
                ++width;
        }
        previous = code;
        const int length = lengths[size_t(code)];
        if (!out.Touches(length)) {
            if (!out.Put(nullptr, length))
                break;
            continue;
        }
        // Entries only point at earlier ones, so the chain is shorter than kMaxCodes.
        int at = kMaxCodes;
        int c = code;
        for (; c >= clear; c = prefix[size_t(c)])
            string[size_t(--at)] = suffix[size_t(c)];
        string[size_t(--at)] = static_cast<uint8_t>(c);
        if (!out.Put(string.data() + at, length))
            break;
    }
    return !corrupt || out.Written() > 0;
}

const TBitmap32 *TGifAnimator::Frame(int index)
{
    if (index < 0 || index >= FrameCount())
        return nullptr;
    if (index < currentIndex_)
        Restart();
    while (currentIndex_ < index)
        Advance();
    return &canvas_;
}

int TGifAnimator::Delay(int index) const
{
    return index >= 0 && index < FrameCount() ? frames_[size_t(index)].DelayMs : 0;
}

} // namespace gb
