// The presentation panel on its own: its pictures, its buttons' states and
// its auto-hide, timed by the injected clock.
#include "app/pres_panel.h"

#include "platform/clock.h"

#include <QImage>
#include <gtest/gtest.h>

namespace gb {
namespace {

struct FakeControls : TPresentationControls {
    std::vector<std::string> calls;
    void PresentationPlay() override { calls.push_back("play"); }
    void PresentationPause() override { calls.push_back("pause"); }
    void PresentationBack() override { calls.push_back("back"); }
    void PresentationNext() override { calls.push_back("next"); }
    void PresentationClose() override { calls.push_back("close"); }
};

// Pixels that are neither fully see-through nor fully covered: the soft edge.
int SoftPixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(image.pixel(x, y));
            n += a > 0 && a < 255;
        }
    return n;
}

TEST(PresPanel, FiveDistinctPicturesDrawnAtTheScreensResolution)
{
    std::vector<QImage> at2;
    for (int i = 0; i < PresImageCount; ++i) {
        const QPixmap one = PresImage(i, 1.0);
        const QPixmap two = PresImage(i, 2.0);
        EXPECT_EQ(one.size(), QSize(28, 28));
        EXPECT_EQ(two.size(), QSize(56, 56));
        EXPECT_EQ(two.devicePixelRatio(), 2.0);
        EXPECT_EQ(two.deviceIndependentSize(), QSizeF(28, 28));
        const QImage image = two.toImage().convertToFormat(QImage::Format_ARGB32);
        // Drawn at 56 pixels, the soft edge stays one pixel wide; the 28-pixel
        // picture scaled up would blur it over twice as many pixels.
        const QImage scaled = one.toImage().scaled(56, 56, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_LT(SoftPixels(image) * 4, SoftPixels(scaled) * 3) << "picture " << i;
        for (const QImage &other : at2)
            EXPECT_NE(image, other) << "picture " << i;
        at2.push_back(image);
    }
    // The buttons' icon hands a screen of ratio 2 the picture drawn for it.
    for (int i = 0; i < PresImageCount; ++i) {
        const QPixmap fromIcon = PresIcon(i).pixmap(QSize(28, 28), 2.0);
        EXPECT_EQ(fromIcon.size(), QSize(56, 56)) << "picture " << i;
        EXPECT_EQ(fromIcon.toImage().convertToFormat(QImage::Format_ARGB32), at2[i]) << "picture " << i;
    }
    // A vertical edge on a whole unit is a hard pixel edge at ratio 2: the
    // left pause bar covers x = 7..11 units, device pixels 14..23.
    const QImage pause = at2[PresImagePause];
    EXPECT_EQ(qAlpha(pause.pixel(13, 28)), 0);
    EXPECT_EQ(qAlpha(pause.pixel(14, 28)), 255);
    EXPECT_EQ(qAlpha(pause.pixel(23, 28)), 255);
    EXPECT_EQ(qAlpha(pause.pixel(24, 28)), 0);
}

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.install();
        host.setGeometry(0, 0, 800, 600);
        panel.PlaceOn(host.rect());
        panel.CursorPos = [this] { return cursor; };
        panel.SetCursorVisible = [this](bool v) { cursorShown.push_back(v); };
        host.show();
    }
    ManualClock clock;
    FakeControls controls;
    QWidget host;
    TPresPanel panel{controls, &host};
    QPoint cursor{10, 10};
    std::vector<bool> cursorShown;
};

TEST_F(PanelTest, PlacedAtTheBottomCentreAndHiddenAtStart)
{
    EXPECT_EQ(panel.geometry(), QRect((800 - 193) / 2, 600 - 20 - 41, 193, 41));
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(panel.HideTimer().isActive());
}

TEST_F(PanelTest, HidesFiveSecondsAfterTheLastMoveUnlessTheCursorRestsOnIt)
{
    panel.ShowPanel();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(cursorShown, std::vector<bool>{true});
    EXPECT_TRUE(panel.HideTimer().isActive());
    EXPECT_EQ(panel.HideTimer().interval(), 5000);

    // A timer that fires early (Qt may) only waits for the rest.
    clock.advance(4999);
    panel.PresPanelHideTimerTimer();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(panel.HideTimer().isActive());
    EXPECT_EQ(panel.HideTimer().interval(), 1);

    // Five seconds with the cursor on the panel: it stays, with no timer left.
    cursor = panel.geometry().center();
    clock.advance(1);
    panel.PresPanelHideTimerTimer();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_FALSE(panel.HideTimer().isActive());

    // The next move starts the timer again; off the panel, 5 s later both go.
    panel.ShowPanel();
    cursor = QPoint(10, 10);
    clock.advance(3000);
    panel.ShowPanel();  // a further move restarts the five seconds
    clock.advance(4000);
    panel.PresPanelHideTimerTimer();
    EXPECT_TRUE(panel.isVisible());
    clock.advance(1000);
    panel.PresPanelHideTimerTimer();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(cursorShown.back(), false);
}

TEST_F(PanelTest, ActionsAndTheirStates)
{
    EXPECT_FALSE(panel.ActPlay->isEnabled());
    EXPECT_TRUE(panel.ActPause->isEnabled());
    EXPECT_EQ(panel.ActPlay->text(), "&Play");
    EXPECT_EQ(panel.ActPause->toolTip(), "Pause");

    panel.ActPause->trigger();
    EXPECT_TRUE(panel.ActPlay->isEnabled());
    EXPECT_FALSE(panel.ActPause->isEnabled());
    panel.ActBack->trigger();
    panel.ActNext->trigger();
    panel.ActPlay->trigger();
    EXPECT_FALSE(panel.ActPlay->isEnabled());
    EXPECT_TRUE(panel.ActPause->isEnabled());
    panel.ActClose->trigger();
    EXPECT_EQ(controls.calls, (std::vector<std::string>{"pause", "back", "next", "play", "close"}));
}

} // namespace
} // namespace gb
