#pragma once
// Helpers shared by the test programs.
#include <QString>
#include <cstdint>

namespace gbtest {

// Path of a file under tests/data.
QString DataPath(const QString &relative);

// True in a build with AddressSanitizer.
bool UnderAddressSanitizer();

// Limits this process's address space to what it maps now plus extra bytes,
// so that an allocation larger than that fails (not under AddressSanitizer).
void BoundAddressSpace(int64_t extra);

} // namespace gbtest
