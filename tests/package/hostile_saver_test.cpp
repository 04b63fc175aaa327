// Savers made to hurt whoever takes them apart or shows them: blocks that
// claim gigabytes from a small zlib stream, records that share one stream,
// a target folder that holds a link, a disk that fills up.
#include "package/extract.h"
#include "package/loaders.h"
#include "package/reader.h"
#include "package/unpack.h"
#include "gfx/bitmap32.h"
#include "platform/folders.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <sys/stat.h>
#include <sys/resource.h>
#include <gtest/gtest.h>

using namespace gb;
using namespace gbtest;

namespace {

constexpr int64_t kMiB = 1 << 20;

QStringList Listing(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A saver with one picture of each kind the package holds beside items: a
// logo, an exit banner, a background, a mask; ten videos and a sound of
// zeros (which the writer packs about 1000:1); and a picture item.
TPackageContent EveryKind(int64_t zeros)
{
    const QByteArray itemBlock(qsizetype(zeros), '\0');
    TPackageContent c = MinimalContent();
    QImage red(6, 4, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    const QByteArray png = EncodeImage(red, "PNG");
    c.logo = c.exitBanner = c.backImage = png;
    c.header.LogoExt = c.header.ExitBannerExt = c.header.BackImageExt = ".png";
    c.masks.push_back({1, {png, true}});
    for (int i = 0; i < 10; ++i) {
        TPackItem video;
        video.record.Ext = ".AVI";
        video.block = {itemBlock, true};
        c.items.push_back(video);
    }
    c.items.push_back(PictureItem(red, "PNG", true));
    c.sounds.push_back({".wav", {itemBlock, true}});
    return c;
}

int64_t fakeFree = -1;
int64_t FakeFreeSpace(const QString &) { return fakeFree; }

struct FreeSpaceIs {
    explicit FreeSpaceIs(int64_t bytes)
    {
        fakeFree = bytes;
        SetFreeSpaceQuery(&FakeFreeSpace);
    }
    ~FreeSpaceIs() { SetFreeSpaceQuery(nullptr); }
};

} // namespace

// Every way a saver may claim more than it can hold or than the disk has:
// refused before a byte is written, with the reason, and the folder the
// unpack was to make is not there (nor anything of ours beside it).
TEST(HostileSaver, UnpackRefusesClaimsBeforeWritingAnything)
{
    QTemporaryDir dir;
    // 16 MiB of zeros in about 16 KiB each.
    const QString clean = WriteSaverFile(dir, EveryKind(16 * kMiB), "clean.scr");
    {
        // The saver as it is unpacks; its ten videos take 160 MiB.
        FreeSpaceIs room(int64_t(1) << 40);
        QString manifest, error;
        int64_t lastTotal = 0, lastDone = -1;
        bool monotonic = true;
        TUnpackControl control;
        control.progress = [&](int64_t done, int64_t total) {
            monotonic = monotonic && done >= lastDone && done <= total;
            lastDone = done;
            lastTotal = total;
        };
        ASSERT_TRUE(UnpackSaver(clean, dir.filePath("clean"), &manifest, &error, control)) << error.toStdString();
        EXPECT_TRUE(monotonic);
        EXPECT_GT(lastTotal, 160 * kMiB);
        EXPECT_GE(lastDone, 160 * kMiB);
        EXPECT_EQ(QFileInfo(dir.filePath("clean/items/0001.AVI")).size(), 16 * kMiB);
        QDir(dir.filePath("clean")).removeRecursively();
    }

    struct Case {
        const char *name;
        std::function<void(TPackage &)> change;
        int64_t freeBytes;
        const char *message;
    };
    const int32_t twoGiB = INT32_MAX;
    const Case cases[] = {
        {"ten items share one stream, each claiming all it gives", [&](TPackage &p) {
             for (int i = 1; i < 10; ++i) {
                 p.items[size_t(i)].DataOffset = p.items[0].DataOffset;
                 p.items[size_t(i)].PackedSize = p.items[0].PackedSize;
             }
         }, 150 * kMiB, "but the file system of"},
        {"the sum of honest claims over the free space", [](TPackage &) {}, 100 * kMiB, "has 104.9 MB free"},
        {"a picture item over the picture limit", [&](TPackage &p) { p.items[10].DataSize = twoGiB; },
         int64_t(1) << 40, "item 11 claims"},
        {"a logo over the picture limit", [&](TPackage &p) { p.header.LogoSize = twoGiB; }, int64_t(1) << 40,
         "the logo claims"},
        {"an exit banner over the picture limit", [&](TPackage &p) { p.header.ExitBannerSize = twoGiB; },
         int64_t(1) << 40, "the exit banner claims"},
        {"a mask over the picture limit", [&](TPackage &p) { p.masks[0].DataSize = twoGiB; }, int64_t(1) << 40,
         "mask 1 claims"},
        {"a background over the picture limit", [&](TPackage &p) { p.header.BackImageSize = twoGiB; },
         int64_t(1) << 40, "background picture claims"},
        {"a video that claims more than zlib packs", [&](TPackage &p) { p.items[0].DataSize = twoGiB; },
         int64_t(1) << 40, "more than zlib can pack"},
        {"a sound that claims more than zlib packs", [&](TPackage &p) { p.sounds[0].DataSize = twoGiB; },
         int64_t(1) << 40, "item sound 1 claims"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        QFile::remove(dir.filePath("hostile.scr"));
        ASSERT_TRUE(QFile::copy(clean, dir.filePath("hostile.scr")));
        PatchSaver(dir.filePath("hostile.scr"), k.change);
        const QStringList before = Listing(dir.path());
        FreeSpaceIs room(k.freeBytes);
        QString manifest, error;
        EXPECT_FALSE(UnpackSaver(dir.filePath("hostile.scr"), dir.filePath("project"), &manifest, &error));
        EXPECT_TRUE(error.contains(k.message)) << error.toStdString();
        EXPECT_EQ(Listing(dir.path()), before);
    }
}

// The target folder may hold nothing at all, not even a dangling link or a
// hidden file, and may not be a link: nothing is written through one.
TEST(HostileSaver, UnpackNeverWritesThroughALink)
{
    QTemporaryDir dir;
    QImage red(6, 4, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    TPackageContent c = MinimalContent();
    c.items.push_back(PictureItem(red, "PNG", true));
    const QString saver = WriteSaverFile(dir, c);
    QDir(dir.path()).mkpath("empty");
    QDir(dir.path()).mkpath("elsewhere");

    struct Case {
        const char *name;
        std::function<QString()> target;  // makes the target, returns its name
        const char *message;              // null: the unpack goes ahead
        const char *outside;              // a file that must never appear
    };
    const Case cases[] = {
        {"a dangling link named saver.json", [&] {
             QDir(dir.path()).mkpath("a");
             QFile::link("../owned.json", dir.filePath("a/saver.json"));
             return dir.filePath("a");
         }, "not empty", "owned.json"},
        {"a dangling link named like an item folder", [&] {
             QDir(dir.path()).mkpath("b");
             QFile::link("../owned-items", dir.filePath("b/items"));
             return dir.filePath("b");
         }, "not empty", "owned-items"},
        {"a hidden file", [&] {
             QDir(dir.path()).mkpath("c");
             QFile f(dir.filePath("c/.keep"));
             f.open(QIODevice::WriteOnly);
             return dir.filePath("c");
         }, "not empty", nullptr},
        {"the target is a link to an empty folder", [&] {
             QFile::link(dir.filePath("elsewhere"), dir.filePath("d"));
             return dir.filePath("d");
         }, "is a link", "elsewhere/saver.json"},
        {"the target is a file", [&] {
             QFile f(dir.filePath("e"));
             f.open(QIODevice::WriteOnly);
             return dir.filePath("e");
         }, "not a folder", nullptr},
        {"an empty folder is taken", [&] { return dir.filePath("empty"); }, nullptr, nullptr},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const QString target = k.target();
        QString manifest, error;
        const bool ok = UnpackSaver(saver, target, &manifest, &error);
        EXPECT_EQ(ok, k.message == nullptr) << error.toStdString();
        if (k.message) {
            EXPECT_TRUE(error.contains(k.message)) << error.toStdString();
        } else {
            EXPECT_TRUE(QFileInfo(QDir(target).filePath("saver.json")).isFile());
        }
        if (k.outside) {
            EXPECT_FALSE(QFileInfo::exists(dir.filePath(k.outside)));
        }
        for (const QString &name : Listing(dir.path()))
            EXPECT_FALSE(name.startsWith(".glimmerbox-unpack-")) << name.toStdString();
    }
}

// Whatever stops an unpack half-way (data that ends early, a write that
// fails, a cancel) says what it was and leaves nothing: neither the target
// nor the folder it grew in.
TEST(HostileSaver, AFailedUnpackSaysWhyAndLeavesNothing)
{
    QTemporaryDir dir;
    const QString clean = WriteSaverFile(dir, EveryKind(8 * kMiB), "clean.scr");
    const QString shortData = dir.filePath("short.scr");
    ASSERT_TRUE(QFile::copy(clean, shortData));
    // Claims a little more than its stream gives: damaged, within zlib's ratio.
    PatchSaver(shortData, [](TPackage &p) { p.items[3].DataSize = int32_t(8 * kMiB + 1000); });

    struct Case {
        const char *name;
        QString saver;
        rlim_t fileLimit;  // RLIM_INFINITY: none
        bool cancel;
        const char *message;
    };
    const Case cases[] = {
        {"data that ends early", shortData, RLIM_INFINITY, false, "0004.AVI: the saver's data is damaged"},
        {"a write that fails (the file size limit stands in for a full disk)", clean, rlim_t(4 * kMiB), false,
         "File too large"},
        {"a cancel", clean, RLIM_INFINITY, true, "cancelled"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const QStringList before = Listing(dir.path());
        std::atomic<bool> cancel{false};
        TUnpackControl control;
        control.cancel = &cancel;
        control.progress = [&](int64_t done, int64_t) {
            if (k.cancel && done > 20 * kMiB)
                cancel = true;
        };
        struct rlimit saved {};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = saved;
        limit.rlim_cur = k.fileLimit;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        QString manifest, error;
        const bool ok = UnpackSaver(k.saver, dir.filePath("project"), &manifest, &error, control);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(error.contains(k.message)) << error.toStdString();
        if (k.fileLimit != RLIM_INFINITY) {
            EXPECT_FALSE(error.contains("damaged")) << error.toStdString();
        }
        EXPECT_EQ(Listing(dir.path()), before);
    }
}

// The show's pictures beside items (logo, exit banner, mask, background)
// are refused before inflation when they claim more than the largest
// picture: nothing of the stream is inflated, whatever it holds.
TEST(HostileSaver, ShowPicturesOverTheLimitCostNothing)
{
    QTemporaryDir dir;
    const QString saver = WriteSaverFile(dir, EveryKind(kMiB));
    // Each real picture made to claim more than the limit: refused, where
    // it would load (and a bomb would inflate) if the claim were trusted.
    const int32_t over = int32_t(std::min<int64_t>(INT32_MAX, MaxPictureBytes() + 1));
    struct Case {
        const char *name;
        std::function<bool(const TPackage &)> loads;
        std::function<void(TPackage &)> change;
    };
    const Case cases[] = {
        {"logo", [](const TPackage &p) { return !LoadLogoData(p).isEmpty(); },
         [&](TPackage &p) { p.header.LogoSize = over; }},
        {"exit banner", [](const TPackage &p) { return !LoadExitBannerImage(p).isNull(); },
         [&](TPackage &p) { p.header.ExitBannerSize = over; }},
        {"mask", [](const TPackage &p) {
             TBitmap32 mask(3, 3);
             return LoadMask(p, 0, mask);
         }, [&](TPackage &p) { p.masks[0].DataSize = over; }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        TPackage p;
        ASSERT_TRUE(ReadPackageFile(saver, TReadScope::FullScreen, p));
        EXPECT_TRUE(k.loads(p)) << "the real picture loads";
        k.change(p);
        EXPECT_FALSE(k.loads(p));
    }
    // The background is decoded with the package: a claim over the limit
    // makes the package unreadable, as a background that does not decode does.
    const QString back = dir.filePath("back.scr");
    ASSERT_TRUE(QFile::copy(saver, back));
    PatchSaver(back, [&](TPackage &p) { p.header.BackImageSize = over; });
    TPackage p;
    QString why;
    EXPECT_FALSE(ReadPackageFile(back, TReadScope::FullScreen, p, &why));
    EXPECT_TRUE(why.contains("background picture claims")) << why.toStdString();
}

// Only regular files open: a FIFO is refused at once, never waited on.
TEST(HostileSaver, FifosAreRefusedNotWaitedOn)
{
    QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.filePath("pipe.scr"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    TFileSource src(dir.filePath("pipe.scr"));
    EXPECT_FALSE(src.isOpen());
    EXPECT_EQ(src.errorString(), "not a regular file");
    QFile f;
    QString why;
    EXPECT_FALSE(OpenRegularFile(f, dir.filePath("pipe.scr"), &why));
    EXPECT_EQ(why, "not a regular file");
    EXPECT_FALSE(OpenRegularFile(f, dir.filePath("missing"), &why));
    EXPECT_EQ(why, "No such file or directory");
    EXPECT_FALSE(OpenRegularFile(f, dir.path(), &why));
    EXPECT_EQ(why, "a folder, not a file");
}

// A sound, melody or video extracted to a file for its player: one that
// claims more than the free space where it goes is refused before a byte
// is written (a bomb of zeros would fill the run's folder); one that fits
// is written whole.
TEST(HostileSaver, ExtractionToAFileChecksTheRoomFirst)
{
    QTemporaryDir dir;
    const QString saver = WriteSaverFile(dir, EveryKind(4 * kMiB));
    TPackage pkg;
    ASSERT_TRUE(ReadPackageFile(saver, TReadScope::FullScreen, pkg));
    const QString out = dir.filePath("SSSnd.wav");
    {
        FreeSpaceIs room(4 * kMiB - 1);
        ExtractEnterSoundToFile(pkg, 0, out);
        EXPECT_FALSE(QFileInfo::exists(out));
        EXPECT_FALSE(ExtractItemToFile(pkg, 0, dir.filePath("SSIMG.AVI")));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("SSIMG.AVI")));
    }
    FreeSpaceIs room(4 * kMiB);
    ExtractEnterSoundToFile(pkg, 0, out);
    EXPECT_EQ(QFileInfo(out).size(), 4 * kMiB);
}
