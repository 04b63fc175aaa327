#pragma once
// The presentation panel: Play, Pause, Back, Next and Close at the bottom of
// the main screen, shown when the mouse moves and hidden five seconds later
// unless the cursor rests on it. The panel keeps its buttons' states; what
// the buttons do to the show goes through TPresentationControls.
#include <QAction>
#include <QIcon>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace gb {

class TPresentationControls {
public:
    virtual ~TPresentationControls() = default;
    virtual void PresentationPlay() = 0;
    virtual void PresentationPause() = 0;
    virtual void PresentationBack() = 0;
    virtual void PresentationNext() = 0;
    virtual void PresentationClose() = 0;
};

// Pictures of PresImages, in the order of the actions.
enum TPresImage : int { PresImagePlay, PresImagePause, PresImageBack, PresImageNext, PresImageClose, PresImageCount };
constexpr int kPresImageSize = 28;

// A picture drawn at 28x28 device-independent pixels for a device pixel
// ratio: its pixmap holds 28 * dpr device pixels, drawn from paths at that
// size rather than scaled.
QPixmap PresImage(int index, qreal dpr);
// The picture at ratios 1 and 2 (Qt picks the one of the screen).
QIcon PresIcon(int index);

class TPresPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 193;
    static constexpr int kHeight = 41;
    static constexpr int kHideMs = 5000;

    TPresPanel(TPresentationControls &controls, QWidget *parent);

    QAction *ActPlay;
    QAction *ActPause;
    QAction *ActBack;
    QAction *ActNext;
    QAction *ActClose;

    // Horizontally centred on the screen (in the parent's coordinates), the
    // bottom edge 20 pixels above the screen's bottom.
    void PlaceOn(const QRect &screen);

    // A mouse move beyond the threshold: panel and cursor shown, hide timer restarted.
    void ShowPanel();
    void PresPanelHideTimerTimer();
    QTimer &HideTimer() { return hideTimer_; }

    void ActPlayExecute();
    void ActPauseExecute();
    void ActBackExecute();
    void ActNextExecute();
    void ActCloseExecute();

    // Shows or hides the show's cursor.
    std::function<void(bool)> SetCursorVisible;
    // Cursor position on the desktop; replaceable in tests.
    std::function<QPoint()> CursorPos;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TPresentationControls &controls_;
    QTimer hideTimer_;
    uint32_t shownAtMs_ = 0;
};

} // namespace gb
