// Package benchmarks: ReadData of a 10,000-item package, and extraction of a
// 200 MB item (plain and zlib) next to a plain file copy and a raw inflate of
// the same bytes, all measured in the same run.
#include "app/readdata.h"
#include "package/extract.h"
#include "package/reader.h"
#include "package/writer.h"
#include "platform/registry.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <random>
#include <zlib.h>

namespace {

// 209,715,200 bytes.
constexpr int64_t kBigSize = 200LL * 1024 * 1024;

// Built once; its QTemporaryDir holds every file for the whole run.
struct Fixture {
    QTemporaryDir dir;
    QString manyItems;  // saver with 10,000 items
    QString bigPlain;   // saver with one 200 MB plain item
    QString bigZlib;    // saver with one 200 MB compressed item
    QString rawFile;    // the 200 MB item bytes alone
    QByteArray packed;  // the zlib stream of those bytes
    // Read once in the constructor, so the extraction benchmarks do not time parsing.
    gb::TPackage plainPkg, zlibPkg;

    Fixture()
    {
        gb::TPackageContent many;
        many.strings[gb::SlotSaverName] = "Bench";
        for (int i = 0; i < 10000; ++i) {
            gb::TPackItem item;
            item.record.Ext = ".jpg";
            item.record.LabelCaption = "Caption " + QByteArray::number(i);
            // Sixteen bytes of char(i), which wraps every 256 items, stored uncompressed.
            item.block = {QByteArray(16, char(i)), false};
            many.items.push_back(item);
        }
        manyItems = Write("many.scr", many);

        // Photo-like bytes: smooth ramps with noise, so zlib has work to do
        // but the data does not collapse to nothing.
        QByteArray big(kBigSize, '\0');
        // The fixed seed gives identical bytes on every run.
        std::mt19937 rng(42);
        auto *p = reinterpret_cast<uint8_t *>(big.data());
        for (int64_t i = 0; i < kBigSize; ++i)
            p[i] = uint8_t((i / 4096 + (i % 4096) / 16) + (rng() & 15));
        QFile raw(dir.filePath("raw.bin"));
        raw.open(QIODevice::WriteOnly);
        raw.write(big);
        raw.close();
        rawFile = raw.fileName();

        gb::TPackageContent one;
        one.strings[gb::SlotSaverName] = "Big";
        gb::TPackItem item;
        item.record.Ext = ".avi";
        item.block = {big, false};
        one.items = {item};
        bigPlain = Write("plain.scr", one);
        // The same content again, this time with the item compressed.
        one.items[0].block.compress = true;
        bigZlib = Write("zlib.scr", one);
        gb::ReadPackageFile(bigPlain, gb::TReadScope::FullScreen, plainPkg);
        gb::ReadPackageFile(bigZlib, gb::TReadScope::FullScreen, zlibPkg);
        QFile z(bigZlib);
        z.open(QIODevice::ReadOnly);
        // packageStart plus the item's DataOffset is the file position of the zlib stream, which
        // is read whole as the raw-inflate input.
        z.seek(zlibPkg.packageStart + zlibPkg.items[0].DataOffset);
        packed = z.read(zlibPkg.items[0].PackedSize);
    }

    QString Write(const QString &name, const gb::TPackageContent &c)
    {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        // One MiB of filler, so the package does not begin at file offset 0.
        f.write(QByteArray(1 << 20, 'E'));
        QString error;
        // The error text is not checked; the path is returned either way.
        gb::WritePackage(c, f, &error);
        return f.fileName();
    }
};

Fixture &Data()
{
    // Function-local static: built on the first call, then shared.
    static Fixture f;
    return f;
}

void BM_ReadPackage10000Items(benchmark::State &state)
{
    for (auto _ : state) {
        gb::TPackage pkg;
        // A fresh package on each iteration, so every read starts empty.
        benchmark::DoNotOptimize(gb::ReadPackageFile(Data().manyItems, gb::TReadScope::FullScreen, pkg));
    }
}
BENCHMARK(BM_ReadPackage10000Items)->Unit(benchmark::kMillisecond);

void BM_ReadData10000Items(benchmark::State &state)
{
    // Created once, outside the timed loop.
    gb::TRegistry reg(Data().dir.filePath("store.txt"));
    for (auto _ : state) {
        gb::TSaverData data;
        benchmark::DoNotOptimize(gb::LoadSaverData(Data().manyItems, gb::TReadScope::FullScreen, reg, data, nullptr));
    }
}
BENCHMARK(BM_ReadData10000Items)->Unit(benchmark::kMillisecond);

void BM_ExtractPlain200MB(benchmark::State &state)
{
    const QString out = Data().dir.filePath("out-plain.bin");
    for (auto _ : state)
        gb::ExtractItemToFile(Data().plainPkg, 0, out);
    // Bytes processed is iterations × 200 MiB, so the reported rate is item throughput.
    state.SetBytesProcessed(state.iterations() * kBigSize);
}
// UseRealTime reports wall time, which includes time waiting on disk, not only CPU time.
BENCHMARK(BM_ExtractPlain200MB)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

void BM_ReferenceFileCopy200MB(benchmark::State &state)
{
    const QString out = Data().dir.filePath("out-copy.bin");
    std::vector<char> buffer(524288);
    for (auto _ : state) {
        QFile in(Data().rawFile), dst(out);
        in.open(QIODevice::ReadOnly);
        // Truncate makes each iteration write the file from zero.
        dst.open(QIODevice::WriteOnly | QIODevice::Truncate);
        qint64 n;
        // read returns 0 at end of file and -1 on error, and both end the loop.
        while ((n = in.read(buffer.data(), qint64(buffer.size()))) > 0)
            dst.write(buffer.data(), n);
    }
    state.SetBytesProcessed(state.iterations() * kBigSize);
}
BENCHMARK(BM_ReferenceFileCopy200MB)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

void BM_ExtractZlib200MB(benchmark::State &state)
{
    const QString out = Data().dir.filePath("out-zlib.bin");
    for (auto _ : state)
        gb::ExtractItemToFile(Data().zlibPkg, 0, out);
    state.SetBytesProcessed(state.iterations() * kBigSize);
}
BENCHMARK(BM_ExtractZlib200MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ReferenceRawInflate200MB(benchmark::State &state)
{
    // Allocated once, outside the timing, with exactly the capacity uncompress needs.
    QByteArray out(kBigSize, '\0');
    for (auto _ : state) {
        // Reset on every iteration, because uncompress overwrites it with the length it produced.
        uLongf size = uLongf(kBigSize);
        uncompress(reinterpret_cast<Bytef *>(out.data()), &size,
                   reinterpret_cast<const Bytef *>(Data().packed.constData()), uLong(Data().packed.size()));
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(state.iterations() * kBigSize);
}
BENCHMARK(BM_ReferenceRawInflate200MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Builds the fixture, including its 200 MB files, before any benchmark starts, so the first
    // one does not time it.
    Data();
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
