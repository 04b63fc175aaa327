#pragma once
// GIF pictures, read and composed here rather than by Qt's reader, which
// clears a "restore to background" frame by the next frame's transparency and
// so leaves trails. The frame structure (graphic control extension: disposal,
// delay, transparent index; image descriptor: frame rectangle) is read once;
// frames are decoded (LZW) one at a time as the frame loop asks for them and
// composed onto the logical screen by their disposal methods.
//
// GIFs are untrusted: every offset and size is checked against the data, a
// frame lying partly or wholly off the screen is clipped, and corrupt data
// ends that frame early, never the process.
#include "gfx/bitmap32.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <vector>

namespace gb {

// Disposal methods of a frame: what becomes of its rectangle before the next frame.
enum class TGifDisposal : uint8_t {
    None = 0,               // unspecified: left in place
    Keep = 1,
    RestoreBackground = 2,  // cleared to transparent
    RestorePrevious = 3,    // what lay there before the frame was drawn
};

struct TGifFrameInfo {
    int Left = 0, Top = 0, Width = 0, Height = 0;  // as stored; may reach past the screen
    TGifDisposal Disposal = TGifDisposal::None;
    int Transparent = -1;  // palette index drawn as "leave the pixel", or -1
    int DelayMs = 100;
    bool Interlaced = false;
    qsizetype PaletteOffset = -1;  // local colour table, -1 for the global one
    int PaletteSize = 0;
    int CodeSize = 0;              // LZW minimum code size
    qsizetype DataOffset = 0;      // first image data sub-block
};

class TGifAnimator {
public:
    // Reads the structure and composes frame 0. False (with a reason) when the
    // data is not a GIF, its screen is too large, it holds no frame, or frame 0
    // is corrupt before its first pixel.
    bool Load(const QByteArray &data, QString *error = nullptr);
    void Clear();
    bool IsEmpty() const { return frames_.empty(); }
    int FrameCount() const { return static_cast<int>(frames_.size()); }
    // Whether the animation starts again after its last frame (a looping
    // application extension is present, whatever its count).
    bool Loops() const { return loops_; }
    QSize ScreenSize() const { return QSize(canvas_.width(), canvas_.height()); }
    // Frame index composed on the full screen, with alpha (0 where nothing was
    // drawn or it was cleared). Frames come in order; an earlier index starts
    // again from frame 0. Null for an index out of range.
    const TBitmap32 *Frame(int index);
    // Delay of a frame in ms: the frame's own, 100 for delays under 2/100 s
    // (what browsers do too), and the previous one for a frame without its own.
    int Delay(int index) const;

private:
    bool Parse(QString *error);
    void Restart();
    // Disposes of the current frame and draws the next; false as Draw.
    bool Advance();
    void Dispose(const TGifFrameInfo &f);
    // Draws a frame's pixels; false when its data is corrupt before its first pixel.
    bool Draw(const TGifFrameInfo &f);

    QByteArray data_;
    std::vector<TGifFrameInfo> frames_;
    qsizetype globalPalette_ = -1;
    int globalPaletteSize_ = 0;
    bool loops_ = false;
    TBitmap32 canvas_;
    // The canvas under the current frame when it is to be restored afterwards.
    std::vector<uint32_t> saved_;
    Rect savedRect_;
    int currentIndex_ = -1;
};

} // namespace gb
