#pragma once
// The windows of the full-screen show: the main window shows screen 0, a
// frameless window each further monitor; their repaints go through Qt, or,
// while the display allows it, straight from shared-memory frame buffers.
#include "app/x11host.h"
#include "display/slideshow.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QScreen;

namespace gb {

// Paints a frame buffer 1:1 at (0, 0). Frames are opaque, so the pixels are
// handed to Qt as RGB32 without a per-pixel conversion.
void PaintFrameBuffer(QPainter &p, const TBitmap32 &frame);

class TScreenWindows : public QObject {
    Q_OBJECT
public:
    // mainWindow shows screen 0 and paints it itself (PaintFrameBuffer).
    TScreenWindows(QWidget &mainWindow, TSlideShow &show);
    ~TScreenWindows() override;

    // Screens of the show, primary first, at most five (one when disabled).
    static std::vector<QScreen *> ShowScreens(bool disableTwoMonitors);
    // A screen at its device-pixel size (its top-left stays in desktop
    // coordinates): frames are built at this size and painted 1:1.
    static QRect DevicePixelRect(const QScreen &screen);
    // The device-pixel rectangles of ShowScreens.
    static std::vector<QRect> ShowMonitors(bool disableTwoMonitors);

    // The monitors shown, screen 0 first; a screen may go (unplugged).
    void SetScreens(const std::vector<QScreen *> &screens);
    QScreen *Screen(int screen) const;
    // One full-screen window for each screen from 1 up to count.
    void OpenMonitorWindows(int count);
    void HideMonitorWindows();
    void SetMonitorCursor(const QCursor &cursor);
    // The window that shows a screen: the main window for 0, then the monitor windows.
    QWidget *Window(int screen);

    // Repaints of a screen's window: all of it, a rectangle, or at once.
    void Paint(int screen);
    void PaintRect(int screen, const Rect &r);
    void PaintNow(int screen);
    // Only these rectangles of the screen's frame changed (none: all of it).
    void PaintNow(int screen, const std::vector<Rect> &areas);
    // Moves the screen's frame buffers into shared memory its window shows
    // directly (the display buffer only when no transition worker holds it,
    // its pixels along unless keepPixels is false). Also before the window
    // is shown: its first exposure is then a put of the frame.
    void PrepareFrame(int screen, bool transitionRunning, bool keepPixels = true);

    // Off for an export (no window system) and once the run closes.
    bool DirectAllowed = true;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Per screen: the shared-memory buffers its frames are composed in while
    // pictures move, videos play and transitions run, put on the window
    // without Qt's copy of each frame.
    struct TDirectScreen {
        std::shared_ptr<TX11FrameSurface> frame;       // holds DisplayBuffer's pixels
        std::shared_ptr<TX11FrameSurface> transition;  // holds TransitionFrame's pixels
        bool unavailable = false;  // the display cannot take them
        bool active = false;       // the window shows puts that Qt's backing store has not seen
    };
    // Moves buffer's pixels into surface (made or remade at its size).
    void MoveToSurface(TDirectScreen &d, std::shared_ptr<TX11FrameSurface> &surface, TBitmap32 &buffer,
                       QWidget &window, bool keepPixels);
    // Puts r (nullopt: all) of the screen's buffer straight on its window
    // when it is in shared memory and nothing else is drawn there; false:
    // paint through Qt.
    bool PutDirect(int screen, const std::optional<Rect> &r);
    bool PutDirect(int screen, const std::vector<Rect> &areas);
    void LeaveDirect(int screen);

    QWidget &main_;
    TSlideShow &show_;
    std::vector<QPointer<QScreen>> screens_;        // screen 0 ..; null once unplugged
    std::vector<std::unique_ptr<QWidget>> windows_;  // screens 1 ..
    std::vector<TDirectScreen> direct_;
};

} // namespace gb
