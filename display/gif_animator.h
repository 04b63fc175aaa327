#pragma once
// Frames of an animated GIF, composed to full size (disposal and
// transparency applied by Qt's GIF reader), decoded one at a time as the
// frame loop asks for them.
#include "platform/bitmap32.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <memory>
#include <vector>

namespace gb {

class TGifAnimator {
public:
    // False when the data is not a GIF that decodes.
    bool Load(const QByteArray &data);
    void Clear();
    bool IsEmpty() const { return frameCount_ == 0; }
    int FrameCount() const { return frameCount_; }
    // Whether the animation starts again after its last frame.
    bool Loops() const { return loops_; }
    // Frame index as a full-size picture with alpha. Frames come in order; an
    // earlier index restarts the decoding from the first frame.
    const TBitmap32 *Frame(int index);
    // Delay of a frame in ms once it has been decoded (0 before).
    int Delay(int index) const;

private:
    bool Restart();

    QByteArray data_;
    QBuffer buffer_;
    std::unique_ptr<QImageReader> reader_;
    TBitmap32 current_;
    int currentIndex_ = -1;
    int frameCount_ = 0;
    bool loops_ = false;
    std::vector<int> delays_;
};

} // namespace gb
