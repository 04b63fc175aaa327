// glimmerbox-studio: makes screen savers with pictures, music and texts, and
// opens existing savers for editing.
#include "platform/end_signals.h"
#include "studio/studio_window.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Glimmerbox Studio"));
    QApplication::setOrganizationName(QStringLiteral("Glimmerbox"));
    QApplication::setApplicationVersion(QStringLiteral(GB_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/glimmerbox.svg")));
    // Both translators live until main returns, so they stay installed throughout exec. Ours comes
    // from the ":/i18n" resources as "studio_" plus the locale; Qt's own comes from its installed
    // translations. A failed load leaves that text untranslated.
    QTranslator ours, qt;
    if (ours.load(QLocale(), QStringLiteral("studio"), QStringLiteral("_"), QStringLiteral(":/i18n")))
        QApplication::installTranslator(&ours);
    if (qt.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qt);
    gb::TStudioWindow window;
    // The callback hands the end to window.EndFromOutside.
    gb::EndOnSignals(&window, [&window] { window.EndFromOutside(); });
    // The window comes first: a saver is taken apart behind it, with progress.
    window.show();
    // mid(1) drops the program's name, and only the first remaining argument is used. A ".json"
    // file (in any case) opens as a project, a folder is added as files, and anything else opens
    // as a saver.
    const QStringList args = QApplication::arguments().mid(1);
    if (!args.isEmpty()) {
        const QString file = args.first();
        if (file.endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
            window.OpenProject(file);
        else if (QFileInfo(file).isDir())
            window.AddFiles({file});
        else
            window.OpenSaver(file);
    }
    // Runs the event loop; its return value becomes the exit status.
    return QApplication::exec();
}
