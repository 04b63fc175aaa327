/*
 * Wraps zlib for package blocks. InflateBlock inflates a block held in memory into a buffer that
 * grows with the output up to maxOut; InflateStream reads a block from a TByteSource in 512 KiB
 * chunks and hands each output chunk to a sink; DeflateBlock compresses a whole buffer in one
 * call. Both inflaters stop without an error at stream end, broken data, missing input or the
 * output cap, and report what they produced.
 */
#include "package/inflate.h"

#include "package/source.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <zlib.h>

namespace gb {

QByteArray InflateBlock(const char *src, int64_t srcSize, int64_t maxOut)
{
    QByteArray out;
    if (srcSize <= 0 || maxOut <= 0)
        return out;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return out;
    // Starts at four times the input, at least 64 KiB, and doubles as needed. For example, 1000
    // input bytes with a 10 MB cap start at 65,536 bytes, then 131,072, and so on up to the cap.
    int64_t capacity = std::min<int64_t>(maxOut, std::max<int64_t>(srcSize * 4, 1 << 16));
    out.resize(qsizetype(capacity));
    int64_t produced = 0;
    int64_t consumed = 0;
    int ret = Z_OK;
    while (ret == Z_OK) {
        if (produced == capacity) {
            // The buffer is full at maxOut, so the rest of the stream is dropped and maxOut bytes
            // are returned.
            if (capacity >= maxOut)
                break;
            capacity = std::min<int64_t>(maxOut, capacity * 2);
            out.resize(qsizetype(capacity));
        }
        // zlib counts in uInt, so each call gets at most half its range of input and output;
        // larger blocks take several passes.
        const int64_t inChunk = std::min<int64_t>(srcSize - consumed, UINT_MAX / 2);
        const int64_t outChunk = std::min<int64_t>(capacity - produced, UINT_MAX / 2);
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(src + consumed));
        zs.avail_in = uInt(inChunk);
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
        zs.avail_out = uInt(outChunk);
        ret = inflate(&zs, Z_NO_FLUSH);
        consumed += inChunk - zs.avail_in;
        produced += outChunk - zs.avail_out;
        // No output space was lacking, so zlib stopped for want of input: the stream is cut short.
        if (ret == Z_BUF_ERROR && zs.avail_out != 0)
            break; // input exhausted before the stream ended
        // Output space ran out; the loop grows the buffer and calls inflate again.
        if (ret == Z_BUF_ERROR)
            ret = Z_OK;
    }
    inflateEnd(&zs);
    // Trims the buffer to the bytes really produced, so unused capacity is not returned.
    out.resize(qsizetype(produced));
    return out;
}

int64_t InflateStream(const TByteSource &src, int64_t offset, int64_t packedSize, int64_t maxOut,
                      const std::function<bool(const char *, int64_t)> &sink)
{
    constexpr int64_t kChunk = 524288;
    // The block must lie inside the source before anything is read; otherwise nothing is produced.
    if (packedSize <= 0 || maxOut <= 0 || offset < 0 || offset > src.size() || packedSize > src.size() - offset)
        return 0;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return 0;
    std::unique_ptr<char[]> in(new char[kChunk]);
    std::unique_ptr<char[]> out(new char[kChunk]);
    int64_t consumed = 0, produced = 0;
    int ret = Z_OK;
    // Ends at stream end (Z_STREAM_END), at a zlib error or once maxOut bytes have gone to the
    // sink.
    while (ret == Z_OK && produced < maxOut) {
        // New input is read only when zlib has used all the last chunk.
        if (zs.avail_in == 0) {
            const int64_t n = std::min(kChunk, packedSize - consumed);
            if (n <= 0 || !src.readAt(offset + consumed, in.get(), n))
                break; // the stream ended early: keep what was produced
            consumed += n;
            zs.next_in = reinterpret_cast<Bytef *>(in.get());
            zs.avail_in = uInt(n);
        }
        // Output room is capped at what maxOut still allows, so the sink never receives more than
        // maxOut bytes in all.
        const int64_t room = std::min(kChunk, maxOut - produced);
        zs.next_out = reinterpret_cast<Bytef *>(out.get());
        zs.avail_out = uInt(room);
        ret = inflate(&zs, Z_NO_FLUSH);
        if (ret == Z_BUF_ERROR)
            ret = Z_OK; // needs more input; the loop supplies it or stops
        const int64_t got = room - zs.avail_out;
        if (got > 0) {
            // A sink that returns false stops the inflation; those bytes are not counted in the
            // result.
            if (!sink(out.get(), got))
                break;
            produced += got;
        }
    }
    inflateEnd(&zs);
    return produced;
}

QByteArray DeflateBlock(const QByteArray &data, int level)
{
    // compressBound gives the worst-case size; compress2 then sets bound to the real length, which
    // the buffer is cut to. A zlib failure returns an empty array.
    uLongf bound = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(bound), '\0');
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &bound, reinterpret_cast<const Bytef *>(data.constData()),
                  uLong(data.size()), level) != Z_OK)
        return {};
    out.resize(qsizetype(bound));
    return out;
}

} // namespace gb
