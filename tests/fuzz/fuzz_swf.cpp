// libFuzzer target: the Flash movie reader (header, zlib and LZMA bodies, tags
// and actions) and the movie size read from a stream. None may crash, hang or
// allocate by a size the movie claims.
#include "display/flash_movie.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    gb::TSwfMovie movie;
    QString why;
    if (gb::ReadSwfMovie(bytes, movie, &why)) {
        gb::ReadMovieSize(movie.Uncompressed);
        movie.LengthMs();
    }
    gb::ReadMovieSize(bytes);
    return 0;
}
