#include "display/slideshow.h"
#include "display/media_items.h"

#include "display/image_decode.h"
#include "display/picture_ops.h"
#include "display/placement.h"

#include "platform/clock.h"
#include "platform/random.h"
#include "support/testsupport.h"
#include "fake_show_host.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>

#include <tuple>

namespace gb {
namespace {

class SlideShowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.install();
        SetRandomSource([](int) { return 0; });
    }
    void TearDown() override { SetRandomSource(nullptr); }

    void Setup(std::vector<QRect> monitors = {QRect(0, 0, 320, 240)})
    {
        show.Config.BackColor1 = 0x000000;
        show.Config.BackColor2 = 0x000000;
        show.Config.Effect = std::string("\x01\x02", 2);
        show.SetupScreens(monitors);
        show.RegenerateBackgrounds(true);
    }
    // Finishes a transition the way the engine's end notice does.
    void EndTransition()
    {
        host.Busy = false;
        show.RestartTimer();
    }

    ManualClock clock;
    FakeHost host;
    TSlideShow show{host, host};
};

TEST_F(SlideShowTest, ThreePicturesComeInOrderAtTheirPlaces)
{
    host.Add(Encode(SolidImage(160, 120, qRgb(255, 0, 0)), "JPG"), ".JPG");
    host.Add(Encode(SolidImage(100, 100, qRgba(0, 255, 0, 128), QImage::Format_ARGB32), "PNG"), ".png");
    host.Add(Encode(SolidImage(64, 48, qRgb(0, 0, 255)), "BMP"), ".BMP");
    show.Config.Stretch = StretchResizeBigCenter;
    Setup();
    show.Start();
    // Item 0 is painted directly; the next tick will load item 1.
    const TBitmap32 &screen = show.Outputs.Screen(0).DisplayBuffer;
    EXPECT_EQ(show.CurrentItem, 0);
    EXPECT_EQ(show.ImageRect, Rect(80, 60, 240, 180));
    EXPECT_GT(RedOf(screen.pixel(160, 120)), 240u);
    EXPECT_EQ(screen.pixel(10, 10), 0xFF000000u);
    EXPECT_TRUE(host.Transitions.empty());
    EXPECT_TRUE(show.SlideTimer().isActive());
    EXPECT_EQ(show.SlideTimer().interval(), 5000);
    EXPECT_EQ(show.Scheduler.NextIndex, 1);
    // The committed frame of the direct show is the old picture of the next transition.
    EXPECT_EQ(show.Outputs.Screen(0).BaseFrame.pixel(160, 120), screen.pixel(160, 120));

    show.TimerTimer();
    ASSERT_EQ(host.Transitions.size(), 1u);
    EXPECT_EQ(host.Transitions[0].Duration, 3000);  // speed 5
    EXPECT_TRUE(host.Transitions[0].Effect == 1 || host.Transitions[0].Effect == 2);
    EXPECT_EQ(show.CurrentItem, 1);
    EXPECT_EQ(show.ImageRect, Rect(110, 70, 210, 170));
    // PNG alpha kept: half green over black.
    EXPECT_EQ(GreenOf(screen.pixel(160, 120)), 127u);

    show.TimerTimer();
    EXPECT_EQ(show.CurrentItem, 2);
    EXPECT_EQ(show.ImageRect, Rect(128, 96, 192, 144));
    EXPECT_EQ(screen.pixel(160, 120), 0xFF0000FFu);
    show.TimerTimer();
    EXPECT_EQ(show.CurrentItem, 0);
}

TEST_F(SlideShowTest, CorruptItemCostsOneSlideAndLeavesTheScreen)
{
    host.Add(Encode(SolidImage(320, 240, qRgb(255, 255, 255)), "PNG"), ".PNG");
    host.Add(QByteArray("\x89PNG\r\n\x1a\n broken beyond repair"), ".PNG");
    host.Add(Encode(SolidImage(320, 240, qRgb(0, 0, 255)), "PNG"), ".PNG");
    Setup();
    show.Start();
    const TBitmap32 &screen = show.Outputs.Screen(0).DisplayBuffer;
    EXPECT_EQ(screen.pixel(5, 5), 0xFFFFFFFFu);
    show.TimerTimer();  // the broken one
    EXPECT_EQ(show.CurrentItem, 0);
    EXPECT_EQ(screen.pixel(5, 5), 0xFFFFFFFFu);
    EXPECT_TRUE(host.Transitions.empty());
    EXPECT_TRUE(show.SlideTimer().isActive());
    show.TimerTimer();
    EXPECT_EQ(show.CurrentItem, 2);
    EXPECT_EQ(screen.pixel(5, 5), 0xFF0000FFu);
}

// The trace lines of what ran (Qt's own decoder warnings share standard error).
std::string TraceLines(const std::string &err)
{
    std::string lines;
    for (const QByteArray &line : QByteArray::fromStdString(err).split('\n'))
        if (line.startsWith("trace: "))
            lines += line.toStdString() + "\n";
    return lines;
}

// A picture that does not decode says which item failed and why, in the
// debug trace only.
TEST_F(SlideShowTest, BrokenPictureIsTracedWithIndexExtensionAndReason)
{
    const QByteArray broken("\xff\xd8\xff\xe0 not a photo after all");
    host.Add(Encode(SolidImage(32, 24, qRgb(255, 255, 255)), "PNG"), ".PNG");
    host.Add(broken, ".Jpg");
    Setup();
    TDecodedPicture pic;
    QString reason;
    ASSERT_FALSE(DecodePicture(broken, ".Jpg", pic, &reason));
    ASSERT_FALSE(reason.isEmpty());

    qunsetenv("GB_TRACE");
    testing::internal::CaptureStderr();
    show.LoadImage(1, false);
    EXPECT_EQ(TraceLines(testing::internal::GetCapturedStderr()), "");

    qputenv("GB_TRACE", "1");
    testing::internal::CaptureStderr();
    show.LoadImage(0, false);
    show.LoadImage(1, false);
    const std::string traced = TraceLines(testing::internal::GetCapturedStderr());
    qunsetenv("GB_TRACE");
    EXPECT_EQ(traced, "trace: LoadImage: item 1 (.Jpg) not shown: " + reason.toStdString() + "\n");
    EXPECT_EQ(show.CurrentItem, 0); // the broken item cost its slide and nothing else
}

TEST_F(SlideShowTest, TwoEqualMonitorsShareTheFirstPictureThenAlternate)
{
    for (QRgb c : {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)})
        host.Add(Encode(SolidImage(200, 150, c), "PNG"), ".PNG");
    Setup({QRect(0, 0, 200, 150), QRect(200, 0, 200, 150)});
    show.Start();
    auto centre = [&](int s) { return show.Outputs.Screen(s).DisplayBuffer.pixel(100, 75); };
    EXPECT_EQ(centre(0), 0xFFFF0000u);
    EXPECT_EQ(centre(1), 0xFFFF0000u);
    show.TimerTimer();
    EXPECT_EQ(host.Transitions.back().Screen, 1);
    EXPECT_EQ(centre(1), 0xFF00FF00u);
    EXPECT_EQ(centre(0), 0xFFFF0000u);
    show.TimerTimer();
    EXPECT_EQ(host.Transitions.back().Screen, 0);
    EXPECT_EQ(centre(0), 0xFF0000FFu);
    EXPECT_EQ(centre(1), 0xFF00FF00u);
}

TEST_F(SlideShowTest, MonitorsOfAnotherSizeGetTheirOwnComposition)
{
    host.Add(Encode(SolidImage(100, 100, qRgb(255, 0, 0)), "PNG"), ".PNG");
    host.Add(Encode(SolidImage(100, 100, qRgb(0, 255, 0)), "PNG"), ".PNG");
    show.Config.Stretch = StretchFull;
    Setup({QRect(0, 0, 200, 150), QRect(200, 0, 120, 90)});
    show.Start();
    // The first picture is composed for screen 0; screen 1 shows its background.
    EXPECT_EQ(show.Outputs.Screen(1).DisplayBuffer.pixel(60, 45), 0xFF000000u);
    show.TimerTimer();
    EXPECT_EQ(show.Outputs.Screen(1).DisplayBuffer.width(), 120);
    EXPECT_EQ(show.ImageRect, Rect(0, 0, 120, 90));
    EXPECT_EQ(show.Outputs.Screen(1).DisplayBuffer.pixel(60, 45), 0xFF00FF00u);
}

TEST_F(SlideShowTest, DesktopStartShowsTheDesktopThenTheFirstItemAtOnce)
{
    host.Add(Encode(SolidImage(320, 240, qRgb(255, 0, 0)), "PNG"), ".PNG");
    host.Add(Encode(SolidImage(320, 240, qRgb(0, 255, 0)), "PNG"), ".PNG");
    show.Config.DesktopStart = true;
    Setup();
    show.Start();
    EXPECT_EQ(show.Outputs.Screen(0).DisplayBuffer.pixel(5, 5), 0xFF808080u);
    EXPECT_EQ(show.SlideTimer().interval(), 1);
    EXPECT_EQ(show.Scheduler.NextIndex, 0);
    EXPECT_FALSE(show.Config.DesktopStart);
    show.TimerTimer();
    EXPECT_EQ(host.Transitions.size(), 1u);  // the first item comes in by transition
    EXPECT_EQ(show.Outputs.Screen(0).DisplayBuffer.pixel(5, 5), 0xFFFF0000u);
}

TEST_F(SlideShowTest, SinglePictureNeverStartsTheTimerAndLosesItsEffects)
{
    host.Add(Encode(SolidImage(10, 10, qRgb(1, 2, 3)), "PNG"), ".PNG");
    Setup();
    show.Start();
    EXPECT_FALSE(show.SlideTimer().isActive());
    EXPECT_TRUE(show.Config.Effect.empty());
    EXPECT_TRUE(show.FrameTimer().isActive());  // the frame loop keeps overlays alive
}

TEST_F(SlideShowTest, ItemSecondsAndTheTransitionHoldTheTimer)
{
    host.Add(Encode(SolidImage(10, 10, qRgb(1, 2, 3)), "PNG"), ".PNG", 12);
    host.Add(Encode(SolidImage(10, 10, qRgb(3, 2, 1)), "PNG"), ".PNG", 0);
    host.RunTransitions = true;
    Setup();
    show.Start();
    EXPECT_EQ(show.SlideTimer().interval(), 12000);
    show.TimerTimer();
    // While the transition runs the timer is off; its end starts it with the item's time.
    EXPECT_FALSE(show.SlideTimer().isActive());
    EXPECT_TRUE(show.Outputs.Screen(0).InTransition);
    EndTransition();
    EXPECT_TRUE(show.SlideTimer().isActive());
    EXPECT_EQ(show.SlideTimer().interval(), 5000);
    EXPECT_EQ(host.Notifies, 1);
    EXPECT_FALSE(show.Outputs.Screen(0).InTransition);
}

TEST_F(SlideShowTest, PaintSourceDuringATransition)
{
    host.Add(Encode(SolidImage(320, 240, qRgb(255, 0, 0)), "PNG"), ".PNG");
    host.Add(Encode(SolidImage(320, 240, qRgb(0, 255, 0)), "PNG"), ".PNG");
    host.RunTransitions = true;
    Setup();
    show.Start();
    show.TimerTimer();
    // Before the first frame: the old frame.
    EXPECT_EQ(show.PaintSource(0).pixel(1, 1), 0xFFFF0000u);
    TBitmap32 frame(320, 240);
    frame.clear(0xFF00007Fu);
    show.TransitionFrame(frame);
    EXPECT_EQ(show.PaintSource(0).pixel(1, 1), 0xFF00007Fu);
    EndTransition();
    EXPECT_EQ(show.PaintSource(0).pixel(1, 1), 0xFF00FF00u);
}

TEST_F(SlideShowTest, MaskFlagsAndBorderAreApplied)
{
    host.Add(Encode(SolidImage(100, 100, qRgb(0, 0, 255)), "PNG"), ".PNG");
    host.Items[0].Info.MaskIndex = 0;
    host.Items[0].Info.PictureFlags = PictureWhiteBorder | PictureGrey;
    TBitmap32 mask(100, 100);
    mask.clear(0xFF000000u);
    mask.fillRect(Rect(25, 25, 75, 75), 0xFFFFFFFFu);
    host.Masks.push_back(mask);
    show.Config.Stretch = StretchNoneCenter;
    Setup();
    show.Start();
    const TBitmap32 &s = show.Outputs.Screen(0).DisplayBuffer;
    // Picture at (110, 70, 210, 170): grey middle, masked edges, white border outside.
    EXPECT_EQ(s.pixel(160, 120), 0xFF4C4C4Cu);
    EXPECT_EQ(s.pixel(115, 75), 0xFF000000u);
    EXPECT_EQ(s.pixel(100, 120), 0xFFFFFFFFu);
    EXPECT_EQ(s.pixel(89, 120), 0xFF000000u);
    // The frame loop's picture carries the border too.
    EXPECT_EQ(show.ImageRect, Rect(90, 50, 230, 190));
    EXPECT_EQ(show.Motion().ImageFrameBitmap.width(), 140);
}

TEST_F(SlideShowTest, KeepOnBackgroundPilesPicturesUp)
{
    host.Add(Encode(SolidImage(100, 240, qRgb(255, 0, 0)), "PNG"), ".PNG");
    host.Add(Encode(SolidImage(100, 240, qRgb(0, 255, 0)), "PNG"), ".PNG");
    show.Config.Stretch = StretchNoneRandom;
    show.Config.KeepOnBackground = true;
    Setup();
    show.Outputs.KeepOnBackground = true;
    SetRandomSource([](int n) { return n - 1; });  // first picture at the right edge
    show.Start();
    SetRandomSource([](int) { return 0; });        // the next at the left edge
    show.StopGif();                                 // commits the frame onto the background
    show.TimerTimer();
    const TBitmap32 &s = show.Outputs.Screen(0).DisplayBuffer;
    EXPECT_EQ(s.pixel(300, 120), 0xFFFF0000u);
    EXPECT_EQ(s.pixel(50, 120), 0xFF00FF00u);
}

TEST_F(SlideShowTest, SlideZoomEasesInAndOut)
{
    host.Add(Encode(SolidImage(100, 100, qRgb(255, 0, 0)), "PNG"), ".PNG");
    host.Add(Encode(SolidImage(100, 100, qRgb(0, 255, 0)), "PNG"), ".PNG");
    show.Config.Stretch = StretchNoneCenter;
    show.Config.SlideZoom = true;
    SetRandomSource([](int n) { return n - 1; });
    Setup();
    show.Start();
    // c = Random(20) + 5 = 24; d = 23; e = 24; f = 23.
    EXPECT_EQ(show.Motion().MotionEndRect(), Rect(110 - 23, 70 - 23, 210 + 1, 170 + 1));
    const double *r = show.Motion().MotionRect();
    struct { uint32_t t; int c; } steps[] = {{0, 0}, {1000, 500}, {4000, 3500}, {5000, 4000}, {5090, 4000}};
    const uint32_t start = clock.now();
    for (const auto &st : steps) {
        clock.set(start + st.t);
        show.AnimationStep(false);
        EXPECT_DOUBLE_EQ(r[0], 110 + (-23.0 * st.c) / 5000) << "t=" << st.t;
        EXPECT_DOUBLE_EQ(r[2], 210 + (1.0 * st.c) / 5000) << "t=" << st.t;
    }
}

TEST_F(SlideShowTest, ShortSlidesMoveLinearlyAndStopASecondBeforeTheirEnd)
{
    host.Add(Encode(SolidImage(100, 100, qRgb(255, 0, 0)), "PNG"), ".PNG", 0);
    host.Add(Encode(SolidImage(100, 100, qRgb(0, 255, 0)), "PNG"), ".PNG");
    show.Config.Stretch = StretchNoneCenter;
    show.Config.SlideZoom = true;
    SetRandomSource([](int n) { return n - 1; });
    Setup();
    show.Start();
    show.SlideTimer().setInterval(1500);  // a 1.5 s slide
    const double *r = show.Motion().MotionRect();
    const uint32_t start = clock.now();
    for (auto [t, c] : {std::pair{300, 300}, std::pair{500, 500}, std::pair{800, 500}}) {
        clock.set(start + t);
        show.AnimationStep(false);
        EXPECT_DOUBLE_EQ(r[0], 110 + (-23.0 * c) / 1500) << "t=" << t;
    }
}

TEST_F(SlideShowTest, OverdueSlideTickIsFiredByTheFrameLoop)
{
    host.Add(Encode(SolidImage(10, 10, qRgb(255, 0, 0)), "PNG"), ".PNG");
    host.Add(Encode(SolidImage(10, 10, qRgb(0, 255, 0)), "PNG"), ".PNG");
    Setup();
    show.Start();
    clock.advance(5100);
    show.AnimationStep(false);
    EXPECT_EQ(show.CurrentItem, 0);
    clock.advance(1);
    show.AnimationStep(false);
    EXPECT_EQ(show.CurrentItem, 1);
}

// A still picture is painted once per slide: the slide's composed frame is
// the frame loop's first, and its end commits that frame without drawing or
// painting it again.
TEST_F(SlideShowTest, StaticPictureIsPaintedOncePerSlide)
{
    host.Add(Encode(SolidImage(10, 10, qRgb(255, 0, 0)), "PNG"), ".PNG");
    host.Add(Encode(SolidImage(10, 10, qRgb(0, 255, 0)), "PNG"), ".PNG");
    Setup();
    show.Config.Effect.clear();  // plain cuts
    show.Start();
    EXPECT_EQ(host.Paints, 1);
    for (int i = 0; i < 10; ++i)
        show.AnimationStep(false);
    EXPECT_EQ(host.Paints, 1);
    const TBitmap32 &screen = show.Outputs.Screen(0).DisplayBuffer;
    EXPECT_EQ(screen.pixel(160, 120), 0xFFFF0000u);
    show.TimerTimer();
    EXPECT_EQ(host.Paints, 2);
    // The red slide was committed as it was shown, the green one is on screen.
    EXPECT_EQ(show.Outputs.Screen(0).BaseFrame.pixel(160, 120), 0xFFFF0000u);
    EXPECT_EQ(screen.pixel(160, 120), 0xFF00FF00u);
    for (int i = 0; i < 10; ++i)
        show.AnimationStep(false);
    EXPECT_EQ(host.Paints, 2);
    show.TimerTimer();
    EXPECT_EQ(show.Outputs.Screen(0).BaseFrame.pixel(160, 120), 0xFF00FF00u);
    EXPECT_EQ(screen.pixel(160, 120), 0xFFFF0000u);
}

TEST_F(SlideShowTest, LargeJpegIsDecodedReducedButPlacedByItsNaturalSize)
{
    QImage img(1280, 960, QImage::Format_RGB32);
    img.fill(qRgb(255, 0, 0));
    img.setPixel(0, 0, qRgb(0, 0, 255));
    host.Add(Encode(img, "JPG"), ".JPG");
    host.Add(Encode(img, "JPG"), ".JPG");
    host.Items[1].Info.ItemStretch = StretchNoneCenter;
    Setup();
    show.Start();
    EXPECT_EQ(show.ImageRect, Rect(0, 0, 320, 240));
    EXPECT_EQ(show.ItemImage.width(), 320);  // decoded at 1/4
    EXPECT_GT(RedOf(show.Outputs.Screen(0).DisplayBuffer.pixel(160, 120)), 240u);
    show.TimerTimer();
    // At natural size, centred: the decoder keeps every pixel.
    EXPECT_EQ(show.ImageRect, Rect(-480, -360, 800, 600));
    EXPECT_EQ(show.ItemImage.width(), 1280);
}

// A landscape photo tagged "turn 90 degrees" is a portrait: placed and
// reduced by its upright 1000x2000, never squeezed into a landscape box.
TEST_F(SlideShowTest, TaggedPhotoIsPlacedUpright)
{
    QImage stored(2000, 1000, QImage::Format_RGB32);
    stored.fill(qRgb(255, 0, 0));
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            stored.setPixel(x, y, qRgb(0, 0, 255));  // stored top left: upright top right
    const QByteArray jpg = gbtest::JpegWithOrientation(stored, 6);
    for (int32_t mode : {StretchResize, StretchResizeBigCenter}) {
        host.Add(jpg, ".JPG");
        host.Items.back().Info.ItemStretch = mode;
    }
    Setup();
    const TBitmap32 &s = show.Outputs.Screen(0).DisplayBuffer;
    for (int item = 0; item < 2; ++item) {
        if (item == 0)
            show.Start();
        else
            show.TimerTimer();
        ASSERT_EQ(show.CurrentItem, item);
        // 1000x2000 fitted into 320x240: 120x240, centred.
        EXPECT_EQ(show.ImageRect, Rect(100, 0, 220, 240)) << item;
        // Decoded at 1/8 of the stored sides (250x125), then turned.
        EXPECT_EQ(show.ItemImage.width(), 125);
        EXPECT_EQ(show.ItemImage.height(), 250);
        EXPECT_EQ(s.pixel(90, 120), 0xFF000000u);   // background beside the portrait
        EXPECT_GT(RedOf(s.pixel(110, 120)), 200u);
        EXPECT_GT(BlueOf(s.pixel(215, 8)), 200u);    // the marked corner, top right
        EXPECT_GT(RedOf(s.pixel(105, 8)), 200u);
    }
}

TEST_F(SlideShowTest, AnimatedGifShowsItsFramesAtTheirDelays)
{
    QFile f(gbtest::DataPath("images/gif/pygif-test-suite/animation.gif"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray gif = f.readAll();
    host.Add(gif, ".GIF");
    host.Add(gif, ".GIF");
    host.Items[0].Info.PictureFlags = PictureWhiteBorder;  // never on an animated GIF
    show.Config.Stretch = StretchFull;
    Setup();
    show.Start();
    // Four 2x2 frames, 500 ms each, one white pixel walking clockwise.
    const TBitmap32 &s = show.Outputs.Screen(0).DisplayBuffer;
    auto white = [&] {
        const QPoint quarters[4] = {{40, 30}, {280, 30}, {280, 210}, {40, 210}};
        int found = -1;
        for (int i = 0; i < 4; ++i)
            if (s.pixel(quarters[i].x(), quarters[i].y()) == 0xFFFFFFFFu)
                found = found == -1 ? i : 9;
        return found;
    };
    EXPECT_EQ(show.ImageRect, Rect(0, 0, 320, 240));
    std::vector<int> seen;
    for (int step = 0; step < 12; ++step) {
        show.AnimationStep(false);
        seen.push_back(white());
        clock.advance(250);
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 0, 0, 1, 1, 2, 2, 3, 3, 0, 0, 1}));
    // A late step moves on by one frame only.
    clock.advance(5000 - 3000 - 1);
    show.AnimationStep(false);
    show.AnimationStep(false);
    EXPECT_EQ(white(), 2);
}

// A GIF without a loop extension plays once and then stays on its last
// frame for the rest of the slide, however many steps come.
TEST_F(SlideShowTest, NonLoopingGifStaysOnItsLastFrame)
{
    const std::vector<QRgb> palette = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(0, 0, 0)};
    std::vector<gbtest::TestGifFrame> frames(3);
    for (int i = 0; i < 3; ++i)
        frames[size_t(i)] = {0, 0, 2, 2, {uint8_t(i), uint8_t(i), uint8_t(i), uint8_t(i)}, 1};
    const QByteArray gif = gbtest::MakeGif(2, 2, palette, frames, false);
    host.Add(gif, ".GIF");
    host.Add(gif, ".GIF");
    show.Config.Stretch = StretchFull;
    Setup();
    show.Start();
    const TBitmap32 &s = show.Outputs.Screen(0).DisplayBuffer;
    std::vector<uint32_t> seen;
    for (int step = 0; step < 8; ++step) {
        show.AnimationStep(false);
        seen.push_back(s.pixel(160, 120));
        clock.advance(100);  // each frame's delay
    }
    const uint32_t red = 0xFFFF0000u, green = 0xFF00FF00u, blue = 0xFF0000FFu;
    // Each frame shows from the step after its predecessor's delay is over.
    EXPECT_EQ(seen, (std::vector<uint32_t>{red, red, green, blue, blue, blue, blue, blue}));
}

// A transparent GIF whose frames are restored to the background: where the
// last frame was, the screen's background shows again, frame by frame; no
// trail of earlier frames stays behind.
TEST_F(SlideShowTest, AnimatedGifRestoredFramesLeaveNoTrail)
{
    const std::vector<QRgb> palette = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
    std::vector<gbtest::TestGifFrame> frames(3);
    frames[0] = {0, 0, 1, 1, {1}, 2};        // red at the left, the rest never drawn
    frames[1] = {1, 0, 2, 1, {2, 0}, 2, 0};  // blue in the middle, a transparent pixel right
    frames[2] = {2, 0, 1, 1, {3}, 2};        // white at the right
    host.Add(gbtest::MakeGif(3, 1, palette, frames), ".GIF");
    host.Add(gbtest::MakeGif(3, 1, palette, frames), ".GIF");
    show.Config.Stretch = StretchFull;
    Setup();
    show.Config.BackColor1 = show.Config.BackColor2 = 0x00408020;  // 0x00BBGGRR
    show.RegenerateBackgrounds(true);
    show.Start();
    const TBitmap32 &s = show.Outputs.Screen(0).DisplayBuffer;
    const uint32_t bg = 0xFF208040u, red = 0xFFFF0000u, blue = 0xFF0000FFu, white = 0xFFFFFFFFu;
    const uint32_t expected[4][3] = {{red, bg, bg}, {bg, blue, bg}, {bg, bg, white}, {red, bg, bg}};
    // The linear filter mixes in a trace of the neighbouring GIF pixel.
    const auto near = [](uint32_t a, uint32_t b) {
        for (int shift : {0, 8, 16, 24})
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 3)
                return false;
        return true;
    };
    for (int frame = 0; frame < 4; ++frame) {
        show.AnimationStep(false);
        // The middles of the screen's thirds.
        const uint32_t got[3] = {s.pixel(53, 120), s.pixel(160, 120), s.pixel(266, 120)};
        for (int third = 0; third < 3; ++third)
            EXPECT_PRED2(near, got[third], expected[frame][third]) << "frame " << frame << " third " << third;
        clock.advance(100);
        show.AnimationStep(false);  // the frame's time is over: the next one is due
    }
}

TEST_F(SlideShowTest, FlashAndVideoItemsShowTheBackgroundWithTheLogo)
{
    host.Add(Encode(SolidImage(320, 240, qRgb(255, 0, 0)), "PNG"), ".PNG");
    host.Add(QByteArray("FWS\x06 movie"), ".swf");
    host.Add(QByteArray("RIFF video"), ".AVI");
    // Videos are not played here (as in an export): the item keeps its time.
    show.Media().Config.PlayVideos = false;
    Setup();
    ASSERT_TRUE(show.Logo.LoadLogo(Encode(SolidImage(10, 10, qRgb(0, 255, 0)), "PNG"), ".PNG"));
    show.Start();
    const TBitmap32 &s = show.Outputs.Screen(0).DisplayBuffer;
    for (int item : {1, 2}) {
        show.TimerTimer();
        EXPECT_EQ(show.CurrentItem, item);
        EXPECT_EQ(show.CurrentPicture, -1);
        EXPECT_EQ(s.pixel(160, 120), 0xFF000000u);  // the background
        EXPECT_EQ(s.pixel(5, 5), 0xFF00FF00u);      // the logo
        EXPECT_TRUE(show.SlideTimer().isActive());
    }
}

TEST(BackgroundPicture, TileFitCentreAndFill)
{
    TBitmap32 pic(40, 20);
    pic.clear(0x80FF0000u);  // its alpha is reset: backgrounds are opaque
    auto place = [&](int placement, int W, int H) {
        TBitmap32 bg(W, H);
        bg.clear(0xFF000000u);
        PlaceBackgroundPicture(bg, pic, placement);
        return bg;
    };
    const TBitmap32 tiled = place(0, 100, 50);
    EXPECT_EQ(tiled.pixel(99, 49), 0xFFFF0000u);
    const TBitmap32 fit = place(1, 100, 100);  // 100 x 50 centred
    EXPECT_EQ(fit.pixel(50, 20), 0xFF000000u);
    EXPECT_EQ(fit.pixel(50, 30), 0xFFFF0000u);
    const TBitmap32 centre = place(2, 100, 100);  // natural size at (30, 40)
    EXPECT_EQ(centre.pixel(29, 50), 0xFF000000u);
    EXPECT_EQ(centre.pixel(30, 40), 0xFFFF0000u);
    EXPECT_EQ(centre.pixel(70, 50), 0xFF000000u);
    const TBitmap32 bigCentre = place(2, 20, 20);  // larger than the area: fitted
    EXPECT_EQ(bigCentre.pixel(10, 2), 0xFF000000u);
    EXPECT_EQ(bigCentre.pixel(10, 10), 0xFFFF0000u);
    const TBitmap32 fill = place(3, 100, 100);     // covers everything
    EXPECT_EQ(fill.pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(fill.pixel(99, 99), 0xFFFF0000u);
}

TEST_F(SlideShowTest, RandomBackgroundsAreDrawnPerItemWhenAsked)
{
    host.Add(Encode(SolidImage(10, 10, qRgb(1, 2, 3)), "PNG"), ".PNG");
    host.Add(Encode(SolidImage(10, 10, qRgb(3, 2, 1)), "PNG"), ".PNG");
    show.Config.RandomBackColors = true;
    show.Config.RandomGradient = true;
    show.Config.BackgroundPerItem = true;
    int next = 0;
    SetRandomSource([&](int n) { return (next++ * 37) % n; });
    show.Config.Stretch = StretchNoneCenter;
    show.SetupScreens({QRect(0, 0, 320, 240)});
    show.RegenerateBackgrounds(true);
    const uint32_t first = show.Outputs.Screen(0).ScreenBackground.pixel(0, 0);
    show.Start();
    show.TimerTimer();
    EXPECT_NE(show.Outputs.Screen(0).DisplayBuffer.pixel(0, 0), first);
    EXPECT_GE(show.Config.GradientStyle, 1);
    EXPECT_LE(show.Config.GradientStyle, 8);
}

TEST_F(SlideShowTest, LabelAndLogoAreDrawnOnTheFrame)
{
    host.Add(Encode(SolidImage(320, 240, qRgb(0, 0, 0)), "PNG"), ".PNG");
    host.Items[0].Info.Label.Caption = "Label";
    host.Items[0].Info.Label.Position = PosTopLeft;
    host.Items[0].Info.Label.X = 10;
    host.Items[0].Info.Label.Y = 10;
    host.Items[0].Info.Label.BackColor = 0x0000FF;  // red box
    Setup();
    QImage logo = SolidImage(20, 20, qRgb(0, 255, 0));
    ASSERT_TRUE(show.Logo.LoadLogo(Encode(logo, "PNG"), ".PNG"));
    show.Logo.Position = PosBottomRight;
    show.Start();
    const TBitmap32 &s = show.Outputs.Screen(0).DisplayBuffer;
    EXPECT_EQ(s.pixel(6, 6), 0xFFFF0000u);
    EXPECT_EQ(s.pixel(310, 230), 0xFF00FF00u);
    EXPECT_FALSE(show.Label.Overlay.Bitmap.isEmpty());
}

// Every picture of the image corpus goes through LoadImage: valid files show,
// broken ones cost one slide; none crashes or hangs.
TEST_F(SlideShowTest, ImageCorpusThroughTheLoader)
{
    Setup({QRect(0, 0, 160, 120)});
    QDirIterator it(gbtest::DataPath("images"), {"*.png", "*.gif", "*.jpg", "*.jpeg", "*.bmp"}, QDir::Files,
                    QDirIterator::Subdirectories);
    int shown = 0, skipped = 0;
    QStringList mustShow, mustFail;
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        host.Items.clear();
        host.Add(f.readAll(), ("." + QFileInfo(path).suffix()).toLatin1().constData());
        show.CurrentItem = -1;
        show.ShowDirect = true;
        show.StopGif();
        show.Outputs.Screen(0).DisplayBuffer.clear(0xFF010203u);
        show.LoadImage(0, false);
        const bool ok = show.CurrentItem == 0;
        // A few frames of the loop: GIF frames are decoded as they are shown.
        for (int step = 0; ok && step < 4; ++step) {
            clock.advance(200);
            show.AnimationStep(false);
        }
        ok ? ++shown : ++skipped;
        const QString name = QFileInfo(path).fileName();
        const QString rel = QDir(gbtest::DataPath("images")).relativeFilePath(path);
        if (!ok && (rel.startsWith("png/pngsuite/") && !name.startsWith('x')))
            mustShow << rel;
        if (!ok && rel.startsWith("bmp/bmpsuite/g/"))
            mustShow << rel;
        if (ok && rel.startsWith("png/pngsuite/") && name.startsWith(QLatin1Char('x')) && name != "xcsn0g01.png" && name != "xhdn0g08.png")
            mustFail << rel;
        if (!ok) {
            EXPECT_EQ(show.Outputs.Screen(0).DisplayBuffer.pixel(0, 0), 0xFF010203u) << rel.toStdString();
        }
    }
    EXPECT_GT(shown, 300);
    EXPECT_GT(skipped, 10);
    EXPECT_TRUE(mustShow.isEmpty()) << mustShow.join(' ').toStdString();
    EXPECT_TRUE(mustFail.isEmpty()) << mustFail.join(' ').toStdString();
}

} // namespace
} // namespace gb

namespace gb {
namespace {

// A half-transparent square whose colour changes every third step. With
// honest bounds the show redraws only it; a blind one forces whole frames.
class TickingSquare : public TScreenOverlay {
public:
    explicit TickingSquare(bool honest) : honest_(honest) {}
    void DrawFrame(TBitmap32 &buffer, int32_t) override
    {
        TBitmap32 square(60, 40);
        square.clear(0x80000000u | (uint32_t(shade) * 0x00050301u & 0xFFFFFF));
        square.setDrawMode(DrawMode::Blend);
        square.drawTo(buffer, 250, 5);
        drawnShade = shade;
    }
    bool NeedsRedraw() const override { return !honest_ || drawnShade != shade; }
    Rect LastBounds() const override { return honest_ && drawnShade >= 0 ? Rect(250, 5, 310, 45) : Rect(); }
    int shade = 0;
    int drawnShade = -1;

private:
    bool honest_;
};

} // namespace

// A transition frame is copied and painted only where the effect changed it
// and where the clock or calendar drew on the last one; the overlays come out
// as on a whole copy (blended once). Overlays without known bounds make every
// frame whole.
TEST_F(SlideShowTest, TransitionFramesCopyAndPaintOnlyWhatChanged)
{
    for (const bool honest : {true, false}) {
        SCOPED_TRACE(honest);
        FakeHost h;
        h.Add(Encode(SolidImage(320, 240, qRgb(255, 0, 0)), "PNG"), ".PNG");
        h.Add(Encode(SolidImage(320, 240, qRgb(0, 255, 0)), "PNG"), ".PNG");
        h.RunTransitions = true;
        TSlideShow s{h, h};
        s.Config.Effect = std::string("\x01\x02", 2);
        s.SetupScreens({QRect(0, 0, 320, 240)});
        s.RegenerateBackgrounds(true);
        TickingSquare square(honest);
        s.Outputs.Screen(0).Overlays.push_back(&square);
        s.Start();
        s.TimerTimer();
        const Rect whole(0, 0, 320, 240);
        TBitmap32 frame(320, 240);
        frame.clear(0xFF204060u);
        TDirtyRects changed;
        changed.SetWhole(whole);
        s.TransitionFrame(frame, &changed);
        const int first = int(h.AreaPaints.size());
        // The effect moves a strip under the square; a pixel it did not report stays.
        frame.fillRect(Rect(240, 0, 300, 240), 0xFF0000FFu);
        frame.setPixel(10, 200, 0xFFFFFFFFu);
        changed.Clear(whole);
        changed.Add(Rect(240, 0, 300, 240));
        square.shade = 7;
        s.TransitionFrame(frame, &changed);
        TBitmap32 expected = frame;
        square.DrawFrame(expected, 0);
        const TBitmap32 &shown = s.PaintSource(0);
        EXPECT_EQ(shown.pixel(260, 20), expected.pixel(260, 20)) << "under the square";
        EXPECT_EQ(shown.pixel(245, 100), 0xFF0000FFu);
        EXPECT_EQ(shown.pixel(305, 20), expected.pixel(305, 20)) << "square right of the strip";
        if (honest) {
            EXPECT_EQ(shown.pixel(10, 200), 0xFF204060u) << "not reported, not copied";
            ASSERT_EQ(int(h.AreaPaints.size()), first + 1);
            const std::vector<Rect> &areas = h.AreaPaints.back();
            Rect painted;
            for (const Rect &r : areas)
                painted = painted.united(r);
            EXPECT_EQ(painted, Rect(240, 0, 310, 240));
        } else {
            EXPECT_EQ(shown.pixel(10, 200), 0xFFFFFFFFu) << "copied whole";
            EXPECT_EQ(int(h.AreaPaints.size()), first);
        }
        h.Busy = false;
        s.RestartTimer();
    }
}

// Every paint of a new slide's frame already carries its animated overlays
// (the clock never blinks out at a slide change), for a still picture, a
// moving one and a GIF, and the frame is painted whole once.
TEST_F(SlideShowTest, SlideFramesArePaintedWithTheirAnimatedOverlays)
{
    QFile f(gbtest::DataPath("images/gif/pygif-test-suite/animation.gif"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray gif = f.readAll();
    const QByteArray still = Encode(SolidImage(160, 120, qRgb(200, 40, 0)), "JPG");
    struct Case {
        const char *name;
        QByteArray data;
        const char *ext;
        bool zoom;
    };
    for (const Case &c : {Case{"still", still, ".JPG", false}, Case{"moving", still, ".JPG", true},
                          Case{"gif", gif, ".GIF", false}}) {
        // Checks the overlay's corner on the display at each whole paint.
        struct CheckingHost : FakeHost {
            TSlideShow *show = nullptr;
            int wholePaints = 0, bare = 0;
            void PaintScreen(int screen) override
            {
                FakeHost::PaintScreen(screen);
                ++wholePaints;
                // The square is a half-transparent shade over the frame: its
                // corner differs from the pixel just outside it.
                const TBitmap32 &d = show->Outputs.Screen(0).DisplayBuffer;
                if (d.pixel(250, 5) == d.pixel(249, 5))
                    ++bare;
            }
        } checking;
        TSlideShow s{checking, checking};
        checking.show = &s;
        TickingSquare square(true);
        square.shade = 40;
        checking.Add(c.data, c.ext);
        checking.Add(c.data, c.ext);
        s.Config.Stretch = StretchFull;
        s.Config.SlideZoom = c.zoom;
        s.SetupScreens({QRect(0, 0, 320, 240)});
        s.RegenerateBackgrounds(true);
        s.Outputs.Screen(0).Overlays.push_back(&square);
        s.Start();
        s.AnimationStep(false);
        const int before = checking.wholePaints;
        clock.advance(5000);
        s.TimerTimer();  // a plain cut: no effects
        EXPECT_EQ(checking.bare, 0) << c.name;
        EXPECT_EQ(checking.wholePaints - before, 1) << c.name << ": the new slide is painted whole once";
    }
}

// Over an animated GIF and over a still picture, redrawing only the changing
// overlay gives the same pixels as whole frames, with far fewer whole repaints.
TEST_F(SlideShowTest, OverlayOnlyRedrawsMatchWholeFrames)
{
    QFile f(gbtest::DataPath("images/gif/pygif-test-suite/animation.gif"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray gif = f.readAll();
    const QByteArray still = Encode(SolidImage(160, 120, qRgb(200, 40, 0)), "JPG");
    for (const QByteArray &item : {gif, still}) {
        FakeHost wholeHost, damageHost;
        TSlideShow whole{wholeHost, wholeHost}, damage{damageHost, damageHost};
        TickingSquare blind(false), honest(true);
        int rectPaints = 0;
        for (auto [host, show, overlay] : {std::tuple{&wholeHost, &whole, &blind}, {&damageHost, &damage, &honest}}) {
            host->Add(item, item == gif ? ".GIF" : ".JPG");
            host->Add(item, item == gif ? ".GIF" : ".JPG");
            show->Config.Stretch = StretchFull;
            show->SetupScreens({QRect(0, 0, 320, 240)});
            show->RegenerateBackgrounds(true);
            show->Outputs.Screen(0).Overlays.push_back(overlay);
        }
        damage.Outputs.InvalidateRect = [&](int, const Rect &r) {
            EXPECT_EQ(r, Rect(250, 5, 310, 45));
            ++rectPaints;
        };
        whole.Start();
        damage.Start();
        for (int step = 0; step < 40; ++step) {
            blind.shade = honest.shade = step / 3;
            whole.AnimationStep(false);
            damage.AnimationStep(false);
            const TBitmap32 &a = whole.Outputs.Screen(0).DisplayBuffer, &b = damage.Outputs.Screen(0).DisplayBuffer;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x)
                    ASSERT_EQ(a.pixel(x, y), b.pixel(x, y)) << "step " << step << " at " << x << "," << y;
            clock.advance(100);
        }
        EXPECT_GE(rectPaints, 5);
        EXPECT_LT(damageHost.Paints, wholeHost.Paints / 2);
    }
}

} // namespace gb

namespace gb {
namespace {

// Draws nothing and cannot say where it drew: the frame loop then restores and
// repaints whole frames, as it did before it tracked what changed.
class UnboundedOverlay : public TScreenOverlay {
public:
    void DrawFrame(TBitmap32 &, int32_t) override {}
};

QImage TexturedImage(int w, int h, bool alpha)
{
    QImage img(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int a = alpha ? std::clamp(40 + 6 * std::min({x, y, w - 1 - x, h - 1 - y}), 0, 255) : 255;
            img.setPixel(x, y, qRgba((x * 7) & 255, (y * 5) & 255, (x * y) & 255, a));
        }
    return img;
}

} // namespace

// A moving picture restores and repaints only what the last frame and this one
// drew, and gives the same frames as restoring the whole background: an
// opaque picture (whose covered middle is not restored), one with soft alpha
// and a turning one in a frame, each over a gradient background.
TEST_F(SlideShowTest, MotionRedrawsOnlyWhatChangesWithTheSameFrames)
{
    struct Case {
        const char *name;
        QByteArray data;
        const char *ext;
        bool imageFrame;
    };
    const Case cases[] = {
        {"opaque", Encode(TexturedImage(100, 80, false), "PNG"), ".PNG", false},
        {"soft alpha", Encode(TexturedImage(100, 80, true), "PNG"), ".PNG", false},
        {"turning in a frame", Encode(TexturedImage(100, 80, false), "PNG"), ".PNG", true},
    };
    SetRandomSource([](int n) { return n - 1; });
    for (const Case &c : cases) {
        FakeHost partHost, wholeHost;
        TSlideShow part{partHost, partHost}, whole{wholeHost, wholeHost};
        UnboundedOverlay unbounded;
        for (auto [h, s] : {std::pair{&partHost, &part}, std::pair{&wholeHost, &whole}}) {
            h->Add(c.data, c.ext);
            h->Add(c.data, c.ext);
            s->Config.Stretch = StretchNoneCenter;
            s->Config.SlideZoom = true;
            s->Config.ImageFrame = c.imageFrame;
            s->Config.BackColor1 = 0x203040;
            s->Config.BackColor2 = 0xE0C0A0;
            s->SetupScreens({QRect(0, 0, 320, 240)});
            s->RegenerateBackgrounds(true);
        }
        whole.Outputs.Screen(0).Overlays.push_back(&unbounded);
        part.Start();
        whole.Start();
        const uint32_t start = clock.now();
        TBitmap32 previous = part.Outputs.Screen(0).DisplayBuffer;
        auto motionRect = [&] {
            const double *r = part.Motion().MotionRect();
            return Rect(int(std::floor(r[0])), int(std::floor(r[1])), int(std::ceil(r[2])), int(std::ceil(r[3])));
        };
        Rect before = motionRect();
        for (uint32_t t = 40; t <= 4000; t += 180) {
            clock.set(start + t);
            partHost.RectPaints.clear();
            part.AnimationStep(false);
            whole.AnimationStep(false);
            const TBitmap32 &a = part.Outputs.Screen(0).DisplayBuffer, &b = whole.Outputs.Screen(0).DisplayBuffer;
            Rect changed;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x) {
                    ASSERT_EQ(a.pixel(x, y), b.pixel(x, y)) << c.name << ", t=" << t << " at " << x << "," << y;
                    if (a.pixel(x, y) != previous.pixel(x, y))
                        changed = changed.united(Rect(x, y, x + 1, y + 1));
                }
            const Rect now = motionRect();
            if (t > 40) {
                // After the first frame: one rectangle, holding every changed
                // pixel and no more than the old and new picture with their
                // soft edge (a turn widens the picture's box).
                ASSERT_EQ(partHost.RectPaints.size(), 1u) << c.name << ", t=" << t;
                const Rect painted = partHost.RectPaints[0];
                EXPECT_EQ(painted.united(changed), painted) << c.name << ", t=" << t;
                const int slack = c.imageFrame ? 12 : 2;
                const Rect pictures = before.united(now);
                const Rect limit(pictures.left - slack, pictures.top - slack, pictures.right + slack,
                                 pictures.bottom + slack);
                EXPECT_EQ(limit.united(painted), limit) << c.name << ", t=" << t;
                EXPECT_LT(painted.width() * painted.height(), 320 * 240 / 2) << c.name << ", t=" << t;
            }
            EXPECT_TRUE(wholeHost.RectPaints.empty());
            previous = a;
            before = now;
        }
    }
}

} // namespace gb
