/*
 * Sets a picture as the desktop wallpaper. WritePictureAsBmp first turns it into a BMP file.
 * SetWallpaper then records Windows-style desktop values in the registry and sends the style to
 * the running Linux desktop. DetectDesktop picks that desktop from the environment once, when
 * TWallpaper is built. WallpaperCommands turns it into external commands, which the Start member
 * launches. Xfce must first list its backdrop properties through the Query member, and
 * XfceCommands then builds two commands for each backdrop it finds.
 */
#include "app/wallpaper.h"

#include "display/image_decode.h"
#include "platform/folders.h"
#include "platform/registry.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace gb {

TWallpaperValues WallpaperValues(int style, int x, int y)
{
    // All four values start as "0", so each style below only sets what differs; WallpaperCentred
    // keeps them all at "0". Any other style number is written as its own text, e.g. 6 gives
    // WallpaperStyle "6".
    TWallpaperValues v{"0", "0", "0", "0"};
    switch (style) {
    case WallpaperTiled: v.TileWallpaper = "1"; break;
    case WallpaperCentred: break;
    case WallpaperStretched: v.WallpaperStyle = "2"; break;
    case WallpaperAtOrigin:
        v.WallpaperOriginX = QByteArray::number(x);
        v.WallpaperOriginY = QByteArray::number(y);
        break;
    default: v.WallpaperStyle = QByteArray::number(style); break;
    }
    return v;
}

void WriteDesktopValues(TRegistry &registry, const QString &path, const TWallpaperValues &values)
{
    // The key is created when missing. If it cannot be opened, nothing is written and no error
    // reaches the caller.
    if (!registry.OpenKey("Control Panel\\Desktop", true))
        return;
    // The path is stored in the local file-name encoding, not as UTF-16.
    registry.WriteString("Wallpaper", QFile::encodeName(path));
    registry.WriteString("TileWallpaper", values.TileWallpaper);
    registry.WriteString("WallpaperStyle", values.WallpaperStyle);
    registry.WriteString("WallpaperOriginX", values.WallpaperOriginX);
    registry.WriteString("WallpaperOriginY", values.WallpaperOriginY);
    registry.CloseKey();
}

QString WallpaperFilePath() { return GetWindowsFolder() + QStringLiteral("/Screen Saver Wallpaper.bmp"); }

bool WritePictureAsBmp(const QByteArray &data, const QString &ext, const QString &path, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QByteArray bmp;
    // A BMP is copied byte for byte without being decoded. The extension test ignores case, so
    // ".BMP" counts too.
    if (ext.compare(QLatin1String(".bmp"), Qt::CaseInsensitive) == 0) {
        bmp = data;
    } else {
        TDecodedPicture picture;
        QString why;
        if (!DecodePicture(data, ext, picture, &why))
            return fail(why);
        // Drawn onto a black bitmap of the picture's own size: see-through
        // parts of a PNG or GIF come out black.
        QImage flat(picture.Image.width(), picture.Image.height(), QImage::Format_RGB32);
        flat.fill(Qt::black);
        {
            QPainter p(&flat);
            p.drawImage(0, 0, picture.Image.constImage());
        }
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        if (!flat.save(&buffer, "BMP"))
            return fail(QStringLiteral("the picture cannot be written as BMP"));
    }
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed or short
    // write leaves any earlier wallpaper file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bmp) != bmp.size() || !file.commit())
        return fail(file.errorString());
    return true;
}

TDesktopKind DetectDesktop(const QProcessEnvironment &env)
{
    // XDG_CURRENT_DESKTOP may list several names separated by colons, and DESKTOP_SESSION is tried
    // after them. The first name that matches decides, e.g. "ubuntu:GNOME" stops at "ubuntu" and
    // gives Gnome.
    QStringList names = env.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    names << env.value(QStringLiteral("DESKTOP_SESSION"));
    for (QString name : names) {
        name = name.toLower();
        // Cinnamon and MATE name themselves apart from the GNOME they grew from.
        if (name.contains(QLatin1String("cinnamon")))
            return TDesktopKind::Cinnamon;
        if (name == QLatin1String("mate"))
            return TDesktopKind::Mate;
        if (name == QLatin1String("gnome") || name == QLatin1String("ubuntu") || name == QLatin1String("unity") ||
            name == QLatin1String("gnome-classic") || name == QLatin1String("budgie") ||
            name == QLatin1String("budgie-desktop") || name == QLatin1String("pantheon"))
            return TDesktopKind::Gnome;
        if (name == QLatin1String("xfce") || name == QLatin1String("xubuntu"))
            return TDesktopKind::Xfce;
        if (name == QLatin1String("kde") || name == QLatin1String("plasma") || name == QLatin1String("plasmawayland"))
            return TDesktopKind::Kde;
    }
    return TDesktopKind::Unknown;
}

namespace {

// A GVariant string literal: gsettings parses its value argument as GVariant
// text, so the text is quoted rather than left to its string fallback.
QString GVariantString(const QString &s)
{
    // Backslashes are doubled before quotes are escaped, so the backslashes added for quotes are
    // not doubled again. For example, it's becomes 'it\'s'.
    QString q = s;
    q.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// A JavaScript string literal for the desktop's scripting call.
QString ScriptString(const QString &s)
{
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\') + c;
        else if (c.unicode() < 0x20 || c.unicode() == 0x2028 || c.unicode() == 0x2029)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

QString FileUri(const QString &path) { return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded); }

// GNOME's and its followers' "picture-options" for a style.
QString GnomePictureOption(int style)
{
    switch (style) {
    case WallpaperTiled: return QStringLiteral("wallpaper");
    case WallpaperStretched: return QStringLiteral("stretched");
    case 6: return QStringLiteral("scaled");  // "fit" in the desktop values
    case 10: return QStringLiteral("zoom");   // "fill"
    // Every style without its own option falls back to "centered", including WallpaperCentred and
    // WallpaperAtOrigin.
    default: return QStringLiteral("centered");
    }
}

TCommand GSettings(const QString &schema, const QString &key, const QString &value)
{
    return {QStringLiteral("gsettings"), {QStringLiteral("set"), schema, key, GVariantString(value)}};
}

// Xfce's "image-style": 0 none, 1 centred, 2 tiled, 3 stretched, 4 scaled, 5 zoomed.
int XfceImageStyle(int style)
{
    switch (style) {
    case WallpaperTiled: return 2;
    case WallpaperStretched: return 3;
    case 6: return 4;
    case 10: return 5;
    default: return 1;
    }
}

// Plasma's image "FillMode": 0 stretch, 1 fit, 2 crop, 3 tile, 6 centre.
int PlasmaFillMode(int style)
{
    switch (style) {
    case WallpaperTiled: return 3;
    case WallpaperStretched: return 0;
    case 6: return 1;
    case 10: return 2;
    default: return 6;
    }
}

TCommand Xfconf(const QString &property, const QString &type, const QString &value)
{
    // -n creates the property when it does not exist yet, and -t gives its type, which
    // xfconf-query requires when creating one.
    return {QStringLiteral("xfconf-query"),
            {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-p"), property, QStringLiteral("-n"),
             QStringLiteral("-t"), type, QStringLiteral("-s"), value}};
}

} // namespace

// Returns no commands for Xfce or an unknown desktop. For an unknown desktop the registry values
// written by SetWallpaper are then all that changes.
std::vector<TCommand> WallpaperCommands(TDesktopKind desktop, const QString &path, int style)
{
    const QString option = GnomePictureOption(style);
    switch (desktop) {
    case TDesktopKind::Gnome: {
        const QString schema = QStringLiteral("org.gnome.desktop.background");
        // The dark style has its own picture since GNOME 42; older versions
        // reject the key and keep the rest.
        return {GSettings(schema, QStringLiteral("picture-uri"), FileUri(path)),
                GSettings(schema, QStringLiteral("picture-uri-dark"), FileUri(path)),
                GSettings(schema, QStringLiteral("picture-options"), option)};
    }
    case TDesktopKind::Cinnamon: {
        const QString schema = QStringLiteral("org.cinnamon.desktop.background");
        return {GSettings(schema, QStringLiteral("picture-uri"), FileUri(path)),
                GSettings(schema, QStringLiteral("picture-options"), option)};
    }
    case TDesktopKind::Mate: {
        const QString schema = QStringLiteral("org.mate.background");
        return {GSettings(schema, QStringLiteral("picture-filename"), path),
                GSettings(schema, QStringLiteral("picture-options"), option)};
    }
    case TDesktopKind::Kde: {
        // The script goes through every Plasma desktop and sets the image plugin, picture and fill
        // mode on each one. %1 receives the quoted file URI and %2 the fill-mode number.
        const QString script =
            QStringLiteral("var ds = desktops(); for (var i = 0; i < ds.length; i++) { var d = ds[i]; "
                           "d.wallpaperPlugin = \"org.kde.image\"; "
                           "d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"]; "
                           "d.writeConfig(\"Image\", %1); d.writeConfig(\"FillMode\", %2); }")
                .arg(ScriptString(FileUri(path)))
                .arg(PlasmaFillMode(style));
        // A single dbus-send call. The "string:" prefix is dbus-send's way of typing the argument
        // that carries the script.
        return {{QStringLiteral("dbus-send"),
                 {QStringLiteral("--session"), QStringLiteral("--type=method_call"),
                  QStringLiteral("--dest=org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
                  QStringLiteral("org.kde.PlasmaShell.evaluateScript"), QStringLiteral("string:") + script}}};
    }
    case TDesktopKind::Xfce:  // through XfceListCommand and XfceCommands
    case TDesktopKind::Unknown: break;
    }
    return {};
}

TCommand XfceListCommand()
{
    return {QStringLiteral("xfconf-query"), {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-l")}};
}

std::vector<TCommand> XfceCommands(const QString &listing, const QString &path, int style)
{
    static const QString suffix = QStringLiteral("/last-image");
    QStringList images;
    // Keeps only lines that look like /backdrop/.../last-image, trimmed. Each one stands for one
    // monitor and workspace that already has a backdrop.
    for (const QString &line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString property = line.trimmed();
        if (property.startsWith(QLatin1String("/backdrop/")) && property.endsWith(suffix))
            images << property;
    }
    // A desktop that never had a backdrop set lists none yet.
    if (images.isEmpty())
        images << QStringLiteral("/backdrop/screen0/monitor0/workspace0/last-image");
    std::vector<TCommand> commands;
    for (const QString &image : images) {
        // The image-style property sits next to last-image, e.g.
        // "/backdrop/screen0/monitor0/workspace0/last-image" gives the base
        // "/backdrop/screen0/monitor0/workspace0" and the property ".../workspace0/image-style".
        const QString base = image.left(image.size() - suffix.size());
        commands.push_back(Xfconf(image, QStringLiteral("string"), path));
        commands.push_back(Xfconf(base + QStringLiteral("/image-style"), QStringLiteral("int"),
                                  QString::number(XfceImageStyle(style))));
    }
    return commands;
}

void DrawWallpaperNotice(QImage &frame)
{
    QPainter p(&frame);
    // Opaque text background, as a canvas writes text by default: readable on any picture.
    const QString text = QStringLiteral("Setting this picture as wallpaper");
    const QFontMetrics fm = p.fontMetrics();
    const QPoint at(100, 200);
    // The white rectangle starts at the same top-left as the text and has its measured size. The
    // baseline is placed at 200 plus the ascent, so the glyphs sit inside the box.
    p.fillRect(QRect(at, fm.size(Qt::TextSingleLine, text)), Qt::white);
    p.setPen(Qt::black);
    p.drawText(at.x(), at.y() + fm.ascent(), text);
}

namespace {

QString FindProgram(const QString &program) { return QStandardPaths::findExecutable(program); }

} // namespace

TWallpaper::TWallpaper(TRegistry &registry, QObject *parent)
    : QObject(parent), Desktop(DetectDesktop(QProcessEnvironment::systemEnvironment())), registry_(registry)
{
    // A program not found on PATH is skipped silently. A found one is started detached, and its
    // result is never read.
    Start = [](const TCommand &c) {
        const QString program = FindProgram(c.Program);
        if (!program.isEmpty())
            QProcess::startDetached(program, c.Arguments);
    };
    // done runs only when the program ends normally with exit code 0. A missing program, a failed
    // start, a nonzero exit or a kill means done is never called.
    Query = [this](const TCommand &c, std::function<void(const QString &)> done) {
        const QString program = FindProgram(c.Program);
        if (program.isEmpty())
            return;
        auto *process = new QProcess(this);
        connect(process, &QProcess::finished, this, [process, done](int code, QProcess::ExitStatus status) {
            if (status == QProcess::NormalExit && code == 0)
                done(QString::fromLocal8Bit(process->readAllStandardOutput()));
            process->deleteLater();
        });
        // A process that fails to start never emits finished, so it has to be deleted here
        // instead.
        connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart)
                process->deleteLater();
        });
        process->start(program, c.Arguments);
        // A desktop service that does not answer costs nothing but the wallpaper.
        QTimer::singleShot(5000, process, [process] { process->kill(); });
    };
}

void TWallpaper::SetWallpaper(const QString &path, int style, int x, int y)
{
    // The registry values are written first, for every desktop, even when no desktop command can
    // be run.
    WriteDesktopValues(registry_, path, WallpaperValues(style, x, y));
    if (Desktop == TDesktopKind::Xfce) {
        // Xfce's backdrop properties differ per monitor and workspace, so they are listed first.
        // The commands are then started only if that listing succeeds, and SetWallpaper returns
        // before the listing arrives.
        Query(XfceListCommand(), [this, path, style](const QString &listing) {
            for (const TCommand &c : XfceCommands(listing, path, style))
                Start(c);
        });
        return;
    }
    for (const TCommand &c : WallpaperCommands(Desktop, path, style))
        Start(c);
}

} // namespace gb
