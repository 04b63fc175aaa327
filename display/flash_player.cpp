#include "display/flash_player.h"

#include "platform/clock.h"

#include <algorithm>

namespace gb {

THeaderFlashPlayer::THeaderFlashPlayer()
{
    quit_.setSingleShot(true);
    QObject::connect(&quit_, &QTimer::timeout, [this] {
        if (playing_ && onFSCommand)
            onFSCommand(QStringLiteral("quit"), QString());
    });
}

bool THeaderFlashPlayer::LoadMovie(const QByteArray &bytes)
{
    Stop();
    loaded_ = ReadSwfMovie(bytes, movie_);
    painted_ = false;
    return loaded_;
}

bool THeaderFlashPlayer::LoadReadMovie(const QByteArray &, TSwfMovie movie)
{
    Stop();
    movie_ = std::move(movie);
    loaded_ = true;
    painted_ = false;
    return loaded_;
}

void THeaderFlashPlayer::Play()
{
    if (!loaded_)
        return;
    playing_ = true;
    startMs_ = NowMs();
    // The quit frame's actions run when the player reaches it; a movie that
    // ends first never gets there.
    if (movie_.QuitFrame >= 0 && movie_.QuitFrame < std::max<int>(movie_.FrameCount, 1))
        quit_.start(static_cast<int>(std::min<int64_t>(movie_.FrameTimeMs(movie_.QuitFrame), INT32_MAX)));
}

void THeaderFlashPlayer::Stop()
{
    playing_ = false;
    quit_.stop();
}

bool THeaderFlashPlayer::IsPlaying() const { return IsPlayingFrom(startMs_); }

bool THeaderFlashPlayer::IsPlayingFrom(uint32_t startMs) const
{
    // A Flash player loops a movie until its timeline is stopped: only one
    // whose last frame stops it is over after its length.
    return playing_ && (!movie_.StopsAtEnd() || MsBetween(startMs, NowMs()) < movie_.LengthMs());
}

void THeaderFlashPlayer::Paint(TBitmap32 &target, const Rect &rect)
{
    painted_ = true;
    if (!loaded_)
        return;
    target.fillRect(rect, 0xFF000000u | movie_.BackgroundColor);
}

namespace {

TFlashPlayerFactory &Factory()
{
    static TFlashPlayerFactory f;
    return f;
}

} // namespace

std::unique_ptr<TFlashPlayer> CreateFlashPlayer()
{
    if (Factory())
        return Factory()();
    return std::make_unique<THeaderFlashPlayer>();
}

void SetFlashPlayerFactory(TFlashPlayerFactory factory) { Factory() = std::move(factory); }

} // namespace gb
