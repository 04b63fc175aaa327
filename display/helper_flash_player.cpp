/*
 * Drives a header player and the flash helper together: every call goes to the header player, and
 * Play also hands the stored movie bytes to the helper as one item whose id, item_, ties the
 * helper's commands, muting and stopping to this player. item_ is 0 while no helper item exists;
 * Stop, and so every load, resets it, so the next Play begins a fresh item.
 */
#include "display/helper_flash_player.h"

namespace gb {

THelperFlashPlayer::THelperFlashPlayer(TFlashHelper &helper) : helper_(helper)
{
    // The header player's "quit" stands in only where the helper does not
    // play the movie; the helper's own comes from the movie's actions.
    header_.onFSCommand = [this](const QString &command, const QString &args) {
        if (!HelperPlays() && onFSCommand)
            onFSCommand(command, args);
    };
}

THelperFlashPlayer::~THelperFlashPlayer()
{
    // The helper's callback captures this, so it is cleared before the player is gone.
    Stop();
    helper_.onFSCommand = nullptr;
}

bool THelperFlashPlayer::LoadMovie(const QByteArray &bytes)
{
    Stop();
    loaded_ = header_.LoadMovie(bytes);
    // Bytes are kept only for a loaded movie.
    bytes_ = loaded_ ? bytes : QByteArray();
    return loaded_;
}

bool THelperFlashPlayer::LoadReadMovie(const QByteArray &bytes, TSwfMovie movie)
{
    Stop();
    loaded_ = header_.LoadReadMovie(bytes, std::move(movie));
    bytes_ = loaded_ ? bytes : QByteArray();
    return loaded_;
}

void THelperFlashPlayer::Play()
{
    header_.Play();
    // A second Play while an item runs only restarts the header player.
    if (!loaded_ || item_)
        return;
    helper_.onFSCommand = [this](const QString &command, const QString &args) {
        if (onFSCommand)
            onFSCommand(command, args);
    };
    item_ = helper_.BeginItem(bytes_, header_.Movie().BackgroundColor, panel_, !header_.SoundEnabled());
    helper_.Play(item_);
}

bool THelperFlashPlayer::IsPlaying() const
{
    if (!HelperPlays())
        return header_.IsPlaying();
    // Until the helper shows a frame, the movie counts as playing for up to kFirstFrameWaitMs
    // after it was started.
    const std::optional<uint32_t> shown = helper_.ShownAtMs(item_);
    if (!shown)
        return header_.IsPlayingFrom(header_.PlayedAtMs() + kFirstFrameWaitMs);
    if (endsWhenStill_ && header_.Movie().MayStop() && helper_.Still(item_))
        return false;
    return header_.IsPlayingFrom(*shown);
}

void THelperFlashPlayer::Stop()
{
    header_.Stop();
    if (item_)
        helper_.StopItem(item_);
    item_ = 0;
}

void THelperFlashPlayer::SetSoundEnabled(bool on)
{
    header_.SetSoundEnabled(on);
    if (item_)
        helper_.SetMuted(item_, !on);
}

} // namespace gb
