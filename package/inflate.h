#pragma once
// zlib helpers for package blocks.
#include <QByteArray>
#include <cstdint>
#include <functional>

namespace gb {

// Inflates a zlib stream into at most maxOut bytes. A stream that ends early
// or breaks off yields the bytes produced so far (never an error): a short
// block reads short. The buffer grows with the real output, so a size field
// that claims far more than the stream holds costs no memory.
QByteArray InflateBlock(const char *src, int64_t srcSize, int64_t maxOut);

// Inflates a zlib stream read in chunks from a source, handing out at most
// maxOut bytes to sink in chunks; no buffer of the whole block is ever made.
// Returns the bytes produced (a short or broken stream yields what it had).
class TByteSource;
int64_t InflateStream(const TByteSource &src, int64_t offset, int64_t packedSize, int64_t maxOut,
                      const std::function<bool(const char *, int64_t)> &sink);

// zlib stream of data (used by the package writer).
QByteArray DeflateBlock(const QByteArray &data, int level = 6);

} // namespace gb
