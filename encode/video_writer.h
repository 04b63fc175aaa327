#pragma once
// A video file written from rendered frames and mixed sound through a
// GStreamer pipeline: the frames go into an appsrc that blocks while the
// encoder (on its own threads behind a queue) is a few frames behind, so
// rendering and encoding share the cores without piling frames up.
#include "encode/audio_mix.h"
#include "gfx/bitmap32.h"

#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace gb {

// What a file name's ending asks for: the elements tried for video, for
// sound, and the muxer, each with the Debian package that brings it.
struct TVideoRecipe {
    QString Container;  // "mp4", "webm", "mkv"
    std::vector<const char *> VideoEncoders, AudioEncoders;
    const char *Muxer = nullptr;
};
// False for an ending other than .mp4, .webm, .mkv (any case).
bool RecipeForFile(const QString &path, TVideoRecipe &out);
// The Debian package that holds a GStreamer element.
const char *PackageOfElement(const char *element);

class TVideoWriter {
public:
    TVideoWriter();
    ~TVideoWriter();  // an unfinished file is abandoned (the caller removes it)
    TVideoWriter(const TVideoWriter &) = delete;
    TVideoWriter &operator=(const TVideoWriter &) = delete;

    // Builds the pipeline for the file (the format chosen by name; the file
    // may be a temporary one: pass the name it will have as formatName).
    // False with a message naming the Debian package of a missing element.
    bool Open(const QString &path, const QString &formatName, QSize size, int fps, QString *why);
    // The next frame (its time follows from the count and the rate).
    bool PushFrame(const TBitmap32 &frame, QString *why);
    // The next stretch of the sound track.
    bool PushSound(const TPcm &samples, QString *why);
    // Ends both streams and waits until the file is complete, or until
    // stop says so (then false, the file incomplete).
    bool Finish(QString *why, const std::function<bool()> &stop = {});
    // Stops at once; the file is left incomplete.
    void Abort();
    // The encoders chosen, for messages ("x264enc + avenc_aac in mp4mux").
    QString Description() const { return description_; }

private:
    struct TState;
    bool CheckBus(QString *why);
    std::unique_ptr<TState> s_;
    QString description_;
    QSize size_, padded_;
    int fps_ = 25;
    int64_t frames_ = 0;
    int64_t samples_ = 0;
};

} // namespace gb
