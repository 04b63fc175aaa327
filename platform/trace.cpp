#include "platform/trace.h"

#include <cstdio>
#include <cstdlib>

namespace gb {

void Trace(const QByteArray &message)
{
    static const bool enabled = std::getenv("GB_TRACE") != nullptr;
    if (enabled)
        std::fprintf(stderr, "trace: %s\n", message.constData());
}

} // namespace gb
