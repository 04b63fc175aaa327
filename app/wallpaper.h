#pragma once
// The picture on screen as the desktop wallpaper (F2): the picture written as
// a BMP of its own size into the engine's data folder, the "Control
// Panel\Desktop" values in the key store, and the desktop's own wallpaper
// setting where the desktop offers one.
//
// Desktop commands are argument lists run without a shell; they are built
// here and run by TWallpaperRunner, so each desktop's command lines are
// tested without running anything.
#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace gb {

class TRegistry;

// Style argument of SetWallpaper.
enum TWallpaperStyle : int { WallpaperTiled = 0, WallpaperCentred = 1, WallpaperStretched = 2, WallpaperAtOrigin = 3 };

// The desktop values written for a style, as their strings.
struct TWallpaperValues {
    QByteArray TileWallpaper;
    QByteArray WallpaperStyle;
    QByteArray WallpaperOriginX;
    QByteArray WallpaperOriginY;
};
TWallpaperValues WallpaperValues(int style, int x, int y);

// Writes "Wallpaper" = path and the four values under "Control Panel\Desktop".
void WriteDesktopValues(TRegistry &registry, const QString &path, const TWallpaperValues &values);

// "<data folder>/Screen Saver Wallpaper.bmp".
QString WallpaperFilePath();

// Writes the picture data of an item (extension ext) as the wallpaper BMP at
// path: a BMP is copied unchanged, any other picture is decoded and saved as
// a BMP of the picture's own size. The file is replaced only when the whole
// new one has been written. False (and the old file kept) on any fault.
bool WritePictureAsBmp(const QByteArray &data, const QString &ext, const QString &path, QString *error = nullptr);

enum class TDesktopKind { Unknown, Gnome, Cinnamon, Mate, Xfce, Kde };

// The running desktop from XDG_CURRENT_DESKTOP (a colon-separated list), else
// DESKTOP_SESSION.
TDesktopKind DetectDesktop(const QProcessEnvironment &env);

struct TCommand {
    QString Program;
    QStringList Arguments;
    bool operator==(const TCommand &o) const { return Program == o.Program && Arguments == o.Arguments; }
};

// The commands that set the wallpaper on a desktop. Xfce keeps one property
// per monitor and workspace: its commands come from XfceCommands once the
// property list (XfceListCommand) is known. Empty for a desktop without a way.
std::vector<TCommand> WallpaperCommands(TDesktopKind desktop, const QString &path, int style);
TCommand XfceListCommand();
// listing: the output of XfceListCommand, one property a line.
std::vector<TCommand> XfceCommands(const QString &listing, const QString &path, int style);

// Text written over the main screen's frame while the wallpaper is set; at
// (100, 200) in the screen's own (device-independent) pixels.
void DrawWallpaperNotice(QImage &frame);

// SetWallpaper: the desktop values in the key store, then the desktop's own
// setting. Commands run in the background, each program looked up on PATH;
// a missing program or a failing command is skipped silently.
class TWallpaper : public QObject {
    Q_OBJECT
public:
    TWallpaper(TRegistry &registry, QObject *parent = nullptr);
    TDesktopKind Desktop;  // from the environment at construction

    void SetWallpaper(const QString &path, int style, int x, int y);

    // Starts one command without waiting for it; replaceable in tests.
    std::function<void(const TCommand &)> Start;
    // Runs a command and hands its standard output on (Xfce's property list).
    std::function<void(const TCommand &, std::function<void(const QString &)>)> Query;

private:
    TRegistry &registry_;
};

} // namespace gb
