#pragma once
// Where glimmerbox-idle learns how long the user has been away: GNOME's idle
// monitor, org.freedesktop.ScreenSaver (KDE Plasma, Xfce, Cinnamon and MATE
// own it) and the X11 screen saver extension. Each source also says whether
// something inhibits idle as far as that desktop lets it be seen.
#include "idle/idle_policy.h"

#include <QDBusConnection>
#include <functional>
#include <memory>

namespace gb {

class TIdleSource {
public:
    virtual ~TIdleSource() = default;
    virtual QString Name() const = 0;
    virtual TIdleSample Sample() = 0;
};

// org.gnome.Mutter.IdleMonitor's core monitor (GetIdletime); inhibited while
// org.gnome.SessionManager says idle is inhibited. Null when nobody owns it.
std::unique_ptr<TIdleSource> CreateMutterIdleSource(const QDBusConnection &bus);

// org.freedesktop.ScreenSaver's GetSessionIdleTime, when another program owns
// the name and answers it; inhibited while org.freedesktop.PowerManagement
// reports an inhibition (KDE passes screen saver inhibitions on to it).
std::unique_ptr<TIdleSource> CreateScreenSaverIdleSource(const QDBusConnection &bus);

// The X11 screen saver extension on $DISPLAY. Inhibited while the server's own
// saver is switched off (`xset s off`, what xdg-screensaver does for a player)
// or suspended (XScreenSaverSuspend: idle beyond the server's time-out while
// its saver stays off). Null without X11 or without the extension, and in a
// Wayland session, where Xwayland sees only the input of X11 programs.
std::unique_ptr<TIdleSource> CreateX11IdleSource();

// A source made from functions (tests, and the programs' own service).
std::unique_ptr<TIdleSource> CreateFunctionIdleSource(QString name, std::function<TIdleSample()> sample);

} // namespace gb
