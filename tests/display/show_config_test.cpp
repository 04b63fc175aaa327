// The show's configuration: the user's settings for timing, order, effects
// and the desktop start; the package's header for backgrounds and frames.
#include "display/show_config.h"

#include "package/reader.h"
#include "settings/settings.h"

#include <gtest/gtest.h>

using namespace gb;

namespace {

// Every field is set on one side only: the settings carry timing, order, effect and desktop start,
// and the package header carries the intro, colour, gradient, background and frame fields.
// ShowConfigFromSettings must merge both into one TShowConfig.
TEST(ShowConfig, SettingsAndThePackageHeaderEachGiveTheirOwnFields)
{
    TSettings s;
    s.Seconds = 7;
    s.Stretch = 5;
    s.DisplayOrder = 2;
    s.EffectSpeed = 9;
    // The explicit length keeps exactly two bytes, so the check below compares raw bytes carried
    // over from QByteArray into std::string.
    s.Effect = QByteArray("\x03\x78", 2);
    s.DesktopStart = true;
    TPackage p;
    TPackageHeader &h = p.header;
    h.IntroItem = true;
    h.BackColor1 = 0x112233;
    h.BackColor2 = 0x445566;
    h.GradientStyle = 3;
    h.DesktopBackground = true;
    h.RandomBackColors = true;
    h.RandomGradient = true;
    h.BackgroundPerItem = true;
    h.BackImagePlacement = 2;
    h.KeepOnBackground = true;
    h.ImageFrame = true;
    h.SlideZoom = true;
    const TShowConfig c = ShowConfigFromSettings(s, p);
    EXPECT_EQ(c.Seconds, 7);
    EXPECT_EQ(c.Stretch, 5);
    EXPECT_EQ(c.DisplayOrder, 2);
    EXPECT_EQ(c.EffectSpeed, 9);
    EXPECT_EQ(c.Effect, std::string("\x03\x78", 2));
    EXPECT_TRUE(c.DesktopStart);
    EXPECT_TRUE(c.IntroItem);
    EXPECT_EQ(c.BackColor1, 0x112233u);
    EXPECT_EQ(c.BackColor2, 0x445566u);
    EXPECT_EQ(c.GradientStyle, 3);
    EXPECT_TRUE(c.DesktopBackground);
    EXPECT_TRUE(c.RandomBackColors);
    EXPECT_TRUE(c.RandomGradient);
    EXPECT_TRUE(c.BackgroundPerItem);
    EXPECT_EQ(c.BackImagePlacement, 2);
    EXPECT_TRUE(c.KeepOnBackground);
    EXPECT_TRUE(c.ImageFrame);
    EXPECT_TRUE(c.SlideZoom);
    EXPECT_FALSE(c.BackgroundPicture); // the package has no background picture
    EXPECT_FALSE(c.PresentationMode);  // the run's to decide
}

TEST(ShowConfig, TheBackgroundPictureComesDecoded)
{
    TPackage p;
    p.backImage = QImage(3, 2, QImage::Format_RGB32);
    p.backImage.fill(QColor(10, 20, 30));
    // Default settings, so only the package's image can fill BackgroundPicture.
    const TShowConfig c = ShowConfigFromSettings(TSettings(), p);
    ASSERT_TRUE(c.BackgroundPicture);
    EXPECT_EQ(c.BackgroundPicture->width(), 3);
    EXPECT_EQ(c.BackgroundPicture->height(), 2);
    // QColor(10, 20, 30) reads back as opaque ARGB: 10, 20 and 30 are 0x0A, 0x14 and 0x1E, under
    // alpha 0xFF.
    EXPECT_EQ(c.BackgroundPicture->pixel(1, 1), 0xFF0A141Eu);
}

} // namespace
