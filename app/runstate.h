#pragma once
// Run-wide flags of the process's single slideshow. They are written and read
// on the main thread only; the flags shared with the transition thread live
// with the transition engine as atomics.
namespace gb {

struct TRunState {
    bool SaverActive = false;
    bool PreviewMode = false;
    bool PresentationMode = false;
    bool CursorShown = false;
};

TRunState &RunState();

} // namespace gb
