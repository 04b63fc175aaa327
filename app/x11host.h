#pragma once
// The X11 side of a desktop screen saver host: the window the host gives us
// to draw into and its size, asked of the X server directly (Qt does not
// follow the geometry of windows it does not own).
#include "gfx/bitmap32.h"

#include <QSize>
#include <cstdint>
#include <memory>
#include <vector>

class QWidget;

namespace gb {

// The root window of the default screen; 0 without an X11 connection.
uint64_t X11RootWindow();

// The window's size; empty when it does not exist (or there is no X11).
QSize X11WindowSize(uint64_t window);

// Moves a window (another program's child of ours) far out of its parent's area.
void X11MoveWindowAway(uint64_t window);

// A frame buffer the X server reads straight from (MIT-SHM): frames composed
// in it go onto the window without the copy into Qt's backing store.
class TX11FrameSurface {
public:
    // Null without X11, without shared memory on the server, or when the
    // window's pixel layout is not 32-bit xRGB.
    static std::shared_ptr<TX11FrameSurface> Create(QWidget &window, int width, int height);
    ~TX11FrameSurface();
    TX11FrameSurface(const TX11FrameSurface &) = delete;
    TX11FrameSurface &operator=(const TX11FrameSurface &) = delete;

    uint32_t *Bits() const { return bits_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Puts the pixels of x, y, w, h at the same place on the window, and
    // returns once the server has read them (the buffer may change again).
    bool Put(int x, int y, int w, int h);
    // The same for a few rectangles, with one wait for them all.
    bool Put(const std::vector<Rect> &areas);

private:
    TX11FrameSurface() = default;
    uint32_t *bits_ = nullptr;
    size_t bytes_ = 0;
    int width_ = 0, height_ = 0;
    uint32_t window_ = 0, segment_ = 0, gc_ = 0;
    uint8_t depth_ = 0;
};

} // namespace gb
