/*
 * Sums clips placed on a sample time line into clipped 16-bit stereo, one span at a time. Mix
 * drops the clips that end inside the span it renders, so spans must be mixed in rising order.
 */
#include "encode/audio_mix.h"

#include <algorithm>
#include <climits>

namespace gb {

int TAudioMix::Add(std::shared_ptr<const TPcm> pcm, int64_t start, bool loop)
{
    const int64_t frames = pcm ? int64_t(pcm->size() / kMixChannels) : 0;
    const int id = nextId_++;
    // An empty or null clip still uses up an id, so Stop on that id finds nothing.
    if (frames == 0)
        return id;
    clips_.push_back({id, std::move(pcm), start, loop ? INT64_MAX : start + frames, loop});
    return id;
}

void TAudioMix::Stop(int id, int64_t at)
{
    for (TClip &c : clips_)
        if (c.id == id)
            c.end = std::min(c.end, std::max(at, c.start));
}

void TAudioMix::Mix(int64_t from, int64_t to, TPcm &out)
{
    const int64_t n = std::max<int64_t>(0, to - from);
    std::vector<int32_t> sum(size_t(n) * kMixChannels, 0);
    for (const TClip &c : clips_) {
        const int64_t a = std::max(from, c.start);
        const int64_t b = std::min(to, c.end);
        const int64_t frames = int64_t(c.pcm->size() / kMixChannels);
        const int16_t *src = c.pcm->data();
        for (int64_t s = a; s < b; ++s) {
            // A looping clip wraps: with 1000 frames starting at 500, sample 1700 reads frame 200.
            const int64_t i = c.loop ? (s - c.start) % frames : s - c.start;
            int32_t *d = &sum[size_t(s - from) * kMixChannels];
            d[0] += src[i * kMixChannels];
            d[1] += src[i * kMixChannels + 1];
        }
    }
    out.resize(sum.size());
    for (size_t i = 0; i < sum.size(); ++i)
        out[i] = int16_t(std::clamp(sum[i], -32768, 32767));
    clips_.erase(std::remove_if(clips_.begin(), clips_.end(), [to](const TClip &c) { return c.end <= to; }),
                 clips_.end());
}

} // namespace gb
