#pragma once
// Run-wide flags of the process's single slideshow. They are written and read
// on the main thread only; the flags shared with the transition thread live
// with the transition engine as atomics.
#include <QByteArray>
#include <QPoint>

namespace gb {

struct TRunState {
    bool SaverActive = false;
    bool PreviewMode = false;
    bool Suspended = false;
    bool PresentationMode = false;
    bool PresentationPlaying = true;
    int OutputCount = 1;
    bool CursorShown = false;
    QPoint MouseStartPos;
    QByteArray ExitLinkPending;
};

TRunState &RunState();

} // namespace gb
