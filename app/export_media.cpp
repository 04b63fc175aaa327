/*
 * Replaces the real media players with ones driven by the export's clock. The constructor installs
 * a factory that makes TPlayer objects; each one registers itself in players_ and removes itself
 * when destroyed. At every show time the export reaches, it calls NextEnd, ReportEnds,
 * DeliverFrames and MixUpTo. Sounds are decoded on Play and added to one TAudioMix at their start
 * sample, and videos are read by elapsed time. Ends are reported through queued calls that first
 * check players_, so a player destroyed in the meantime is never called.
 */
#include "app/export_media.h"

#include "encode/media_decode.h"
#include "platform/clock.h"
#include "platform/trace.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <memory>

namespace gb {

class TExportMedia::TPlayer final : public TMediaPlayer {
public:
    TPlayer(TExportMedia &owner, TMediaKind kind) : owner_(owner), video_(kind == TMediaKind::Video)
    {
        // Registration order is the order in which NextEnd and ReportEnds walk the players.
        owner_.players_.push_back(this);
    }
    ~TPlayer() override
    {
        Close();
        owner_.players_.erase(std::find(owner_.players_.begin(), owner_.players_.end(), this));
    }

    void Open(const QString &path) override
    {
        // Opening stops any playback under way; the file is read only on Play.
        Close();
        path_ = path;
    }
    void Play() override
    {
        // A repeated Play cuts the previous clip out of the mix and starts over from now.
        StopSound();
        playing_ = true;
        start_ = NowMs();
        frames_.reset();
        endMs_ = -1;
        QString why;
        if (video_) {
            frames_ = std::make_unique<TVideoFrames>();
            if (!frames_->Open(path_, &why)) {
                Trace(QStringLiteral("Export: video %1 not played: %2").arg(path_, why));
                frames_.reset();
                Fail();
                return;
            }
            // A video of unknown length keeps -1; its end is then found through EndedAt in
            // ReportEndIfDue.
            endMs_ = frames_->DurationMs() > 0 ? frames_->DurationMs() : -1;
            if (owner_.firstVideoMs_ == 0)
                owner_.firstVideoMs_ = std::max<int64_t>(1, frames_->DurationMs());
        }
        // muted_ is checked only for videos; a sound file is mixed in whatever SetMuted said.
        if (owner_.sound_ && !(video_ && muted_)) {
            auto pcm = std::make_shared<TPcm>();
            const int64_t left = owner_.maxMs_ - MsBetween(owner_.epoch_, start_);
            // A video's sound track ends with it; one that has none is silent.
            if (DecodeSound(path_, MixSampleAt(std::max<int64_t>(0, left)) + kMixRate, *pcm, &why)) {
                const int64_t at = MixSampleAt(MsBetween(owner_.epoch_, start_));
                if (!video_)
                    endMs_ = (int64_t(pcm->size() / kMixChannels) * 1000 + kMixRate - 1) / kMixRate;
                clip_ = owner_.mix_.Add(std::move(pcm), at, video_ && rewind_);
            } else if (!video_) {
                Trace(QStringLiteral("Export: sound %1 not played: %2").arg(path_, why));
                Fail();
                return;
            }
        } else if (!video_) {
            // Not heard, but it takes its time as it would on the speakers.
            TPcm pcm;
            // Decoded only to learn its length, so the item lasts as long as it would on the
            // speakers; -1 here makes it fail below.
            endMs_ = DecodeSound(path_, MixSampleAt(owner_.maxMs_) + kMixRate, pcm, &why)
                         ? (int64_t(pcm.size() / kMixChannels) * 1000 + kMixRate - 1) / kMixRate
                         : -1;
        }
        if (!video_ && endMs_ < 0)
            Fail();
    }
    void Close() override
    {
        playing_ = false;
        frames_.reset();
        StopSound();
    }
    void SetMuted(bool muted) override { muted_ = muted; }
    void SetAutoRewind(bool on) override { rewind_ = on; }
    bool Playing() const override { return playing_; }
    QString FileName() const override { return path_; }

    // The show time this player ends at, if it will.
    std::optional<uint32_t> End() const
    {
        // Rewinding videos and players of unknown length have no end time; start_ plus endMs_ may
        // wrap with the 32-bit clock, which MsBetween compares correctly.
        if (!playing_ || endMs_ < 0 || (video_ && rewind_))
            return std::nullopt;
        return start_ + uint32_t(endMs_);
    }
    void ReportEndIfDue(uint32_t now)
    {
        const std::optional<uint32_t> end = End();
        // A video of unknown length ends when its decoder reports the end at the elapsed time.
        const bool videoOver = video_ && playing_ && !rewind_ && frames_ && endMs_ < 0 &&
                               frames_->EndedAt(MsBetween(start_, now));
        if ((end && MsBetween(*end, now) >= 0) || videoOver) {
            playing_ = false;
            StopSound();
            Report(TMediaEnd::Success);
        }
    }
    void DeliverFrame(uint32_t now)
    {
        if (!video_ || !playing_ || !frames_)
            return;
        int64_t at = MsBetween(start_, now);
        // A rewinding video loops: a 3000 ms video at 7500 ms elapsed shows its frame at 1500 ms.
        if (rewind_ && frames_->DurationMs() > 0)
            at %= frames_->DurationMs();
        const QImage &frame = frames_->FrameAt(at);
        if (frame.isNull())
            return;
        // onVideoSize fires only on a change, before the frame that has the new size.
        if (frame.size() != size_) {
            size_ = frame.size();
            if (onVideoSize)
                onVideoSize(size_);
        }
        if (onVideoFrame)
            onVideoFrame(frame);
    }

private:
    void StopSound()
    {
        // Stopped at the sample of the current show time, so the clip's sound is cut at that point
        // in the track.
        if (clip_ >= 0)
            owner_.mix_.Stop(clip_, MixSampleAt(MsBetween(owner_.epoch_, NowMs())));
        clip_ = -1;
    }
    void Fail()
    {
        playing_ = false;
        Report(TMediaEnd::Failure);
    }
    // As from a real player: later, on this thread, and only while the player lives.
    void Report(TMediaEnd end)
    {
        // Queued on qApp, the callback runs after the current call has returned; Alive checks that
        // self is still in players_, since it may have been deleted by then.
        QMetaObject::invokeMethod(
            qApp,
            [owner = &owner_, self = this, end] {
                if (owner->Alive(self) && self->onEnd)
                    self->onEnd(end);
            },
            Qt::QueuedConnection);
    }

    TExportMedia &owner_;
    const bool video_;
    QString path_;
    bool playing_ = false;
    bool muted_ = false;
    bool rewind_ = false;
    uint32_t start_ = 0;
    int64_t endMs_ = -1;
    int clip_ = -1;
    QSize size_;
    std::unique_ptr<TVideoFrames> frames_;
};

TExportMedia::TExportMedia(uint32_t epochMs, int64_t maxMs, bool sound) : epoch_(epochMs), maxMs_(maxMs), sound_(sound)
{
    // While this object lives, every media player made is a TPlayer bound to it.
    SetMediaPlayerFactory([this](TMediaKind kind) { return std::make_unique<TPlayer>(*this, kind); });
}

TExportMedia::~TExportMedia() { SetMediaPlayerFactory(nullptr); }

bool TExportMedia::Alive(const TPlayer *p) const { return std::find(players_.begin(), players_.end(), p) != players_.end(); }

std::optional<uint32_t> TExportMedia::NextEnd() const
{
    std::optional<uint32_t> first;
    for (const TPlayer *p : players_)
        if (const std::optional<uint32_t> e = p->End(); e && (!first || MsBetween(*e, *first) > 0))
            first = e;
    return first;
}

void TExportMedia::ReportEnds(uint32_t now)
{
    // A report may close or make players: the set is walked from a copy.
    const std::vector<TPlayer *> players = players_;
    for (TPlayer *p : players)
        if (Alive(p))
            p->ReportEndIfDue(now);
}

void TExportMedia::DeliverFrames(uint32_t now)
{
    const std::vector<TPlayer *> players = players_;
    for (TPlayer *p : players)
        if (Alive(p))
            p->DeliverFrame(now);
}

void TExportMedia::MixUpTo(uint32_t now, TPcm &out)
{
    // mixed_ is where the previous call stopped; max keeps it from moving back when now is
    // earlier.
    const int64_t to = MixSampleAt(MsBetween(epoch_, now));
    mix_.Mix(mixed_, to, out);
    mixed_ = std::max(mixed_, to);
}

} // namespace gb
