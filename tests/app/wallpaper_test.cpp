// The wallpaper command without a running show: the desktop values, the BMP
// file, and the command lines of each desktop (built, never run).
#include "app/wallpaper.h"

#include "platform/registry.h"
#include "support/fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace gb {

// GoogleTest looks up this PrintTo in namespace gb, next to TCommand, to print commands in failure
// messages: the program, then each argument in brackets, so {"gsettings", {"set", "k"}} prints
// "gsettings [set] [k]".
void PrintTo(const TCommand &c, std::ostream *os)
{
    *os << c.Program.toStdString() << " [" << c.Arguments.join(QStringLiteral("] [")).toStdString() << "]";
}

namespace {

// WallpaperValues turns a style code and an origin into the four desktop strings; the origin shows
// up only for style 3.
TEST(Wallpaper, StyleTable)
{
    // Every row passes the same origin 7, 9, so only the style decides whether "7" and "9" appear
    // in the origin fields.
    struct Case {
        int style, x, y;
        TWallpaperValues want;
    } cases[] = {
        {0, 7, 9, {"1", "0", "0", "0"}},   // tiled
        {1, 7, 9, {"0", "0", "0", "0"}},   // centred
        {2, 7, 9, {"0", "2", "0", "0"}},   // stretched
        {3, 7, 9, {"0", "0", "7", "9"}},   // at an origin
        {6, 7, 9, {"0", "6", "0", "0"}},   // any other value goes into "WallpaperStyle"
        {-4, 7, 9, {"0", "-4", "0", "0"}},
    };
    for (const Case &c : cases) {
        const TWallpaperValues v = WallpaperValues(c.style, c.x, c.y);
        // Each field is checked on its own with the style in the message, so a failure names both
        // the row and the field.
        EXPECT_EQ(v.TileWallpaper, c.want.TileWallpaper) << c.style;
        EXPECT_EQ(v.WallpaperStyle, c.want.WallpaperStyle) << c.style;
        EXPECT_EQ(v.WallpaperOriginX, c.want.WallpaperOriginX) << c.style;
        EXPECT_EQ(v.WallpaperOriginY, c.want.WallpaperOriginY) << c.style;
    }
}

// The values go through one TRegistry and are read back through a second one on the same file, so
// the check is on what reached store.txt, not on the writer's memory.
TEST(Wallpaper, DesktopValuesAreStringsInTheKeyStore)
{
    QTemporaryDir dir;
    TRegistry reg(dir.filePath("store.txt"));
    WriteDesktopValues(reg, "/home/u/Screen Saver Wallpaper.bmp", WallpaperValues(3, 12, 34));
    TRegistry read(dir.filePath("store.txt"));
    ASSERT_TRUE(read.OpenKeyReadOnly("Control Panel\\Desktop"));
    EXPECT_EQ(read.GetDataType("Wallpaper"), TRegDataType::String);
    EXPECT_EQ(read.ReadString("Wallpaper"), "/home/u/Screen Saver Wallpaper.bmp");
    EXPECT_EQ(read.ReadString("TileWallpaper"), "0");
    EXPECT_EQ(read.ReadString("WallpaperStyle"), "0");
    // The origins 12 and 34 are stored as the strings "12" and "34", with type String rather than
    // a number type.
    EXPECT_EQ(read.GetDataType("WallpaperOriginX"), TRegDataType::String);
    EXPECT_EQ(read.ReadString("WallpaperOriginX"), "12");
    EXPECT_EQ(read.ReadString("WallpaperOriginY"), "34");
}

// Each test gets its own temporary folder; dir is declared before path because members are built
// in declaration order and path calls dir.filePath.
class WallpaperFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath("Screen Saver Wallpaper.bmp");
};

// A decoded JPEG is written out again as a BMP of the same 123 by 45 size.
TEST_F(WallpaperFile, JpegBecomesABmpOfItsOwnSize)
{
    QImage picture(123, 45, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 40));
    ASSERT_TRUE(WritePictureAsBmp(gbtest::EncodeImage(picture, "JPG"), ".JPG", path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // "BM" is the signature that opens every BMP file.
    EXPECT_EQ(f.read(2), "BM");
    const QImage bmp(path, "BMP");
    EXPECT_EQ(bmp.size(), QSize(123, 45));
    const QColor c = bmp.pixelColor(60, 20);
    // JPEG is lossy, so the colour is checked within 6 levels rather than exactly.
    EXPECT_NEAR(c.red(), 200, 6);
    EXPECT_NEAR(c.green(), 40, 6);
}

// Fully transparent pixels of the PNG come out black, while the opaque green pixel at 3,3 keeps
// its colour.
TEST_F(WallpaperFile, SeeThroughPartsComeOutBlackAndABmpIsCopiedAsItIs)
{
    QImage png(10, 10, QImage::Format_ARGB32);
    png.fill(Qt::transparent);
    png.setPixel(3, 3, qRgba(0, 255, 0, 255));
    ASSERT_TRUE(WritePictureAsBmp(gbtest::EncodeImage(png, "PNG"), ".png", path));
    const QImage out(path, "BMP");
    EXPECT_EQ(out.pixel(0, 0) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(out.pixel(3, 3) & 0xFFFFFF, 0x00FF00u);

    // The BMP input is compared byte for byte with the output, so only the copy is checked here,
    // not any pixel colours.
    const QByteArray bmp = gbtest::EncodeImage(QImage(7, 5, QImage::Format_RGB32), "BMP");
    ASSERT_TRUE(WritePictureAsBmp(bmp, ".BMP", path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bmp);
}

// Writes a good BMP first, so the later failure can be seen to leave that file untouched.
TEST_F(WallpaperFile, ABrokenPictureKeepsTheWallpaperThatWasThere)
{
    const QByteArray before = gbtest::EncodeImage(QImage(4, 4, QImage::Format_RGB32), "BMP");
    ASSERT_TRUE(WritePictureAsBmp(before, ".bmp", path));
    QString why;
    // The optional fourth argument receives a reason when the bytes cannot be decoded, and the
    // call answers false.
    EXPECT_FALSE(WritePictureAsBmp("not a jpeg at all", ".jpg", path, &why));
    EXPECT_FALSE(why.isEmpty());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

// XDG_CURRENT_DESKTOP is read first, including colon-separated lists such as "ubuntu:GNOME";
// DESKTOP_SESSION decides only when the current desktop is absent, and an unmatched name such as
// "LXQt" gives Unknown.
TEST(Wallpaper, DesktopFromTheEnvironment)
{
    struct Case {
        const char *current, *session;
        TDesktopKind want;
    } cases[] = {
        {"ubuntu:GNOME", "", TDesktopKind::Gnome},
        {"GNOME", "", TDesktopKind::Gnome},
        {"X-Cinnamon", "", TDesktopKind::Cinnamon},
        {"MATE", "", TDesktopKind::Mate},
        {"XFCE", "", TDesktopKind::Xfce},
        {"KDE", "", TDesktopKind::Kde},
        {"", "plasma", TDesktopKind::Kde},
        {"", "xfce", TDesktopKind::Xfce},
        {"LXQt", "", TDesktopKind::Unknown},
        {"", "", TDesktopKind::Unknown},
    };
    for (const Case &c : cases) {
        QProcessEnvironment env;
        // An empty field leaves the variable out of the environment altogether, so these cases
        // test a missing variable, not an empty one.
        if (*c.current)
            env.insert("XDG_CURRENT_DESKTOP", c.current);
        if (*c.session)
            env.insert("DESKTOP_SESSION", c.session);
        EXPECT_EQ(DetectDesktop(env), c.want) << c.current << "/" << c.session;
    }
}

// GNOME, Cinnamon and KDE are given the file URI, where each space becomes %20; MATE and Xfce are
// given the plain path.
const QString kPath = "/home/u/.local/share/glimmerbox/Screen Saver Wallpaper.bmp";
const QString kUri = "file:///home/u/.local/share/glimmerbox/Screen%20Saver%20Wallpaper.bmp";

TEST(WallpaperCommands, GnomeCinnamonAndMateThroughGsettings)
{
    // The value is written as a GVariant string literal, which is why it sits in single quotes.
    auto gs = [](const char *schema, const char *key, const QString &value) {
        return TCommand{"gsettings", {"set", schema, key, value}};
    };
    // GNOME sets both picture-uri and picture-uri-dark, while Cinnamon sets only picture-uri and
    // MATE sets picture-filename; the styles map to 'stretched', 'centered' and 'wallpaper'
    // (tiled).
    EXPECT_EQ(WallpaperCommands(TDesktopKind::Gnome, kPath, WallpaperStretched),
              (std::vector<TCommand>{gs("org.gnome.desktop.background", "picture-uri", "'" + kUri + "'"),
                                     gs("org.gnome.desktop.background", "picture-uri-dark", "'" + kUri + "'"),
                                     gs("org.gnome.desktop.background", "picture-options", "'stretched'")}));
    EXPECT_EQ(WallpaperCommands(TDesktopKind::Cinnamon, kPath, WallpaperCentred),
              (std::vector<TCommand>{gs("org.cinnamon.desktop.background", "picture-uri", "'" + kUri + "'"),
                                     gs("org.cinnamon.desktop.background", "picture-options", "'centered'")}));
    EXPECT_EQ(WallpaperCommands(TDesktopKind::Mate, kPath, WallpaperTiled),
              (std::vector<TCommand>{gs("org.mate.background", "picture-filename", "'" + kPath + "'"),
                                     gs("org.mate.background", "picture-options", "'wallpaper'")}));
    // A quote in the path stays inside the GVariant string.
    EXPECT_EQ(WallpaperCommands(TDesktopKind::Mate, "/x/it's\\.bmp", WallpaperCentred)[0].Arguments.last(),
              "'/x/it\\'s\\\\.bmp'");
}

// KDE gets one dbus-send call to plasmashell's evaluateScript; the script is the sixth argument,
// with dbus-send's "string:" type prefix. FillMode is 0 for stretched and 6 for centred.
TEST(WallpaperCommands, KdeThroughItsScriptingCall)
{
    const std::vector<TCommand> c = WallpaperCommands(TDesktopKind::Kde, kPath, WallpaperStretched);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].Program, "dbus-send");
    ASSERT_EQ(c[0].Arguments.size(), 6);
    EXPECT_EQ(c[0].Arguments.mid(0, 5), (QStringList{"--session", "--type=method_call", "--dest=org.kde.plasmashell",
                                                    "/PlasmaShell", "org.kde.PlasmaShell.evaluateScript"}));
    const QString script = c[0].Arguments[5];
    EXPECT_TRUE(script.startsWith("string:var ds = desktops();"));
    EXPECT_TRUE(script.contains("d.writeConfig(\"Image\", \"" + kUri + "\")")) << script.toStdString();
    EXPECT_TRUE(script.contains("d.writeConfig(\"FillMode\", 0)"));  // stretched
    EXPECT_TRUE(WallpaperCommands(TDesktopKind::Kde, kPath, WallpaperCentred)[0].Arguments[5].contains(
        "d.writeConfig(\"FillMode\", 6)"));
    // A double quote in the path cannot end the script's string.
    const QString odd = WallpaperCommands(TDesktopKind::Kde, "/x/a\"); evil(\".bmp", 1)[0].Arguments[5];
    EXPECT_TRUE(odd.contains("\"file:///x/a%22);%20evil(%22.bmp\"")) << odd.toStdString();
}

// Xfce needs its property list first, through XfceListCommand. Every listed property ending in
// last-image gets two sets, the path as a string and image-style as an int (stretched 3, centred
// 1), in listing order; color-style and desktop-icons lines are ignored.
TEST(WallpaperCommands, XfceSetsEveryMonitorsBackdrop)
{
    EXPECT_EQ(XfceListCommand(), (TCommand{"xfconf-query", {"-c", "xfce4-desktop", "-l"}}));
    const QString listing = "/backdrop/screen0/monitoreDP-1/workspace0/color-style\n"
                            "/backdrop/screen0/monitoreDP-1/workspace0/last-image\n"
                            "/backdrop/screen0/monitorHDMI-1/workspace0/last-image\n"
                            "/desktop-icons/style\n";
    auto set = [](const QString &prop, const char *type, const QString &value) {
        // "-n" lets xfconf-query create the property if it is missing, and "-t" gives its type.
        return TCommand{"xfconf-query", {"-c", "xfce4-desktop", "-p", prop, "-n", "-t", type, "-s", value}};
    };
    EXPECT_EQ(XfceCommands(listing, kPath, WallpaperStretched),
              (std::vector<TCommand>{
                  set("/backdrop/screen0/monitoreDP-1/workspace0/last-image", "string", kPath),
                  set("/backdrop/screen0/monitoreDP-1/workspace0/image-style", "int", "3"),
                  set("/backdrop/screen0/monitorHDMI-1/workspace0/last-image", "string", kPath),
                  set("/backdrop/screen0/monitorHDMI-1/workspace0/image-style", "int", "3"),
              }));
    // A desktop that never had a backdrop: the first monitor's property.
    EXPECT_EQ(XfceCommands("", kPath, WallpaperCentred),
              (std::vector<TCommand>{set("/backdrop/screen0/monitor0/workspace0/last-image", "string", kPath),
                                     set("/backdrop/screen0/monitor0/workspace0/image-style", "int", "1")}));
}

TEST(WallpaperCommands, ADesktopWithoutAWayGetsNone)
{
    // With no known way to set the wallpaper on this desktop, no commands are built.
    EXPECT_TRUE(WallpaperCommands(TDesktopKind::Unknown, kPath, 1).empty());
}

// The program runner is replaced through the Start and Query hooks. For Xfce, SetWallpaper asks
// for the property list through Query and starts the commands built from the answer; for Unknown
// it starts nothing but still writes the desktop values.
TEST(WallpaperCommands, SetWallpaperWritesTheValuesAndStartsTheDesktopsCommands)
{
    QTemporaryDir dir;
    TRegistry reg(dir.filePath("store.txt"));
    TWallpaper w(reg);
    std::vector<TCommand> started;
    std::vector<TCommand> queried;
    w.Start = [&](const TCommand &c) { started.push_back(c); };
    // The answer is given at once, inside the call, so started is already filled when SetWallpaper
    // returns.
    w.Query = [&](const TCommand &c, std::function<void(const QString &)> done) {
        queried.push_back(c);
        done("/backdrop/screen0/monitorA/workspace0/last-image\n");
    };
    w.Desktop = TDesktopKind::Xfce;
    w.SetWallpaper(kPath, WallpaperStretched, 0, 0);
    EXPECT_EQ(queried, std::vector<TCommand>{XfceListCommand()});
    // The expected commands are built from the listing without its trailing newline, which shows
    // that the newline changes nothing.
    EXPECT_EQ(started, XfceCommands("/backdrop/screen0/monitorA/workspace0/last-image", kPath, WallpaperStretched));

    started.clear();
    w.Desktop = TDesktopKind::Unknown;
    w.SetWallpaper(kPath, WallpaperCentred, 0, 0);
    EXPECT_TRUE(started.empty());
    // The store holds the second call's values: centred gives WallpaperStyle "0", where the
    // earlier stretched call had written "2".
    TRegistry read(dir.filePath("store.txt"));
    ASSERT_TRUE(read.OpenKeyReadOnly("Control Panel\\Desktop"));
    EXPECT_EQ(read.ReadString("Wallpaper"), kPath.toUtf8());
    EXPECT_EQ(read.ReadString("WallpaperStyle"), "0");
}

// The real runner: programs found on PATH, started without a shell, Xfce's
// list read before its properties are set. A stub xfconf-query stands in.
TEST(WallpaperCommands, TheRunnerStartsTheProgramsFoundOnPath)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("calls");
    QFile stub(dir.filePath("xfconf-query"));
    ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
    // The stub prints one property only for the list call, whose third argument is -l after "-c
    // xfce4-desktop"; any other call appends its arguments, each followed by "|", plus a newline
    // to the log.
    stub.write("#!/bin/sh\n"
               "if [ \"$3\" = -l ]; then echo /backdrop/screen0/monitorX/workspace0/last-image; exit 0; fi\n"
               "printf '%s|' \"$@\" >>\"" + QFile::encodeName(log) + "\"\necho >>\"" + QFile::encodeName(log) + "\"\n");
    stub.close();
    stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    // The stub's folder goes first on PATH, so it is found before any real xfconf-query.
    qputenv("PATH", QFile::encodeName(dir.path()) + ":" + oldPath);

    TRegistry reg(dir.filePath("store.txt"));
    TWallpaper w(reg);
    w.Desktop = TDesktopKind::Xfce;
    // A path that a shell would split and expand stays one argument.
    const QString path = dir.filePath("a b;$(touch x).bmp");
    // SetWallpaper returns before the programs have run, so the event loop is pumped for up to 10
    // s, until the log holds both set calls.
    w.SetWallpaper(path, WallpaperStretched, 0, 0);
    QElapsedTimer t;
    t.start();
    QStringList lines;
    while (t.elapsed() < 10000 && lines.size() < 2) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QFile f(log);
        if (f.open(QIODevice::ReadOnly))
            lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    qputenv("PATH", oldPath);
    // Sorting keeps the check independent of which started program wrote its line first.
    lines.sort();
    EXPECT_EQ(lines, (QStringList{
                         "-c|xfce4-desktop|-p|/backdrop/screen0/monitorX/workspace0/image-style|-n|-t|int|-s|3|",
                         "-c|xfce4-desktop|-p|/backdrop/screen0/monitorX/workspace0/last-image|-n|-t|string|-s|" +
                             path + "|",
                     }));
    // If a shell had read the path, $(touch x) would have made a file x in the working folder.
    EXPECT_FALSE(QFile::exists(QDir::current().filePath("x")));
}

} // namespace
} // namespace gb
