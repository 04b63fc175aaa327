#include "app/screen_windows.h"

#include "platform/stats.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QWindow>

#include <cstring>

namespace gb {

void PaintFrameBuffer(QPainter &p, const TBitmap32 &frame)
{
    if (frame.isEmpty())
        return;
    RunStats().FramesPainted.fetch_add(1, std::memory_order_relaxed);
    QImage view(reinterpret_cast<const uchar *>(frame.bits()), frame.width(), frame.height(), frame.stride(),
                QImage::Format_RGB32);
    // Frames are built at the screen's device-pixel size: one frame pixel per
    // device pixel, whatever the desktop's scale.
    view.setDevicePixelRatio(p.device() ? p.device()->devicePixelRatioF() : 1.0);
    p.drawImage(0, 0, view);
}

namespace {

// A further monitor: a frameless window over the whole monitor that paints
// its screen's buffer.
class TMonitorWindow : public QWidget {
public:
    TMonitorWindow(TSlideShow &show, int index, const QRect &geometry) : show_(show), index_(index)
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setCursor(Qt::BlankCursor);
        setGeometry(geometry);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (index_ >= show_.Outputs.Count())
            return;
        QPainter p(this);
        PaintFrameBuffer(p, show_.PaintSource(index_));
    }

private:
    TSlideShow &show_;
    int index_;
};

// A frame rectangle (device pixels) in the widget's logical pixels.
QRect LogicalRect(const QWidget &w, const Rect &r)
{
    const qreal dpr = w.devicePixelRatioF();
    return QRectF(r.left / dpr, r.top / dpr, r.width() / dpr, r.height() / dpr).toAlignedRect();
}

} // namespace

TScreenWindows::TScreenWindows(QWidget &mainWindow, TSlideShow &show) : main_(mainWindow), show_(show) {}

TScreenWindows::~TScreenWindows() = default;

std::vector<QScreen *> TScreenWindows::ShowScreens(bool disableTwoMonitors)
{
    std::vector<QScreen *> screens;
    QScreen *primary = QGuiApplication::primaryScreen();
    if (primary)
        screens.push_back(primary);
    for (QScreen *s : QGuiApplication::screens())
        if (s != primary)
            screens.push_back(s);
    if (!screens.empty())
        screens.resize(ScreenCountFor(static_cast<int>(screens.size()), disableTwoMonitors));
    return screens;
}

QRect TScreenWindows::DevicePixelRect(const QScreen &screen)
{
    const QRect g = screen.geometry();
    const qreal dpr = screen.devicePixelRatio();
    return QRect(g.topLeft(), QSize(qRound(g.width() * dpr), qRound(g.height() * dpr)));
}

std::vector<QRect> TScreenWindows::ShowMonitors(bool disableTwoMonitors)
{
    std::vector<QRect> monitors;
    for (QScreen *s : ShowScreens(disableTwoMonitors))
        monitors.push_back(DevicePixelRect(*s));
    if (monitors.empty())
        monitors.push_back(QRect(0, 0, 1024, 768));
    return monitors;
}

void TScreenWindows::SetScreens(const std::vector<QScreen *> &screens)
{
    screens_.assign(screens.begin(), screens.end());
}

QScreen *TScreenWindows::Screen(int screen) const
{
    return screen >= 0 && screen < static_cast<int>(screens_.size()) ? screens_[size_t(screen)].data() : nullptr;
}

void TScreenWindows::OpenMonitorWindows(int count)
{
    for (int i = 1; i < count && i < static_cast<int>(screens_.size()) && screens_[size_t(i)]; ++i) {
        auto w = std::make_unique<TMonitorWindow>(show_, i, screens_[size_t(i)]->geometry());
        // Full-screen state on the monitor that holds the geometry, so desktop
        // panels stay under the show; Wayland places it by its screen alone.
        w->setScreen(screens_[size_t(i)]);
        w->showFullScreen();
        windows_.push_back(std::move(w));
    }
}

void TScreenWindows::SetMonitorCursor(const QCursor &cursor)
{
    for (auto &w : windows_)
        w->setCursor(cursor);
}

void TScreenWindows::HideMonitorWindows()
{
    for (auto &w : windows_)
        w->hide();
}

QWidget *TScreenWindows::Window(int screen)
{
    if (screen == 0)
        return &main_;
    if (screen < 1 || screen - 1 >= static_cast<int>(windows_.size()))
        return nullptr;
    return windows_[screen - 1].get();
}

void TScreenWindows::PaintNow(int screen, const std::vector<Rect> &areas)
{
    if (areas.empty()) {
        PaintNow(screen);
        return;
    }
    if (PutDirect(screen, areas))
        return;
    if (QWidget *w = Window(screen)) {
        // Qt's backing store missed the frames put directly: all of it then.
        if (screen < static_cast<int>(direct_.size()) && direct_[screen].active) {
            PaintNow(screen);
            return;
        }
        QRegion logical;
        for (const Rect &r : areas)
            logical += LogicalRect(*w, r);
        w->repaint(logical);
    }
}

void TScreenWindows::PaintNow(int screen)
{
    if (PutDirect(screen, std::nullopt))
        return;
    if (QWidget *w = Window(screen)) {
        if (screen < static_cast<int>(direct_.size()))
            direct_[screen].active = false;  // the whole window is painted through Qt now
        w->repaint();
    }
}

void TScreenWindows::PrepareFrame(int screen, bool transitionRunning, bool keepPixels)
{
    if (!DirectAllowed || screen < 0 || screen >= show_.Outputs.Count())
        return;
    // A window not shown yet gets its surface too (the first frame is
    // composed before the show's windows appear); a hidden one does not.
    QWidget *w = Window(screen);
    if (!w || (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide)))
        return;
    if (screen >= static_cast<int>(direct_.size()))
        direct_.resize(size_t(screen) + 1);
    TDirectScreen &d = direct_[screen];
    TScreenOutput &s = show_.Outputs.Screen(screen);
    // The transition frame is only touched here, on the main thread.
    if (!transitionRunning)
        MoveToSurface(d, d.frame, s.DisplayBuffer, *w, keepPixels);
    if (s.HasTransitionFrame)
        MoveToSurface(d, d.transition, s.TransitionFrame, *w, true);
}

void TScreenWindows::MoveToSurface(TDirectScreen &d, std::shared_ptr<TX11FrameSurface> &surface, TBitmap32 &buffer,
                                    QWidget &window, bool keepPixels)
{
    if (d.unavailable || buffer.isEmpty() || (surface && surface->Bits() == buffer.bits()))
        return;
    if (!surface || surface->Width() != buffer.width() || surface->Height() != buffer.height()) {
        surface = TX11FrameSurface::Create(window, buffer.width(), buffer.height());
        if (!surface) {
            d.unavailable = true;
            return;
        }
        window.windowHandle()->installEventFilter(this);
    }
    if (keepPixels)
        std::memcpy(surface->Bits(), buffer.bits(), size_t(buffer.width()) * size_t(buffer.height()) * 4);
    buffer.adoptPixels(surface->Bits(), buffer.width(), buffer.height(), surface);
}

bool TScreenWindows::PutDirect(int screen, const std::optional<Rect> &r)
{
    return PutDirect(screen, r ? std::vector<Rect>{*r} : std::vector<Rect>{});
}

bool TScreenWindows::PutDirect(int screen, const std::vector<Rect> &areas)
{
    if (screen < 0 || screen >= static_cast<int>(direct_.size()) || screen >= show_.Outputs.Count())
        return false;
    TDirectScreen &d = direct_[screen];
    QWidget *w = Window(screen);
    const TScreenOutput &s = show_.Outputs.Screen(screen);
    // What the window shows now, as PaintSource picks it.
    const TBitmap32 *source = !s.InTransition ? &s.DisplayBuffer : s.HasTransitionFrame ? &s.TransitionFrame : nullptr;
    TX11FrameSurface *surface = !source ? nullptr : source == &s.DisplayBuffer ? d.frame.get() : d.transition.get();
    if (!surface)
        return false;
    bool clear = DirectAllowed && w && w->isVisible() && !w->isMinimized() && source->bits() == surface->Bits();
    if (clear) {
        const qreal dpr = w->devicePixelRatioF();
        clear = qRound(w->width() * dpr) == surface->Width() && qRound(w->height() * dpr) == surface->Height();
    }
    // Child widgets (the presentation panel) are drawn by Qt over the frame.
    if (clear)
        for (const QObject *child : w->children())
            if (child->isWidgetType() && static_cast<const QWidget *>(child)->isVisible()) {
                clear = false;
                break;
            }
    if (!clear) {
        LeaveDirect(screen);
        return false;
    }
    const std::vector<Rect> put = areas.empty() ? std::vector<Rect>{source->boundsRect()} : areas;
    if (!surface->Put(put))
        return false;
    uint64_t pixels = 0;
    for (const Rect &r : put) {
        const Rect c = r.intersected(source->boundsRect());
        pixels += c.isEmpty() ? 0 : uint64_t(c.width()) * uint64_t(c.height());
    }
    RunStats().PixelsPutDirect.fetch_add(pixels, std::memory_order_relaxed);
    d.active = true;
    RunStats().FramesPainted.fetch_add(1, std::memory_order_relaxed);
    RunStats().FramesPutDirect.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void TScreenWindows::LeaveDirect(int screen)
{
    if (screen < 0 || screen >= static_cast<int>(direct_.size()) || !direct_[screen].active)
        return;
    direct_[screen].active = false;
    // Qt's backing store still holds the frame of before the puts.
    if (QWidget *w = Window(screen))
        w->update();
}

bool TScreenWindows::eventFilter(QObject *watched, QEvent *event)
{
    // An exposed window gets its frame from shared memory at once (the first
    // picture of the run, before Qt has a backing store); Qt then refills it
    // from its backing store, which has to be repainted when it missed puts.
    if (event->type() == QEvent::Expose)
        for (int i = 0; i < static_cast<int>(direct_.size()); ++i) {
            QWidget *w = Window(i);
            if (!w || w->windowHandle() != watched)
                continue;
            const bool missed = direct_[i].active;
            if (w->windowHandle()->isExposed() && PutDirect(i, std::nullopt))
                direct_[i].active = missed;  // Qt's own repaint shows the same frame
            if (missed)
                LeaveDirect(i);
        }
    return QObject::eventFilter(watched, event);
}

void TScreenWindows::PaintRect(int screen, const Rect &r)
{
    if (PutDirect(screen, r))
        return;
    QWidget *w = Window(screen);
    if (!w)
        return;
    // Frames are in device pixels; the widget counts logical ones.
    w->update(LogicalRect(*w, r));
}

void TScreenWindows::Paint(int screen)
{
    if (PutDirect(screen, std::nullopt))
        return;
    if (QWidget *w = Window(screen))
        w->update();
}

} // namespace gb
