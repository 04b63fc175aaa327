#pragma once
// Sounds and videos decoded by GStreamer for an export: a whole sound as
// samples of the mix, and a video's frames by position, stepped forward as
// the export's clock moves (no real-time playback anywhere).
#include "encode/audio_mix.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>

namespace gb {

// Makes sure GStreamer is initialised; false (with the reason) when it cannot be.
bool InitGStreamer(QString *why);

// The sound of a file (a melody, an item sound, the sound track of a video)
// as samples of the mix, at most maxFrames of them. False with the reason
// when it has no sound or cannot be decoded.
bool DecodeSound(const QString &path, int64_t maxFrames, TPcm &out, QString *why);

// A video's frames by position: positions normally only go forward, and the
// decoder steps on to them; going back starts it again from the beginning.
class TVideoFrames {
public:
    TVideoFrames();
    ~TVideoFrames();
    TVideoFrames(const TVideoFrames &) = delete;
    TVideoFrames &operator=(const TVideoFrames &) = delete;

    // Opens the file and decodes its first frame. False with the reason when
    // it holds no video that can be decoded.
    bool Open(const QString &path, QString *why);
    // Length in ms; 0 when the file does not say (then the last frame ends it).
    int64_t DurationMs() const { return durationMs_; }
    // The frame on screen at ms from the start: the last one starting by then.
    const QImage &FrameAt(int64_t ms);
    // Every frame was decoded and ms lies past the last one's end.
    bool EndedAt(int64_t ms) const { return eos_ && endMs_ >= 0 && ms >= endMs_; }

private:
    struct TState;
    bool Pull(QImage &image, int64_t &startMs, int64_t &endMs);
    bool Restart();
    std::unique_ptr<TState> s_;
    int64_t durationMs_ = 0;
    QImage current_, next_;
    int64_t currentMs_ = -1, nextMs_ = -1, nextEndMs_ = -1, endMs_ = -1;
    bool haveNext_ = false;
    bool eos_ = false;
};

} // namespace gb
