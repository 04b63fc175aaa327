#pragma once
// Authors' checks of glimmerbox-pack: read one news feed or one update
// description (a file or an http/https address) with the engine's own
// parsers and print what the engine would get, one JSON object a line.
#include <QString>

namespace gb {

// Exit codes: 0 read and printed, 1 not readable (message on stderr).
// CheckFeed needs a QGuiApplication (the text of a description is laid out).
int CheckFeed(const QString &source);
int CheckUpdates(const QString &source);

} // namespace gb
