// libFuzzer target: the package reader and every extraction over arbitrary
// trailing bytes (items, masks, item sounds, named data). Any input must read
// or fail cleanly, without a crash, a hang or an allocation beyond what the
// bytes themselves can justify (scripts/fuzz.sh sets the allocation limit).
#include "fuzz/package_input.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    gbfuzz::CheckPackageInput(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
