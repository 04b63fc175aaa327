#pragma once
// The engine's folders on this platform.
#include <QString>

namespace gb {

// Private per-user folder for temporary files, mode 0700, ending in '/'.
// Under $XDG_RUNTIME_DIR/glimmerbox when that exists, else under the user's
// cache folder. Never a shared /tmp path that another user could pre-create.
QString GetTempFolder();

// Where the wallpaper picture is written (the engine's XDG data folder),
// without a trailing separator; created when missing.
QString GetWindowsFolder();

// Folder for downloaded media (the engine's XDG data folder), without a
// trailing separator; created when missing.
QString GetAppDataFolder();

// The folder that holds the key store (XDG config folder of the engine).
QString GetConfigFolder();

} // namespace gb
