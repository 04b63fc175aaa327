#include "platform/trace.h"

#include <cstdio>
#include <cstdlib>

namespace gb {

void Trace(const QByteArray &message)
{
    // Looked up per message (they are rare), so a test can switch it on.
    if (std::getenv("GB_TRACE") != nullptr)
        std::fprintf(stderr, "trace: %s\n", message.constData());
}

} // namespace gb
