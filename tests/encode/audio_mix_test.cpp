// The sound track's arithmetic: clips land on their sample, add up, clip at
// the 16-bit range, end when stopped and go round when looped.
#include "encode/audio_mix.h"

#include <gtest/gtest.h>

using namespace gb;

namespace {

// A clip of n stereo samples: left v, right -v.
std::shared_ptr<const TPcm> Clip(int n, int16_t v)
{
    // The samples are interleaved, left then right, so a clip of n frames holds 2n values and a
    // test can tell the channels apart by sign.
    auto pcm = std::make_shared<TPcm>();
    for (int i = 0; i < n; ++i) {
        pcm->push_back(v);
        pcm->push_back(int16_t(-v));
    }
    return pcm;
}

// Takes every even index, which is the left channel of the interleaved buffer.
std::vector<int16_t> Left(const TPcm &pcm)
{
    std::vector<int16_t> out;
    for (size_t i = 0; i < pcm.size(); i += 2)
        out.push_back(pcm[i]);
    return out;
}

} // namespace

TEST(AudioMix, SampleOfATimeIsExact)
{
    EXPECT_EQ(MixSampleAt(0), 0);
    // Times are in milliseconds: 40 ms at 48000 samples a second is 40 * 48 = 1920.
    EXPECT_EQ(MixSampleAt(40), 1920);
    EXPECT_EQ(MixSampleAt(1000), kMixRate);
}

TEST(AudioMix, ClipsLandOnTheirSampleAndAddUp)
{
    struct Case {
        const char *what;
        int startA, lengthA, startB, lengthB;
        int16_t a, b;
        std::vector<int16_t> left;  // samples 0..7
    };
    // Each case mixes samples 0..7; "before the track" starts clip A at -1, so only its last two
    // samples fall in the window, and clip B's five samples run past 7, so only two of them are
    // heard.
    const Case cases[] = {
        {"apart", 1, 2, 5, 2, 100, 7, {0, 100, 100, 0, 0, 7, 7, 0}},
        {"overlapping", 2, 3, 3, 3, 100, 7, {0, 0, 100, 107, 107, 7, 0, 0}},
        {"clipped high", 0, 8, 0, 8, 30000, 10000, {32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767}},
        {"clipped low", 0, 8, 0, 8, -30000, -10000, {-32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768}},
        {"before the track", -1, 3, 6, 5, 5, 9, {5, 5, 0, 0, 0, 0, 9, 9}},
    };
    for (const Case &c : cases) {
        TAudioMix mix;
        mix.Add(Clip(c.lengthA, c.a), c.startA);
        mix.Add(Clip(c.lengthB, c.b), c.startB);
        TPcm out;
        // Mix replaces out with (8 - 0) frames of two channels, 16 values.
        mix.Mix(0, 8, out);
        ASSERT_EQ(out.size(), 16u) << c.what;
        EXPECT_EQ(Left(out), c.left) << c.what;
    }
}

TEST(AudioMix, MixingInStretchesGivesTheSameTrack)
{
    TAudioMix whole, parts;
    for (TAudioMix *m : {&whole, &parts}) {
        m->Add(Clip(5, 11), 3);
        m->Add(Clip(4, 20), 6);
    }
    TPcm all, a, b, c;
    // Cutting the range at 4 and 7 splits both clips (3..7 and 6..9) mid-play, so the mix must
    // carry each clip's position across calls.
    whole.Mix(0, 12, all);
    parts.Mix(0, 4, a);
    parts.Mix(4, 7, b);
    parts.Mix(7, 12, c);
    a.insert(a.end(), b.begin(), b.end());
    a.insert(a.end(), c.begin(), c.end());
    EXPECT_EQ(a, all);
    EXPECT_EQ(parts.Playing(), 0);  // both ended by sample 12: let go
}

TEST(AudioMix, StoppedClipEndsAndLoopGoesRound)
{
    TAudioMix mix;
    const int once = mix.Add(Clip(6, 10), 0);
    // Stopping at sample 2 keeps only samples 0 and 1 of the six.
    mix.Stop(once, 2);
    auto pcm = std::make_shared<TPcm>(TPcm{1, 1, 2, 2, 3, 3});
    const int loop = mix.Add(pcm, 1, true);
    TPcm out;
    mix.Mix(0, 6, out);
    // The loop starts at sample 1 and wraps after three samples: 10, 10+1, then 2, 3, 1, 2 once
    // the first clip is stopped.
    EXPECT_EQ(Left(out), (std::vector<int16_t>{10, 11, 2, 3, 1, 2}));
    EXPECT_EQ(out[1], -10);  // channels stay apart
    EXPECT_EQ(mix.Playing(), 1);  // the loop plays on
    mix.Stop(loop, 8);
    mix.Mix(6, 10, out);
    // Samples 6 and 7 carry on the loop (3, 1); from sample 8 it is stopped, giving silence.
    EXPECT_EQ(Left(out), (std::vector<int16_t>{3, 1, 0, 0}));
    EXPECT_EQ(mix.Playing(), 0);
}

TEST(AudioMix, EmptyClipAndEmptyStretch)
{
    TAudioMix mix;
    mix.Add(std::make_shared<TPcm>(), 0);
    EXPECT_EQ(mix.Playing(), 0);
    // out starts non-empty, so an empty result shows Mix clears it instead of appending.
    TPcm out{1, 2};
    mix.Mix(5, 5, out);
    EXPECT_TRUE(out.empty());
}
