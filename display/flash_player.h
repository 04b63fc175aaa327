#pragma once
// The Flash player of Flash items. THeaderFlashPlayer reads the movie's
// header and plays it as time: it loops, as a Flash player does, unless its
// last frame stops the timeline (then it plays for its frame count at its
// frame rate), draws the movie's background colour, and sends the FSCommand
// "quit" when the frame that asks for it is reached. THelperFlashPlayer
// (helper_flash_player.h) puts the movie's real frames over it.
//
// No code or plug-in that comes with a saver is ever loaded. Main thread only.
#include "gfx/bitmap32.h"
#include "display/flash_movie.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace gb {

class TFlashPlayer {
public:
    virtual ~TFlashPlayer() = default;
    // Loads a movie from its bytes; false (and nothing to show) when refused.
    virtual bool LoadMovie(const QByteArray &bytes) = 0;
    // The same with the movie already read (ReadSwfMovie, off the main thread).
    virtual bool LoadReadMovie(const QByteArray &bytes, TSwfMovie movie) { return LoadMovie(bytes); }
    virtual void Play() = 0;
    virtual void Stop() = 0;
    // Whether the movie still plays: false before Play, after Stop and once
    // its time has run out.
    virtual bool IsPlaying() const = 0;
    virtual void SetSoundEnabled(bool on) = 0;
    virtual bool SoundEnabled() const = 0;
    // Where the panel lies on screen 0, in its pixels (after LoadMovie).
    virtual void Place(const Rect &panel) {}
    // The movie also ends when its stage has stayed still for a while though
    // its timeline may have stopped (for items without a time of their own;
    // only a player that sees the frames can tell).
    virtual void SetEndsWhenStill(bool on) {}
    // Draws the current frame scaled into rect of target.
    virtual void Paint(TBitmap32 &target, const Rect &rect) = 0;
    // False while the panel should show the slide's background instead
    // (a real player that has not drawn the movie's first frame yet).
    virtual bool DrawsPanel() const { return true; }
    // A real player is about to draw the movie's first frame: the item's
    // time is held until it has.
    virtual bool WaitsForFirstFrame() const { return false; }
    // True when the frame changed since the last Paint.
    virtual bool FrameChanged() const = 0;

    // FSCommand of the movie (command, arguments), on the main thread.
    std::function<void(const QString &, const QString &)> onFSCommand;
};

// The header-only player.
class THeaderFlashPlayer final : public TFlashPlayer {
public:
    THeaderFlashPlayer();
    bool LoadMovie(const QByteArray &bytes) override;
    bool LoadReadMovie(const QByteArray &bytes, TSwfMovie movie) override;
    void Play() override;
    void Stop() override;
    bool IsPlaying() const override;
    // The same rule with the movie's time counted from startMs (its first
    // frame on screen), or for ever while the movie is on when startMs lies
    // ahead.
    bool IsPlayingFrom(uint32_t startMs) const;
    uint32_t PlayedAtMs() const { return startMs_; }
    void SetSoundEnabled(bool on) override { sound_ = on; }
    bool SoundEnabled() const override { return sound_; }
    void Paint(TBitmap32 &target, const Rect &rect) override;
    bool FrameChanged() const override { return !painted_; }
    const TSwfMovie &Movie() const { return movie_; }

private:
    TSwfMovie movie_;
    bool loaded_ = false;
    bool playing_ = false;
    bool painted_ = false;
    bool sound_ = true;
    uint32_t startMs_ = 0;
    QTimer quit_;
};

std::unique_ptr<TFlashPlayer> CreateFlashPlayer();

// Test hook: the factory behind CreateFlashPlayer; nullptr restores the real one.
using TFlashPlayerFactory = std::function<std::unique_ptr<TFlashPlayer>()>;
void SetFlashPlayerFactory(TFlashPlayerFactory factory);

} // namespace gb
