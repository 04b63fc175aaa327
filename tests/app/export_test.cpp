// The export run in-process: a saver built with the package writer, rendered
// frame by frame by the export's own clock. Each frame must be the show at
// exactly k * 1000 / fps ms, however long the machine takes to compose it.
#include "app/export_run.h"
#include "app/fullscreen_show.h"
#include "display/test_pictures.h"
#include "overlays/overlay_animation.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace gb;
using namespace gbtest;

namespace {

QImage Solid(QColor c)
{
    QImage img(32, 24, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// Red then blue over the whole screen, no clock, calendar, news or updates.
TPackageContent RedThenBlue(int seconds, const QByteArray &effects, int speed)
{
    TPackageContent c = MinimalContent("Export");
    c.header.DefStretch = 1;
    c.header.DefSeconds = seconds;
    c.header.DefEffectSpeed = speed;
    c.header.DefHideClock = true;
    c.header.DefHideCalendar = true;
    c.strings[SlotDefaultEffects] = effects;
    c.items.push_back(PictureItem(Solid(QColor(255, 0, 0))));
    c.items.push_back(PictureItem(Solid(QColor(0, 0, 255))));
    return c;
}

// Share of the frame's pixels that are (nearly) pure blue.
double BlueShare(const TBitmap32 &frame)
{
    int blue = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const uint32_t p = frame.pixel(x, y) & 0xFFFFFF;
            blue += (p & 0xFF) > 200 && (p >> 16) < 50;
        }
    return double(blue) / (frame.width() * frame.height());
}

// A 16-bit stereo WAV at 48 kHz holding one value for ms.
QByteArray ConstantWav(int ms, int16_t value)
{
    const int frames = 48 * ms;
    QByteArray data;
    for (int i = 0; i < frames * 2; ++i)
        data.append(reinterpret_cast<const char *>(&value), 2);
    QByteArray wav("RIFF");
    auto u32 = [&wav](uint32_t v) { wav.append(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&wav](uint16_t v) { wav.append(reinterpret_cast<const char *>(&v), 2); };
    u32(36 + uint32_t(data.size()));
    wav.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(2);
    u32(48000);
    u32(48000 * 4);
    u16(4);
    u16(16);
    wav.append("data");
    u32(uint32_t(data.size()));
    return wav + data;
}

class Export : public ::testing::Test {
protected:
    // An export of the given saver content at fps frames a second (into a
    // video with its sound when video is set).
    TShowExport &Open(const TPackageContent &c, int fps, const QString &start = QString(), bool video = false)
    {
        TExportOptions o;
        o.Dir = video ? QString() : dir_.filePath("frames");
        o.Video = video ? dir_.filePath("show.mp4") : QString();
        o.Size = QSize(80, 60);
        o.Fps = fps;
        o.Frames = fps * 10;
        if (!start.isEmpty()) {
            const QDateTime t = QDateTime::fromString(start, Qt::ISODate);
            o.Start = QDateTime(t.date(), t.time(), QTimeZone::utc());
        }
        run_ = std::make_unique<TShowExport>(WriteSaverFile(dir_, c), o);
        QString why;
        EXPECT_TRUE(run_->Open(&why)) << why.toStdString();
        return *run_;
    }
    void TearDown() override { run_.reset(); }

    QTemporaryDir dir_;
    std::unique_ptr<TShowExport> run_;
};

TEST(ExportOptions, ArgumentsAreCheckedBeforeAnythingRuns)
{
    struct Case {
        QStringList args;
        bool ok;
        int frames;
    };
    const Case cases[] = {
        {{"--export", "out", "--size", "640x480", "--fps", "10", "--seconds", "5"}, true, 50},
        {{"--fps=30", "--export=out", "--seconds=2.5"}, true, 75},
        {{"--export", "out"}, true, 250},  // 10 s at 25 frames a second
        {{"--size", "640x480"}, false, 0},  // no folder
        {{"--export"}, false, 0},
        {{"--export", "out", "--size", "640"}, false, 0},
        {{"--export", "out", "--size", "0x480"}, false, 0},
        {{"--export", "out", "--size", "9000x10"}, false, 0},
        {{"--export", "out", "--size", "-640x480"}, false, 0},
        {{"--export", "out", "--fps", "0"}, false, 0},
        {{"--export", "out", "--fps", "12.5"}, false, 0},
        {{"--export", "out", "--seconds", "0"}, false, 0},
        {{"--export", "out", "--fps", "10", "--seconds", "0.15"}, false, 0},  // 1.5 frames
        {{"--export", "out", "--fps", "240", "--seconds", "1000"}, false, 0},  // past frame 99999
        {{"--export", "out", "--start", "tomorrow"}, false, 0},
        {{"--export", "out", "/s"}, false, 0},
        {{"--export", "out", "--speed", "3"}, false, 0},
        // Video files: the ending picks the format; a video may run past frame 99999.
        {{"--export-video", "show.mp4", "--fps", "10", "--seconds", "3"}, true, 30},
        {{"--export-video=a/b.WEBM", "--seconds=1"}, true, 25},
        {{"--export-video", "show.mkv", "--fps", "240", "--seconds", "1000"}, true, 240000},
        {{"--export-video", "show.avi"}, false, 0},
        {{"--export-video", "show"}, false, 0},
        {{"--export-video", ".mp4"}, false, 0},
        {{"--export-video", "show.mp4", "--export", "out"}, false, 0},
        {{"--export", "out", "--export-video", "show.mp4"}, false, 0},
        // Rounds: instead of a length; Frames is the most they may take.
        {{"--export", "out", "--rounds", "2"}, true, 99999},
        {{"--export-video", "show.mp4", "--fps", "10", "--rounds", "1"}, true, 6 * 3600 * 10},
        {{"--export-video", "show.mp4", "--rounds", "1", "--seconds", "5"}, false, 0},
        {{"--export-video", "show.mp4", "--rounds", "0"}, false, 0},
        {{"--export-video", "show.mp4", "--rounds", "1001"}, false, 0},
        {{"--export-video", "show.mp4", "--rounds", "1.5"}, false, 0},
    };
    for (const Case &c : cases) {
        TExportOptions o;
        QString error;
        EXPECT_EQ(ParseExportOptions(c.args, o, &error), c.ok) << c.args.join(' ').toStdString();
        if (c.ok)
            EXPECT_EQ(o.Frames, c.frames) << c.args.join(' ').toStdString();
        else
            EXPECT_FALSE(error.isEmpty()) << c.args.join(' ').toStdString();
    }
}

TEST(ExportOptions, OnlyTheVideoRunKeepsItsName)
{
    TExportOptions o;
    ASSERT_TRUE(ParseExportOptions({"--export-video", "x/show.webm", "--rounds", "3"}, o, nullptr));
    EXPECT_EQ(o.Video, QStringLiteral("x/show.webm"));
    EXPECT_TRUE(o.Dir.isEmpty());
    EXPECT_EQ(o.Rounds, 3);
    EXPECT_TRUE(IsExportRun({"/s", "--export-video", "a.mp4"}));
    EXPECT_TRUE(IsExportRun({"--export-video=a.mp4"}));
    EXPECT_FALSE(IsExportRun({"--export-videos", "a.mp4"}));
}

// The terminal's bar: its filling, share, frames and the time left.
TEST(ExportProgress, BarShowsFramesAndTimeLeft)
{
    EXPECT_EQ(TExportProgress::BarLine(0, 250, -1).toStdString(),
              "export: [..............................]   0% 0/250 frames, --:-- left");
    EXPECT_EQ(TExportProgress::BarLine(125, 250, 75.4).toStdString(),
              "export: [###############...............]  50% 125/250 frames, 1:15 left");
    EXPECT_EQ(TExportProgress::BarLine(250, 250, 0).toStdString(),
              "export: [##############################] 100% 250/250 frames, 0:00 left");
    // A guess that fell short of what is done reads as done so far.
    EXPECT_EQ(TExportProgress::BarLine(30, 20, 0).toStdString(),
              "export: [##############################] 100% 30/30 frames, 0:00 left");
}

TEST(ExportOptions, FrameTimesAreRoundedMilliseconds)
{
    EXPECT_EQ(ExportFrameTime(0, 30), 0u);
    EXPECT_EQ(ExportFrameTime(1, 30), 33u);
    EXPECT_EQ(ExportFrameTime(2, 30), 67u);
    EXPECT_EQ(ExportFrameTime(3, 30), 100u);
    EXPECT_EQ(ExportFrameTime(49, 10), 4900u);
}

// The slide timer fires at exactly Seconds after the start: the last frame
// before it still shows the first picture, the frame at it the second. The
// clock and calendar read the chosen start time plus the show time.
TEST_F(Export, SlideChangesExactlyOnTime)
{
    TShowExport &run = Open(RedThenBlue(1, QByteArray(), 5), 10, QStringLiteral("2030-06-15T08:30:00"));
    for (int k : {0, 5, 9})
        EXPECT_EQ(run.Frame(k).pixel(40, 30) & 0xFFFFFF, 0xFF0000u) << "frame " << k;
    EXPECT_EQ(run.Frame(10).pixel(40, 30) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(run.Frame(19).pixel(40, 30) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(run.Frame(20).pixel(40, 30) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(OverlayLocalNow().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
              QStringLiteral("2030-06-15 08:30:02.000"));
}

// A time-driven slide of 1000 ms (speed 9) starting at t = 1000: before it the
// old picture, half-way part of each, from its end on the whole new picture.
TEST_F(Export, TransitionRunsByTheExportClock)
{
    TShowExport &run = Open(RedThenBlue(1, QByteArray(1, char(5)), 9), 20);
    double last = -1;
    for (int k = 0; k <= 50; ++k) {
        const double share = BlueShare(run.Frame(k));
        const uint32_t t = ExportFrameTime(k, 20);
        if (t < 1000) {
            EXPECT_EQ(share, 0.0) << "t=" << t;
        }
        if (t == 1500) {
            EXPECT_TRUE(share > 0.2 && share < 0.8) << "t=" << t << " share " << share;
        }
        if (t > 2000) {
            EXPECT_EQ(share, 1.0) << "t=" << t;
        }
        if (t >= 1000) {
            EXPECT_GE(share, last) << "the new picture went back at t=" << t;
        }
        last = share;
    }
}

// A looping GIF of a red and a blue frame, 200 ms each, alone in the saver:
// mid-way through each of its frames the export shows that frame.
TEST_F(Export, GifFramesFollowTheirDelays)
{
    std::vector<TestGifFrame> frames(2);
    for (int i = 0; i < 2; ++i) {
        frames[size_t(i)].Width = 4;
        frames[size_t(i)].Height = 3;
        frames[size_t(i)].Pixels.assign(12, uint8_t(i));
        frames[size_t(i)].DelayCs = 20;
    }
    TPackageContent c = MinimalContent("Gif");
    c.header.DefStretch = 1;
    c.header.DefHideClock = true;
    c.header.DefHideCalendar = true;
    TPackItem gif;
    gif.record.Ext = ".gif";
    gif.block.data = MakeGif(4, 3, {qRgb(255, 0, 0), qRgb(0, 0, 255)}, frames);
    c.items.push_back(gif);
    TShowExport &run = Open(c, 10);
    const QString expected = QStringLiteral("RBRBRBRB");
    QString seen;
    for (int k = 1; k <= 15; k += 2) {  // t = 100, 300, 500, ...
        const uint32_t p = run.Frame(k).pixel(40, 30) & 0xFFFFFF;
        seen += p == 0xFF0000u ? QLatin1Char('R') : p == 0x0000FFu ? QLatin1Char('B') : QLatin1Char('?');
    }
    EXPECT_EQ(seen, expected);
}

// Two exports of a saver with random choices (order, effects) give the same frames.
TEST_F(Export, TwoExportsAreTheSame)
{
    TPackageContent c = RedThenBlue(1, QByteArray("\x01\x30\x45\x60\x62\x70\x73", 7), 9);
    c.header.DefDisplayOrder = 1;
    c.items.push_back(PictureItem(Solid(QColor(0, 255, 0))));
    std::vector<QByteArray> first;
    for (int pass = 0; pass < 2; ++pass) {
        TShowExport &run = Open(c, 10);
        for (int k = 0; k < 60; ++k) {
            const TBitmap32 &f = run.Frame(k);
            const QByteArray bytes(reinterpret_cast<const char *>(f.bits()), qsizetype(f.stride()) * f.height());
            if (pass == 0)
                first.push_back(bytes);
            else
                ASSERT_EQ(bytes, first[size_t(k)]) << "frame " << k;
        }
        run_.reset();
    }
}

} // namespace

// The playlist plays by the export's clock: each melody starts on the sample
// the one before it ended (300 ms, 200 ms, then round again), whatever the
// frame times are, so the track holds exactly their samples.
TEST_F(Export, MusicFollowsTheClockSampleBySample)
{
    TPackageContent c = RedThenBlue(5, "", 5);
    c.header.DefMute = false;
    c.header.DefLoop = true;
    c.melodies.push_back(TPackMelody{".wav", {ConstantWav(300, 1000), false}});
    c.melodies.push_back(TPackMelody{".wav", {ConstantWav(200, -2000), true}});
    TShowExport &run = Open(c, 25, QString(), true);
    for (int k = 0; k <= 25; ++k)
        run.Frame(k);
    TPcm track;
    run.Media().MixUpTo(TShowExport::kEpoch + 1000, track);
    ASSERT_EQ(track.size(), size_t(2 * kMixRate));
    auto valueAt = [&track](int ms) { return track[size_t(MixSampleAt(ms)) * 2 + 1]; };
    const struct {
        int ms;
        int16_t value;
    } expected[] = {{0, 1000},    {299, 1000}, {300, -2000}, {499, -2000}, {500, 1000},
                    {799, 1000},  {800, -2000}, {999, -2000}};
    for (const auto &e : expected)
        EXPECT_EQ(valueAt(e.ms), e.value) << e.ms << " ms";
    // The last sample of a melody and the first of the next meet exactly.
    EXPECT_EQ(track[size_t(MixSampleAt(300) - 1) * 2], 1000);
    EXPECT_EQ(track[size_t(MixSampleAt(300)) * 2], -2000);
}

// The PNG export has no sound track: the music does not play into it.
TEST_F(Export, FramesExportPlaysNoMusic)
{
    TPackageContent c = RedThenBlue(5, "", 5);
    c.header.DefMute = false;
    c.melodies.push_back(TPackMelody{".wav", {ConstantWav(300, 1000), false}});
    TShowExport &run = Open(c, 25);
    for (int k = 0; k <= 5; ++k)
        run.Frame(k);
    TPcm track;
    run.Media().MixUpTo(TShowExport::kEpoch + 200, track);
    EXPECT_TRUE(std::all_of(track.begin(), track.end(), [](int16_t v) { return v == 0; }));
}

namespace {

// A small file of name in dir; its path.
QString Touch(const QTemporaryDir &dir, const QString &name)
{
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("bytes");
    return f.fileName();
}

} // namespace

// An export never writes over the saver it shows: the video under the
// saver's name (or a link to it), or show.mp4 or a frame of the frames'
// folder being the saver, is refused; other names are fine.
TEST(ExportOptions, TheSaverItselfIsNeverAnOutput)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("frames");
    auto touch = [&](const QString &name) { return Touch(dir, name); };
    const QString saver = touch("self.mp4");
    const QString inFrames = touch("frames/show.mp4");
    const QString asFrame = touch("frames/frame-00003.png");
    QFile::link(saver, dir.filePath("link.mkv"));
    struct Case {
        QString saver, video, frames;
        bool refused;
    };
    const Case cases[] = {
        {saver, saver, {}, true},
        {saver, dir.filePath("link.mkv"), {}, true},
        {saver, dir.filePath("other.mp4"), {}, false},
        {inFrames, {}, dir.filePath("frames"), true},
        {asFrame, {}, dir.filePath("frames"), true},
        {saver, {}, dir.filePath("frames"), false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE((k.saver + " -> " + k.video + k.frames).toStdString());
        TExportOptions o;
        o.Video = k.video;
        o.Dir = k.frames;
        EXPECT_EQ(!ExportOverwritesSaver(k.saver, o).isEmpty(), k.refused);
    }
}

// Temporary files of video exports whose writer is gone are removed; one
// whose export still holds its lock, and files that only look alike, stay.
TEST(ExportOptions, StalePartsOfDeadExportsGo)
{
    QTemporaryDir dir;
    auto touch = [&](const QString &name) { return Touch(dir, name); };
    const QString dead = touch(".show.mp4.a1B2c3.part");
    const QString deadWebm = touch(".My Show.webm.zzzzzz.part");
    const QString held = touch(".show.mp4.d4E5f6.part");
    const QString notOurs = touch(".download.part");
    const QString visible = touch("show.mp4.a1B2c3.part");
    const QString otherKind = touch(".show.avi.a1B2c3.part");
    QFile::link(held, dir.filePath(".link.mp4.g7H8i9.part"));
    const int fd = ::open(QFile::encodeName(held).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(RemoveStaleExportParts(dir.path()), 2);
    ::close(fd);
    EXPECT_FALSE(QFileInfo::exists(dead));
    EXPECT_FALSE(QFileInfo::exists(deadWebm));
    for (const QString &kept : {held, notOurs, visible, otherKind})
        EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
    EXPECT_TRUE(QFileInfo(dir.filePath(".link.mp4.g7H8i9.part")).isSymLink());
    // Once its export is gone, the last one goes too.
    EXPECT_EQ(RemoveStaleExportParts(dir.path()), 1);
    EXPECT_FALSE(QFileInfo::exists(held));
}
