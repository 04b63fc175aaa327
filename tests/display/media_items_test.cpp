#include "display/media_items.h"
#include "display/flash_helper.h"

#include "display/placement.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "support/swf_builder.h"
#include "fake_show_host.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace gb {
namespace {

using namespace gbtest;

// A video player driven by the test: it reports sizes, frames and ends when told.
class ScriptedVideo : public TMediaPlayer {
public:
    bool FailOnPlay = false;  // reports a failure from inside Play
    int Plays = 0, Closes = 0;
    bool Muted = false, Rewind = false, IsPlaying = false;
    int64_t Position = -1;
    QString Path;

    void Open(const QString &path) override { Path = path; }
    void Play() override
    {
        ++Plays;
        IsPlaying = true;
        if (FailOnPlay)
            End(TMediaEnd::Failure);
    }
    void Close() override
    {
        ++Closes;
        IsPlaying = false;
        Path.clear();
    }
    void SetMuted(bool muted) override { Muted = muted; }
    void SetAutoRewind(bool on) override { Rewind = on; }
    bool Playing() const override { return IsPlaying; }
    QString FileName() const override { return Path; }
    int64_t PositionMs() const override { return Position; }

    void End(TMediaEnd end)
    {
        IsPlaying = false;
        if (onEnd)
            onEnd(end);
    }
    void Frame(const QImage &img)
    {
        if (onVideoSize)
            onVideoSize(img.size());
        if (onVideoFrame)
            onVideoFrame(img);
    }
};

class MediaHost : public FakeHost {
public:
    int Finishes = 0;

    void SetItemSeconds(int index, int32_t seconds) override { Items[index].Info.ItemSeconds = seconds; }
    void FinishScreenSaver(bool exit) override { Finishes += exit; }
};

const QImage kGreenFrame = SolidImage(160, 120, qRgb(0, 255, 0));

class MediaItemsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.install();
        SetRandomSource([](int) { return 0; });
        SetMediaPlayerFactory([this](TMediaKind) {
            auto p = std::make_unique<ScriptedVideo>();
            p->FailOnPlay = failOnPlay;
            video = p.get();
            return p;
        });
        media.Config.TempFolder = temp.path();
        show.Config.Stretch = StretchNoneCenter;
        show.Config.Seconds = 5;
        show.Config.Effect.clear();  // plain cuts: no transitions to finish
    }
    void TearDown() override
    {
        media.CloseAll();
        SetMediaPlayerFactory(nullptr);
        SetRandomSource(nullptr);
    }
    void SetupScreens()
    {
        show.SetupScreens({QRect(0, 0, 320, 240)});
        show.RegenerateBackgrounds(true);
    }
    void AddPicture(QRgb colour) { host.Add(Encode(SolidImage(320, 240, colour), "PNG"), ".PNG"); }
    // A movie of 160 x 120 with a magenta background.
    void AddFlash(int seconds, int frames, const QByteArray &tags = {})
    {
        host.Add(SwfMovieBytes(SwfBackground(255, 0, 255) + tags + SwfShowFrame(), 160, 120, 12, uint16_t(frames),
                               "CWS"),
                 ".swf", seconds);
    }
    // A red picture, a video and a blue picture, shown up to the video (item 1).
    void StartVideoBetweenPictures()
    {
        AddPicture(qRgb(255, 0, 0));
        host.Add(QByteArray("v"), ".AVI");
        AddPicture(qRgb(0, 0, 255));
        SetupScreens();
        show.Start();
        show.TimerTimer();
    }
    uint32_t Pixel(int x, int y) { return show.Outputs.Screen(0).DisplayBuffer.pixel(x, y); }
    QString TempVideo() { return temp.filePath("SSIMG.AVI"); }

    ManualClock clock;
    QTemporaryDir temp;
    MediaHost host;
    TSlideShow show{host, host};
    TMediaItems &media = show.Media();
    ScriptedVideo *video = nullptr;
    bool failOnPlay = false;
};

TEST_F(MediaItemsTest, VideoPlaysInItsPanelAndItsEndHandsOverAtOnce)
{
    AddPicture(qRgb(255, 0, 0));
    host.Add(QByteArray("video bytes"), ".AVI");
    AddPicture(qRgb(0, 0, 255));
    media.Config.MuteVideo = true;
    // A half-white logo at the top left, clear of the panel.
    QImage logo(40, 40, QImage::Format_ARGB32);
    logo.fill(qRgba(255, 255, 255, 128));
    ASSERT_TRUE(show.Logo.LoadLogo(Encode(logo, "PNG"), QStringLiteral(".PNG")));
    SetupScreens();
    show.Start();
    show.TimerTimer();
    ASSERT_EQ(show.CurrentItem, 1);
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(show.VideoPlaying);
    EXPECT_FALSE(show.SlideTimer().isActive());
    EXPECT_EQ(show.CurrentPicture, -1);
    EXPECT_EQ(video->Path, TempVideo());
    EXPECT_TRUE(video->IsPlaying);
    EXPECT_TRUE(video->Muted);
    EXPECT_FALSE(video->Rewind);
    QFile file(TempVideo());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("video bytes"));

    // Natural size, centred, one pixel larger: 161 x 121 at (80, 60).
    video->Frame(kGreenFrame);
    EXPECT_EQ(media.PanelRect(), Rect(80, 60, 241, 181));
    EXPECT_EQ(Pixel(80, 60), 0xFF00FF00u);
    EXPECT_EQ(Pixel(240, 180), 0xFF00FF00u);
    EXPECT_EQ(Pixel(79, 100), 0xFF000000u);
    EXPECT_EQ(Pixel(160, 181), 0xFF000000u);
    // The logo stays as it was drawn once, frame after frame.
    const uint32_t logoPixel = Pixel(5, 5);
    EXPECT_NEAR(int(RedOf(logoPixel)), 128, 2);
    video->Frame(SolidImage(160, 120, qRgb(0, 0, 255)));
    video->Frame(kGreenFrame);
    EXPECT_EQ(Pixel(5, 5), logoPixel);

    video->End(TMediaEnd::Success);
    EXPECT_FALSE(show.VideoPlaying);
    EXPECT_TRUE(show.SlideTimer().isActive());
    EXPECT_EQ(show.SlideTimer().interval(), 1);
    EXPECT_FALSE(QFile::exists(TempVideo()));
    EXPECT_FALSE(media.PanelShown());
    EXPECT_EQ(Pixel(160, 120), 0xFF000000u);  // the media frame again
    EXPECT_EQ(Pixel(5, 5) & 0xFFFFFF, logoPixel & 0xFFFFFF);
    show.TimerTimer();
    EXPECT_EQ(show.CurrentItem, 2);
    EXPECT_EQ(Pixel(160, 120), 0xFF0000FFu);
}

TEST_F(MediaItemsTest, LogoOverThePanelIsDrawnOverEveryFrame)
{
    host.Add(QByteArray("v"), ".AVI");
    AddPicture(qRgb(255, 0, 0));
    QImage logo(20, 20, QImage::Format_RGB32);
    logo.fill(qRgb(255, 255, 255));
    ASSERT_TRUE(show.Logo.LoadLogo(Encode(logo, "PNG"), QStringLiteral(".PNG")));
    show.Logo.Position = PosCenter;
    SetupScreens();
    show.Start();
    ASSERT_TRUE(show.VideoPlaying);
    for (QRgb c : {qRgb(0, 255, 0), qRgb(0, 0, 255)}) {
        video->Frame(SolidImage(160, 120, c));
        EXPECT_EQ(Pixel(160, 120), 0xFFFFFFFFu);  // logo
        EXPECT_EQ(Pixel(100, 100), 0xFF000000u | c);
    }
}

// Stands in for the clock: a half-white square the test moves about.
class MovingSquare : public TScreenOverlay {
public:
    Rect At{70, 50, 100, 80};
    void DrawFrame(TBitmap32 &buffer, int32_t) override
    {
        drawnAt_ = At;
        for (int y = At.top; y < At.bottom; ++y)
            for (int x = At.left; x < At.right; ++x)
                buffer.setPixel(x, y, BlendPixel(0xFFFFFFFFu, buffer.pixel(x, y), 128));
    }
    Rect LastBounds() const override { return drawnAt_; }

private:
    Rect drawnAt_;
};

TEST_F(MediaItemsTest, ClockOverThePanelIsRedrawnWhereItIsAndPutBackWhereItWas)
{
    AddFlash(-1, 24);
    AddPicture(qRgb(0, 0, 255));
    SetupScreens();
    MovingSquare clockStandIn;
    show.Outputs.Screen(0).Overlays = {&clockStandIn};
    show.Start();
    ASSERT_TRUE(media.PanelShown());
    // Over the background outside the panel (80, 60 ..) and over the panel.
    const uint32_t overBack = Pixel(75, 55), overPanel = Pixel(90, 70);
    EXPECT_NEAR(int(RedOf(overBack)), 128, 2);
    EXPECT_EQ(GreenOf(overBack), RedOf(overBack));
    EXPECT_NEAR(int(GreenOf(overPanel)), 128, 2);
    EXPECT_EQ(RedOf(overPanel), 255u);
    for (int i = 0; i < 3; ++i)
        media.PresentPanel();
    EXPECT_EQ(Pixel(75, 55), overBack);
    EXPECT_EQ(Pixel(90, 70), overPanel);
    clockStandIn.At = Rect(200, 10, 230, 40);
    media.PresentPanel();
    EXPECT_EQ(Pixel(75, 55) & 0xFFFFFF, 0u);
    EXPECT_EQ(Pixel(90, 70), 0xFFFF00FFu);
    EXPECT_NEAR(int(BlueOf(Pixel(215, 25))), 128, 2);
    show.Outputs.Screen(0).Overlays.clear();
}

TEST_F(MediaItemsTest, SingleVideoPlaysOverAndOver)
{
    host.Add(QByteArray("v"), ".MPG");
    SetupScreens();
    show.Start();
    ASSERT_TRUE(show.VideoPlaying);
    EXPECT_TRUE(video->Rewind);
    EXPECT_FALSE(video->Muted);
    video->End(TMediaEnd::Success);
    EXPECT_EQ(video->Plays, 2);
    EXPECT_TRUE(show.VideoPlaying);
    EXPECT_FALSE(show.SlideTimer().isActive());
    EXPECT_TRUE(QFile::exists(temp.filePath("SSIMG.MPG")));
}

TEST_F(MediaItemsTest, BrokenVideoCostsOneSlide)
{
    for (bool atOnce : {false, true}) {
        SCOPED_TRACE(atOnce ? "fails inside Play" : "fails later");
        failOnPlay = atOnce;
        MediaHost h;
        TSlideShow s{h, h};
        TMediaItems &m = s.Media();
        m.Config.TempFolder = temp.path();
        s.Config.Effect.clear();
        h.Add(Encode(SolidImage(320, 240, qRgb(255, 0, 0)), "PNG"), ".PNG");
        h.Add(QByteArray("not a video"), ".WMV");
        h.Add(Encode(SolidImage(320, 240, qRgb(0, 0, 255)), "PNG"), ".PNG");
        s.SetupScreens({QRect(0, 0, 320, 240)});
        s.RegenerateBackgrounds(true);
        s.Start();
        s.TimerTimer();
        ASSERT_EQ(s.CurrentItem, 1);
        // A fresh player gets one more try; when it fails too, the item is broken.
        if (!atOnce)
            video->End(TMediaEnd::Failure);
        EXPECT_TRUE(s.VideoPlaying) << "no second try";
        ScriptedVideo *first = video;
        QCoreApplication::processEvents();
        ASSERT_NE(video, first) << "the second try has a player of its own";
        EXPECT_EQ(video->Plays, 1);
        if (!atOnce)
            video->End(TMediaEnd::Failure);
        EXPECT_FALSE(s.VideoPlaying);
        EXPECT_TRUE(s.SlideTimer().isActive());
        EXPECT_EQ(s.SlideTimer().interval(), 5000);
        EXPECT_FALSE(QFile::exists(temp.filePath("SSIMG.WMV")));
        s.TimerTimer();
        EXPECT_EQ(s.CurrentItem, 2);
    }
}

TEST_F(MediaItemsTest, AVideoAsTheFirstItemPlaysThenHandsOver)
{
    host.Add(QByteArray("first"), ".MPEG");
    AddPicture(qRgb(0, 0, 255));
    SetupScreens();
    show.Start();
    ASSERT_EQ(show.CurrentItem, 0);
    ASSERT_TRUE(show.VideoPlaying);
    EXPECT_EQ(video->Path, temp.filePath("SSIMG.MPEG"));
    EXPECT_FALSE(video->Rewind);
    video->Frame(kGreenFrame);
    EXPECT_EQ(Pixel(160, 120), 0xFF00FF00u);
    EXPECT_EQ(Pixel(79, 100), 0xFF000000u);
    video->End(TMediaEnd::Success);
    ASSERT_TRUE(show.SlideTimer().isActive());
    EXPECT_EQ(show.SlideTimer().interval(), 1);
    show.TimerTimer();
    EXPECT_EQ(show.CurrentItem, 1);
    EXPECT_EQ(Pixel(160, 120), 0xFF0000FFu);
}

// A host whose video item is large: its file is written by a job that
// waits for the test's word (or its cancel) before writing.
class LargeVideoHost : public MediaHost {
public:
    std::atomic<bool> release{false};
    std::atomic<bool> sawCancel{false};
    TItemFileJob ItemFileJob(int index, const QString &path) override
    {
        if (!Items[size_t(index)].Info.Ext.endsWith(QLatin1String(".AVI")))
            return MediaHost::ItemFileJob(index, path);
        return {int64_t(1) << 30, [this, path](const std::atomic<bool> &cancel) {
                    while (!release && !cancel)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    if (cancel) {
                        sawCancel = true;
                        return false;
                    }
                    QFile f(path);
                    return f.open(QIODevice::WriteOnly) && f.write("big") == 3;
                }};
    }
};

TEST_F(MediaItemsTest, ALargeVideoIsWrittenOffTheMainThreadAndPlaysOnceWritten)
{
    for (bool stepOn : {false, true}) {
        SCOPED_TRACE(stepOn ? "the show steps on first" : "the file is written");
        video = nullptr;
        LargeVideoHost h;
        TSlideShow s{h, h};
        TMediaItems &m = s.Media();
        m.Config.TempFolder = temp.path();
        s.Config.Effect.clear();
        h.Add(QByteArray("v"), ".AVI");
        h.Add(Encode(SolidImage(320, 240, qRgb(0, 0, 255)), "PNG"), ".PNG");
        s.SetupScreens({QRect(0, 0, 320, 240)});
        s.RegenerateBackgrounds(true);
        s.Start();  // returns while the job still waits
        ASSERT_EQ(s.CurrentItem, 0);
        EXPECT_TRUE(s.VideoPlaying);
        EXPECT_EQ(video, nullptr) << "no player before the file is complete";
        if (stepOn) {
            s.TimerTimer();  // the presentation's Next, say
            EXPECT_TRUE(h.sawCancel);
            EXPECT_EQ(s.CurrentItem, 1);
            EXPECT_FALSE(QFile::exists(temp.filePath("SSIMG.AVI")));
            QCoreApplication::processEvents();
            EXPECT_EQ(video, nullptr) << "a late end of the job started a player";
            continue;
        }
        h.release = true;
        for (int i = 0; i < 500 && !video; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->Path, temp.filePath("SSIMG.AVI"));
        EXPECT_TRUE(video->IsPlaying);
        m.CloseAll();
    }
}

TEST_F(MediaItemsTest, AFailureThatGoesAwayOnAFreshPlayerKeepsTheVideo)
{
    StartVideoBetweenPictures();
    ASSERT_TRUE(show.VideoPlaying);
    video->End(TMediaEnd::Failure);
    QCoreApplication::processEvents();
    EXPECT_TRUE(show.VideoPlaying);
    EXPECT_TRUE(video->IsPlaying);
    EXPECT_EQ(video->Path, TempVideo());
    EXPECT_TRUE(QFile::exists(TempVideo()));
    EXPECT_FALSE(show.SlideTimer().isActive()) << "the slide time does not count while it plays";
    video->End(TMediaEnd::Success);
    EXPECT_TRUE(show.SlideTimer().isActive());
    EXPECT_EQ(show.SlideTimer().interval(), 1);
}

TEST_F(MediaItemsTest, ASingleVideoThatFailsIsTriedAgainAfterAPause)
{
    failOnPlay = true;
    host.Add(QByteArray("v"), ".AVI");
    SetupScreens();
    show.Start();
    QCoreApplication::processEvents();  // the fresh player's try fails too
    EXPECT_FALSE(show.VideoPlaying);
    ASSERT_TRUE(show.SlideTimer().isActive()) << "left on the background for good";
    EXPECT_EQ(show.SlideTimer().interval(), TMediaItems::kVideoRetryPauseMs);
    failOnPlay = false;
    show.TimerTimer();
    EXPECT_EQ(show.CurrentItem, 0);
    EXPECT_TRUE(show.VideoPlaying);
    EXPECT_TRUE(video->IsPlaying);
}

// A player that plays without showing anything (its frames lost, no error
// said) or stops where it is (neither ending nor failing) is failed by the
// watch: a fresh player first, then the slide is cut.
TEST_F(MediaItemsTest, AVideoPlayerThatShowsNoFrameOrStopsMovingIsFailedByTheWatch)
{
    const struct {
        const char *name;
        bool frames;          // the players show frames
        int32_t failsAfterMs; // from Play, the position standing still from then on
    } cases[] = {
        {"no frame", false, TMediaItems::kVideoFirstFrameMs},
        {"position stands still", true, TMediaItems::kVideoStallMs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        host.Items.clear();
        StartVideoBetweenPictures();
        ASSERT_EQ(show.CurrentItem, 1);
        ASSERT_TRUE(show.VideoPlaying);
        EXPECT_TRUE(media.VideoWatch().isActive());
        for (int attempt = 0; attempt < 2; ++attempt) {
            SCOPED_TRACE(attempt == 0 ? "first player" : "fresh player");
            ScriptedVideo *player = video;
            player->Position = 0;
            if (c.frames)
                player->Frame(kGreenFrame);
            // Watched every step up to a millisecond before the limit.
            for (int32_t ms = 0; ms < c.failsAfterMs - 1;) {
                const int32_t step = std::min(TMediaItems::kVideoWatchMs, c.failsAfterMs - 1 - ms);
                clock.advance(uint32_t(step));
                ms += step;
                media.VideoWatchStep();
            }
            ASSERT_EQ(video, player);
            ASSERT_TRUE(show.VideoPlaying);
            EXPECT_FALSE(show.SlideTimer().isActive());
            clock.advance(1);
            media.VideoWatchStep();
            if (attempt == 0) {
                // The failing player is closed at once; the fresh one comes from the event loop.
                EXPECT_EQ(player->Closes, 1);
                QCoreApplication::processEvents();
                ASSERT_NE(video, player) << "no fresh player";
                EXPECT_EQ(video->Plays, 1);
                EXPECT_EQ(video->Path, TempVideo());
                EXPECT_TRUE(show.VideoPlaying);
                EXPECT_TRUE(media.VideoWatch().isActive());
                EXPECT_FALSE(show.SlideTimer().isActive());
            }
        }
        // The fresh player failed too: the slide is cut, as for a broken video.
        EXPECT_FALSE(show.VideoPlaying);
        EXPECT_FALSE(media.VideoWatch().isActive());
        EXPECT_TRUE(show.SlideTimer().isActive());
        EXPECT_EQ(show.SlideTimer().interval(), 5000);
        EXPECT_FALSE(QFile::exists(TempVideo()));
        show.TimerTimer();
        EXPECT_EQ(show.CurrentItem, 2);
        media.CloseAll();
    }
}

// A video that shows its frames and moves on is left alone, however long it
// plays, and its watch ends with it.
TEST_F(MediaItemsTest, AVideoThatMovesOnIsNotFailedByTheWatch)
{
    StartVideoBetweenPictures();
    ASSERT_TRUE(show.VideoPlaying);
    ScriptedVideo *player = video;
    // The first frame just in time, then a minute of steady progress.
    clock.advance(TMediaItems::kVideoFirstFrameMs - 1);
    media.VideoWatchStep();
    player->Frame(kGreenFrame);
    player->Position = 0;
    for (int ms = 0; ms < 60000; ms += 1000) {
        clock.advance(1000);
        player->Position += 1000;
        media.VideoWatchStep();
    }
    // A player that cannot say where it is is judged by its first frame only.
    player->Position = -1;
    clock.advance(3 * TMediaItems::kVideoStallMs);
    media.VideoWatchStep();
    EXPECT_EQ(video, player);
    EXPECT_EQ(player->Closes, 0);
    EXPECT_TRUE(show.VideoPlaying);
    player->End(TMediaEnd::Success);
    EXPECT_FALSE(media.VideoWatch().isActive());
    EXPECT_EQ(show.SlideTimer().interval(), 1);
}

TEST_F(MediaItemsTest, VideoStillPlayingIsClosedWhenTheShowStepsOn)
{
    AddPicture(qRgb(255, 0, 0));
    host.Add(QByteArray("v"), ".AVI");
    AddPicture(qRgb(0, 0, 255));
    show.Config.PresentationMode = true;
    SetupScreens();
    show.Start();
    show.TimerTimer();
    ASSERT_TRUE(show.VideoPlaying);
    video->Frame(kGreenFrame);
    show.PresentationNext();
    show.TimerTimer();
    EXPECT_EQ(show.CurrentItem, 2);
    EXPECT_FALSE(show.VideoPlaying);
    EXPECT_FALSE(video->IsPlaying);
    EXPECT_FALSE(QFile::exists(TempVideo()));
    EXPECT_EQ(Pixel(160, 120), 0xFF0000FFu);
    // A late frame from the closed player draws nothing.
    video->Frame(kGreenFrame);
    EXPECT_EQ(Pixel(160, 120), 0xFF0000FFu);
}

TEST_F(MediaItemsTest, EndOfTheShowClosesTheVideoAndDeletesItsFile)
{
    host.Add(QByteArray("v"), ".AVI");
    AddPicture(qRgb(255, 0, 0));
    SetupScreens();
    show.Start();
    ASSERT_TRUE(QFile::exists(TempVideo()));
    media.CloseAll();
    EXPECT_FALSE(QFile::exists(TempVideo()));
    EXPECT_FALSE(video->IsPlaying);
    video->End(TMediaEnd::Success);  // a late report moves nothing
    EXPECT_FALSE(show.SlideTimer().isActive());
}

// Flash items by ItemSeconds: -1 watched and a day long, -2 not watched the
// first time, a positive time cut at that time. The movie plays 2 s (24
// frames at 12 fps, stopped on its last).
TEST_F(MediaItemsTest, FlashItemTimesAndTheirWatch)
{
    const struct {
        int seconds;
        bool watched;
        int intervalMs;
        int secondsAfter;  // in the item table once shown
    } cases[] = {
        {-1, true, 86400000, 86400},
        {-2, false, 86400000, 86400},
        {10, true, 10000, 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seconds);
        MediaHost h;
        TSlideShow s{h, h};
        TMediaItems &m = s.Media();
        s.Config.Effect.clear();
        s.Config.Stretch = StretchNoneCenter;
        h.Add(SwfMovieBytes(SwfBackground(255, 0, 255) + SwfDoAction(SwfAction(0x07)) + SwfShowFrame(), 160, 120, 12,
                            24, "CWS"),
              ".swf", c.seconds);
        h.Add(Encode(SolidImage(320, 240, qRgb(0, 0, 255)), "PNG"), ".PNG");
        s.SetupScreens({QRect(0, 0, 320, 240)});
        s.RegenerateBackgrounds(true);
        s.Start();
        ASSERT_EQ(s.CurrentItem, 0);
        EXPECT_TRUE(s.FlashActive);
        EXPECT_EQ(m.FlashTimer().isActive(), c.watched);
        EXPECT_EQ(h.Items[0].Info.ItemSeconds, c.secondsAfter);
        EXPECT_TRUE(s.SlideTimer().isActive());
        EXPECT_EQ(s.SlideTimer().interval(), c.intervalMs);
        // The panel shows the movie's background at its natural size.
        EXPECT_EQ(m.PanelRect(), Rect(80, 60, 241, 181));
        EXPECT_EQ(s.Outputs.Screen(0).DisplayBuffer.pixel(100, 100), 0xFFFF00FFu);
        EXPECT_EQ(s.Outputs.Screen(0).DisplayBuffer.pixel(20, 20), 0xFF000000u);

        clock.advance(1999);
        m.FlashTimerTimer();
        EXPECT_EQ(s.SlideTimer().interval(), c.intervalMs);
        clock.advance(1);
        if (c.watched) {
            m.FlashTimerTimer();
            EXPECT_EQ(s.SlideTimer().interval(), 1);  // the next item follows at once
        }
        s.TimerTimer();
        EXPECT_FALSE(s.FlashActive);
        EXPECT_FALSE(m.FlashTimer().isActive());
        EXPECT_FALSE(m.PanelShown());
        EXPECT_EQ(s.CurrentItem, 1);
        EXPECT_EQ(s.Outputs.Screen(0).DisplayBuffer.pixel(100, 100), 0xFF0000FFu);

        // From the second showing on, every Flash item is watched.
        s.TimerTimer();
        ASSERT_EQ(s.CurrentItem, 0);
        EXPECT_TRUE(m.FlashTimer().isActive());
        EXPECT_EQ(s.SlideTimer().interval(), c.secondsAfter * 1000);
    }
}

// A large compressed movie is read on a worker while the helper plays
// movies: the show goes on meanwhile and the movie comes in once read; a
// show that stepped on meanwhile cancels the read and ignores its end.
TEST_F(MediaItemsTest, ALargeCompressedMovieIsReadOffTheMainThread)
{
    // A helper that could not start (and pauses before the next try): the
    // colour panel shows the movie once read.
    TFlashHelper helper(1);
    helper.Program = QStringLiteral("/nonexistent/glimmerbox-flash");
    helper.Start();
    for (int i = 0; i < 500 && helper.Running(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_FALSE(helper.Running());
    // Zeros past the stage: over kBackgroundReadBytes uncompressed, a few KB in the file.
    const QByteArray padding = SwfTag(777, QByteArray(int(TMediaItems::kBackgroundReadBytes), '\0'));
    for (bool stepOn : {false, true}) {
        SCOPED_TRACE(stepOn ? "the show steps on first" : "the movie is read");
        MediaHost h;
        TSlideShow s{h, h};
        TMediaItems &m = s.Media();
        m.Config.FlashHelper = &helper;
        s.Config.Effect.clear();
        s.Config.Stretch = StretchNoneCenter;
        h.Add(SwfMovieBytes(SwfBackground(255, 0, 255) + padding + SwfShowFrame(), 160, 120, 12, 1, "CWS"), ".swf", 10);
        h.Add(Encode(SolidImage(320, 240, qRgb(0, 0, 255)), "PNG"), ".PNG");
        s.SetupScreens({QRect(0, 0, 320, 240)});
        s.RegenerateBackgrounds(true);
        s.Start();  // returns while the movie is being read
        ASSERT_EQ(s.CurrentItem, 0);
        EXPECT_TRUE(s.FlashActive);
        EXPECT_FALSE(m.PanelShown()) << "read on the show's own thread";
        if (stepOn) {
            s.TimerTimer();
            EXPECT_EQ(s.CurrentItem, 1);
            QCoreApplication::processEvents();
            EXPECT_FALSE(m.PanelShown()) << "a late read brought the movie back";
            EXPECT_EQ(s.Outputs.Screen(0).DisplayBuffer.pixel(100, 100), 0xFF0000FFu);
            continue;
        }
        for (int i = 0; i < 500 && !m.PanelShown(); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(m.PanelShown());
        EXPECT_EQ(m.PanelRect(), Rect(80, 60, 241, 181));
        EXPECT_EQ(s.Outputs.Screen(0).DisplayBuffer.pixel(100, 100), 0xFFFF00FFu);
        EXPECT_TRUE(m.FlashTimer().isActive());
        m.CloseAll();
    }
}

// A one-frame movie loops in a Flash player: it stays its ItemSeconds, not
// the time of its one frame.
TEST_F(MediaItemsTest, OneFrameFlashMoviePlaysItsWholeItemTime)
{
    AddFlash(2, 1);  // one frame at 12 frames/s, no stop, ItemSeconds 2
    AddPicture(qRgb(0, 0, 255));
    SetupScreens();
    show.Start();
    ASSERT_TRUE(show.FlashActive);
    EXPECT_EQ(Pixel(160, 120), 0xFFFF00FFu);  // the movie's background in its panel
    EXPECT_EQ(show.SlideTimer().interval(), 2000);
    for (int ms : {83, 1000, 1916}) {
        clock.advance(uint32_t(ms));
        media.FlashTimerTimer();
        EXPECT_EQ(show.SlideTimer().interval(), 2000) << "cut by the watch";
    }
    EXPECT_TRUE(media.FlashPlayer()->IsPlaying());
    show.TimerTimer();  // the slide time is up
    EXPECT_EQ(show.CurrentItem, 1);
    EXPECT_EQ(Pixel(160, 120), 0xFF0000FFu);
}

// The same movie stopped on its frame ends when that frame's time is over.
TEST_F(MediaItemsTest, OneFrameFlashMovieThatStopsEndsAfterItsFrame)
{
    AddFlash(2, 1, SwfDoAction(SwfAction(0x07)));
    AddPicture(qRgb(0, 0, 255));
    SetupScreens();
    show.Start();
    ASSERT_TRUE(show.FlashActive);
    clock.advance(82);  // 1000 / 12 ms, rounded down
    media.FlashTimerTimer();
    EXPECT_EQ(show.SlideTimer().interval(), 2000) << "cut before its one frame was over";
    clock.advance(1);
    media.FlashTimerTimer();
    EXPECT_EQ(show.SlideTimer().interval(), 1);
    show.TimerTimer();
    EXPECT_EQ(show.CurrentItem, 1);
}

TEST_F(MediaItemsTest, SingleFlashMovieRestartsWhenItEnds)
{
    AddFlash(-1, 12, SwfDoAction(SwfAction(0x07)));  // 1 s, stopped on its last frame
    SetupScreens();
    show.Start();
    ASSERT_TRUE(show.FlashActive);
    EXPECT_TRUE(show.SlideTimer().isActive());
    TFlashPlayer *first = media.FlashPlayer();
    clock.advance(1000);
    EXPECT_FALSE(first->IsPlaying());
    media.FlashTimerTimer();
    EXPECT_EQ(show.SlideTimer().interval(), 1);
    show.TimerTimer();
    EXPECT_TRUE(show.FlashActive);
    EXPECT_EQ(show.CurrentItem, 0);
    ASSERT_NE(media.FlashPlayer(), nullptr);
    EXPECT_TRUE(media.FlashPlayer()->IsPlaying());
    EXPECT_TRUE(show.SlideTimer().isActive());
}

TEST_F(MediaItemsTest, MovieThatCannotBeLoadedShowsNothingAndEndsAtTheWatch)
{
    host.Add(QByteArray("CWS\x08 this is no movie"), ".SWF", -1);
    AddPicture(qRgb(0, 0, 255));
    SetupScreens();
    show.Start();
    EXPECT_TRUE(show.FlashActive);
    EXPECT_FALSE(media.PanelShown());
    EXPECT_EQ(Pixel(160, 120), 0xFF000000u);
    media.FlashTimerTimer();
    EXPECT_EQ(show.SlideTimer().interval(), 1);
}

TEST_F(MediaItemsTest, QuitCommandEndsTheShowAndMuteSilencesTheMovie)
{
    for (bool mute : {false, true}) {
        SCOPED_TRACE(mute);
        host.Items.clear();
        host.Finishes = 0;
        media.Config.Mute = mute;
        AddFlash(-1, 24, SwfDoAction(SwfGetUrl("FSCommand:quit")));
        AddPicture(qRgb(0, 0, 255));
        SetupScreens();
        show.Start();
        ASSERT_NE(media.FlashPlayer(), nullptr);
        EXPECT_EQ(media.FlashPlayer()->SoundEnabled(), !mute);
        // The command reaches the show from the event loop, not from inside the player.
        EXPECT_EQ(host.Finishes, 0);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(host.Finishes, 1);
        media.CloseAndStopFlash();
    }
    // Another command does nothing.
    host.Items.clear();
    host.Finishes = 0;
    AddFlash(-1, 24, SwfDoAction(SwfGetUrl("FSCommand:fullscreen")));
    SetupScreens();
    show.Start();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(host.Finishes, 0);
}

} // namespace
} // namespace gb
