#pragma once
// The Flash player of a run that has glimmerbox-flash: the movie's real
// frames come from the helper, in its window over the panel; underneath, and
// for the item's timing, the header player goes on (the helper's Ruffle
// cannot say whether a movie's timeline stopped), so a helper that fails or
// goes leaves the colour panel and the same item times. While the helper
// plays the movie, its time counts from its first frame on screen, and a
// movie whose stage stays still while its timeline may have stopped ends
// (where asked: items without a time of their own). Main thread only.
#include "display/flash_helper.h"
#include "display/flash_player.h"

namespace gb {

class THelperFlashPlayer final : public TFlashPlayer {
public:
    explicit THelperFlashPlayer(TFlashHelper &helper);
    ~THelperFlashPlayer() override;

    bool LoadMovie(const QByteArray &bytes) override;
    bool LoadReadMovie(const QByteArray &bytes, TSwfMovie movie) override;
    void Place(const Rect &panel) override { panel_ = panel; }
    // A movie the helper has not drawn yet gives up waiting for it after
    // this long, and is timed from then on.
    static constexpr uint32_t kFirstFrameWaitMs = 60000;

    void Play() override;
    void Stop() override;
    void SetEndsWhenStill(bool on) override { endsWhenStill_ = on; }
    bool IsPlaying() const override;
    void SetSoundEnabled(bool on) override;
    bool SoundEnabled() const override { return header_.SoundEnabled(); }
    // The colour panel where the helper does not play the movie; under its
    // window, the slide's background (the helper draws over it from its
    // first frame on; before, a colour panel would flash up).
    void Paint(TBitmap32 &target, const Rect &rect) override
    {
        drewPanel_ = DrawsPanel();
        if (drewPanel_)
            header_.Paint(target, rect);
        else
            header_.Paint(target, Rect());
    }
    bool DrawsPanel() const override { return !HelperPlays(); }
    bool WaitsForFirstFrame() const override { return HelperPlays() && !helper_.ShownAtMs(item_); }
    bool FrameChanged() const override { return header_.FrameChanged() || drewPanel_ != DrawsPanel(); }
    // The helper shows this movie's frames.
    bool HelperPlays() const { return item_ && helper_.Plays(item_); }

private:
    TFlashHelper &helper_;
    THeaderFlashPlayer header_;
    QByteArray bytes_;
    bool loaded_ = false;
    Rect panel_;
    uint64_t item_ = 0;
    bool endsWhenStill_ = false;
    bool drewPanel_ = true;
};

} // namespace gb
