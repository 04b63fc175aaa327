#include "display/flash_movie.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace gb {

namespace {

constexpr int kHeaderBytes = 8;  // signature, version, file length
constexpr int64_t kChunk = 64 * 1024;

uint32_t U32(const uchar *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t U16(const uchar *p) { return uint16_t(p[0] | (p[1] << 8)); }

bool Fail(QString *why, const QString &text)
{
    if (why)
        *why = text;
    return false;
}

// Bits counted from the most significant bit of the first byte; bits past
// the end read as 0.
class TBitReader {
public:
    TBitReader(const uchar *data, int64_t size) : data_(data), size_(size) {}
    uint32_t Bits(int64_t first, int count) const
    {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i) {
            const int64_t p = first + i;
            const int64_t byte = p >> 3;
            const uint32_t bit = byte < size_ ? (data_[byte] >> (7 - (p & 7))) & 1 : 0;
            v = (v << 1) | bit;
        }
        return v;
    }

private:
    const uchar *data_;
    int64_t size_;
};

// Inflates into out (which already holds the 8 header bytes) until the
// stream ends, the input runs out, or out reaches limit. Output grows with
// what really comes out, never with the claimed length.
bool Cancelled(const std::atomic<bool> *cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

bool InflateBody(const uchar *in, int64_t inSize, QByteArray &out, int64_t limit, QString *why,
                 const std::atomic<bool> *cancel)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return Fail(why, QStringLiteral("zlib could not start"));
    z.next_in = const_cast<uchar *>(in);
    z.avail_in = static_cast<uInt>(std::min<int64_t>(inSize, UINT32_MAX));
    int rc = Z_OK;
    while (rc == Z_OK && out.size() < limit && !Cancelled(cancel)) {
        const int64_t start = out.size();
        const int64_t grow = std::min(kChunk, limit - start);
        out.resize(start + grow);
        z.next_out = reinterpret_cast<uchar *>(out.data() + start);
        z.avail_out = static_cast<uInt>(grow);
        rc = inflate(&z, Z_NO_FLUSH);
        out.resize(start + (grow - z.avail_out));
        if (rc == Z_BUF_ERROR && z.avail_in == 0)
            break;  // the file ends early: keep what it held
    }
    inflateEnd(&z);
    if (Cancelled(cancel))
        return Fail(why, QStringLiteral("cancelled"));
    if (rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR || rc == Z_NEED_DICT)
        return Fail(why, QStringLiteral("corrupt zlib data"));
    return true;
}

// LZMA movies store the LZMA properties (5 bytes) at offset 12 and the raw
// stream from 17; the decoder wants the classic 13-byte header, so it is
// rebuilt with the uncompressed size the movie claims.
bool DecodeLzmaBody(const uchar *file, int64_t size, QByteArray &out, int64_t limit, QString *why,
                    const std::atomic<bool> *cancel)
{
    if (size < 17)
        return Fail(why, QStringLiteral("LZMA header cut short"));
    uchar header[13];
    std::memcpy(header, file + 12, 5);
    const uint64_t body = uint64_t(limit - kHeaderBytes);
    for (int i = 0; i < 8; ++i)
        header[5 + i] = uchar(body >> (8 * i));
    lzma_stream s = LZMA_STREAM_INIT;
    // The dictionary a movie asks for is bounded too.
    if (lzma_alone_decoder(&s, uint64_t(kMaxMovieBytes) * 2) != LZMA_OK)
        return Fail(why, QStringLiteral("LZMA decoder could not start"));
    lzma_ret rc = LZMA_OK;
    const auto feed = [&](const uchar *in, size_t inSize, bool last) {
        s.next_in = in;
        s.avail_in = inSize;
        while (rc == LZMA_OK && out.size() < limit && !Cancelled(cancel)) {
            const int64_t start = out.size();
            const int64_t grow = std::min(kChunk, limit - start);
            out.resize(start + grow);
            s.next_out = reinterpret_cast<uint8_t *>(out.data() + start);
            s.avail_out = static_cast<size_t>(grow);
            rc = lzma_code(&s, last ? LZMA_FINISH : LZMA_RUN);
            out.resize(start + (grow - int64_t(s.avail_out)));
            if (s.avail_in == 0 && (!last || s.avail_out > 0))
                break;
        }
    };
    feed(header, sizeof header, false);
    if (rc == LZMA_OK)
        feed(file + 17, size_t(size - 17), true);
    lzma_end(&s);
    if (Cancelled(cancel))
        return Fail(why, QStringLiteral("cancelled"));
    if (rc == LZMA_OK || rc == LZMA_STREAM_END || rc == LZMA_BUF_ERROR || out.size() >= limit)
        return true;
    return Fail(why, rc == LZMA_MEMLIMIT_ERROR ? QStringLiteral("LZMA dictionary too large")
                                                : QStringLiteral("corrupt LZMA data"));
}

struct TFrameActions {
    bool SendsQuit = false;
    bool Stops = false;
};

// Walks the action records of one DoAction tag: whether they send FSCommand
// "quit" (GetURL with that address, or GetURL2 after the address and target
// were pushed as strings, literally or from the constant pool), and whether
// the frame itself runs the stop action (one inside a function body runs
// only when called).
TFrameActions ScanActions(const uchar *p, int64_t size)
{
    TFrameActions result;
    int64_t bodyEnd = 0;  // end of the function bodies met so far
    const auto isQuit = [](const QByteArray &url) {
        return url.trimmed().compare("FSCommand:quit", Qt::CaseInsensitive) == 0;
    };
    const auto cString = [](const uchar *s, int64_t n, int64_t &pos, QByteArray &out) {
        const int64_t start = pos;
        while (pos < n && s[pos] != 0)
            ++pos;
        if (pos >= n)
            return false;
        out = QByteArray(reinterpret_cast<const char *>(s + start), pos - start);
        ++pos;
        return true;
    };
    std::vector<QByteArray> pool;
    std::vector<std::optional<QByteArray>> stack;  // nullopt: a value that is not a known string
    int64_t pos = 0;
    while (pos < size) {
        const uchar code = p[pos++];
        if (code == 0)
            break;
        int64_t length = 0;
        if (code >= 0x80) {
            if (pos + 2 > size)
                break;
            length = U16(p + pos);
            pos += 2;
            if (pos + length > size)
                break;
        }
        const uchar *a = p + pos;
        if (code == 0x07 && pos > bodyEnd)  // Stop
            result.Stops = true;
        // DefineFunction and DefineFunction2: the body's size ends the record.
        if ((code == 0x9B || code == 0x8E) && length >= 2)
            bodyEnd = std::max(bodyEnd, pos + length + U16(a + length - 2));
        switch (code) {
        case 0x83: {  // GetURL: url, target
            int64_t q = 0;
            QByteArray url;
            if (cString(a, length, q, url) && isQuit(url))
                result.SendsQuit = true;
            break;
        }
        case 0x88: {  // ConstantPool
            pool.clear();
            if (length < 2)
                break;
            const int count = U16(a);
            int64_t q = 2;
            QByteArray s;
            for (int i = 0; i < count && cString(a, length, q, s); ++i)
                pool.push_back(s);
            break;
        }
        case 0x96: {  // Push: typed values
            int64_t q = 0;
            while (q < length) {
                const uchar type = a[q++];
                QByteArray s;
                static const int8_t kSizes[] = {-1, 4, 0, 0, 1, 1, 8, 4, 1, 2};
                if (type > 9)
                    return result;
                if (type == 0) {
                    if (!cString(a, length, q, s))
                        break;
                    stack.emplace_back(s);
                } else if (type == 8 || type == 9) {
                    if (q + kSizes[type] > length)
                        break;
                    const int index = type == 8 ? a[q] : U16(a + q);
                    q += kSizes[type];
                    if (index < int(pool.size()))
                        stack.emplace_back(pool[index]);
                    else
                        stack.emplace_back(std::nullopt);
                } else {
                    q += kSizes[type];
                    stack.emplace_back(std::nullopt);
                }
            }
            break;
        }
        case 0x9A: {  // GetURL2: pops the target, then the address
            if (stack.size() >= 2) {
                const std::optional<QByteArray> url = stack[stack.size() - 2];
                stack.resize(stack.size() - 2);
                if (url && isQuit(*url))
                    result.SendsQuit = true;
            } else {
                stack.clear();
            }
            break;
        }
        default:
            // Anything else may change the stack in ways not followed here.
            stack.clear();
            break;
        }
        pos += length;
    }
    return result;
}

} // namespace

int64_t TSwfMovie::LengthMs() const { return FrameTimeMs(FrameCount); }

int64_t TSwfMovie::FrameTimeMs(int frame) const
{
    if (FrameRateRaw == 0 || frame <= 0)
        return 0;
    // Frames at rate/256 per second: frame * 256000 / raw ms.
    return int64_t(frame) * 256000 / FrameRateRaw;
}

QSize ReadMovieSize(const QByteArray &stream)
{
    uchar bytes[17] = {};
    if (stream.size() > 8)
        std::memcpy(bytes, stream.constData() + 8, std::min<qsizetype>(17, stream.size() - 8));
    const TBitReader r(bytes, sizeof bytes);
    const int n = bytes[0] >> 3;
    const uint32_t width = r.Bits(n + 4, n + 1) / 20;
    const uint32_t height = r.Bits(3 * n + 4, n + 1) / 20;
    return QSize(int(width), int(height));
}

bool ReadSwfMovie(const QByteArray &file, TSwfMovie &out, QString *why, const std::atomic<bool> *cancel)
{
    out = TSwfMovie();
    if (file.size() < kHeaderBytes)
        return Fail(why, QStringLiteral("shorter than a movie header"));
    const auto *f = reinterpret_cast<const uchar *>(file.constData());
    const QByteArray sig = file.left(3);
    if (sig != "FWS" && sig != "CWS" && sig != "ZWS")
        return Fail(why, QStringLiteral("not a Flash movie"));
    out.Signature = sig;
    out.Version = f[3];
    out.FileLength = U32(f + 4);
    if (out.FileLength < kHeaderBytes)
        return Fail(why, QStringLiteral("file length below the header's own"));
    if (int64_t(out.FileLength) > kMaxMovieBytes)
        return Fail(why, QStringLiteral("movie of %1 bytes is too large").arg(out.FileLength));
    const int64_t limit = out.FileLength;

    QByteArray &u = out.Uncompressed;
    u = QByteArray("FWS") + file.mid(3, 5);
    if (sig == "FWS") {
        u.append(file.constData() + kHeaderBytes, std::min<int64_t>(file.size(), limit) - kHeaderBytes);
    } else if (sig == "CWS") {
        if (!InflateBody(f + kHeaderBytes, file.size() - kHeaderBytes, u, limit, why, cancel))
            return false;
    } else if (!DecodeLzmaBody(f, file.size(), u, limit, why, cancel)) {
        return false;
    }

    // Frame rectangle, frame rate and frame count follow the 8-byte header.
    const auto *b = reinterpret_cast<const uchar *>(u.constData());
    const int64_t size = u.size();
    if (size <= kHeaderBytes)
        return Fail(why, QStringLiteral("no frame rectangle"));
    const int nbits = b[kHeaderBytes] >> 3;
    const int64_t rectBytes = (5 + 4 * int64_t(nbits) + 7) / 8;
    const int64_t tagsAt = kHeaderBytes + rectBytes + 4;
    if (size < tagsAt)
        return Fail(why, QStringLiteral("header cut short"));
    const TBitReader rect(b + kHeaderBytes, rectBytes);
    out.XMin = rect.Bits(5, nbits);
    out.XMax = rect.Bits(5 + nbits, nbits);
    out.YMin = rect.Bits(5 + 2 * nbits, nbits);
    out.YMax = rect.Bits(5 + 3 * nbits, nbits);
    out.Width = int(out.XMax > out.XMin ? (out.XMax - out.XMin) / 20 : 0);
    out.Height = int(out.YMax > out.YMin ? (out.YMax - out.YMin) / 20 : 0);
    out.FrameRateRaw = U16(b + kHeaderBytes + rectBytes);
    out.FrameRate = out.FrameRateRaw / 256.0;
    out.FrameCount = U16(b + kHeaderBytes + rectBytes + 2);

    // Tags: a short header (code and length in 16 bits), or the long form
    // with a 32-bit length. A tag running past the data ends the walk.
    int frame = 0;
    for (int64_t p = tagsAt; p + 2 <= size;) {
        const uint16_t codeAndLength = U16(b + p);
        p += 2;
        const int code = codeAndLength >> 6;
        int64_t length = codeAndLength & 0x3F;
        if (length == 0x3F) {
            if (p + 4 > size)
                break;
            length = U32(b + p);
            p += 4;
        }
        if (length > size - p)
            break;
        if (code == 0)  // End
            break;
        if (code == 1) {  // ShowFrame
            ++frame;
            out.ShownFrames = frame;
        } else if (code == 9 && length >= 3 && !out.HasBackgroundColor) {  // SetBackgroundColor
            out.HasBackgroundColor = true;
            out.BackgroundColor = (uint32_t(b[p]) << 16) | (uint32_t(b[p + 1]) << 8) | b[p + 2];
        } else if (code == 39 || code == 59 || code == 72 || code == 82) {
            // DefineSprite, DoInitAction, DoABC, DoABC2
            out.HasScript = true;
        } else if (code == 12) {  // DoAction
            const TFrameActions actions = ScanActions(b + p, length);
            if (actions.SendsQuit && out.QuitFrame < 0)
                out.QuitFrame = frame;
            if (actions.Stops)
                out.LastStopFrame = frame;
        }
        p += length;
    }
    return true;
}

} // namespace gb
