#pragma once
// Helpers shared by the test programs.
#include <QString>

namespace gbtest {

// Path of a file under tests/data.
QString DataPath(const QString &relative);

} // namespace gbtest
