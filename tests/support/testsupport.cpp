/*
 * Finds test data files, reports an AddressSanitizer build, and caps the process's address space.
 */
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <sys/resource.h>
#include <unistd.h>

namespace gbtest {

QString DataPath(const QString &relative)
{
    return QDir(QStringLiteral(GB_TEST_DATA)).filePath(relative);
}

bool UnderAddressSanitizer()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

void BoundAddressSpace(int64_t extra)
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    int64_t mapped = 0;
    // The first field of statm is the total mapped size in pages; if the file cannot be read,
    // mapped stays 0 and the limit is just extra.
    if (statm.open(QIODevice::ReadOnly))
        mapped = statm.readAll().split(' ').value(0).toLongLong() * sysconf(_SC_PAGESIZE);
    // Soft and hard limits are set alike.
    const rlimit limit{rlim_t(mapped + extra), rlim_t(mapped + extra)};
    setrlimit(RLIMIT_AS, &limit);
}

} // namespace gbtest
