/*
 * Asks the X server directly, over the xcb connection Qt's X11 platform opened, for the root
 * window and a window's size, moves a foreign window away, and builds frame surfaces on MIT-SHM.
 * TX11FrameSurface::Create checks the server and the window's pixel layout, maps a memfd buffer
 * the caller draws into through Bits(), and hands its descriptor to the server as a segment. Put
 * then copies rectangles of that buffer to the window and waits for a reply, so the buffer may be
 * drawn into again. Without an X11 connection the functions do nothing or return zero, empty, null
 * or false.
 */
#include "app/x11host.h"

#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace gb {
namespace {

xcb_connection_t *Connection()
{
    // nativeInterface gives null when the platform plugin is not xcb, so offscreen runs and a
    // missing application both end in a null connection.
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

uint64_t X11RootWindow()
{
    xcb_connection_t *c = Connection();
    if (!c)
        return 0;
    const xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Only the first screen in the setup's root list is used; rem is 0 only when the server lists
    // no screens.
    return it.rem > 0 ? it.data->root : 0;
}

QSize X11WindowSize(uint64_t window)
{
    xcb_connection_t *c = Connection();
    // X ids are 32-bit, so a larger handle cannot name a window and is refused before the
    // narrowing cast.
    if (!c || window == 0 || window > UINT32_MAX)
        return {};
    xcb_generic_error_t *error = nullptr;
    xcb_get_geometry_reply_t *g =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, xcb_drawable_t(window)), &error);
    // The error is freed unread (free of null does nothing); a window that has gone shows as a
    // null reply and so an empty size.
    std::free(error);
    if (!g)
        return {};
    const QSize size(g->width, g->height);
    std::free(g);
    return size;
}

void X11MoveWindowAway(uint64_t window)
{
    xcb_connection_t *c = Connection();
    if (!c || window == 0 || window > UINT32_MAX)
        return;
    // The value list carries 32-bit words while window coordinates are signed, so -30000 travels
    // as its two's-complement pattern and puts the window far above and left of its parent's area.
    const uint32_t away[] = {uint32_t(-30000), uint32_t(-30000)};
    xcb_configure_window(c, xcb_window_t(window), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, away);
    // Without the flush the request could wait in xcb's output buffer until some later call.
    xcb_flush(c);
}

namespace {

// Whether the server stores pixels of this depth as 32-bit little-endian
// xRGB words, the layout of our frames.
bool FramesFitWindow(xcb_connection_t *c, xcb_window_t window, uint8_t &depth)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    // The server must take image bytes least significant first, so a 0xXXRRGGBB word in memory
    // starts with its blue byte.
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    xcb_get_window_attributes_reply_t *a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool known = g && a;
    depth = g ? g->depth : 0;
    const xcb_visualid_t visual = a ? a->visual : 0;
    std::free(g);
    std::free(a);
    // Only an opaque 24-bit window: with 32 bits the frames' alpha would show.
    if (!known || depth != 24)
        return false;
    bool format = false;
    // The pixmap format for depth 24 must store 32 bits per pixel; if the depth is listed more
    // than once, the last entry decides.
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == depth)
            format = f.data->bits_per_pixel == 32;
    if (!format)
        return false;
    // The window's visual is searched on every screen and depth; a true or direct colour visual
    // with masks 0xFF0000, 0xFF00 and 0xFF matches the red, green and blue bytes of a frame word.
    // A visual found nowhere gives false.
    for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s))
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d))
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == visual)
                    return (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                            v.data->_class == XCB_VISUAL_CLASS_DIRECT_COLOR) &&
                           v.data->red_mask == 0xFF0000u && v.data->green_mask == 0xFF00u &&
                           v.data->blue_mask == 0xFFu;
    return false;
}

} // namespace

std::shared_ptr<TX11FrameSurface> TX11FrameSurface::Create(QWidget &window, int width, int height)
{
    xcb_connection_t *c = Connection();
    // The switch that keeps Qt's own backing store off shared memory keeps
    // ours off too (for X servers whose MIT-SHM misbehaves).
    if (!c || width <= 0 || height <= 0 || qEnvironmentVariableIsSet("QT_X11_NO_MITSHM"))
        return nullptr;
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_shm_id);
    if (!ext || !ext->present)
        return nullptr;
    // Version 1.2 takes the memory as a file descriptor.
    xcb_shm_query_version_reply_t *version = xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr);
    // For example 1.1 fails, while 1.2 and 2.0 pass.
    const bool fds = version && (version->major_version > 1 ||
                                 (version->major_version == 1 && version->minor_version >= 2));
    std::free(version);
    if (!fds)
        return nullptr;
    const xcb_window_t id = xcb_window_t(window.winId());
    uint8_t depth = 0;
    if (id == 0 || !FramesFitWindow(c, id, depth))
        return nullptr;

    // Computed in size_t so a large screen cannot overflow int: 1920x1080 gives 8,294,400 bytes.
    const size_t bytes = size_t(width) * size_t(height) * 4;
    const int fd = memfd_create("glimmerbox-frame", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // Faulted in at once: page by page, 8 MB cost tens of milliseconds.
    void *memory = MAP_FAILED;
    // If ftruncate fails, memory stays MAP_FAILED and the same close-and-return path runs.
    if (ftruncate(fd, off_t(bytes)) == 0)
        memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (memory == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    // Built with new because the constructor is private, which std::make_shared cannot reach.
    std::shared_ptr<TX11FrameSurface> surface(new TX11FrameSurface);
    surface->bits_ = static_cast<uint32_t *>(memory);
    surface->bytes_ = bytes;
    surface->width_ = width;
    surface->height_ = height;
    surface->window_ = id;
    surface->depth_ = depth;
    // The server only reads; xcb closes our descriptor once it is sent.
    const uint32_t segment = xcb_generate_id(c);
    // The checked request and xcb_request_check wait for the server's answer, so a refused attach
    // is seen here; the surface then dies with segment_ and gc_ still 0, and its destructor only
    // unmaps the memory.
    xcb_generic_error_t *error = xcb_request_check(c, xcb_shm_attach_fd_checked(c, segment, fd, 1));
    if (error) {
        std::free(error);
        return nullptr;
    }
    surface->segment_ = segment;
    surface->gc_ = xcb_generate_id(c);
    const uint32_t noExposures = 0;
    // With graphics exposures off, the server sends no NoExposure event after each image put
    // through this GC.
    xcb_create_gc(c, surface->gc_, id, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    return surface;
}

TX11FrameSurface::~TX11FrameSurface()
{
    if (xcb_connection_t *c = Connection()) {
        // The GC is freed and the segment detached before the memory is unmapped; the flush sends
        // both requests at once.
        if (gc_)
            xcb_free_gc(c, gc_);
        if (segment_)
            xcb_shm_detach(c, segment_);
        xcb_flush(c);
    }
    if (bits_)
        munmap(bits_, bytes_);
}

bool TX11FrameSurface::Put(int x, int y, int w, int h)
{
    return Put(std::vector<Rect>{Rect(x, y, x + w, y + h)});
}

bool TX11FrameSurface::Put(const std::vector<Rect> &areas)
{
    xcb_connection_t *c = Connection();
    if (!c || !segment_)
        return false;
    bool sent = false;
    for (const Rect &area : areas) {
        // Each area is clipped to the buffer: Rect(-10, -10, 50, 50) on a 100x100 surface becomes
        // (0, 0, 50, 50), and an area wholly outside is skipped.
        const Rect r = area.intersected(Rect(0, 0, width_, height_));
        if (r.isEmpty())
            continue;
        // Source and destination share the same corner; the segment is described as one width_ by
        // height_ image at offset 0, and send_event 0 asks for no completion event.
        xcb_shm_put_image(c, window_, gc_, uint16_t(width_), uint16_t(height_), uint16_t(r.left), uint16_t(r.top),
                          uint16_t(r.width()), uint16_t(r.height()), int16_t(r.left), int16_t(r.top), depth_,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment_, 0);
        sent = true;
    }
    // A round trip: the server has read the pixels when its answer comes.
    if (sent)
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // True whenever a connection and segment exist, also when every area was clipped away and
    // nothing was sent.
    return true;
}

} // namespace gb
