#include "support/testsupport.h"

#include <QDir>

namespace gbtest {

QString DataPath(const QString &relative)
{
    return QDir(QStringLiteral(GB_TEST_DATA)).filePath(relative);
}

} // namespace gbtest
