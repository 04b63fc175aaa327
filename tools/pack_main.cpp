// glimmerbox-pack: builds a saver from a manifest, or dumps one.
//   glimmerbox-pack MANIFEST.json OUTPUT [--engine ENGINE]
//   glimmerbox-pack --dump SAVER
#include "package/manifest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: glimmerbox-pack MANIFEST.json OUTPUT [--engine ENGINE]\n"
                         "       glimmerbox-pack --dump SAVER\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == QLatin1String("--dump")) {
        QString out, error;
        if (!gb::DumpSaver(args[1], out, &error)) {
            std::fprintf(stderr, "glimmerbox-pack: %s is not a readable saver: %s\n", qPrintable(args[1]),
                         qPrintable(error));
            return 1;
        }
        std::fputs(out.toUtf8().constData(), stdout);
        return 0;
    }
    QString engine = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../app/glimmerbox-engine"));
    if (!QFileInfo::exists(engine))
        engine = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("glimmerbox-engine"));
    const int e = int(args.indexOf(QLatin1String("--engine")));
    if (e >= 0) {
        if (e + 1 >= args.size())
            return Usage();
        engine = args[e + 1];
        args.remove(e, 2);
    }
    if (args.size() != 2 || args[0].startsWith(QLatin1String("--")))
        return Usage();
    gb::TPackageContent content;
    QString error;
    if (!gb::LoadManifest(args[0], content, &error)) {
        std::fprintf(stderr, "glimmerbox-pack: %s\n", qPrintable(error));
        return 1;
    }
    if (!gb::WriteSaver(engine, content, args[1], &error)) {
        std::fprintf(stderr, "glimmerbox-pack: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("wrote %s: %zu items, %zu masks, %zu sounds, %zu melodies, %zu named data\n", qPrintable(args[1]),
                content.items.size(), content.masks.size(), content.sounds.size(), content.melodies.size(),
                content.named.size());
    return 0;
}
