#include "display/gif_animator.h"

#include "display/image_decode.h"
#include "support/testsupport.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QTextStream>

#include <random>

namespace gb {
namespace {

using gbtest::MakeGif;
using gbtest::TestGifFrame;

constexpr uint32_t T = 0x00000000u;  // nothing drawn, or cleared
constexpr uint32_t R = 0xFFFF0000u;
constexpr uint32_t G = 0xFF00FF00u;
constexpr uint32_t B = 0xFF0000FFu;
// Palette index 0 is the transparent key wherever a frame names it.
const std::vector<QRgb> kPalette = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};

std::vector<uint32_t> Pixels(const TBitmap32 &b)
{
    std::vector<uint32_t> v;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            v.push_back(b.pixel(x, y));
    return v;
}

std::vector<std::vector<uint32_t>> AllFrames(TGifAnimator &gif)
{
    std::vector<std::vector<uint32_t>> frames;
    for (int i = 0; i < gif.FrameCount(); ++i) {
        const TBitmap32 *f = gif.Frame(i);
        EXPECT_NE(f, nullptr);
        frames.push_back(f ? Pixels(*f) : std::vector<uint32_t>());
    }
    return frames;
}

// A 4x1 screen: frame 0 fills it red, frame 1 puts two green pixels at x 1..2,
// frame 2 puts blue at x 2 and a transparent pixel at x 3. What frame 2 shows
// depends on how frames 0 and 1 are disposed of.
TEST(GifAnimator, EveryDisposalMethodFrameByFrame)
{
    struct Case {
        const char *name;
        int dispose0, dispose1;
        std::vector<std::vector<uint32_t>> expected;
    } cases[] = {
        {"unspecified", 0, 0, {{R, R, R, R}, {R, G, G, R}, {R, G, B, R}}},
        {"keep", 1, 1, {{R, R, R, R}, {R, G, G, R}, {R, G, B, R}}},
        // Cleared to transparent, not to the screen's background colour, and
        // only inside the frame's rectangle.
        {"restore to background", 1, 2, {{R, R, R, R}, {R, G, G, R}, {R, T, B, R}}},
        {"restore to previous", 1, 3, {{R, R, R, R}, {R, G, G, R}, {R, R, B, R}}},
        // The first frame restored: to the empty screen it was drawn on.
        {"first frame to background", 2, 1, {{R, R, R, R}, {T, G, G, T}, {T, G, B, T}}},
        {"first frame to previous", 3, 1, {{R, R, R, R}, {T, G, G, T}, {T, G, B, T}}},
        {"reserved methods keep", 5, 7, {{R, R, R, R}, {R, G, G, R}, {R, G, B, R}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TestGifFrame> frames(3);
        frames[0] = {0, 0, 4, 1, {1, 1, 1, 1}, c.dispose0};
        frames[1] = {1, 0, 2, 1, {2, 2}, c.dispose1};
        frames[2] = {2, 0, 2, 1, {3, 0}, 1, 0};
        TGifAnimator gif;
        ASSERT_TRUE(gif.Load(MakeGif(4, 1, kPalette, frames)));
        EXPECT_EQ(AllFrames(gif), c.expected);
    }
}

// "Restore to previous" brings back what lay under the frame, however many
// frames drew there before, and a frame that restores leaves the next one's
// own disposal intact (the moving-sprite-over-a-scene case).
TEST(GifAnimator, RestoreToPreviousOverAChangingScene)
{
    std::vector<TestGifFrame> frames(4);
    frames[0] = {0, 0, 3, 1, {1, 1, 1}, 1};
    frames[1] = {0, 0, 1, 1, {3}, 3};           // sprite at x 0, then undone
    frames[2] = {1, 0, 2, 1, {2, 2}, 1};        // the scene changes
    frames[3] = {2, 0, 1, 1, {3}, 3};           // sprite at x 2
    TGifAnimator gif;
    ASSERT_TRUE(gif.Load(MakeGif(3, 1, kPalette, frames)));
    EXPECT_EQ(AllFrames(gif), (std::vector<std::vector<uint32_t>>{{R, R, R}, {B, R, R}, {R, G, G}, {R, G, B}}));
    // Looping back starts from the empty screen again.
    EXPECT_EQ(Pixels(*gif.Frame(0)), (std::vector<uint32_t>{R, R, R}));
    EXPECT_EQ(Pixels(*gif.Frame(1)), (std::vector<uint32_t>{B, R, R}));
}

// Frames reaching past the screen are clipped with their rows kept apart by
// the frame's own width; a frame wholly outside draws and clears nothing.
TEST(GifAnimator, FramesPartlyAndWhollyOffTheScreen)
{
    std::vector<TestGifFrame> frames(4);
    frames[0] = {2, 1, 2, 2, {1, 2, 3, 1}, 2};  // only its top-left pixel shows, at (2,1)
    frames[1] = {5, 5, 2, 2, {2, 2, 2, 2}, 2};  // wholly outside
    frames[2] = {0, 0, 4, 3, {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}, 2};
    frames[3] = {1, 1, 60000, 1, std::vector<uint8_t>(60000, 3), 1};
    TGifAnimator gif;
    ASSERT_TRUE(gif.Load(MakeGif(3, 2, kPalette, frames)));
    EXPECT_EQ(gif.ScreenSize(), QSize(3, 2));
    EXPECT_EQ(AllFrames(gif), (std::vector<std::vector<uint32_t>>{
                                  {T, T, T, T, T, R},
                                  {T, T, T, T, T, T},  // frame 0's visible part cleared
                                  {R, G, B, G, B, R},
                                  {T, T, T, T, B, B},  // frame 2 cleared, then a wide row
                              }));
}

// Interlaced rows arrive in four passes (every 8th from 0, every 8th from 4,
// every 4th from 2, every 2nd from 1) and land in their own rows, also when
// some of them lie below the screen.
TEST(GifAnimator, InterlacedRowsLandInPlace)
{
    for (int screenHeight : {11, 6}) {
        TestGifFrame f{0, 0, 1, 11, {}, 1};
        f.Interlaced = true;
        std::vector<uint32_t> expected;
        for (int r = 0; r < 11; ++r) {
            f.Pixels.push_back(uint8_t(1 + r % 3));
            if (r < screenHeight)
                expected.push_back(r % 3 == 0 ? R : r % 3 == 1 ? G : B);
        }
        TGifAnimator gif;
        ASSERT_TRUE(gif.Load(MakeGif(1, screenHeight, kPalette, {f})));
        EXPECT_EQ(Pixels(*gif.Frame(0)), expected) << screenHeight;
    }
}

// Delays as the frame loop has always had them: hundredths of a second in
// ms, under 2/100 s taken as 100 ms, a frame without a control block keeping
// the delay before it. Looping follows the looping extension.
TEST(GifAnimator, DelaysAndLooping)
{
    std::vector<TestGifFrame> frames;
    for (int cs : {0, 1, 2, 50, 7}) {
        TestGifFrame f{0, 0, 1, 1, {1}, 1};
        f.DelayCs = cs;
        frames.push_back(f);
    }
    frames.back().Control = false;
    for (bool loop : {true, false}) {
        TGifAnimator gif;
        ASSERT_TRUE(gif.Load(MakeGif(1, 1, kPalette, frames, loop)));
        EXPECT_EQ(gif.FrameCount(), 5);
        EXPECT_EQ(gif.Loops(), loop);
        std::vector<int> delays;
        for (int i = 0; i < 5; ++i)
            delays.push_back(gif.Delay(i));
        EXPECT_EQ(delays, (std::vector<int>{100, 100, 20, 500, 500}));
        EXPECT_EQ(gif.Frame(5), nullptr);
        EXPECT_EQ(gif.Frame(-1), nullptr);
    }
}

// The still picture of a GIF is its composed frame 0: transparent where no
// pixel was drawn, so a small first frame does not bring an opaque box.
TEST(GifAnimator, StillPictureIsFrameZeroWithItsTransparency)
{
    std::vector<TestGifFrame> one(1);
    one[0] = {1, 0, 1, 1, {2}, 1};
    TDecodedPicture pic;
    ASSERT_TRUE(DecodePicture(MakeGif(2, 1, kPalette, one), ".GIF", pic));
    EXPECT_TRUE(pic.IsGif);
    EXPECT_FALSE(pic.Animated);
    EXPECT_TRUE(pic.HasAlpha);
    EXPECT_EQ(pic.NaturalSize, QSize(2, 1));
    EXPECT_EQ(Pixels(pic.Image), (std::vector<uint32_t>{T, G}));
    one[0] = {0, 0, 2, 1, {2, 1}, 1};
    one.push_back(one[0]);
    ASSERT_TRUE(DecodePicture(MakeGif(2, 1, kPalette, one), ".GIF", pic));
    EXPECT_FALSE(pic.HasAlpha);
    EXPECT_TRUE(pic.Animated);
    EXPECT_EQ(pic.FrameCount, 2);
}

QByteArray ReadData(const QString &relative)
{
    QFile f(gbtest::DataPath(relative));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << relative.toStdString();
    return f.readAll();
}

TEST(GifAnimator, CorruptAndHostileGifs)
{
    std::vector<TestGifFrame> frames(1);
    frames[0] = {0, 0, 2, 2, {1, 2, 3, 1}, 1};
    const QByteArray good = MakeGif(2, 2, kPalette, frames);
    TGifAnimator gif;
    QString why;
    EXPECT_FALSE(gif.Load(QByteArray("GIF89a\x01", 7), &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(gif.Load(QByteArray("\x89PNG\r\n\x1a\n and more bytes"), &why));
    // A screen beyond the picture limits is refused before anything is allocated.
    QByteArray huge = good;
    huge[6] = huge[7] = huge[8] = huge[9] = char(0xFF);
    EXPECT_FALSE(gif.Load(huge, &why));
    EXPECT_EQ(why, QStringLiteral("GIF screen too large"));
    // So is one beyond the readers' allocation limit (8000 x 8000 x 4 bytes > 128 MiB).
    huge[6] = huge[8] = char(0x40);
    huge[7] = huge[9] = char(0x1F);
    EXPECT_FALSE(gif.Load(huge, &why));
    EXPECT_EQ(why, QStringLiteral("GIF screen too large"));
    // A code size that leaves no room for a table: frame 0 has nothing to show.
    QByteArray badCodeSize = good;
    badCodeSize[good.indexOf(",") + 10] = char(12);
    EXPECT_FALSE(gif.Load(badCodeSize, &why));
    EXPECT_EQ(why, QStringLiteral("corrupt GIF image data"));
    // A screen of no size takes the first frame's.
    QByteArray noScreen = good;
    noScreen[6] = noScreen[8] = 0;
    ASSERT_TRUE(gif.Load(noScreen));
    EXPECT_EQ(gif.ScreenSize(), QSize(2, 2));
    // Every truncation, and a few thousand damaged copies: no crash, no hang,
    // and every frame of what loads can be composed.
    std::vector<TestGifFrame> anim(3);
    anim[0] = {0, 0, 4, 4, std::vector<uint8_t>(16, 1), 2};
    anim[1] = {1, 1, 5, 5, std::vector<uint8_t>(25, 2), 3, 0};
    anim[2] = {2, 0, 2, 6, std::vector<uint8_t>(12, 3), 1};
    anim[2].Interlaced = true;
    const QByteArray base = MakeGif(4, 4, kPalette, anim);
    for (qsizetype n = 0; n < base.size(); ++n)
        if (gif.Load(base.left(n)))
            AllFrames(gif);
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        QByteArray damaged = base;
        for (int k = 0; k < 1 + round % 4; ++k)
            damaged[qsizetype(rng() % uint32_t(damaged.size()))] = char(rng() & 0xFF);
        if (gif.Load(damaged))
            AllFrames(gif);
    }
}

// The most a few bytes of LZW can say: every code after the first names the
// entry being made (each one pixel longer), then the longest entry, 4,093
// pixels of index 0, over and over, in an interlaced frame of 65535 x 65535
// on a 32x32 screen. About 300 KB that spell out over 800 million pixels,
// almost all off the screen.
QByteArray LongRunGif(int repeats)
{
    const int clear = 4;
    std::vector<std::pair<int, int>> codes{{clear, 3}, {0, 3}};  // (code, width)
    int next = clear + 2, width = 3;
    for (; next < 4096; ++next) {
        codes.push_back({next, width});
        if (next + 1 == (1 << width) && width < 12)
            ++width;
    }
    codes.insert(codes.end(), size_t(repeats), {4095, 12});
    QByteArray data;
    uint32_t acc = 0;
    int bits = 0;
    for (auto [code, w] : codes) {
        acc |= uint32_t(code) << bits;
        for (bits += w; bits >= 8; bits -= 8, acc >>= 8)
            data.append(char(acc & 0xFF));
    }
    data.append(char(acc & 0xFF));
    QByteArray g("GIF89a\x20\x00\x20\x00\x81\x00\x00", 13);
    g.append(QByteArray("\x00\x00\x00\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF", 12));
    g.append(QByteArray(",\x00\x00\x00\x00\xFF\xFF\xFF\xFF\x40\x02", 11));
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        g.append(char(block.size())).append(block);
    }
    return g.append(QByteArray("\x00;", 2));
}

TEST(GifAnimator, HugeFrameOverASmallScreenIsDecodedWhereItShows)
{
    TGifAnimator gif;
    ASSERT_TRUE(gif.Load(LongRunGif(200000)));
    ASSERT_EQ(gif.ScreenSize(), QSize(32, 32));
    // The first pass (rows 0, 8, ...: 537 million pixels) is filled, the data
    // ends in the second (rows 4, 12, ...), long before the others come.
    const TBitmap32 &f = *gif.Frame(0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(f.pixel(x, y), y % 4 == 0 ? 0xFF000000u : T) << x << "," << y;
}

TEST(GifAnimator, HostileCorpusFilesLoadOrFailCleanly)
{
    // A 32x32 screen whose frame claims a huge rectangle: clipped, not allocated.
    TGifAnimator gif;
    if (gif.Load(ReadData("images/gif/pillow/decompression_bomb.gif"))) {
        EXPECT_EQ(gif.ScreenSize(), QSize(32, 32));
    }
    for (const char *name : {"image-rs-gif/stall/issue-101-infinite-empty-loop.gif", "pillow/zero_width.gif"}) {
        if (gif.Load(ReadData(QStringLiteral("images/gif/") + name)))
            AllFrames(gif);
    }
    QDir crash(gbtest::DataPath("images/gif/image-rs-gif/crashtest"));
    for (const QString &name : crash.entryList({"*.gif"}, QDir::Files))
        if (gif.Load(ReadData("images/gif/image-rs-gif/crashtest/" + name)))
            AllFrames(gif);
}

// The suite's expected frames: raw RGBA, here read from the PNG next to each.
// Transparent pixels compare by alpha alone.
std::vector<uint32_t> Reference(const QString &png)
{
    QImage img(png);
    EXPECT_FALSE(img.isNull()) << png.toStdString();
    img = img.convertToFormat(QImage::Format_ARGB32);
    std::vector<uint32_t> v;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const uint32_t c = img.pixel(x, y);
            v.push_back(AlphaOf(c) == 0 ? 0 : c);
        }
    return v;
}

std::vector<uint32_t> Normalised(const TBitmap32 &b)
{
    std::vector<uint32_t> v = Pixels(b);
    for (uint32_t &c : v)
        if (AlphaOf(c) == 0)
            c = 0;
    return v;
}

// Each test of the suite: every listed frame against its reference when the
// GIF's images are the listed frames, otherwise (images combined into one
// shown frame) the last composed image against the last reference. Delays
// (under 2/100 s read as 100 ms) and looping are checked too, except where the
// suite expects looping without the looping extension this engine reads
// (another vendor's extension; no extension at all).
TEST(GifAnimator, ConformanceSuiteFrames)
{
    const QString dir = gbtest::DataPath("images/gif/pygif-test-suite/");
    int checked = 0;
    for (const QString &confName : QDir(dir).entryList({"*.conf"}, QDir::Files)) {
        SCOPED_TRACE(confName.toStdString());
        QFile conf(dir + confName);
        ASSERT_TRUE(conf.open(QIODevice::ReadOnly | QIODevice::Text));
        QMap<QString, QMap<QString, QString>> ini;
        QString section;
        QTextStream in(&conf);
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (line.startsWith('['))
                section = line.mid(1, line.size() - 2);
            else if (line.contains('='))
                ini[section][line.section('=', 0, 0).trimmed()] = line.section('=', 1).trimmed();
        }
        const auto &config = ini["config"];
        const QStringList frames = config["frames"].split(',', Qt::SkipEmptyParts);
        TGifAnimator gif;
        const bool loaded = gif.Load(ReadData("images/gif/pygif-test-suite/" + config["input"]));
        if (frames.isEmpty())
            continue;  // header-only cases: no frame needs to decode
        ASSERT_TRUE(loaded);
        EXPECT_EQ(gif.ScreenSize(), QSize(config["width"].toInt(), config["height"].toInt()));
        if (confName != "loop-animexts.conf" && confName != "gif87a-animation.conf") {
            EXPECT_EQ(gif.Loops(), config["loop-count"] != "0");
        }
        auto reference = [&](const QString &frame) {
            QString file = ini[frame].value("pixels", ini[frame].value("image"));
            file.replace(".rgba", ".png");
            return Reference(dir + file);
        };
        if (gif.FrameCount() == frames.size()) {
            for (int i = 0; i < frames.size(); ++i) {
                EXPECT_EQ(Normalised(*gif.Frame(i)), reference(frames[i])) << "frame " << i;
                if (ini[frames[i]].contains("delay")) {
                    const int cs = ini[frames[i]]["delay"].toInt();
                    EXPECT_EQ(gif.Delay(i), (cs < 2 ? 10 : cs) * 10) << "frame " << i;
                }
            }
        } else {
            EXPECT_EQ(Normalised(*gif.Frame(gif.FrameCount() - 1)), reference(frames.back()));
        }
        ++checked;
    }
    EXPECT_EQ(checked, 75);
}

// Composed frames of the other sample set, against its reference pictures and
// the pixel values its own tests assert.
TEST(GifAnimator, SampleSetFrames)
{
    struct Case { const char *gif; int frame; const char *png; } cases[] = {
        {"dispose_prev_first_frame.gif", 1, "dispose_prev_first_frame_seeked.png"},
        {"dispose_none_load_end.gif", 1, "dispose_none_load_end_second.png"},
        {"different_transparency.gif", 1, "different_transparency_merged.png"},
        {"missing_background.gif", 1, "missing_background_first_frame.png"},
    };
    const QString dir = QStringLiteral("images/gif/pillow/");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gif);
        TGifAnimator gif;
        ASSERT_TRUE(gif.Load(ReadData(dir + c.gif)));
        const std::vector<uint32_t> expected = Reference(gbtest::DataPath(dir + c.png));
        const std::vector<uint32_t> actual = Normalised(*gif.Frame(c.frame));
        ASSERT_EQ(actual.size(), expected.size());
        int off = 0;
        for (size_t i = 0; i < actual.size(); ++i)
            off += actual[i] != expected[i];
        EXPECT_EQ(off, 0);
    }
    TGifAnimator gif;
    ASSERT_TRUE(gif.Load(ReadData(dir + "transparent_dispose.gif")));
    EXPECT_EQ(Normalised(*gif.Frame(1)), (std::vector<uint32_t>{0xFF00FF18u, B, 0xFF00FF18u}));
    EXPECT_EQ(Normalised(*gif.Frame(2)), (std::vector<uint32_t>{T, B, T}));
    ASSERT_TRUE(gif.Load(ReadData(dir + "dispose_bgnd_transparency.gif")));
    EXPECT_EQ(AlphaOf(gif.Frame(2)->pixel(35, 30)), 0u);
    ASSERT_TRUE(gif.Load(ReadData(dir + "no_palette_with_transparency.gif")));
    EXPECT_EQ(gif.Frame(0)->pixel(0, 0), 0xFF808080u);
    for (const char *name : {"dispose_none.gif", "dispose_bgnd.gif", "dispose_prev.gif"}) {
        ASSERT_TRUE(gif.Load(ReadData(dir + name)));
        EXPECT_EQ(gif.FrameCount(), 5);
    }
    ASSERT_TRUE(gif.Load(ReadData(dir + "iss634.gif")));
    EXPECT_EQ(gif.FrameCount(), 42);
}

} // namespace
} // namespace gb
