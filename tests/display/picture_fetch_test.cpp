// Pictures decoded ahead of their slide: the show waits for the decode with
// what is on screen, the slide's time starts when it shows, and a decode the
// show no longer wants is dropped without a trace on screen or in the order.
#include "display/picture_fetch.h"
#include "display/slideshow.h"

#include "display/placement.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "fake_show_host.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include <cstdlib>

namespace gb {
namespace {

constexpr uint32_t kDesktop = 0xFF808080u;

// Pixels no encoder can squeeze: a decode that takes a while.
QImage Noise(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    std::srand(7);
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = qRgb(std::rand() & 255, std::rand() & 255, std::rand() & 255);
    }
    return img;
}

// Runs the event loop until pred holds (a worker's answer comes through it).
template <typename Pred> bool ProcessEventsUntil(Pred pred, int maxMs = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < maxMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return pred();
}

// Three pictures: red, green, blue, cut in by effect 1; the screen shows the
// desktop copy at start, as the full-screen run puts it there.
void Prepare(FakeHost &host, TSlideShow &show, TDecodeMode mode)
{
    host.Add(Encode(SolidImage(160, 120, qRgb(255, 0, 0)), "PNG"), ".PNG");
    host.Add(Encode(SolidImage(160, 120, qRgb(0, 255, 0)), "PNG"), ".PNG");
    host.Add(Encode(SolidImage(160, 120, qRgb(0, 0, 255)), "PNG"), ".PNG");
    show.Config.Stretch = StretchFull;
    show.Config.Effect = std::string("\x01", 1);
    show.Pictures().Mode = mode;
    show.SetupScreens({QRect(0, 0, 320, 240)});
    show.RegenerateBackgrounds(true);
    show.Outputs.Screen(0).DisplayBuffer.clear(kDesktop);
}

class AsyncLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.install();
        SetRandomSource([](int) { return 0; });
    }
    void TearDown() override { SetRandomSource(nullptr); }

    void Init() { Prepare(host, show, TDecodeMode::Held); }
    uint32_t Centre() { return show.Outputs.Screen(0).DisplayBuffer.pixel(160, 120); }
    // Start, and the first picture decoded and shown.
    void StartShown()
    {
        show.Start();
        ASSERT_TRUE(show.Pictures().RunHeld());
        ASSERT_EQ(show.CurrentItem, 0);
    }

    ManualClock clock;
    FakeHost host;
    TSlideShow show{host, host};
};

TEST_F(AsyncLoadTest, FirstPictureWaitsForItsDecodeAndItsTimeStartsWhenShown)
{
    Init();
    show.Start();
    // Nothing came in: the desktop stays, no time runs, the order has not moved on.
    EXPECT_TRUE(show.LoadPending());
    EXPECT_EQ(show.CurrentItem, -1);
    EXPECT_EQ(Centre(), kDesktop);
    EXPECT_FALSE(show.SlideTimer().isActive());
    EXPECT_EQ(show.Scheduler.NextIndex, 0);
    EXPECT_EQ(host.Paints, 0);
    // A tick meanwhile (a presentation's Next) neither loads nor restarts it.
    clock.advance(4000);
    show.TimerTimer();
    EXPECT_TRUE(show.LoadPending());
    EXPECT_EQ(show.CurrentItem, -1);

    clock.advance(1500);
    ASSERT_TRUE(show.Pictures().RunHeld());
    EXPECT_FALSE(show.LoadPending());
    EXPECT_EQ(show.CurrentItem, 0);
    EXPECT_EQ(Centre(), 0xFFFF0000u);
    EXPECT_TRUE(host.Transitions.empty());  // the first item is shown directly
    // Its five seconds count from now, not from the start.
    EXPECT_TRUE(show.SlideTimer().isActive());
    EXPECT_EQ(show.TimerStartMs, clock.now());
    EXPECT_EQ(show.SlideTimer().interval(), 5000);
    EXPECT_EQ(show.Scheduler.NextIndex, 1);
    EXPECT_GT(host.Paints, 0);
}

TEST_F(AsyncLoadTest, NextPictureDecodesWhileTheSlideOnScreenGoesOn)
{
    Init();
    StartShown();
    clock.advance(5000);
    show.TimerTimer();
    // The red slide stays with its frame loop; the green one is on its way.
    EXPECT_TRUE(show.LoadPending());
    EXPECT_EQ(show.CurrentItem, 0);
    EXPECT_EQ(Centre(), 0xFFFF0000u);
    EXPECT_TRUE(show.FrameTimer().isActive());
    EXPECT_FALSE(show.SlideTimer().isActive());
    EXPECT_TRUE(host.Transitions.empty());
    EXPECT_EQ(show.Scheduler.NextIndex, 1);

    clock.advance(800);
    ASSERT_TRUE(show.Pictures().RunHeld());
    EXPECT_EQ(show.CurrentItem, 1);
    ASSERT_EQ(host.Transitions.size(), 1u);
    EXPECT_EQ(Centre(), 0xFF00FF00u);
    EXPECT_EQ(show.Outputs.Screen(0).BaseFrame.pixel(160, 120), 0xFFFF0000u);  // the old picture of the transition
    EXPECT_EQ(show.Scheduler.NextIndex, 2);
    EXPECT_TRUE(show.SlideTimer().isActive());
    EXPECT_EQ(show.TimerStartMs, clock.now());
}

// A step or the end of the run while the next picture decodes.
TEST_F(AsyncLoadTest, StepsAndTheEndDuringADecodeDropItSafely)
{
    struct Case {
        const char *name;
        void (*act)(TSlideShow &);
        int pendingAfter;  // item whose decode is pending after the act and the ticks it asks for; -1: none
        int shownAtEnd;    // the item on screen once that decode (if any) is done
    } cases[] = {
        // Next asks for the item on its way: it comes when ready, not twice.
        {"next", [](TSlideShow &s) { s.PresentationNext(); }, 1, 1},
        // Back goes back from the item on screen, red (0): to blue (2).
        {"back", [](TSlideShow &s) { s.PresentationBack(); }, 2, 2},
        // The run ends: the decode is dropped and the red slide stays.
        {"end", [](TSlideShow &s) { s.CancelLoad(); }, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost h;
        TSlideShow s{h, h};
        Prepare(h, s, TDecodeMode::Held);
        s.Start();
        ASSERT_TRUE(s.Pictures().RunHeld());
        s.TimerTimer();
        ASSERT_TRUE(s.LoadPending());
        c.act(s);
        // The ticks the step asked for (1 ms) come.
        if (s.SlideTimer().isActive() && s.SlideTimer().interval() == 1)
            s.TimerTimer();
        EXPECT_EQ(s.CurrentItem, 0);
        EXPECT_EQ(s.Outputs.Screen(0).DisplayBuffer.pixel(160, 120), 0xFFFF0000u);
        EXPECT_EQ(s.LoadPending(), c.pendingAfter >= 0);
        const size_t transitions = h.Transitions.size();
        const bool ran = s.Pictures().RunHeld();
        EXPECT_EQ(ran, c.pendingAfter >= 0);
        EXPECT_FALSE(s.Pictures().RunHeld());  // each decode comes in once
        EXPECT_EQ(s.CurrentItem, c.shownAtEnd);
        EXPECT_EQ(h.Transitions.size(), transitions + (ran ? 1 : 0));
        EXPECT_FALSE(s.LoadPending());
    }
}

// On a worker the show gets the picture it would have decoded itself.
TEST_F(AsyncLoadTest, WorkerDecodesWhatTheShowWouldDecodeInline)
{
    const QByteArray jpg = Encode(Noise(1280, 960), "JPG");
    TBitmap32 frames[2];
    for (TDecodeMode mode : {TDecodeMode::Inline, TDecodeMode::Worker}) {
        FakeHost h;
        TSlideShow s{h, h};
        h.Add(jpg, ".JPG");
        h.Add(jpg, ".JPG");
        s.Pictures().Mode = mode;
        s.SetupScreens({QRect(0, 0, 320, 240)});
        s.RegenerateBackgrounds(true);
        s.Start();
        ASSERT_TRUE(ProcessEventsUntil([&] { return s.CurrentItem == 0; }));
        EXPECT_EQ(s.ItemImage.width(), 320);  // decoded at a quarter of its size on both ways
        frames[mode == TDecodeMode::Worker] = s.Outputs.Screen(0).DisplayBuffer;
    }
    ASSERT_EQ(frames[0].width(), frames[1].width());
    for (int y = 0; y < frames[0].height(); ++y)
        for (int x = 0; x < frames[0].width(); ++x)
            ASSERT_EQ(frames[0].pixel(x, y), frames[1].pixel(x, y)) << x << "," << y;
}

TEST(PictureFetch, DroppedWorkerDecodeStopsAndNeverAnswers)
{
    TPictureRequest r;
    r.Index = 0;
    r.Data = Encode(Noise(3000, 2000), "JPG");
    r.Ext = QStringLiteral(".JPG");
    r.Mode = StretchNoneCenter;  // drawn at its own size: decoded whole
    r.Screen = QSize(320, 240);
    int answers = 0;
    {
        TPictureFetch fetch;
        fetch.Mode = TDecodeMode::Worker;
        fetch.Fetch(r, [&](TFetchedPicture &) { ++answers; });
        EXPECT_TRUE(fetch.Pending());
        fetch.Cancel();
        EXPECT_FALSE(fetch.Pending());
        EXPECT_TRUE(fetch.WaitForWorkers(20000));
        QCoreApplication::processEvents();
        // A second fetch answers; the dropped one still does not.
        r.Mode = StretchResize;
        fetch.Fetch(r, [&](TFetchedPicture &p) {
            EXPECT_TRUE(p.Ok);
            answers += 10;
        });
        ASSERT_TRUE(ProcessEventsUntil([&] { return !fetch.Pending(); }));
    }
    EXPECT_EQ(answers, 10);
}

} // namespace
} // namespace gb
