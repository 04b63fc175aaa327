/*
 * Turns raw Qt input into exit decisions for the full-screen show. TInputFilter::eventFilter first
 * swallows the screenshot hot keys, then ToMessage reduces a window's mouse, key and activation
 * events to a TInputMessage. TExitWatch::Decide weighs that message against the exit settings and
 * the presentation state, and the resulting TInputDecision goes to OnDecision. Decide keeps
 * MouseStartPos and MouseStartKnown from call to call, so the order of the messages matters.
 */
#include "app/exit_watch.h"

#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include <cstdlib>

namespace gb {

// Example: from (100,100), a pointer at (105,100) has not moved, and one at (106,100) has.
bool MouseMovedFrom(const QPoint &start, const QPoint &now)
{
    return std::abs(now.x() - start.x()) > 5 || std::abs(now.y() - start.y()) > 5;
}

TInputDecision TExitWatch::Decide(const TInputMessage &m)
{
    TInputDecision d;
    // While suspended, every message gets an all-false decision and no state changes.
    if (Suspended)
        return d;
    // After MouseStartKnown is cleared, the first move only records where the pointer is.
    if (m.Kind == TInputKind::MouseMove && !MouseStartKnown) {
        MouseStartPos = m.Pos;
        MouseStartKnown = true;
        return d;
    }
    if (m.Kind == TInputKind::MouseMove) {
        const bool moved = MouseMovedFrom(MouseStartPos, m.Pos);
        // In presentation mode the start follows the pointer, so every further move must again
        // pass the threshold.
        if (PresentationMode && moved) {
            MouseStartPos = m.Pos;
            d.ShowPresentationPanel = true;
            d.ShowCursor = true;
        }
        // With ExitMouseMove off, a real move shows the cursor instead of ending the show; a move
        // below the threshold does nothing.
        if (!Settings.ExitMouseMove && moved) {
            d.ShowCursor = true;
            d.Exit = false;
        } else {
            d.Exit = moved;
        }
    } else {
        // A left click outside the panel steps the presentation on; whether it also exits is left
        // to ExitMouseButton below.
        if (PresentationMode && m.Kind == TInputKind::LeftButtonDown && !PresPanelRect.contains(m.Pos))
            d.PresentationNext = true;
        const bool key = m.Kind == TInputKind::KeyDown || m.Kind == TInputKind::KeyUp;
        // Deactivation counts as a button, so losing the activation exits under the same
        // ExitMouseButton setting.
        const bool button = m.Kind == TInputKind::LeftButtonDown || m.Kind == TInputKind::RightButtonDown ||
                            m.Kind == TInputKind::MiddleButtonDown || m.Kind == TInputKind::Deactivation;
        const bool esc = m.Kind == TInputKind::KeyDown && m.Key == Qt::Key_Escape;
        // Key releases count under ExitKeyboard too; ExitESC matters only when ExitKeyboard is
        // off, since Escape is a key as well.
        d.Exit = (key && Settings.ExitKeyboard) || (button && Settings.ExitMouseButton) || (esc && Settings.ExitESC);
    }
    // Keys a presenter expects, where they end nothing: Right and Page Down
    // (what remote clickers send) step on, Left and Page Up back, Space
    // pauses and plays.
    if (PresentationMode && !d.Exit && m.Kind == TInputKind::KeyDown) {
        // Reached only when the key did not already exit, for example with ExitKeyboard off.
        switch (m.Key) {
        case Qt::Key_Right:
        case Qt::Key_PageDown: d.PresentationNext = true; break;
        case Qt::Key_Left:
        case Qt::Key_PageUp: d.PresentationBack = true; break;
        case Qt::Key_Space: d.PresentationPlayPause = true; break;
        default: break;
        }
    }
    // F1 swaps in its link only when that press itself ends the show.
    if (d.Exit && m.Kind == TInputKind::KeyDown && m.Key == Qt::Key_F1 && HasF1Link)
        d.UseF1Link = true;
    // F2 belongs to the wallpaper command: neither its press nor its release ends the show.
    if ((m.Kind == TInputKind::KeyDown || m.Kind == TInputKind::KeyUp) && m.Key == Qt::Key_F2 && WallpaperKey) {
        // Only the press sets the wallpaper; the release just cancels the exit it would otherwise
        // cause.
        d.SetWallpaper = m.Kind == TInputKind::KeyDown;
        d.Exit = false;
        d.UseF1Link = false;
    }
    return d;
}

bool TInputFilter::ToMessage(QObject *receiver, QEvent *event, TInputMessage &out)
{
    // Qt hands a window's input to the window first and then to its widgets;
    // only the window's copy counts, so each user action is seen once.
    const bool appWide = event->type() == QEvent::ApplicationDeactivate;
    // Deactivation goes to the application object rather than a window, so it skips the window
    // test.
    if (!appWide && (!receiver || !receiver->isWindowType()))
        return false;
    // Reset so no field of an earlier event carries into this one.
    out = TInputMessage();
    switch (event->type()) {
    case QEvent::MouseMove:
        out.Kind = TInputKind::MouseMove;
        // Global coordinates, so positions from different windows compare with each other and with
        // PresPanelRect.
        out.Pos = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        return true;
    case QEvent::MouseButtonPress: {
        const auto *me = static_cast<QMouseEvent *>(event);
        out.Pos = me->globalPosition().toPoint();
        switch (me->button()) {
        case Qt::LeftButton: out.Kind = TInputKind::LeftButtonDown; break;
        case Qt::RightButton: out.Kind = TInputKind::RightButtonDown; break;
        case Qt::MiddleButton: out.Kind = TInputKind::MiddleButtonDown; break;
        // Buttons other than these three give no message.
        default: return false;
        }
        return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        out.Kind = event->type() == QEvent::KeyPress ? TInputKind::KeyDown : TInputKind::KeyUp;
        out.Key = static_cast<QKeyEvent *>(event)->key();
        // Key and deactivation events carry no position, so the cursor's current place is used.
        out.Pos = QCursor::pos();
        return true;
    case QEvent::ApplicationDeactivate:
        out.Kind = TInputKind::Deactivation;
        out.Pos = QCursor::pos();
        return true;
    default:
        return false;
    }
}

bool IsScreenshotHotKey(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    const auto *ke = static_cast<const QKeyEvent *>(event);
    if (ke->key() != Qt::Key_Print)
        return false;
    // The keypad flag is dropped before comparing; Shift+Print or Ctrl+Print alone still do not
    // match.
    const Qt::KeyboardModifiers mods = ke->modifiers() & ~Qt::KeypadModifier;
    return mods == Qt::NoModifier || mods == (Qt::ControlModifier | Qt::AltModifier);
}

bool TInputFilter::eventFilter(QObject *watched, QEvent *event)
{
    // The show owns these two keys while it runs: they reach nobody and end nothing.
    if (IsScreenshotHotKey(event))
        return true;
    TInputMessage m;
    if (ToMessage(watched, event, m)) {
        const TInputDecision d = watch_.Decide(m);
        if (OnDecision)
            OnDecision(d);
    }
    // Every other event goes on to its receiver.
    return false;
}

} // namespace gb
