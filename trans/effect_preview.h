#pragma once
// The effect preview of the configuration dialog: a click on the effect list
// asks for one preview of the selected effect; a 200 ms timer starts it when
// no transition runs, between two built-in sample pictures, in turns one way
// and the other, always at 1,000 ms whatever the speed setting. A click while
// a preview runs stops it at its next frame.
#include "gfx/bitmap32.h"
#include "trans/transition.h"

#include <QObject>
#include <QTimer>
#include <functional>

namespace gb {

class TEffectPreview : public QObject {
public:
    static constexpr int kIntervalMs = 200;
    static constexpr int kDurationMs = 1000;
    static constexpr int kWidth = 119;
    static constexpr int kHeight = 95;

    // selectedRow: the selected row of the effect list, -1 when none.
    // target: paints a frame 1:1 at the preview area's top-left corner.
    TEffectPreview(std::function<int()> selectedRow, TransitionTarget target, QObject *parent = nullptr);
    // Stops a running preview and waits for it: its frames go to a window
    // that is about to go.
    ~TEffectPreview() override;

    // Opening the dialog: the second sample picture is shown and the timer runs.
    void Open();
    // lbEffectsClick.
    void ListClick();
    // tmrPreviewTransTimer.
    void TimerTick();

    bool Requested() const { return requested_; }
    bool Toggle() const { return toggle_; }
    QTimer &Timer() { return timer_; }

    // The two built-in sample pictures, 119 x 95: 1 a sunset over the sea,
    // 2 a checkered field; drawn in code so nothing has to be shipped.
    static const TBitmap32 &SamplePicture(int which);

    // How a preview transition starts; tests replace it to run one frame by
    // frame. Arguments as StartTransition's, without hook and wait.
    using TStarter = std::function<bool(TransitionTarget target, const TBitmap32 &newPic, int32_t effect,
                                        const TBitmap32 &oldPic, int32_t durationMs)>;
    TStarter Start;

private:
    std::function<int()> selectedRow_;
    TransitionTarget target_;
    QTimer timer_;
    bool requested_ = false;
    bool toggle_ = false;
};

} // namespace gb
