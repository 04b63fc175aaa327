// glimmerbox-pack as an author runs it: outputs that would destroy an input,
// pictures that do not decode, engines that are not engines, a build killed
// half-way.
#include "package/reader.h"
#include "package/writer.h"
#include "support/fixtures.h"
#include "support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <gtest/gtest.h>

namespace {

struct PackRun {
    int status = -1;
    QString out, err;
};

// Runs the tool; one that has not ended after timeoutMs is killed and
// reported with status -2.
PackRun Pack(const QStringList &args, int timeoutMs = 120000,
             const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(GB_PACK_PATH), args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return {-2, QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QByteArray Bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString Write(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
}

QStringList Listing(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QStringList Listing(const QTemporaryDir &dir) { return Listing(dir.path()); }

const QString kEngine = QStringLiteral(GB_ENGINE_PATH);

} // namespace

// An output that is the manifest, an item (through a symbolic or a hard
// link) or the engine is refused, and the file keeps its bytes.
TEST(PackTool, NeverWritesOverAnInput)
{
    QTemporaryDir dir;
    QImage(8, 8, QImage::Format_RGB32).save(dir.filePath("a.png"));
    const QString manifest = Write(dir, "m.json", R"({"items": [{"file": "a.png"}], "masks": [{"file": "a.png"}]})");
    QFile::link(dir.filePath("a.png"), dir.filePath("soft.scr"));
    ASSERT_EQ(::link(QFile::encodeName(dir.filePath("a.png")).constData(),
                     QFile::encodeName(dir.filePath("hard.scr")).constData()),
              0);
    QFile::copy(kEngine, dir.filePath("engine"));
    struct Case {
        QString output;
        const char *message;
    };
    const Case cases[] = {
        {manifest, "is the manifest"},
        {dir.filePath("soft.scr"), "is the input file"},
        {dir.filePath("hard.scr"), "is the input file"},
        {dir.filePath("engine"), "is the engine"},
    };
    const QByteArray picture = Bytes(dir.filePath("a.png")), manifestBytes = Bytes(manifest),
                     engineBytes = Bytes(dir.filePath("engine"));
    for (const Case &c : cases) {
        const PackRun r = Pack({manifest, c.output, "--engine", dir.filePath("engine")});
        EXPECT_EQ(r.status, 1) << c.output.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_EQ(Bytes(dir.filePath("a.png")), picture);
        EXPECT_EQ(Bytes(manifest), manifestBytes);
        EXPECT_EQ(Bytes(dir.filePath("engine")), engineBytes);
    }
}

// A picture that does not decode stops the build with its place; the old
// saver stays as it was. With --keep-going it is left out with a warning.
TEST(PackTool, PicturesThatDoNotDecode)
{
    QTemporaryDir dir;
    QImage(8, 8, QImage::Format_RGB32).save(dir.filePath("good.png"));
    QFile::copy(gbtest::DataPath("e2e/broken.png"), dir.filePath("broken.png"));
    Write(dir, "text.jpg", "this is text, not a JPEG");
    const QString manifest = Write(dir, "m.json", R"({"logo": "text.jpg", "masks": [{"file": "broken.png"}],
        "items": [{"file": "good.png"}, {"file": "broken.png", "MaskIndex": 0}, {"file": "good.png", "MaskIndex": 0}]})");
    const QString saver = Write(dir, "old.scr", "an older saver");
    const QStringList before = Listing(dir);

    PackRun r = Pack({manifest, saver, "--engine", kEngine});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("items[1]: \"" + dir.filePath("broken.png") + "\" does not decode")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("masks[0]:")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("logo:")) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("items[0]")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("--keep-going")) << r.err.toStdString();
    // Only the builder speaks: the image readers' own complaints stay quiet.
    for (const QString &line : r.err.split('\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(line.startsWith("glimmerbox-pack: ")) << line.toStdString();
    EXPECT_EQ(Bytes(saver), "an older saver");
    EXPECT_EQ(Listing(dir), before);

    r = Pack({manifest, saver, "--engine", kEngine, "--keep-going"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("warning: items[1]")) << r.err.toStdString();
    gb::TPackage pkg;
    ASSERT_TRUE(gb::ReadPackageFile(saver, gb::TReadScope::FullScreen, pkg));
    ASSERT_EQ(pkg.items.size(), 2u);
    EXPECT_EQ(pkg.masks.size(), 0u);
    EXPECT_EQ(pkg.items[1].MaskIndex, -1);
    EXPECT_EQ(pkg.header.LogoPackedSize, 0);
}

// A saver that builds but likely is not what its author meant: the build
// succeeds with a warning. Items all left out by --keep-going count as none.
TEST(PackTool, WarnsAboutAShowWithoutItemsOrWithoutAnExit)
{
    QTemporaryDir dir;
    QImage(8, 8, QImage::Format_RGB32).save(dir.filePath("a.png"));
    Write(dir, "bad.png", "not a picture");
    const QByteArray allOff =
        R"("header": {"DefExitMouseMove": false, "DefExitMouseButton": false, "DefExitKeyboard": false, "DefExitESC": false})";
    struct Case {
        QByteArray json;
        QStringList args;
        bool noItems, noExit;
    };
    const Case cases[] = {
        {R"({"items": [{"file": "a.png"}]})", {}, false, false},
        {R"({"name": "Empty"})", {}, true, false},
        {R"({"items": [{"file": "bad.png"}]})", {"--keep-going"}, true, false},
        {"{" + allOff + R"(, "items": [{"file": "a.png"}]})", {}, false, true},
        {R"({"header": {"DefExitMouseMove": false, "DefExitMouseButton": false, "DefExitKeyboard": false},
            "items": [{"file": "a.png"}]})", {}, false, false},
        {"{" + allOff + "}", {}, true, true},
    };
    for (const Case &c : cases) {
        const QString saver = dir.filePath("s.scr");
        QFile::remove(saver);
        const PackRun r = Pack(QStringList{Write(dir, "m.json", c.json), saver, "--engine", kEngine} + c.args);
        EXPECT_EQ(r.status, 0) << c.json.constData() << r.err.toStdString();
        EXPECT_TRUE(QFileInfo::exists(saver)) << c.json.constData();
        EXPECT_EQ(r.err.contains("glimmerbox-pack: warning: the saver has no items"), c.noItems)
            << c.json.constData() << ": " << r.err.toStdString();
        EXPECT_EQ(r.err.contains(QRegularExpression("glimmerbox-pack: warning: .*DefExitESC.*Esc will end it anyway")),
                  c.noExit)
            << c.json.constData() << ": " << r.err.toStdString();
    }
}

TEST(PackTool, TheEngineMustBeAnEngineAndIsStripped)
{
    QTemporaryDir dir;
    QImage(8, 8, QImage::Format_RGB32).save(dir.filePath("a.png"));
    const QString manifest = Write(dir, "m.json", R"({"items": [{"file": "a.png"}]})");
    const QString saver = dir.filePath("s.scr");
    PackRun r = Pack({manifest, saver, "--engine", Write(dir, "fake", QByteArray(5000, 'E'))});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("is not a Glimmerbox engine")) << r.err.toStdString();
    r = Pack({manifest, saver, "--engine", QStringLiteral(GB_PACK_PATH)});
    EXPECT_TRUE(r.err.contains("is not a Glimmerbox engine")) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(saver));

    r = Pack({manifest, saver, "--engine", kEngine});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << "progress goes to a terminal only: " << r.err.toStdString();
    // The debug information stays behind: the saver is far smaller than the engine.
    gb::TPackage pkg;
    ASSERT_TRUE(gb::ReadPackageFile(saver, gb::TReadScope::FullScreen, pkg));
    EXPECT_LT(pkg.packageStart, QFileInfo(kEngine).size());
    EXPECT_TRUE(QFileInfo(saver).isExecutable());
}

TEST(PackTool, HelpAndUsage)
{
    PackRun r = Pack({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.contains("usage: glimmerbox-pack MANIFEST.json OUTPUT")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("docs/manifest.md"));
    r = Pack({"only-one-argument"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains("usage:"));
}

// The writer killed half-way (SIGKILL, nothing can clean up) leaves the old
// saver untouched and no partial file: the new one grows as an unnamed file
// and only gets its name when complete.
TEST(PackTool, AKilledBuildLeavesTheOldSaver)
{
    QTemporaryDir dir;
    QByteArray noise(4 << 20, '\0');
    uint32_t x = 12345;
    for (char &c : noise) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    Write(dir, "clip.avi", noise);
    QByteArray items;
    for (int i = 0; i < 60; ++i)
        items += QByteArray(i ? "," : "") + R"({"file": "clip.avi"})";
    const QString manifest = Write(dir, "m.json", R"({"items": [)" + items + "]}");
    const QString saver = Write(dir, "show.scr", "the saver of yesterday");
    const QStringList before = Listing(dir);

    QProcess p;
    p.start(QStringLiteral(GB_PACK_PATH), {manifest, saver, "--engine", kEngine});
    ASSERT_TRUE(p.waitForStarted());
    // Wait until the file being written holds some items, then kill.
    const QString fds = QStringLiteral("/proc/%1/fd").arg(p.processId());
    int64_t seen = 0;
    QElapsedTimer clock;
    clock.start();
    while (seen < (12 << 20) && p.state() == QProcess::Running && clock.elapsed() < 60000) {
        for (const QFileInfo &fd : QDir(fds).entryInfoList(QDir::Files | QDir::System))
            if (fd.symLinkTarget().startsWith(dir.path()) && fd.symLinkTarget().contains("(deleted)"))
                seen = std::max<int64_t>(seen, QFileInfo(fd.filePath()).size());
        QThread::msleep(5);
    }
    ASSERT_EQ(p.state(), QProcess::Running) << "the build ended before it could be killed; seen " << seen;
    ::kill(pid_t(p.processId()), SIGKILL);
    p.waitForFinished();
    EXPECT_GE(seen, 12 << 20);
    EXPECT_EQ(Bytes(saver), "the saver of yesterday");
    EXPECT_EQ(Listing(dir), before);
}

// --convert keeps the package and trailer of a saver made elsewhere byte for
// byte behind our engine, and refuses files that carry no package that fits.
TEST(PackTool, ConvertCopiesThePackageBehindOurEngine)
{
    QTemporaryDir dir;
    gb::TPackageContent c = gbtest::MinimalContent("Made Elsewhere");
    QImage img(6, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    c.items = {gbtest::PictureItem(img), gbtest::PictureItem(img, "BMP", false)};
    const QByteArray package = gb::BuildPackage(c);
    ASSERT_FALSE(package.isEmpty());
    QByteArray host = "MZ" + QByteArray(58, '\0') + QByteArray("\x40\0\0\0PE\0\0", 8);
    for (int i = 0; i < 3000; ++i)
        host.append(char((i * 131 + 7) % 251));
    const QString foreign = Write(dir, "foreign.scr", host + package);

    const QString out = dir.filePath("ours.scr");
    PackRun r = Pack({"--convert", foreign, out, "--engine", kEngine});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QByteArray converted = Bytes(out);
    EXPECT_EQ(converted.right(package.size()), package);
    EXPECT_FALSE(converted.startsWith("MZ"));
    EXPECT_FALSE(converted.contains(host.mid(100, 200)));
    EXPECT_TRUE(QFileInfo(out).isExecutable());
    gb::TPackage pkg;
    ASSERT_TRUE(gb::ReadPackageFile(out, gb::TReadScope::FullScreen, pkg));
    EXPECT_EQ(pkg.items.size(), 2u);
    EXPECT_EQ(pkg.strings[gb::SlotSaverName], QByteArray("Made Elsewhere"));
    r = Pack({"--dump", out});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.contains("Made Elsewhere")) << r.out.toStdString();

    // A package size that claims more than the file; no signature at all;
    // the output being the input.
    QByteArray tooBig = host + package;
    const qsizetype h = tooBig.size() - gb::kTrailerSize;
    tooBig[h + 3] = char(0x7F);
    struct Case {
        QString input, output;
        const char *message;
    };
    const Case cases[] = {
        {Write(dir, "big.scr", tooBig), dir.filePath("o1.scr"), "does not fit the file"},
        {Write(dir, "plain.scr", host), dir.filePath("o2.scr"), "carries no saver package"},
        {dir.filePath("missing.scr"), dir.filePath("o3.scr"), "cannot read"},
        {foreign, foreign, "is the input file"},
    };
    for (const Case &k : cases) {
        r = Pack({"--convert", k.input, k.output, "--engine", kEngine});
        EXPECT_EQ(r.status, 1) << k.message;
        EXPECT_TRUE(r.err.contains(k.message)) << r.err.toStdString();
        if (k.output != foreign) {
            EXPECT_FALSE(QFileInfo::exists(k.output)) << k.message;
        }
    }
    EXPECT_EQ(Bytes(foreign), host + package);
}

// --feed prints the text of each description as the news box lays it out:
// HTML with fixed-pitch text (which takes QtGui's fonts), pictures and
// background images (never read), and an Atom entry document; without a
// display, as on a build machine.
TEST(PackTool, FeedCheckPrintsTheTextOfHtmlEntries)
{
    struct Case {
        const char *feed;
        std::vector<const char *> descriptions;
    } cases[] = {
        {"feeds/atom/html_entries.xml", {"Run make -j2 first:\n$ time make -j2 real 1m12s\nSee the notes.", "mono text"}},
        {"feeds/atom/entry_document.xml", {"The --feed check and a\nfixed\nlayout."}},
        {"feeds/feedparser/wellformed/rss/item_description_code_br.xml", {"<br />"}},
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QLatin1String(name));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.feed);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(GB_PACK_PATH), {"--feed", gbtest::DataPath(QLatin1String(c.feed))});
        ASSERT_TRUE(p.waitForFinished(120000));
        const QByteArray err = p.readAllStandardError();
        ASSERT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
        ASSERT_EQ(p.exitCode(), 0) << err.toStdString();
        const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
        ASSERT_EQ(size_t(lines.size()), c.descriptions.size());
        for (size_t i = 0; i < c.descriptions.size(); ++i)
            EXPECT_EQ(QJsonDocument::fromJson(lines[int(i)]).object().value("description").toString().toStdString(),
                      c.descriptions[i]);
    }
}

// A folder of mixed files becomes a saver of its good pictures and its music;
// a text file and a picture that does not decode are listed with the reason,
// and the build goes on. The manifest it saves builds the same package.
TEST(PackTool, FromAFolderOfMixedFiles)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("photos");
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::red);
    img.save(dir.filePath("photos/b_red.png"));
    img.fill(Qt::green);
    img.save(dir.filePath("photos/a_green.jpg"));
    QFile::copy(QStringLiteral(GB_TEST_DATA) + "/sound/tone.mp3", dir.filePath("photos/music.mp3"));
    Write(dir, "photos/broken.jpg", QByteArray("\xFF\xD8\xFF\xE0 not a real JPEG", 20));
    Write(dir, "photos/readme.txt", "hello");
    const QString saver = dir.filePath("photos/show.scr");

    const PackRun run = Pack({"--from-folder", dir.filePath("photos"), saver, "--engine", kEngine, "--seconds", "4",
                              "--effects", "115,117-118", "--captions", "--save-manifest", dir.filePath("show.json")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QRegularExpression("skipped \"[^\"]*/broken.jpg\": does not decode"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QRegularExpression("skipped \"[^\"]*/readme.txt\": not a picture"))) << run.err.toStdString();
    EXPECT_EQ(run.err.count("skipped"), 2) << run.err.toStdString();

    gb::TPackage pkg;
    ASSERT_TRUE(gb::ReadPackageFile(saver, gb::TReadScope::FullScreen, pkg));
    ASSERT_EQ(pkg.items.size(), 2u);
    EXPECT_EQ(pkg.items[0].LabelCaption, "a green");
    EXPECT_EQ(pkg.items[1].LabelCaption, "b red");
    EXPECT_EQ(pkg.items[0].Ext, ".jpg");
    ASSERT_EQ(pkg.melodies.size(), 1u);
    EXPECT_EQ(pkg.melodies[0].Ext, ".mp3");
    EXPECT_EQ(pkg.header.DefSeconds, 4);
    EXPECT_TRUE(pkg.header.SlideZoom);
    EXPECT_EQ(pkg.strings[gb::SlotDefaultEffects], QByteArray("\x73\x75\x76"));
    EXPECT_EQ(pkg.strings[gb::SlotSaverName], "photos");

    // Built again from the saved manifest, with the first saver now in the
    // folder: the same package, and the saver itself is not taken as input.
    const QString again = dir.filePath("again.scr");
    const PackRun rebuild = Pack({dir.filePath("show.json"), again, "--engine", kEngine});
    ASSERT_EQ(rebuild.status, 0) << rebuild.err.toStdString();
    gb::TPackage pkg2;
    ASSERT_TRUE(gb::ReadPackageFile(again, gb::TReadScope::FullScreen, pkg2));
    EXPECT_EQ(pkg2.items.size(), 2u);
    EXPECT_EQ(Bytes(saver).right(pkg.header.PackageSize), Bytes(again).right(pkg2.header.PackageSize));

    struct Bad {
        QStringList args;
        const char *message;
    };
    const Bad bad[] = {
        {{"--from-folder", dir.filePath("nothing"), dir.filePath("x.scr")}, "no folder"},
        {{"--from-folder", dir.filePath("photos"), dir.filePath("x.scr"), "--seconds", "0"}, "--seconds"},
        {{"--from-folder", dir.filePath("photos"), dir.filePath("x.scr"), "--effects", "5-121"}, "--effects"},
    };
    for (const Bad &b : bad) {
        const PackRun r = Pack(b.args + QStringList{"--engine", kEngine});
        EXPECT_EQ(r.status, 1) << b.message;
        EXPECT_TRUE(r.err.contains(b.message)) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("x.scr")));
    }
}

// A FIFO in any place a file is read (the saver of --unpack, --dump and
// --convert, the manifest, an item) ends the tool at once with the reason,
// where an open would wait for a writer for ever.
TEST(PackTool, FifosEndWithAMessage)
{
    QTemporaryDir dir;
    for (const char *name : {"pipe.scr", "pipe.json", "pipe.png"})
        ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(name)).constData(), 0600), 0);
    const QString manifest = Write(dir, "m.json", R"({"items": [{"file": "pipe.png"}]})");
    const QStringList cases[] = {
        {"--unpack", dir.filePath("pipe.scr"), dir.filePath("project")},
        {"--dump", dir.filePath("pipe.scr")},
        {"--convert", dir.filePath("pipe.scr"), dir.filePath("out.scr"), "--engine", kEngine},
        {dir.filePath("pipe.json"), dir.filePath("out.scr"), "--engine", kEngine},
        {manifest, dir.filePath("out.scr"), "--engine", kEngine},
    };
    for (const QStringList &args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const PackRun r = Pack(args, 15000);
        EXPECT_EQ(r.status, 1) << (r.status == -2 ? "still waiting after 15 s" : "");
        EXPECT_TRUE(r.err.contains("not a regular file")) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("project")));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("out.scr")));
    }
}

// --unpack into a folder whose only entry is a dangling link: refused, and
// nothing appears where the link points.
TEST(PackTool, UnpackNeverWritesThroughADanglingLink)
{
    QTemporaryDir dir;
    gb::TPackageContent c = gbtest::MinimalContent();
    QImage img(6, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    c.items = {gbtest::PictureItem(img)};
    const QString saver = gbtest::WriteSaverFile(dir, c, "x.scr");
    QDir(dir.path()).mkpath("a");
    ASSERT_TRUE(QFile::link("../owned.json", dir.filePath("a/saver.json")));
    const PackRun r = Pack({"--unpack", saver, dir.filePath("a")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("is not empty")) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("owned.json")));
    EXPECT_EQ(QDir(dir.filePath("a")).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"saver.json"});
}

// A run that fails after it copied the engine (an output it cannot write,
// a convert that cannot finish) or before (a picture that does not decode,
// a damaged saver to unpack) leaves nothing in the temporary folders.
TEST(PackTool, AFailedRunLeavesNothingInTheTemporaryFolders)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("tmp");
    QDir(dir.path()).mkpath("run");
    ::chmod(QFile::encodeName(dir.filePath("run")).constData(), 0700);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", dir.filePath("tmp"));
    env.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
    QImage(8, 8, QImage::Format_RGB32).save(dir.filePath("good.png"));
    Write(dir, "text.jpg", "this is text, not a JPEG");
    const QString good = Write(dir, "good.json", R"({"items": [{"file": "good.png"}]})");
    const QString broken = Write(dir, "broken.json", R"({"items": [{"file": "text.jpg"}]})");
    gb::TPackageContent c = gbtest::MinimalContent();
    c.items = {gbtest::PictureItem(QImage(dir.filePath("good.png")))};
    const QString saver = gbtest::WriteSaverFile(dir, c, "x.scr");
    const QStringList cases[] = {
        {good, dir.filePath("no-such-folder/out.scr"), "--engine", kEngine},
        {"--convert", saver, dir.filePath("no-such-folder/out.scr"), "--engine", kEngine},
        {broken, dir.filePath("out.scr"), "--engine", kEngine},
        {"--from-folder", dir.filePath("tmp"), dir.filePath("no-such-folder/out.scr"), "--engine", kEngine},
    };
    for (const QStringList &args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const PackRun r = Pack(args, 120000, env);
        EXPECT_EQ(r.status, 1) << r.err.toStdString();
        EXPECT_EQ(Listing(dir.filePath("tmp")).join(' ').toStdString(), "");
        EXPECT_EQ(Listing(dir.filePath("run/glimmerbox")).join(' ').toStdString(), "");
    }
    // The same build to a folder that exists succeeds, and cleans up too.
    const PackRun ok = Pack({good, dir.filePath("out.scr"), "--engine", kEngine}, 120000, env);
    EXPECT_EQ(ok.status, 0) << ok.err.toStdString();
    EXPECT_EQ(Listing(dir.filePath("tmp")).join(' ').toStdString(), "");
    EXPECT_EQ(Listing(dir.filePath("run/glimmerbox")).join(' ').toStdString(), "");
}

namespace {

// A PNG whose header claims width x height, with a few bytes of pixel data:
// a picture over the limit without the memory of one.
QByteArray PngClaiming(uint32_t width, uint32_t height)
{
    auto chunk = [](const char *type, const QByteArray &data) {
        QByteArray c;
        const uint32_t n = uint32_t(data.size());
        c.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
        const QByteArray body = QByteArray(type, 4) + data;
        const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()));
        c.append(body);
        c.append(char(crc >> 24)).append(char(crc >> 16)).append(char(crc >> 8)).append(char(crc));
        return c;
    };
    QByteArray ihdr;
    for (const uint32_t v : {width, height})
        ihdr.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    ihdr.append(QByteArray("\x08\x02\x00\x00\x00", 5));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) +
           chunk("IDAT", qCompress(QByteArray(64, '\0')).mid(4)) + chunk("IEND", {});
}

} // namespace

// A picture too large for the engine says so with its size and the limit,
// not with the reader's "Unable to read image data".
TEST(PackTool, APictureOverThePixelLimitSaysSo)
{
    QTemporaryDir dir;
    Write(dir, "huge.png", PngClaiming(11000, 12000));
    const QString manifest = Write(dir, "m.json", R"({"items": [{"file": "huge.png"}]})");
    const PackRun r = Pack({manifest, dir.filePath("out.scr"), "--engine", kEngine});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("11000x12000 is over the pixel limit")) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("Unable to read")) << r.err.toStdString();
}

// --from-folder lists every entry it leaves out with the reason: dangling
// links, link loops, FIFOs, unreadable files, folders, names that are not
// UTF-8 (a valid JPEG among them); the pictures it can use are built.
TEST(PackTool, FromAFolderListsEverythingItLeavesOut)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("photos/inner");
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::red);
    img.save(dir.filePath("photos/good.png"));
    img.save(dir.filePath("photos/locked.png"));
    const QByteArray photos = QFile::encodeName(dir.filePath("photos"));
    ASSERT_EQ(::symlink("nowhere.jpg", (photos + "/dangling.jpg").constData()), 0);
    ASSERT_EQ(::symlink("loop-b.jpg", (photos + "/loop-a.jpg").constData()), 0);
    ASSERT_EQ(::symlink("loop-a.jpg", (photos + "/loop-b.jpg").constData()), 0);
    ASSERT_EQ(::mkfifo((photos + "/pipe.jpg").constData(), 0600), 0);
    {
        const QByteArray jpeg = gbtest::EncodeImage(img, "JPG");
        FILE *f = std::fopen((photos + "/caf\xe9.jpg").constData(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(jpeg.constData(), 1, size_t(jpeg.size()), f);
        std::fclose(f);
    }
    ::chmod((photos + "/locked.png").constData(), 0);
    const bool root = ::geteuid() == 0; // root reads a file of mode 0 all the same

    const PackRun r = Pack({"--from-folder", dir.filePath("photos"), dir.filePath("out.scr"), "--engine", kEngine},
                           30000);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    struct Listed {
        const char *name, *reason;
    };
    const Listed listed[] = {
        {"dangling.jpg", "a link to \"" },
        {"loop-a.jpg", "a loop of links"},
        {"loop-b.jpg", "a loop of links"},
        {"pipe.jpg", "not a regular file"},
        {"inner", "a folder"},
        {"caf\\xe9.jpg", "its name is not valid UTF-8"},
    };
    for (const Listed &l : listed)
        EXPECT_TRUE(r.err.contains(QStringLiteral("/%1\": %2").arg(QLatin1String(l.name), QLatin1String(l.reason))))
            << l.name << "\n" << r.err.toStdString();
    if (!root) {
        EXPECT_TRUE(r.err.contains("locked.png\": cannot read it: Permission denied")) << r.err.toStdString();
    }
    ::chmod((photos + "/locked.png").constData(), 0644);
    gb::TPackage pkg;
    ASSERT_TRUE(gb::ReadPackageFile(dir.filePath("out.scr"), gb::TReadScope::FullScreen, pkg));
    EXPECT_EQ(pkg.items.size(), root ? 2u : 1u);
}
