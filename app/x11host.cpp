#include "app/x11host.h"

#include <QGuiApplication>
#include <cstdlib>
#include <xcb/xcb.h>

namespace gb {
namespace {

xcb_connection_t *Connection()
{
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
    return it.rem > 0 ? it.data->root : 0;
}

QSize X11WindowSize(uint64_t window)
{
    xcb_connection_t *c = Connection();
    if (!c || window == 0 || window > UINT32_MAX)
        return {};
    xcb_generic_error_t *error = nullptr;
    xcb_get_geometry_reply_t *g =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, xcb_drawable_t(window)), &error);
    std::free(error);
    if (!g)
        return {};
    const QSize size(g->width, g->height);
    std::free(g);
    return size;
}

} // namespace gb
