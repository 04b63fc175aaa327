#pragma once
// The media players of an export: the show's music, item sounds and video
// items play by the export's clock instead of in real time. A sound is
// decoded whole when it starts and placed in the sound track at that show
// time; a video's frames are taken by position at each exported frame, and
// its end is reported when the clock reaches its length, so every export of
// a saver has the same pictures and the same sound.
#include "encode/audio_mix.h"
#include "platform/media_player.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace gb {

class TExportMedia {
public:
    // epochMs: the show time of the track's first sample. maxMs: how far the
    // export may run, so no sound is decoded beyond it. Without sound the
    // players decode no sound at all (PNG frames).
    TExportMedia(uint32_t epochMs, int64_t maxMs, bool sound);
    ~TExportMedia();  // the real players come back
    TExportMedia(const TExportMedia &) = delete;
    TExportMedia &operator=(const TExportMedia &) = delete;

    // The earliest show time a player ends at, if any plays.
    std::optional<uint32_t> NextEnd() const;
    // Players whose end is due by now report it (queued, on this thread).
    void ReportEnds(uint32_t now);
    // Every playing video hands over its frame at now.
    void DeliverFrames(uint32_t now);
    // The sound track up to now: [trackDone, sample at now).
    void MixUpTo(uint32_t now, TPcm &out);
    // Length of the first video played, once known (0 before).
    int64_t FirstVideoMs() const { return firstVideoMs_; }

    class TPlayer;

private:
    friend class TPlayer;
    bool Alive(const TPlayer *p) const;
    uint32_t epoch_;
    int64_t maxMs_;
    bool sound_;
    TAudioMix mix_;
    int64_t mixed_ = 0;
    int64_t firstVideoMs_ = 0;
    // In the order they were made, so ends due together are told in the same order every time.
    std::vector<TPlayer *> players_;
};

} // namespace gb
