#pragma once
// SIGTERM, SIGINT and SIGHUP (a host ending its program, Ctrl+C, the session
// closing) end a Qt program in order: the handler only writes to a pipe that
// the event loop watches, and end runs there. Should the orderly end not come
// (the main thread stuck in a long task), a second signal, or an alarm set by
// the first, ends the process with the signal's default action.
#include <QObject>
#include <functional>

namespace gb {

// Call once, with the application made; end runs at most once, in the
// context's thread, and not at all once context is gone. The session
// manager's request to save before logging out is not handled here: what a
// program does then (ask, save, end) is its own.
void EndOnSignals(QObject *context, std::function<void()> end, unsigned orderlySeconds = 3);

} // namespace gb
