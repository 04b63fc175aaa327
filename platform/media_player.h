#pragma once
// A media player that plays one file at a time by path: the music, the item
// sounds, the playlist editor's preview and video items each own one. The end
// of a command is reported on the main thread, and playing to the end of the
// file (the only outcome the engine acts on) is told apart from every failure.
//
// The engine never decodes audio or video itself: the Qt player plays sounds
// and GStreamer's playbin videos. Tests swap the factory for a scripted player.
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

namespace gb {

enum class TMediaEnd {
    Success, // played to the end of the file
    Failure, // could not be opened, unsupported format, device error
};

class TMediaPlayer {
public:
    virtual ~TMediaPlayer() = default;

    // Sets the file to play; opening is asynchronous, failures arrive as
    // onEnd(Failure) once Play was asked for.
    virtual void Open(const QString &path) = 0;
    virtual void Play() = 0;
    // Stops playback and lets go of the file (it may then be deleted).
    virtual void Close() = 0;
    virtual void SetMuted(bool muted) = 0;
    // Playback starts again from the beginning at the end of the file
    // (a single video); no end is reported then.
    virtual void SetAutoRewind(bool on) = 0;
    virtual bool Playing() const = 0;
    virtual QString FileName() const = 0;
    // Where playback is in the file, in ms; -1 when the player cannot say.
    virtual int64_t PositionMs() const { return -1; }

    // The end of playback, once per Play (not after Close).
    std::function<void(TMediaEnd)> onEnd;

    // Video only: the video's own size once known (may be invalid until the
    // first frame), and every decoded frame, both on the main thread.
    std::function<void(QSize)> onVideoSize;
    std::function<void(const QImage &)> onVideoFrame;
};

enum class TMediaKind { Audio, Video };

// A new player of the platform (or of the factory a test installed).
std::unique_ptr<TMediaPlayer> CreateMediaPlayer(TMediaKind kind);

// Test hook: the factory behind CreateMediaPlayer; nullptr restores the real one.
using TMediaPlayerFactory = std::function<std::unique_ptr<TMediaPlayer>(TMediaKind)>;
void SetMediaPlayerFactory(TMediaPlayerFactory factory);

} // namespace gb
