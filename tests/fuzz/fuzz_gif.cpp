// libFuzzer target: our own GIF reader (frame structure, LZW, composition by
// disposal method, clipping to the screen). It loads the data, steps every
// frame in order and starts again as a looping animation does. None may
// crash, hang or write outside a frame.
#include "display/gif_animator.h"

#include <QImageReader>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The engine's screen limit is the reader's allocation limit; a small one
    // takes the same checks and keeps each frame quick to compose, so a few
    // kilobytes of frames cannot run into the time limit.
    static const bool limited = [] {
        QImageReader::setAllocationLimit(4);
        return true;
    }();
    (void)limited;
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    gb::TGifAnimator gif;
    if (!gif.Load(bytes))
        return 0;
    for (int i = 0; i < gif.FrameCount(); ++i) {
        const gb::TBitmap32 *frame = gif.Frame(i);
        if (frame && frame->width() > 0 && frame->height() > 0)
            (void)frame->pixel(frame->width() - 1, frame->height() - 1);
        gif.Delay(i);
    }
    if (gif.Loops() || gif.FrameCount() > 1)
        gif.Frame(0);
    gif.Frame(gif.FrameCount());
    return 0;
}
