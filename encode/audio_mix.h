#pragma once
// The sound track of an export: decoded clips (music, item sounds, the sound
// of videos) placed on the show's time line by sample, and mixed into
// interleaved 16-bit stereo at kMixRate. Pure arithmetic, so the same show
// gives the same samples every time.
#include <cstdint>
#include <memory>
#include <vector>

namespace gb {

inline constexpr int kMixRate = 48000;  // samples a second, each channel
inline constexpr int kMixChannels = 2;

using TPcm = std::vector<int16_t>;  // interleaved stereo at kMixRate

// The sample at a time in ms from the start of the track.
inline int64_t MixSampleAt(int64_t ms) { return ms * kMixRate / 1000; }

class TAudioMix {
public:
    // A clip that plays from sample start on: to its end, or round and round
    // with loop. Returns its id for Stop.
    int Add(std::shared_ptr<const TPcm> pcm, int64_t start, bool loop = false);
    // The clip ends at sample at (if it had not ended before).
    void Stop(int id, int64_t at);
    // Mixes the samples [from, to) into out (2 x (to - from) values), adding
    // clips and clipping at the 16-bit range. Clips over by then are let go.
    void Mix(int64_t from, int64_t to, TPcm &out);
    int Playing() const { return int(clips_.size()); }

private:
    struct TClip {
        int id;
        std::shared_ptr<const TPcm> pcm;
        int64_t start;
        int64_t end;  // exclusive; INT64_MAX for a loop that was never stopped
        bool loop;
    };
    std::vector<TClip> clips_;
    int nextId_ = 1;
};

} // namespace gb
