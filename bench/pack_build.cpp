// The large-build benchmark of glimmerbox-pack: a manifest of 5,000 items,
// one ~107 KB JPEG repeated (or, with --distinct, 5,000 copies of it, so every
// picture is decoded), built by the real tool as a child process. Prints the
// tool's wall time and peak memory (getrusage of the child) next to the
// reference: the same bytes read and written (cat) plus zlib at level 6 on
// two threads. Run by hand from build/bench/, never by the tests:
//   bench_pack_build [--items N] [--distinct] [--keep]
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <zlib.h>

// Passed to posix_spawn, so the child gets this process's environment.
extern char **environ;

namespace {

// A photo-like JPEG of about 107 KB: smooth colour with some grain.
QByteArray SampleJpeg()
{
    // The colour ramps stay in range before grain: at the far corner c / 4 = 249, y / 3 = 249 and
    // (c + y) / 7 = (999 + 749) / 7 = 249.
    QImage img(1000, 750, QImage::Format_RGB32);
    uint32_t x = 7;
    for (int y = 0; y < img.height(); ++y)
        for (int c = 0; c < img.width(); ++c) {
            // A linear congruential step with the fixed seed 7, so every run builds the same
            // picture and the same JPEG.
            x = x * 1664525u + 1013904223u;
            // The top four bits give 0..15, so grain runs from -8 to 7.
            const int grain = int(x >> 28) - 8;
            // The clamps catch the grain at the edges: at c = 0 with grain -8 the red channel is
            // -8 and is stored as 0.
            img.setPixel(c, y, qRgb(std::clamp(c / 4 + grain, 0, 255), std::clamp(y / 3 + grain, 0, 255),
                                    std::clamp((c + y) / 7 + grain, 0, 255)));
        }
    QByteArray best;
    // Encodes 35 times, at quality 98, 96, … 30, and keeps the encoding whose size is nearest
    // 107,000 bytes.
    for (int q = 98; q >= 30; q -= 2) {
        QByteArray bytes;
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "JPEG", q);
        // Strict < means that on a tie the earlier, higher-quality encoding stays.
        if (best.isEmpty() || std::abs(bytes.size() - 107000) < std::abs(best.size() - 107000))
            best = bytes;
    }
    return best;
}

// A failed spawn returns the defaults; status stays -1 also when the child does not exit normally.
struct ChildRun {
    double seconds = 0;
    long maxRssKb = 0;
    int status = -1;
};

ChildRun RunChild(const QStringList &args)
{
    // storage owns the encoded argument bytes for the whole spawn, because argv holds only raw
    // pointers into them.
    std::vector<QByteArray> storage;
    for (const QString &a : args)
        storage.push_back(QFile::encodeName(a));
    std::vector<char *> argv;
    for (QByteArray &s : storage)
        argv.push_back(s.data());
    // posix_spawn needs a null-terminated argv.
    argv.push_back(nullptr);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    ChildRun r;
    // posix_spawn does not search PATH, so argv[0] must be a usable path to the tool.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return r;
    int status = 0;
    rusage use{};
    // Blocks until this child ends and fills use with that child's usage only. On Linux ru_maxrss
    // is in kilobytes, hence the / 1024 for MB below.
    wait4(pid, &status, 0, &use);
    r.seconds = clock.nsecsElapsed() / 1e9;
    r.maxRssKb = use.ru_maxrss;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The reference: each item file read and written to one output file in
// order, its bytes also compressed by zlib level 6, on two threads.
double CatPlusZlib(const std::vector<QString> &files, const QString &out)
{
    QElapsedTimer clock;
    clock.start();
    QFile o(out);
    o.open(QIODevice::WriteOnly);
    // Shared work counter: next++ hands each index to exactly one of the two workers.
    std::atomic<size_t> next{0};
    std::vector<QByteArray> done(files.size());
    // One flag per file. The writer waits on them in index order, so output keeps manifest order
    // even though the workers finish out of order.
    std::vector<std::atomic<bool>> ready(files.size());
    auto work = [&] {
        for (size_t i; (i = next++) < files.size();) {
            QFile f(files[i]);
            f.open(QIODevice::ReadOnly);
            const QByteArray in = f.readAll();
            // compressBound is the worst-case output size, so one compress2 call always fits; the
            // resize below trims to the real length.
            uLongf size = compressBound(uLong(in.size()));
            QByteArray z(qsizetype(size), '\0');
            compress2(reinterpret_cast<Bytef *>(z.data()), &size, reinterpret_cast<const Bytef *>(in.constData()),
                      uLong(in.size()), 6);
            z.resize(qsizetype(size));
            done[i] = std::move(z);
            // Set only after done[i] is stored; the atomic store makes that buffer visible to the
            // writer once it sees true.
            ready[i] = true;
        }
    };
    std::thread a(work), b(work);
    for (size_t i = 0; i < files.size(); ++i) {
        while (!ready[i])
            std::this_thread::yield();
        o.write(done[i]);
        // Frees each compressed buffer once it is written, so finished results do not pile up.
        done[i].clear();
    }
    a.join();
    b.join();
    o.close();
    return clock.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int items = 5000;
    // indexOf gives -1 when the flag is absent; n > 0 skips the program name, and n + 1 < size
    // needs a value after it. A non-number value gives 0 items.
    const int n = int(args.indexOf("--items"));
    if (n > 0 && n + 1 < args.size())
        items = args[n + 1].toInt();
    const bool distinct = args.contains("--distinct");
    const QString bin = QCoreApplication::applicationDirPath();
    // Both paths are relative to the bench binary's own folder, so the build tree layout must
    // hold.
    const QString pack = QDir(bin).filePath("../tools/glimmerbox-pack");
    const QString engine = QDir(bin).filePath("../app/glimmerbox-engine");
    if (!QFile::exists(pack) || !QFile::exists(engine)) {
        std::fprintf(stderr, "build glimmerbox-pack and glimmerbox-engine first\n");
        return 1;
    }
    QTemporaryDir dir;
    const QByteArray jpeg = SampleJpeg();
    std::vector<QString> files;
    QByteArray manifest = "{\"name\": \"Large\", \"items\": [";
    for (int i = 0; i < items; ++i) {
        // Without --distinct only p0.jpg is written and every entry names it; with it, p0.jpg …
        // p4999.jpg are each written.
        const QString name = distinct || i == 0 ? QStringLiteral("p%1.jpg").arg(i) : QStringLiteral("p0.jpg");
        if (distinct || i == 0) {
            QFile f(dir.filePath(name));
            f.open(QIODevice::WriteOnly);
            f.write(jpeg);
        }
        files.push_back(dir.filePath(name));
        // For two shared items this yields {"name": "Large", "items": [{"file": "p0.jpg"},
        // {"file": "p0.jpg"}]}.
        manifest += (i ? ", " : "") + QByteArray("{\"file\": \"") + name.toUtf8() + "\"}";
    }
    manifest += "]}";
    QFile m(dir.filePath("m.json"));
    m.open(QIODevice::WriteOnly);
    m.write(manifest);
    m.close();

    // E.g. 107,000 bytes × 5,000 items prints 535.0 MB.
    std::printf("%d items of one %.1f KB JPEG%s, %.1f MB of item data\n", items, jpeg.size() / 1000.0,
                distinct ? " (each its own copy)" : " (the same file)", double(jpeg.size()) * items / 1e6);
    const double ref = CatPlusZlib(files, dir.filePath("reference.bin"));
    const qint64 refSize = QFileInfo(dir.filePath("reference.bin")).size();
    // The reference output is removed before the tool runs, so the two never take disk space at
    // once.
    QFile::remove(dir.filePath("reference.bin"));
    // The tool's own path goes first, as the child's argv[0].
    const ChildRun run = RunChild({pack, dir.filePath("m.json"), dir.filePath("large.scr"), "--engine", engine});
    const qint64 saverSize = QFileInfo(dir.filePath("large.scr")).size();
    std::printf("reference, cat + zlib -6 on 2 threads: %6.2f s  (%.1f MB written)\n", ref, refSize / 1e6);
    std::printf("glimmerbox-pack:                       %6.2f s  = %.2fx the reference (aim: within 1.5x)\n",
                run.seconds, run.seconds / ref);
    std::printf("glimmerbox-pack peak memory:           %6.1f MB (aim: under 300 MB)\n", run.maxRssKb / 1024.0);
    std::printf("saver: %.1f MB, exit status %d\n", saverSize / 1e6, run.status);
    if (args.contains("--keep"))
        dir.setAutoRemove(false), std::printf("kept %s\n", qPrintable(dir.path()));
    // The bench fails whenever the tool's exit status is not 0, including when the spawn fails.
    return run.status == 0 ? 0 : 1;
}
