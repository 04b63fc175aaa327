#pragma once
// One fuzz input through the package reader and every extraction a run makes
// of it: items (to memory and to a file), masks, item sounds and named data.
// A broken rule (an extraction yielding more than its record or the file can
// back, a stream left away from its start) aborts, so the fuzzer and the
// regression test both see it as a failure.
#include <QByteArray>

namespace gbfuzz {

void CheckPackageInput(const QByteArray &bytes);

} // namespace gbfuzz
