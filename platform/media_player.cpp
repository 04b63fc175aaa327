#include "platform/media_player.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

namespace gb {

namespace {

class TQtMediaPlayer final : public TMediaPlayer {
public:
    explicit TQtMediaPlayer(TMediaKind kind)
    {
        player_.setAudioOutput(&audio_);
        if (kind == TMediaKind::Video) {
            sink_ = std::make_unique<QVideoSink>();
            player_.setVideoSink(sink_.get());
            QObject::connect(sink_.get(), &QVideoSink::videoFrameChanged, &player_, [this](const QVideoFrame &f) {
                if (!f.isValid())
                    return;
                if (f.size() != size_ && onVideoSize) {
                    size_ = f.size();
                    onVideoSize(size_);
                }
                if (onVideoFrame)
                    onVideoFrame(f.toImage());
            });
        }
        QObject::connect(&player_, &QMediaPlayer::mediaStatusChanged, &player_,
                         [this](QMediaPlayer::MediaStatus s) {
                             if (s == QMediaPlayer::EndOfMedia)
                                 Report(TMediaEnd::Success);
                             else if (s == QMediaPlayer::InvalidMedia)
                                 Report(TMediaEnd::Failure);
                         });
        QObject::connect(&player_, &QMediaPlayer::errorOccurred, &player_,
                         [this](QMediaPlayer::Error, const QString &) { Report(TMediaEnd::Failure); });
    }

    void Open(const QString &path) override
    {
        path_ = path;
        size_ = QSize();
        player_.setSource(QUrl::fromLocalFile(path));
    }
    void Play() override
    {
        awaitingEnd_ = true;
        player_.play();
    }
    void Close() override
    {
        awaitingEnd_ = false;
        player_.stop();
        player_.setSource(QUrl());
    }
    void SetMuted(bool muted) override { audio_.setMuted(muted); }
    void SetAutoRewind(bool on) override { player_.setLoops(on ? QMediaPlayer::Infinite : QMediaPlayer::Once); }
    bool Playing() const override { return player_.playbackState() == QMediaPlayer::PlayingState; }
    QString FileName() const override { return path_; }

private:
    void Report(TMediaEnd end)
    {
        if (!awaitingEnd_)
            return;
        awaitingEnd_ = false;
        if (onEnd)
            onEnd(end);
    }

    QMediaPlayer player_;
    QAudioOutput audio_;
    std::unique_ptr<QVideoSink> sink_;
    QString path_;
    QSize size_;
    bool awaitingEnd_ = false;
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
    return std::make_unique<TQtMediaPlayer>(kind);
}

void SetMediaPlayerFactory(TMediaPlayerFactory factory) { Factory() = std::move(factory); }

} // namespace gb
