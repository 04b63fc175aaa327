#pragma once
// zlib helpers for package blocks.
#include <QByteArray>
#include <cstdint>

namespace gb {

// Inflates a zlib stream into at most maxOut bytes. A stream that ends early
// or breaks off yields the bytes produced so far (never an error): a short
// block reads short. The buffer grows with the real output, so a size field
// that claims far more than the stream holds costs no memory.
QByteArray InflateBlock(const char *src, int64_t srcSize, int64_t maxOut);

// zlib stream of data (used by the package writer).
QByteArray DeflateBlock(const QByteArray &data, int level = 6);

} // namespace gb
