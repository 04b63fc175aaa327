// Decoding and encoding through GStreamer: a melody to samples, a video's
// frames by position, and a video file written from frames and sound that
// decodes back to the same colours, length and sound.
#include "encode/media_decode.h"
#include "encode/video_writer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace gb;

namespace {

// GB_TEST_DATA is a path macro the build defines; the fixtures live under its export folder.
QString Data(const char *name) { return QStringLiteral(GB_TEST_DATA "/export/") + QLatin1String(name); }

double Rms(const TPcm &pcm, size_t from, size_t to)
{
    double sum = 0;
    to = std::min(to, pcm.size());
    for (size_t i = from; i < to; ++i)
        sum += double(pcm[i]) * pcm[i];
    // After clamping to the buffer, an empty range gives 0 rather than dividing by zero.
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

// The colour in the middle of a frame, as 0xRRGGBB.
uint32_t Middle(const QImage &img) { return img.pixel(img.width() / 2, img.height() / 2) & 0xFFFFFF; }

// Compares the three 8-bit colour channels one by one, so lossy encoding may drift each by up to
// tolerance.
bool Near(uint32_t a, uint32_t b, int tolerance = 40)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

} // namespace

TEST(DecodeSound, MelodyBecomesStereoAtTheMixRate)
{
    TPcm pcm;
    QString why;
    // The limit of ten seconds of frames is well above the melody's length, so the whole file
    // comes back.
    ASSERT_TRUE(DecodeSound(Data("melody.wav"), 10 * kMixRate, pcm, &why)) << why.toStdString();
    // 1 s at 44.1 kHz, resampled: 48000 samples a channel, give or take the filter's edge.
    EXPECT_NEAR(double(pcm.size()) / kMixChannels, kMixRate, 64);
    EXPECT_GT(Rms(pcm, 0, pcm.size()), 1000);
    // At most the frames asked for.
    ASSERT_TRUE(DecodeSound(Data("melody.wav"), 1000, pcm, &why));
    // 1000 frames of two channels give 2000 values.
    EXPECT_EQ(pcm.size(), 2000u);
}

TEST(DecodeSound, NoSoundIsAFailureWithItsReason)
{
    // A video with no sound, a cut-off file and a missing path must each fail, empty the buffer
    // that held {1, 2} and say why.
    for (const char *name : {"red-blue.avi", "truncated.avi", "missing.wav"}) {
        TPcm pcm{1, 2};
        QString why;
        EXPECT_FALSE(DecodeSound(Data(name), kMixRate, pcm, &why)) << name;
        EXPECT_TRUE(pcm.empty()) << name;
        EXPECT_FALSE(why.isEmpty()) << name;
    }
}

TEST(VideoFrames, FramesByPositionForwardAndBack)
{
    TVideoFrames video;
    QString why;
    ASSERT_TRUE(video.Open(Data("red-blue.avi"), &why)) << why.toStdString();
    // The fixture runs two seconds, red then blue.
    EXPECT_EQ(video.DurationMs(), 2000);
    struct Step {
        int64_t ms;
        uint32_t colour;
    };
    // Red for the first second, blue from frame 10 (1000 ms) on; then back
    // to the start, which decodes it again.
    const Step steps[] = {{0, 0xFF0000}, {950, 0xFF0000}, {999, 0xFF0000}, {1000, 0x0000FF},
                          {1990, 0x0000FF}, {0, 0xFF0000}, {1500, 0x0000FF}};
    for (const Step &s : steps) {
        const QImage &frame = video.FrameAt(s.ms);
        ASSERT_FALSE(frame.isNull()) << s.ms;
        // Every returned frame keeps the video's 64x48 size.
        EXPECT_EQ(frame.size(), QSize(64, 48));
        EXPECT_TRUE(Near(Middle(frame), s.colour)) << s.ms << " ms: " << std::hex << Middle(frame);
    }
    // The end is not reported until a frame past the video's length has been asked for.
    EXPECT_FALSE(video.EndedAt(1999));
    video.FrameAt(2500);
    EXPECT_TRUE(video.EndedAt(2000));
}

TEST(VideoFrames, BrokenVideoIsRefused)
{
    for (const char *name : {"truncated.avi", "melody.wav", "missing.avi"}) {
        TVideoFrames video;
        QString why;
        EXPECT_FALSE(video.Open(Data(name), &why)) << name;
        EXPECT_FALSE(why.isEmpty()) << name;
        // After a failed Open, FrameAt still returns a null image instead of a frame.
        EXPECT_TRUE(video.FrameAt(0).isNull()) << name;
    }
}

TEST(VideoWriter, FormatByNameAndPackagesOfMissingParts)
{
    struct Case {
        const char *name;
        bool ok;
        const char *muxer;
        const char *firstVideo;
        const char *firstSound;
    };
    // The format comes from the extension alone, in any letter case and under any folder; an
    // unknown extension or a name with no dot is refused.
    const Case cases[] = {
        {"a.mp4", true, "mp4mux", "x264enc", "fdkaacenc"},
        {"b/c.MP4", true, "mp4mux", "x264enc", "fdkaacenc"},
        {"a.webm", true, "webmmux", "vp8enc", "opusenc"},
        {"a.mkv", true, "matroskamux", "x264enc", "opusenc"},
        {"a.avi", false, nullptr, nullptr, nullptr},
        {"mp4", false, nullptr, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        TVideoRecipe r;
        ASSERT_EQ(RecipeForFile(QString::fromLatin1(c.name), r), c.ok) << c.name;
        if (!c.ok)
            continue;
        EXPECT_STREQ(r.Muxer, c.muxer);
        // Only the first encoder of each list is checked.
        EXPECT_STREQ(r.VideoEncoders.front(), c.firstVideo);
        EXPECT_STREQ(r.AudioEncoders.front(), c.firstSound);
    }
    // Each element name maps to the distribution package that ships it.
    EXPECT_STREQ(PackageOfElement("x264enc"), "gstreamer1.0-plugins-ugly");
    EXPECT_STREQ(PackageOfElement("openh264enc"), "gstreamer1.0-plugins-bad");
    EXPECT_STREQ(PackageOfElement("avenc_aac"), "gstreamer1.0-libav");
    EXPECT_STREQ(PackageOfElement("vp8enc"), "gstreamer1.0-plugins-good");
    EXPECT_STREQ(PackageOfElement("opusenc"), "gstreamer1.0-plugins-base");
}

// Ten frames of 33x25 (odd sides: the last column and row repeat), red then
// blue, and a second of sound: each format decodes back to them.
TEST(VideoWriter, WrittenFileDecodesBackToFramesAndSound)
{
    QTemporaryDir dir;
    for (const char *name : {"show.mp4", "show.webm", "show.mkv"}) {
        const QString path = dir.filePath(QLatin1String(name));
        TVideoWriter writer;
        QString why;
        // 33x25 at 10 frames a second.
        ASSERT_TRUE(writer.Open(path, path, QSize(33, 25), 10, &why)) << name << ": " << why.toStdString();
        TBitmap32 frame(33, 25);
        TPcm tone;
        // A tenth of a second of a 440 Hz sine at amplitude 8000, the same on both channels,
        // matching one frame at 10 frames a second.
        for (int i = 0; i < kMixRate / 10; ++i) {
            const auto v = int16_t(8000 * std::sin(i * 2 * M_PI * 440 / kMixRate));
            tone.push_back(v);
            tone.push_back(v);
        }
        for (int k = 0; k < 10; ++k) {
            frame.clear(k < 5 ? 0xFFFF0000u : 0xFF0000FFu);
            // Sound is pushed before each frame, so both streams grow together to one second.
            ASSERT_TRUE(writer.PushSound(tone, &why)) << name << ": " << why.toStdString();
            ASSERT_TRUE(writer.PushFrame(frame, &why)) << name << ": " << why.toStdString();
        }
        ASSERT_TRUE(writer.Finish(&why)) << name << ": " << why.toStdString();

        TVideoFrames video;
        ASSERT_TRUE(video.Open(path, &why)) << name << ": " << why.toStdString();
        EXPECT_NEAR(double(video.DurationMs()), 1000, 100) << name;
        const QImage &first = video.FrameAt(0);
        // The odd sides are rounded up to even ones, 34x26, by repeating the last column and row.
        EXPECT_EQ(first.size(), QSize(34, 26)) << name;
        EXPECT_TRUE(Near(Middle(first), 0xFF0000)) << name << std::hex << Middle(first);
        EXPECT_TRUE(Near(first.pixel(33, 25) & 0xFFFFFF, 0xFF0000)) << name << ": the repeated corner";
        // 700 ms falls in the second half, frames 5 to 9, which are blue.
        EXPECT_TRUE(Near(Middle(video.FrameAt(700)), 0x0000FF)) << name;
        TPcm back;
        ASSERT_TRUE(DecodeSound(path, 10 * kMixRate, back, &why)) << name << ": " << why.toStdString();
        EXPECT_NEAR(double(back.size()) / kMixChannels, kMixRate, kMixRate / 10) << name;
        // A sine of amplitude 8000 has an RMS of 8000 / sqrt(2), about 5657; the interleaved range
        // kMixRate/2..kMixRate spans 0.25 s to 0.5 s, clear of the encoders' start-up edge.
        EXPECT_NEAR(Rms(back, kMixRate / 2, kMixRate), 8000 / std::sqrt(2), 1500) << name;
    }
}
