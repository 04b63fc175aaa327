#pragma once
// Input watch of the full-screen runs: which mouse and key input ends the
// show under the user's exit settings, and what else it triggers (the
// presentation panel, its steps and pause by click and key, the F1 link, the
// F2 wallpaper key).
//
// TExitWatch is the decision alone; TInputFilter feeds it the application's
// events. Both live on the main thread.
#include <QObject>
#include <QPoint>
#include <QRect>

class QEvent;

#include <functional>

namespace gb {

enum class TInputKind {
    MouseMove,
    LeftButtonDown,
    RightButtonDown,
    MiddleButtonDown,
    KeyDown,
    KeyUp,
    Deactivation,  // the show lost the activation to another program
    Other,
};

struct TInputMessage {
    TInputKind Kind = TInputKind::Other;
    int Key = 0;      // Qt::Key of key messages
    QPoint Pos;       // cursor position on the desktop
};

struct TExitSettings {
    bool ExitMouseMove = true;
    bool ExitMouseButton = true;
    bool ExitKeyboard = true;
    bool ExitESC = true;
};

struct TInputDecision {
    bool Exit = false;
    bool ShowCursor = false;
    bool ShowPresentationPanel = false;  // also restarts its hide timer
    bool PresentationNext = false;
    bool PresentationBack = false;
    bool PresentationPlayPause = false;  // Play when paused, else Pause
    bool UseF1Link = false;              // the F1 link replaces the exit link
    bool SetWallpaper = false;
};

// More than 5 pixels in either direction (6 or more) counts as a move.
bool MouseMovedFrom(const QPoint &start, const QPoint &now);

class TExitWatch {
public:
    TExitSettings Settings;
    bool PresentationMode = false;
    bool WallpaperKey = false;
    bool HasF1Link = false;
    bool Suspended = false;
    QPoint MouseStartPos;
    // Wayland tells a client where the pointer is only once it is over one of
    // its windows: there the first move sets the start instead of ending.
    bool MouseStartKnown = true;
    QRect PresPanelRect;  // desktop coordinates of the presentation panel

    // DeactivateScrSaver's decision for one message. A presentation mouse move
    // beyond the threshold also moves MouseStartPos.
    TInputDecision Decide(const TInputMessage &m);
};

// Print Screen alone and Ctrl+Alt+Print Screen: the show holds them as hot
// keys, so they do nothing while it runs (press and release alike).
bool IsScreenshotHotKey(const QEvent *event);

// Application-wide event filter: turns mouse, key and activation events into
// input messages, once per event (the top-level window's copy), and hands the
// decision to a handler. Consumes no event but the screenshot hot keys.
class TInputFilter : public QObject {
    Q_OBJECT
public:
    explicit TInputFilter(TExitWatch &watch, QObject *parent = nullptr) : QObject(parent), watch_(watch) {}
    std::function<void(const TInputDecision &)> OnDecision;

    // The event's input message; false for events the watch ignores.
    static bool ToMessage(QObject *receiver, QEvent *event, TInputMessage &out);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TExitWatch &watch_;
};

} // namespace gb
