/*
 * Builds a run's show configuration by copying timing, stretch, order, effect and desktop-start
 * choices from the user's settings, and background, gradient, frame, zoom and intro choices from
 * the package header. PresentationMode is left at its default false.
 */
#include "display/show_config.h"

#include "package/reader.h"
#include "settings/settings.h"

namespace gb {

TShowConfig ShowConfigFromSettings(const TSettings &s, const TPackage &package)
{
    const TPackageHeader &h = package.header;
    TShowConfig c;
    c.Seconds = s.Seconds;
    c.Stretch = s.Stretch;
    c.DisplayOrder = s.DisplayOrder;
    c.EffectSpeed = s.EffectSpeed;
    c.Effect = s.Effect.toStdString();
    c.DesktopStart = s.DesktopStart;
    c.IntroItem = h.IntroItem;
    c.BackColor1 = h.BackColor1;
    c.BackColor2 = h.BackColor2;
    c.GradientStyle = h.GradientStyle;
    c.DesktopBackground = h.DesktopBackground;
    c.RandomBackColors = h.RandomBackColors;
    c.RandomGradient = h.RandomGradient;
    c.BackgroundPerItem = h.BackgroundPerItem;
    // A null image, or one assignImage rejects, leaves BackgroundPicture empty, so no picture is
    // drawn over the screen backgrounds.
    if (!package.backImage.isNull()) {
        TBitmap32 bg;
        if (bg.assignImage(package.backImage))
            c.BackgroundPicture = std::move(bg);
    }
    c.BackImagePlacement = h.BackImagePlacement;
    c.KeepOnBackground = h.KeepOnBackground;
    c.ImageFrame = h.ImageFrame;
    c.SlideZoom = h.SlideZoom;
    return c;
}

} // namespace gb
