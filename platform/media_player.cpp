#include "platform/media_player.h"

#include "platform/trace.h"
#include "platform/video_player.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <climits>

namespace gb {

namespace {

class TQtMediaPlayer final : public TMediaPlayer {
public:
    // Sounds only: videos have a player of their own (video_player.cpp).
    TQtMediaPlayer()
    {
        player_.setAudioOutput(&audio_);
        QObject::connect(&player_, &QMediaPlayer::mediaStatusChanged, &player_,
                         [this](QMediaPlayer::MediaStatus s) {
                             if (s == QMediaPlayer::EndOfMedia)
                                 Report(TMediaEnd::Success);
                             else if (s == QMediaPlayer::InvalidMedia)
                                 Failed();
                         });
        QObject::connect(&player_, &QMediaPlayer::errorOccurred, &player_,
                         [this](QMediaPlayer::Error, const QString &why) {
                             Trace(QStringLiteral("Media player: ") + why);
                             Failed();
                         });
        nullOutput_.setSingleShot(true);
        QObject::connect(&nullOutput_, &QTimer::timeout, &player_, [this] {
            Trace(QStringLiteral("Media player: no sound output, ended by the clock: ") + path_);
            player_.stop();
            Report(TMediaEnd::Success);
        });
        QObject::connect(&player_, &QMediaPlayer::durationChanged, &player_, [this](qint64 d) {
            duration_ = d;
            WatchProgress();
        });
        QObject::connect(&player_, &QMediaPlayer::positionChanged, &player_, [this](qint64 p) {
            position_ = p;
            WatchProgress();
        });
    }

    void Open(const QString &path) override
    {
        path_ = path;
        duration_ = position_ = 0;
        player_.setSource(QUrl::fromLocalFile(path));
    }
    void Play() override
    {
        awaitingEnd_ = true;
        failed_ = false;
        player_.play();
    }
    void Close() override
    {
        awaitingEnd_ = false;
        ++generation_;
        nullOutput_.stop();
        player_.stop();
        player_.setSource(QUrl());
        duration_ = position_ = 0;
    }
    void SetMuted(bool muted) override { audio_.setMuted(muted); }
    void SetAutoRewind(bool on) override { player_.setLoops(on ? QMediaPlayer::Infinite : QMediaPlayer::Once); }
    bool Playing() const override
    {
        return awaitingEnd_ && !failed_ && player_.playbackState() == QMediaPlayer::PlayingState;
    }
    QString FileName() const override { return path_; }
    int64_t PositionMs() const override { return player_.position(); }

private:
    // The end is told through the event loop, so a listener may close this
    // player and open the next file without re-entering Qt's own signal.
    // A Close in between drops it.
    void Report(TMediaEnd end)
    {
        if (!awaitingEnd_)
            return;
        awaitingEnd_ = false;
        nullOutput_.stop();
        const uint64_t generation = generation_;
        QMetaObject::invokeMethod(
            &player_,
            [this, end, generation] {
                if (generation == generation_ && onEnd)
                    onEnd(end);
            },
            Qt::QueuedConnection);
    }

    // GStreamer has no sound output to give an audio file to (no device, a
    // sound server gone, a sink that will not open) after the file itself
    // was understood: its duration is known. The rules that follow the end
    // of a melody must still run, so a clock stands in for the output and
    // ends it after the rest of its duration. A file that never decoded is
    // a failure.
    void Failed()
    {
        if (!awaitingEnd_ || failed_)
            return;
        failed_ = true;
        if (duration_ > 0) {
            player_.stop();
            nullOutput_.start(int(std::clamp<qint64>(duration_ - position_, 0, INT_MAX)));
            return;
        }
        Report(TMediaEnd::Failure);
    }

    // A sink that takes the sound but never moves on (a stalled server)
    // would hold the music for ever: without progress for the rest of the
    // duration and a grace, the clock ends the file.
    void WatchProgress()
    {
        if (!awaitingEnd_ || failed_ || duration_ <= 0)
            return;
        const qint64 rest = std::clamp<qint64>(duration_ - position_, 0, INT_MAX - kStallGraceMs);
        nullOutput_.start(int(rest + kStallGraceMs));
    }

    static constexpr int kStallGraceMs = 3000;

    QMediaPlayer player_;
    QAudioOutput audio_;
    QString path_;
    bool awaitingEnd_ = false;
    bool failed_ = false;
    uint64_t generation_ = 0;
    // The media's duration and the last position, and the clock that ends a
    // file the output does not.
    qint64 duration_ = 0;
    qint64 position_ = 0;
    QTimer nullOutput_;
};

TMediaPlayerFactory &Factory()
{
    static TMediaPlayerFactory f;
    return f;
}

} // namespace

std::unique_ptr<TMediaPlayer> CreateMediaPlayer(TMediaKind kind)
{
    if (Factory())
        return Factory()(kind);
    if (kind == TMediaKind::Video) {
        if (auto player = CreateGstVideoPlayer())
            return player;
        // Without GStreamer no frame comes: the video item's watch ends it.
    }
    return std::make_unique<TQtMediaPlayer>();
}

void SetMediaPlayerFactory(TMediaPlayerFactory factory) { Factory() = std::move(factory); }

} // namespace gb
