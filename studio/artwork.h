#pragma once
// Clock and calendar artwork the studio draws itself, so a saver shows a
// clock or a calendar without pictures of the author's own.
#include <QJsonObject>
#include <QString>

namespace gb {

// Writes the built-in clock (face and three hands) into folder, if not there
// yet, and returns the manifest's "clock" entry naming those files at the
// given position code. Empty on a write failure.
QJsonObject BuiltInClock(const QString &folder, int position);
// The same for the calendar (its background, at half its drawn size).
QJsonObject BuiltInCalendar(const QString &folder, int position);

} // namespace gb
