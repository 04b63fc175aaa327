#pragma once
// The desktop picture where clients may not read the screen (Wayland): the
// desktop portal's Screenshot call, without asking the user.
#include <QImage>
#include <QString>

namespace gb {

// The whole desktop as the portal returns it, or a null image with the reason
// in *why: no portal, the portal wants to ask (no answer within timeoutMs),
// refused, or an unreadable picture. The file the portal wrote is removed.
QImage TakePortalScreenshot(int timeoutMs, QString *why);

} // namespace gb
