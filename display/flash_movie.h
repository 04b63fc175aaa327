#pragma once
// Flash movie files: the header of uncompressed (FWS), zlib (CWS) and LZMA
// (ZWS) movies, the background colour, whether the movie sends the
// FSCommand "quit" from its main timeline, and whether its last frame stops.
//
// Movies come from the saver package and media updates, so nothing here
// trusts a size the file claims: every read is bounded and decompression
// stops at kMaxMovieBytes whatever the header says.
#include <QByteArray>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>

namespace gb {

// Larger movies are refused rather than inflated.
inline constexpr int64_t kMaxMovieBytes = 64 * 1024 * 1024;

struct TSwfMovie {
    QByteArray Signature;  // "FWS", "CWS" or "ZWS"
    uint8_t Version = 0;
    uint32_t FileLength = 0;  // as the header claims it
    // The whole movie uncompressed: "FWS", version, length, then the body as
    // far as it could be read. Offsets into it are those of an FWS file.
    QByteArray Uncompressed;
    // The frame rectangle in twips, each field read as an unsigned value of
    // its bit width (a movie's origin is 0; writers put sizes up to 2^nbits
    // twips into the fields).
    uint32_t XMin = 0, XMax = 0, YMin = 0, YMax = 0;
    int Width = 0, Height = 0;  // pixels: (max - min) / 20, at least 0
    uint16_t FrameRateRaw = 0;  // 8.8 fixed point, unsigned
    double FrameRate = 0;
    uint16_t FrameCount = 0;
    bool HasBackgroundColor = false;
    uint32_t BackgroundColor = 0xFFFFFF;  // 0xRRGGBB; white when the movie sets none
    // The first frame of the main timeline (0 based) whose actions send
    // FSCommand "quit"; -1 when none does.
    int QuitFrame = -1;
    // ShowFrame tags of the main timeline, and the last of its frames (0
    // based) whose actions stop it outright (the stop action, outside any
    // function body); -1 when none does.
    int ShownFrames = 0;
    int LastStopFrame = -1;
    // Script that may stop the timeline at any frame: AS3 code, init
    // actions or sprites (whose actions may stop the main timeline).
    bool HasScript = false;

    bool QuitInFirstFrame() const { return QuitFrame == 0; }
    // The timeline stops on its last frame: without that a movie loops for ever.
    bool StopsAtEnd() const { return ShownFrames > 0 && LastStopFrame == ShownFrames - 1; }
    // The timeline may stop before its end (or at it): a stop action on any
    // frame, or script the reader does not follow.
    bool MayStop() const { return LastStopFrame >= 0 || HasScript; }
    // Time the movie plays: frame count at its frame rate; 0 without a rate.
    int64_t LengthMs() const;
    // When frame `frame` (0 based) is reached, in ms from the start.
    int64_t FrameTimeMs(int frame) const;
};

// Reads a movie; false with the reason when it is not a Flash movie, is cut
// before the end of its header, its compressed data is corrupt, or it claims
// more than kMaxMovieBytes. A movie whose tags end early keeps its header.
// Setting *cancel (from another thread) stops the inflation between chunks:
// false then.
bool ReadSwfMovie(const QByteArray &file, TSwfMovie &out, QString *why = nullptr,
                  const std::atomic<bool> *cancel = nullptr);

// The movie's size in pixels from the frame rectangle of an uncompressed
// movie stream: 17 bytes at offset 8 (missing bytes read as 0); nbits := the
// first 5 bits; width := the nbits + 1 bits at bit positions nbits + 4 ..
// 2 nbits + 4 (the maximum x with the last bit of the minimum before it),
// height likewise at 3 nbits + 4 .. 4 nbits + 4; both divided by 20.
QSize ReadMovieSize(const QByteArray &stream);

} // namespace gb
