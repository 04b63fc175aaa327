// glimmerbox-pack: builds a saver from a manifest, or dumps one.
// See docs/manifest.md for the manifest, or run it with --help.
#include "package/engine_copy.h"
#include "package/manifest.h"
#include "package/reader.h"
#include "package/records.h"
#include "package/source.h"
#include "package/unpack.h"
#include "platform/ansi.h"
#include "platform/folders.h"
#include "tools/picture_check.h"
#include "tools/source_check.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QXmlStreamWriter>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// Printed to standard output for --help or -h, and to standard error with exit code 2 by Usage for
// a wrong command line.
const char kHelp[] = R"(usage: glimmerbox-pack MANIFEST.json OUTPUT [--engine ENGINE] [--keep-going]
       glimmerbox-pack --from-folder FOLDER OUTPUT [--seconds N] [--effects LIST]
                       [--captions] [--save-manifest FILE] [--engine ENGINE]
       glimmerbox-pack --dump SAVER
       glimmerbox-pack --unpack SAVER FOLDER
       glimmerbox-pack --convert IN OUT [--engine ENGINE]
       glimmerbox-pack --hack-xml SAVER
       glimmerbox-pack --feed FILE-OR-URL
       glimmerbox-pack --updates FILE-OR-URL
       glimmerbox-pack --help | --version

Builds the screen saver OUTPUT: a stripped copy of the Glimmerbox engine with
the package that MANIFEST.json describes appended to it.

  --engine ENGINE     the engine to copy (default: the glimmerbox-engine built
                      next to this tool); it must be a Glimmerbox engine
  --keep-going        a picture that does not decode is left out with a
                      warning instead of stopping the build
  --no-picture-check  store pictures without decoding them first (for testing
                      how the engine copes with broken ones)
  --from-folder FOLDER  a saver of FOLDER's pictures and videos (sorted by
                      name) with its sounds as music: pictures fitted to the
                      screen and moving, two-second transitions; files of other
                      kinds and pictures that do not decode are listed and left
                      out
    --seconds N       seconds per picture (default 6)
    --effects LIST    transition effects: numbers and ranges ("115,117-120"),
                      "all", or "none" (default: a set of gentle ones)
    --captions        each picture's file name as its caption
    --save-manifest FILE  also write the manifest used, to edit and build again
  --dump SAVER        print a saver's header fields, tables, strings and keys
  --unpack SAVER FOLDER  take SAVER apart into the new FOLDER: its files and
                      FOLDER/saver.json, the manifest that builds it again
  --convert IN OUT    write OUT: this engine followed by the package of the
                      saver IN (made here or elsewhere), copied byte for byte
  --hack-xml SAVER    print the settings description that xscreensaver's
                      settings dialog reads for SAVER run as a hack
                      (SAVER -root); its name is SAVER's file name
  --feed SOURCE       read one news feed (a file, or an http/https address
                      fetched as the engine fetches it) with the engine's
                      parser and print its items as the news box gets them:
                      one JSON object a line with title, link, description
                      (plain text) and date (ISO 8601, UTC)
  --updates SOURCE    the same for an update description: one JSON object a
                      line per command with its attributes as the engine reads
                      them

The manifest is a JSON object; file names are relative to its folder. An
item {"folder": "photos", "captions": "names", ...fields} stands for every
file of that folder, as --from-folder reads it:

  {"name": "My Saver",
   "header": {"DefSeconds": 5, "DefEffectSpeed": 4, "LogoPosition": 4},
   "strings": {"about": "About text", "effects": "all"},
   "logo": "logo.png",
   "items": [{"file": "a.jpg", "LabelCaption": "Hello", "LabelPosition": 3},
             {"file": "b.png"}]}

Every field, its type, range and default, and every code are in the manual,
/usr/share/doc/glimmerbox/manifest.md (docs/manifest.md in the sources). The output is never one of the inputs; it is written to a
temporary file and renamed into place only when complete.
)";

// Every usage error exits with 2, as against 1 from Die for a failure of the run itself.
int Usage()
{
    std::fputs(kHelp, stderr);
    return 2;
}

// The way out of every failure: thrown to main, so that what the run made
// (its temporary folder with the stripped engine, an unfinished output) is
// removed on the way, which exit() would skip.
struct TExit {
    // status becomes main's return value: 1 from Die, 2 when FolderArguments throws the result of
    // Usage.
    int status;
};

// Throws instead of returning, so every local on the call chain is destroyed before main returns;
// a QSaveFile destroyed without commit discards its temporary file. Only main catches TExit.
[[noreturn]] void Die(const QString &message)
{
    std::fprintf(stderr, "glimmerbox-pack: %s\n", qPrintable(message));
    throw TExit{1};
}

// The run's private temporary folder (run-PID-XXXXXX, see GetTempFolder):
// removed when main returns, on SIGINT, SIGTERM and SIGHUP here, and after
// SIGKILL by the next Glimmerbox program that makes one.
char scratchEngine[4096];
// Fixed buffers rather than QStrings, because the signal handler may only read plain memory and
// call async-signal-safe functions; an empty first byte means nothing is registered for removal.
char scratchFolder[4096];

void OnStopSignal(int sig)
{
    // The engine copy is unlinked before rmdir, which removes only an empty folder; then the
    // default action is restored and the signal raised again, so the process ends by that signal
    // and its parent sees that status.
    if (scratchEngine[0])
        ::unlink(scratchEngine);
    if (scratchFolder[0])
        ::rmdir(scratchFolder);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

QString Scratch()
{
    // An empty result from gb::GetTempFolder ends the run before anything is built.
    const QString folder = gb::GetTempFolder();
    if (folder.isEmpty())
        Die(QStringLiteral("cannot make a temporary folder (in $XDG_RUNTIME_DIR, ~/.cache or %1)")
                .arg(QDir::tempPath()));
    const QByteArray dir = QFile::encodeName(QDir::cleanPath(folder));
    const QByteArray engine = QFile::encodeName(QDir(folder).filePath(QStringLiteral("engine")));
    // Both paths are copied with their terminating zero only when the engine path, the longer one,
    // fits the 4096-byte buffer; otherwise no handlers are installed and the folder is left to the
    // removal when main returns.
    if (size_t(engine.size()) < sizeof scratchEngine) {
        std::memcpy(scratchFolder, dir.constData(), size_t(dir.size()) + 1);
        std::memcpy(scratchEngine, engine.constData(), size_t(engine.size()) + 1);
        struct sigaction sa{};
        sa.sa_handler = OnStopSignal;
        sigemptyset(&sa.sa_mask);
        for (const int sig : {SIGINT, SIGTERM, SIGHUP})
            ::sigaction(sig, &sa, nullptr);
    }
    return folder;
}

QString Stripped(const QString &engine)
{
    QString warning;
    // The scratch folder is made here and handed to gb::StrippedEngine; the returned path is the
    // engine the output is built on, and a warning from stripping is printed without stopping the
    // run.
    const QString out = gb::StrippedEngine(engine, Scratch(), &warning);
    if (!warning.isEmpty())
        std::fprintf(stderr, "glimmerbox-pack: warning: %s\n", qPrintable(warning));
    return out;
}

// Refuses an output that is the manifest, an input or the engine, under any
// name (links followed, hard links by their inode): building would replace it.
void CheckOutput(const QString &output, const QStringList &inputs, const QString &engine)
{
    // inputs[0] is reported as the manifest and every later entry as an input file; gb::SameFile
    // decides sameness, so another spelling or link of the same file is refused too.
    for (int i = 0; i < inputs.size(); ++i)
        if (gb::SameFile(output, inputs[i]))
            Die(QStringLiteral("the output %1 is %2 \"%3\"; building would replace it, choose another output")
                    .arg(output, i == 0 ? QStringLiteral("the manifest") : QStringLiteral("the input file"),
                         inputs[i]));
    if (gb::SameFile(output, engine))
        Die(QStringLiteral("the output %1 is the engine \"%2\"; choose another output").arg(output, engine));
}

// Each picture that does not decode is reported in the builder's words; Qt's
// readers would print their own lines first, as messages and, for PNG,
// through libpng straight to standard error. While the check runs nothing
// else does, so both are silenced for that time.
class TQuietDecoders {
public:
    TQuietDecoders()
    {
        // stderr is flushed first so text already buffered reaches the real stream and not
        // /dev/null; the old descriptor is kept in saved_ for the destructor.
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        // If dup or open fails, standard error stays as it is and only Qt's messages are silenced.
        if (saved_ >= 0 && null >= 0)
            ::dup2(null, STDERR_FILENO);
        if (null >= 0)
            ::close(null);
        // The no-op handler drops Qt's messages; the previous handler is kept so the destructor
        // can put it back.
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    }
    ~TQuietDecoders()
    {
        // Undone in reverse: the handler first, then a flush so text written during the check
        // still goes to /dev/null, then the saved descriptor back on standard error.
        qInstallMessageHandler(previous_);
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }
    // Copying is deleted because two objects would restore and close the same saved descriptor.
    TQuietDecoders(const TQuietDecoders &) = delete;
    TQuietDecoders &operator=(const TQuietDecoders &) = delete;

private:
    int saved_ = -1;
    QtMessageHandler previous_ = nullptr;
};

// "file n of N, x MB written" on one line of a terminal, a few times a second.
class TProgress {
public:
    explicit TProgress(bool shown) : shown_(shown) {}
    void operator()(const gb::TWriteProgress &p)
    {
        if (!shown_)
            return;
        const auto now = std::chrono::steady_clock::now();
        // Updates come at most every 100 ms, but the last one, where blocksDone reaches
        // blocksTotal, is always drawn; last_ starts at the clock's epoch, so the first update is
        // drawn too.
        if (p.blocksDone < p.blocksTotal && now - last_ < std::chrono::milliseconds(100))
            return;
        last_ = now;
        // The carriage return makes each update overwrite the previous one on the same line; MB
        // here are millions of bytes, so 2500000 bytes show as 2.5 MB.
        std::fprintf(stderr, "\rglimmerbox-pack: file %zu of %zu, %.1f MB written ", p.blocksDone, p.blocksTotal,
                     double(p.bytesWritten) / 1e6);
        std::fflush(stderr);
        drawn_ = true;
    }
    void end()
    {
        // The newline follows only something drawn, so nothing is added when standard error is not
        // a terminal.
        if (drawn_)
            std::fputc('\n', stderr);
        drawn_ = false;
    }

private:
    bool shown_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_{};
};

// OUT = engine + the last PackageSize bytes of IN (package and trailer). The
// package's offsets count from its own start, so it needs no re-encoding;
// nothing of IN's engine part is kept.
int Convert(const QString &input, const QString &output, const QString &engine)
{
    // The header is read in a scope of its own so that source is closed before the file is opened
    // again for copying.
    gb::TPackageHeader header;
    int64_t inSize = 0;
    {
        gb::TFileSource src(input);
        if (!src.isOpen())
            Die(QStringLiteral("cannot read \"%1\": %2").arg(input, src.errorString()));
        inSize = src.size();
        if (!gb::ReadHeaderOnly(src, header))
            Die(QStringLiteral("\"%1\" carries no saver package (no signature at its end)").arg(input));
    }
    // This check bounds the seek below: a PackageSize of 1200000 in a file of 5000000 bytes starts
    // the copy at byte 3800000, while a size under the trailer or over the file is refused before
    // anything is written.
    if (header.PackageSize < gb::kTrailerSize || header.PackageSize > inSize)
        Die(QStringLiteral("\"%1\": the package size %2 does not fit the file of %3 bytes")
                .arg(input)
                .arg(header.PackageSize)
                .arg(inSize));
    if (!QFileInfo(engine).isFile())
        Die(QStringLiteral("no engine at \"%1\" (give one with --engine)").arg(engine));
    if (!gb::IsEngine(engine))
        Die(QStringLiteral("\"%1\" is not a Glimmerbox engine (it lacks the engine's marker)").arg(engine));
    // input goes second in the list, so a clash with it is reported as the input file.
    CheckOutput(output, {QString(), input}, engine);

    QFile host, in;
    QString why;
    // The stripped engine is made only after every check has passed.
    const QString hostPath = Stripped(engine);
    if (!gb::OpenRegularFile(host, hostPath, &why))
        Die(QStringLiteral("cannot read the engine \"%1\": %2").arg(hostPath, why));
    // why is empty when the file opened and only the seek failed, so the file's own error is shown
    // then.
    if (!gb::OpenRegularFile(in, input, &why) || !in.seek(inSize - header.PackageSize))
        Die(QStringLiteral("cannot read \"%1\": %2").arg(input, why.isEmpty() ? in.errorString() : why));
    QSaveFile out(output);
    if (!out.open(QIODevice::WriteOnly))
        Die(QStringLiteral("cannot write \"%1\": %2").arg(output, out.errorString()));
    // Copies count bytes in chunks of at most 1 MiB; an empty read before count reaches 0 means a
    // read error or a file shorter than expected, and either ends the run.
    auto copy = [&](QFile &from, int64_t count) {
        while (count > 0) {
            const QByteArray chunk = from.read(std::min<int64_t>(count, 1 << 20));
            if (chunk.isEmpty())
                Die(QStringLiteral("cannot read \"%1\": %2").arg(from.fileName(), from.errorString()));
            // errno is cleared before the write, so the value read after a short write belongs to
            // that write when gb::WriteErrorString gets it.
            errno = 0;
            if (out.write(chunk) != chunk.size()) {
                const int e = errno;
                Die(QStringLiteral("cannot write \"%1\": %2").arg(output, gb::WriteErrorString(out, e)));
            }
            count -= chunk.size();
        }
    };
    // The whole stripped engine first, then exactly PackageSize bytes from the seek position, so
    // the package and its trailer end the output as they ended IN.
    copy(host, host.size());
    copy(in, header.PackageSize);
    if (!out.commit())
        Die(QStringLiteral("cannot write \"%1\": %2").arg(output, out.errorString()));
    // The execute bits are added to whatever permissions the committed file has, so OUT runs
    // directly as a saver.
    QFile::setPermissions(output, QFile::permissions(output) | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                      QFileDevice::ExeOther);
    std::printf("wrote %s: the engine and the package of %s (%d bytes)\n", qPrintable(output), qPrintable(input),
                header.PackageSize);
    return 0;
}

// The hacks/config description of a saver run as an xscreensaver hack: the
// main settings as the options the hosted run understands, the package's
// defaults as the defaults (an option at its default is not passed, so the
// saver's own settings apply then).
int HackXml(const QString &saver)
{
    // Only the configuration part of the package is read, enough for the header defaults and
    // strings used below.
    gb::TPackage pkg;
    QString why;
    if (!gb::ReadPackageFile(saver, gb::TReadScope::Configuration, pkg, &why))
        Die(QStringLiteral("%1 is not a readable saver: %2").arg(saver, why));
    const gb::TPackageHeader &h = pkg.header;
    QString xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("screensaver"));
    w.writeAttribute(QStringLiteral("name"), QFileInfo(saver).fileName());
    // The label is the saver's own name from the package, or the file name without its last suffix
    // when that string is empty.
    QString label = gb::FromAnsi(pkg.strings[gb::SlotSaverName]);
    w.writeAttribute(QStringLiteral("_label"), label.isEmpty() ? QFileInfo(saver).completeBaseName() : label);
    w.writeEmptyElement(QStringLiteral("command"));
    w.writeAttribute(QStringLiteral("arg"), QStringLiteral("-root"));
    // Each slider passes "-ID value"; its default is the package's value clamped to the slider's
    // range, so a DefSeconds of 0 shows as 1 and one of 5000 as 1000.
    auto number = [&](const char *id, const char *label, const char *low, const char *high, int lo, int hi,
                      int def) {
        w.writeEmptyElement(QStringLiteral("number"));
        w.writeAttribute(QStringLiteral("id"), QLatin1String(id));
        w.writeAttribute(QStringLiteral("type"), QStringLiteral("slider"));
        w.writeAttribute(QStringLiteral("arg"), QStringLiteral("-%1 %").arg(QLatin1String(id)));
        w.writeAttribute(QStringLiteral("_label"), QLatin1String(label));
        w.writeAttribute(QStringLiteral("_low-label"), QLatin1String(low));
        w.writeAttribute(QStringLiteral("_high-label"), QLatin1String(high));
        w.writeAttribute(QStringLiteral("low"), QString::number(lo));
        w.writeAttribute(QStringLiteral("high"), QString::number(hi));
        w.writeAttribute(QStringLiteral("default"), QString::number(std::clamp(def, lo, hi)));
    };
    number("seconds", "Seconds per picture", "1 second", "1000 seconds", 1, 1000, h.DefSeconds);
    number("speed", "Transition speed", "Smooth", "Fast", 1, 10, h.DefEffectSpeed);
    w.writeStartElement(QStringLiteral("select"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("order"));
    const char *orders[] = {"Pictures in order", "Pictures at random", "Pictures shuffled"};
    for (int i = 0; i < 3; ++i) {
        w.writeEmptyElement(QStringLiteral("option"));
        w.writeAttribute(QStringLiteral("id"), QStringLiteral("order%1").arg(i));
        w.writeAttribute(QStringLiteral("_label"), QLatin1String(orders[i]));
        // The option matching the package's display order passes nothing, so the saver's own order
        // applies; with DefDisplayOrder 1 only order0 and order2 carry -order, and a value outside
        // 0 to 2 leaves every option with its argument.
        if (i != h.DefDisplayOrder)
            w.writeAttribute(QStringLiteral("arg-set"), QStringLiteral("-order %1").arg(i));
    }
    w.writeEndElement();
    // The saver's own effect choice, every effect, or plain cuts.
    w.writeStartElement(QStringLiteral("select"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("effects"));
    const char *effects[][2] = {{"The saver's transition effects", nullptr},
                                {"All transition effects", "-effects all"},
                                {"No transition effects", "-effects none"}};
    for (const auto &e : effects) {
        w.writeEmptyElement(QStringLiteral("option"));
        // &e - effects is the row's index, giving the ids effects0 to effects2; the first row has
        // no argument, so choosing it leaves the saver's own effect choice.
        w.writeAttribute(QStringLiteral("id"), QStringLiteral("effects%1").arg(&e - effects));
        w.writeAttribute(QStringLiteral("_label"), QLatin1String(e[0]));
        if (e[1])
            w.writeAttribute(QStringLiteral("arg-set"), QLatin1String(e[1]));
    }
    w.writeEndElement();
    w.writeEmptyElement(QStringLiteral("boolean"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("mute"));
    w.writeAttribute(QStringLiteral("_label"), QStringLiteral("Mute"));
    // With DefMute set the box is ticked by default and unticking passes -no-mute; otherwise it is
    // unticked and ticking passes -mute.
    w.writeAttribute(h.DefMute ? QStringLiteral("arg-unset") : QStringLiteral("arg-set"),
                     h.DefMute ? QStringLiteral("-no-mute") : QStringLiteral("-mute"));
    // An empty or blank about text is replaced by a fixed description.
    QString about = gb::FromAnsi(pkg.strings[gb::SlotAboutText]).trimmed();
    w.writeTextElement(QStringLiteral("_description"),
                       about.isEmpty() ? QStringLiteral("A Glimmerbox screen saver.") : about);
    w.writeEndElement();
    w.writeEndDocument();
    std::fputs(xml.toUtf8().constData(), stdout);
    return 0;
}

// "115,117-120", "all" or "none" as the manifest's effect list; an
// undefined value for text that is none of these.
QJsonValue EffectsArgument(const QString &text)
{
    // "none" gives an empty array, while "all" stays the string.
    if (text == QLatin1String("all"))
        return QStringLiteral("all");
    QJsonArray list;
    if (text == QLatin1String("none"))
        return list;
    // Each comma-separated part is one number or a from-to range within 1 to 120: "115,117-120"
    // gives [115, 117, 118, 119, 120]. An empty part, "0", "121", "3-1" or "1-2-3" makes the whole
    // value undefined, and a number given twice is listed twice.
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QStringList ends = part.trimmed().split(QLatin1Char('-'));
        bool ok1 = false, ok2 = false;
        const int from = ends.value(0).toInt(&ok1), to = ends.size() == 2 ? ends[1].toInt(&ok2) : from;
        if (!ok1 || (ends.size() == 2 && !ok2) || ends.size() > 2 || from < 1 || to > 120 || from > to)
            return QJsonValue(QJsonValue::Undefined);
        for (int e = from; e <= to; ++e)
            list.append(e);
    }
    return list;
}

// Takes "--name VALUE" out of args; false when the value is missing.
bool TakeOption(QStringList &args, const char *name, QString &value)
{
    // Only the first occurrence is taken; when the option is absent value is left untouched and
    // the result is still true, and the option as the last argument gives false.
    const int at = int(args.indexOf(QLatin1String(name)));
    if (at < 0)
        return true;
    if (at + 1 >= args.size())
        return false;
    value = args[at + 1];
    args.remove(at, 2);
    return true;
}

// The manifest of --from-folder FOLDER [--seconds N] [--effects LIST]
// [--captions]; args keeps FOLDER and OUTPUT. Exits with usage on a bad option.
QJsonObject FolderArguments(QStringList &args, QString &saveManifest)
{
    gb::TFolderShow show;
    QString seconds, effects;
    // Options are taken out before the positional check, so they may stand anywhere after
    // --from-folder; a missing value throws the usage exit 2.
    if (!TakeOption(args, "--seconds", seconds) || !TakeOption(args, "--effects", effects) ||
        !TakeOption(args, "--save-manifest", saveManifest))
        throw TExit{Usage()};
    // removeAll also takes out a repeated --captions.
    show.captions = args.removeAll(QLatin1String("--captions")) > 0;
    if (!seconds.isEmpty()) {
        bool ok = false;
        // "0", "1001" or "6.5" all end the run here.
        show.seconds = seconds.toInt(&ok);
        if (!ok || show.seconds < 1 || show.seconds > 1000)
            Die(QStringLiteral("--seconds: \"%1\" is not a whole number from 1 to 1000").arg(seconds));
    }
    if (!effects.isEmpty()) {
        show.effects = EffectsArgument(effects);
        if (show.effects.isUndefined())
            Die(QStringLiteral("--effects: \"%1\" is not a list of effect numbers 1 to 120 (\"1,5,110-115\"), "
                               "\"all\" or \"none\"")
                    .arg(effects));
    }
    // Main has already taken out --engine, --keep-going and --no-picture-check, so after
    // --from-folder only FOLDER and OUTPUT may remain, neither starting with --.
    args.removeFirst(); // --from-folder
    if (args.size() != 2 || args[0].startsWith(QLatin1String("--")) || args[1].startsWith(QLatin1String("--")))
        throw TExit{Usage()};
    show.folder = args[0];
    if (!QFileInfo(show.folder).isDir())
        Die(QStringLiteral("no folder \"%1\"").arg(show.folder));
    return gb::FolderManifest(show);
}

// Writes the manifest a folder build used, its folder named relative to the
// manifest's place, so that it builds the same saver from there.
void SaveManifest(QJsonObject root, const QString &folder, const QString &path)
{
    // root is a copy; only the first item's folder is rewritten, relative to the folder the
    // manifest is saved in, so a manifest saved at out/show.json for the folder pics names
    // "../pics".
    QJsonArray items = root.value(QLatin1String("items")).toArray();
    QJsonObject entry = items.at(0).toObject();
    QString relative = QFileInfo(path).absoluteDir().relativeFilePath(QFileInfo(folder).absoluteFilePath());
    // An empty relative path, meaning the manifest's own folder, is written as ".".
    entry.insert(QLatin1String("folder"), relative.isEmpty() ? QStringLiteral(".") : relative);
    items.replace(0, entry);
    root.insert(QLatin1String("items"), items);
    QSaveFile out(path);
    // Written through QSaveFile, so a failed write leaves any existing file untouched.
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(root).toJson()) < 0 || !out.commit())
        Die(QStringLiteral("cannot write \"%1\": %2").arg(path, out.errorString()));
}

int Main(int argc, char **argv)
{
    // The feed check turns descriptions into text as the news box lays them
    // out, which takes QtGui's fonts; it opens no window, so it needs no display.
    const bool feedCheck = argc == 3 && std::strcmp(argv[1], "--feed") == 0;
    if (feedCheck)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // One unique_ptr typed as QCoreApplication holds either kind of application until Main
    // returns.
    const std::unique_ptr<QCoreApplication> app = feedCheck ? std::make_unique<QGuiApplication>(argc, argv)
                                                            : std::make_unique<QCoreApplication>(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    // --version counts only alone, while --help or -h anywhere wins over every other argument.
    if (args == QStringList{QStringLiteral("--version")}) {
        std::printf("glimmerbox-pack %s\n", GB_VERSION);
        return 0;
    }
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    // The read-only modes match on their exact argument count before --engine is looked for, so
    // they take no --engine; a wrong count falls through to the build paths and ends in usage
    // there.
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
    if (args.size() == 3 && args[0] == QLatin1String("--unpack")) {
        QString manifest, error;
        if (!gb::UnpackSaver(args[1], args[2], &manifest, &error))
            Die(error);
        std::printf("wrote %s\n", qPrintable(manifest));
        return 0;
    }
    if (args.size() == 2 && args[0] == QLatin1String("--hack-xml"))
        return HackXml(args[1]);
    if (args.size() == 2 && args[0] == QLatin1String("--feed"))
        return gb::CheckFeed(args[1]);
    if (args.size() == 2 && args[0] == QLatin1String("--updates"))
        return gb::CheckUpdates(args[1]);
    // The default engine is the one gb::EngineBeside finds in this program's folder; the first
    // --engine VALUE replaces it and is removed from args, and --engine as the last argument is a
    // usage error.
    QString engine = gb::EngineBeside(QCoreApplication::applicationDirPath());
    const int e = int(args.indexOf(QLatin1String("--engine")));
    if (e >= 0) {
        if (e + 1 >= args.size())
            return Usage();
        engine = args[e + 1];
        args.remove(e, 2);
    }
    // --convert takes exactly IN and OUT once --engine has been removed, so --engine may stand
    // anywhere on its line.
    if (args.value(0) == QLatin1String("--convert")) {
        if (args.size() != 3)
            return Usage();
        return Convert(args[1], args[2], engine);
    }
    const bool keepGoing = args.removeAll(QLatin1String("--keep-going")) > 0;
    // checkPictures is true when --no-picture-check is absent; both flags are removed so they do
    // not count as positional arguments below.
    const bool checkPictures = args.removeAll(QLatin1String("--no-picture-check")) == 0;
    gb::TPackageContent content;
    gb::TManifestInfo info;
    QString error, output;
    if (args.value(0) == QLatin1String("--from-folder")) {
        QString saveManifest;
        // FolderArguments leaves args as exactly FOLDER and OUTPUT.
        const QJsonObject root = FolderArguments(args, saveManifest);
        output = args[1];
        if (!gb::LoadManifestObject(root, args[0], content, &error, &info))
            Die(error);
        if (!saveManifest.isEmpty()) {
            // The saved manifest is checked against the inputs and the engine and written before
            // the saver is built, so it exists even when the build fails later.
            CheckOutput(saveManifest, info.inputFiles, engine);
            SaveManifest(root, args[0], saveManifest);
        }
    } else {
        if (args.size() != 2 || args[0].startsWith(QLatin1String("--")) || args[1].startsWith(QLatin1String("--")))
            return Usage();
        output = args[1];
        if (!gb::LoadManifest(args[0], content, &error, &info))
            Die(error);
    }
    // Skip messages about the output itself begin with its absolute, cleaned path in quotes
    // followed by a colon, and that prefix is how they are recognised and dropped.
    const QString outputNamed = QStringLiteral("\"%1\":").arg(QDir::cleanPath(QFileInfo(output).absoluteFilePath()));
    for (const QString &skipped : info.skipped)
        if (!skipped.startsWith(outputNamed)) // an earlier build of this saver in its own folder
            std::fprintf(stderr, "glimmerbox-pack: skipped %s\n", qPrintable(skipped));
    if (!QFileInfo(engine).isFile())
        Die(QStringLiteral("no engine at \"%1\" (give one with --engine)").arg(engine));
    if (!gb::IsEngine(engine))
        Die(QStringLiteral("\"%1\" is not a Glimmerbox engine (it lacks the engine's marker)").arg(engine));
    // The output check runs after loading because info.inputFiles lists every file the manifest
    // brings in.
    CheckOutput(output, info.inputFiles, engine);

    // Decoding runs with standard error and Qt's messages silenced, and the scope closes before
    // any fault is printed, so the reports below are seen.
    if (checkPictures) {
        std::vector<gb::TPictureFault> faults;
        {
            const TQuietDecoders quiet;
            faults = gb::CheckPictures(info.pictures);
        }
        // A folder's pictures were not chosen one by one: one that does not
        // decode is left out like any other file the show cannot use.
        int fatal = 0;
        // A fault is fatal only for a picture the manifest names one by one, and only without
        // --keep-going: two broken folder pictures and one broken named picture without
        // --keep-going give fatal 1, and the run ends after all three are reported.
        for (const gb::TPictureFault &f : faults) {
            const bool leftOut = keepGoing || f.picture.fromFolder;
            fatal += leftOut ? 0 : 1;
            if (f.picture.fromFolder)
                std::fprintf(stderr, "glimmerbox-pack: skipped \"%s\": does not decode: %s\n",
                             qPrintable(f.picture.path), qPrintable(f.reason));
            else
                std::fprintf(stderr, "glimmerbox-pack: %s%s: \"%s\" does not decode: %s%s\n",
                             leftOut ? "warning: " : "", qPrintable(f.picture.where), qPrintable(f.picture.path),
                             qPrintable(f.reason), leftOut ? " (left out)" : "");
        }
        if (fatal > 0)
            Die(QStringLiteral("%1 picture(s) do not decode; fix them, or leave them out with --keep-going").arg(fatal));
        // When nothing is fatal, every faulty picture, from a folder or named, is left out of the
        // content.
        std::vector<gb::TManifestPicture> broken;
        for (const gb::TPictureFault &f : faults)
            broken.push_back(f.picture);
        gb::LeaveOutPictures(content, broken);
    }

    // Warnings about the content come after broken pictures are left out, so they describe what
    // will be written.
    for (const QString &w : gb::ManifestWarnings(content))
        std::fprintf(stderr, "glimmerbox-pack: warning: %s\n", qPrintable(w));

    // The stripped engine is made only now, so a run that fails an earlier check makes no engine
    // copy.
    const QString hostEngine = Stripped(engine);
    // The progress line is drawn only when standard error is a terminal.
    TProgress progress(::isatty(STDERR_FILENO) == 1);
    const bool ok = gb::WriteSaver(hostEngine, content, output, &error, [&](const gb::TWriteProgress &p) { progress(p); });
    // end is called before the result is checked, so an error message starts on a line of its own.
    progress.end();
    if (!ok)
        Die(error);
    std::printf("wrote %s: %zu items, %zu masks, %zu sounds, %zu melodies, %zu named data\n", qPrintable(output),
                content.items.size(), content.masks.size(), content.sounds.size(), content.melodies.size(),
                content.named.size());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Declared outside the try, it is destroyed only after the catch has returned, once every
    // object of Main has been unwound.
    const gb::TTempFolderCleanup tempFolderCleanup;
    try {
        // Only TExit is caught; the status it carries, 1 from Die or 2 from a usage error, becomes
        // the exit status.
        return Main(argc, argv);
    } catch (const TExit &e) {
        return e.status;
    }
}
