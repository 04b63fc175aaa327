// libFuzzer target: the package reader over arbitrary trailing bytes. Any
// input must read or fail cleanly, without a crash, a hang or an allocation
// beyond what the bytes themselves can justify.
#include "package/named_data.h"
#include "package/reader.h"

#include <QByteArray>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    gb::TPackage pkg;
    if (gb::ReadPackage(gb::TMemorySource(bytes), gb::ReadScope::FullScreen, pkg)) {
        // Look-ups over whatever table was read.
        for (const gb::TNamedDataEntry &e : pkg.namedData)
            gb::FindNamedData(pkg, e.EntryKey);
        pkg.language.Translate("Close");
    }
    return 0;
}
