#pragma once
// The X11 side of a desktop screen saver host: the window the host gives us
// to draw into and its size, asked of the X server directly (Qt does not
// follow the geometry of windows it does not own).
#include <QSize>
#include <cstdint>

namespace gb {

// The root window of the default screen; 0 without an X11 connection.
uint64_t X11RootWindow();

// The window's size; empty when it does not exist (or there is no X11).
QSize X11WindowSize(uint64_t window);

} // namespace gb
