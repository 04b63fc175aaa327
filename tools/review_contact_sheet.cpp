// gb-review-contact-sheet: renders transition effects between two pictures at
// chosen points of their progress into one PNG, one row per effect, so that a
// reviewer sees at a glance what every effect does.
//
//   gb-review-contact-sheet --out sheet.png [--old a.png] [--new b.png]
//       [--effects 1-68|5,9,23-30] [--at 25,50,75] [--size 240x150]
//       [--duration 1000] [--per-row 2]
//
// Without --old/--new two labelled test pictures are drawn, so moving pieces
// can be told from pieces revealed in place. The clock is stepped, never slept.
#include "gfx/bitmap32.h"
#include "platform/clock.h"
#include "trans/catalogue.h"
#include "trans/transition.h"

#include <QCommandLineParser>
#include <QFont>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>

#include <cstdio>
#include <optional>
#include <vector>

using namespace gb;

namespace {

// Parses comma-separated numbers and inclusive ranges, clamped to lo..hi, keeping their order and
// any duplicates. For "5,9,23-25" it returns 5, 9, 23, 24, 25; with hi 120, "100-200" yields
// 100..120.
std::vector<int> ParseList(const QString &text, int lo, int hi)
{
    std::vector<int> out;
    for (const QString &part : text.split(',', Qt::SkipEmptyParts)) {
        const QStringList range = part.split('-');
        bool ok1 = false, ok2 = true;
        const int a = range[0].toInt(&ok1);
        const int b = range.size() > 1 ? range[1].toInt(&ok2) : a;
        // A part that is not a number or a range, such as "abc", "5-" or "-3" (whose first half is
        // empty), is dropped without an error; a reversed range like "30-23" adds nothing because
        // the loop below never runs.
        if (!ok1 || !ok2)
            continue;
        for (int n = std::max(a, lo); n <= std::min(b, hi); ++n)
            out.push_back(n);
    }
    return out;
}

// A test picture: a colour field with a grid of numbered cells and a big word,
// so both moving and revealed parts can be read.
TBitmap32 TestPicture(int w, int h, const QColor &a, const QColor &b, const QString &word)
{
    TBitmap32 bmp(w, h);
    QImage canvas = bmp.canvas();
    QPainter p(&canvas);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(QRect(0, 0, w, h), g);
    p.setPen(QColor(255, 255, 255, 140));
    QFont small = p.font();
    // Cell numbers scale with the height but never go below 8 pixels: for h 150 they are 10 pixels
    // high, and the big word further down is h/3 = 50.
    small.setPixelSize(std::max(8, h / 14));
    p.setFont(small);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // The 4x4 grid uses integer division: for w 240 each cell is 60 wide, starting at x 0,
            // 60, 120 and 180, and cells are numbered 1..16 row by row.
            const QRect cell(c * w / 4, r * h / 4, w / 4, h / 4);
            p.drawRect(cell.adjusted(0, 0, -1, -1));
            p.drawText(cell.adjusted(3, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, QString::number(r * 4 + c + 1));
        }
    QFont big = p.font();
    big.setPixelSize(h / 3);
    big.setBold(true);
    p.setFont(big);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, word);
    p.end();
    bmp.resetAlpha();
    return bmp;
}

std::optional<TBitmap32> LoadPicture(const QString &path, int w, int h)
{
    QImageReader reader(path);
    // Auto-transform applies the file's stored orientation before the picture is scaled.
    reader.setAutoTransform(true);
    const QImage img = reader.read();
    if (img.isNull())
        return std::nullopt;
    TBitmap32 src;
    if (!src.assignImage(img))
        return std::nullopt;
    src.setStretchFilter(StretchFilter::Linear);
    // The loaded picture is drawn into the whole w by h bitmap with linear filtering, so every
    // frame on the sheet has the same size whatever the file's own size.
    TBitmap32 out(w, h);
    src.drawTo(out, Rect(0, 0, w, h));
    out.resetAlpha();
    return out;
}

// Frames of one effect at the given fractions of its duration: the first frame
// shown at or after each point, or the closing frame when the effect ends first.
std::vector<TBitmap32> Render(int number, const TBitmap32 &oldPic, const TBitmap32 &newPic, int duration,
                              const std::vector<int> &percents)
{
    ManualClock clock(100000);
    clock.install();
    // The start is read back from the clock rather than assumed, and every elapsed time below is
    // measured from it.
    const uint32_t start = clock.now();
    std::vector<std::optional<TBitmap32>> shots(percents.size());
    TBitmap32 last;
    // Both flags are cleared before every run, so each effect starts from the same state whatever
    // the previous run left in them.
    StopRequested = false;
    SkipRequested = false;
    RunEffectSynchronously(number, oldPic, newPic, duration, [&](TBitmap32 &frame) {
        const int64_t elapsed = int64_t(clock.now()) - start;
        // A point is taken by the first frame whose elapsed time reaches that share of the
        // duration, in 64-bit so the products cannot overflow int. With duration 1000 and 25%,
        // that is the first frame at 250 ms or later, and later frames never replace it.
        for (size_t i = 0; i < percents.size(); ++i)
            if (!shots[i] && elapsed * 100 >= int64_t(percents[i]) * duration)
                shots[i] = frame;
        last = frame;
    });
    std::vector<TBitmap32> out;
    // A point never reached, because the effect finished sooner, gets the final frame; if the
    // effect produced no frame at all, it gets a default-constructed bitmap.
    for (auto &s : shots)
        out.push_back(s ? *s : last);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    // When no platform plugin is set, Qt's offscreen platform is used so the tool runs without a
    // display; a value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser cli;
    cli.setApplicationDescription("Renders transition effects at points of their progress into one PNG.");
    cli.addHelpOption();
    cli.addOption({"out", "Output PNG.", "file"});
    cli.addOption({"old", "Outgoing picture (default: a drawn test picture).", "file"});
    cli.addOption({"new", "Incoming picture (default: a drawn test picture).", "file"});
    cli.addOption({"effects", "Effect numbers, e.g. 1-68 or 5,9,23-30.", "list", "1-68"});
    cli.addOption({"at", "Progress points in percent.", "list", "25,50,75"});
    cli.addOption({"size", "Picture size WxH.", "size", "240x150"});
    cli.addOption({"duration", "Transition duration in ms.", "ms", "1000"});
    cli.addOption({"per-row", "Effects per row of the sheet.", "n", "2"});
    cli.process(app);
    // Exit code 2 marks bad arguments, and 1 a picture or output file that could not be read or
    // written.
    if (!cli.isSet("out")) {
        std::fprintf(stderr, "--out is required\n");
        return 2;
    }
    const QStringList size = cli.value("size").split('x');
    // A size without "x", such as "240", leaves h at 0 and is rejected below, as are non-numbers,
    // since toInt gives 0 for them.
    const int w = size.value(0).toInt(), h = size.value(1).toInt();
    const int duration = cli.value("duration").toInt();
    // per-row is forced to at least 1 because the layout below divides by it.
    const int perRow = std::max(1, cli.value("per-row").toInt());
    if (w < 8 || h < 8 || w > 4096 || h > 4096 || duration <= 0) {
        std::fprintf(stderr, "bad --size or --duration\n");
        return 2;
    }
    // Effect 0 is accepted as well as 1..120 and is labelled "Cut" on the sheet.
    const std::vector<int> effects = ParseList(cli.value("effects"), 0, 120);
    const std::vector<int> percents = ParseList(cli.value("at"), 0, 100);
    if (effects.empty() || percents.empty()) {
        std::fprintf(stderr, "no effects or progress points\n");
        return 2;
    }

    TBitmap32 oldPic = TestPicture(w, h, QColor(20, 60, 160), QColor(10, 20, 60), "OLD");
    TBitmap32 newPic = TestPicture(w, h, QColor(240, 150, 20), QColor(160, 30, 30), "NEW");
    // Each given --old or --new file replaces its drawn test picture; a failure stops the tool
    // before anything is rendered.
    for (const auto &[opt, target] : {std::pair{"old", &oldPic}, std::pair{"new", &newPic}}) {
        if (!cli.isSet(opt))
            continue;
        auto loaded = LoadPicture(cli.value(opt), w, h);
        if (!loaded) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(cli.value(opt)));
            return 1;
        }
        *target = *loaded;
    }

    // With the defaults (240x150, three points, two per row, effects 1-68) a cell is 246 by 174, a
    // row holds 6 cells, there are 34 rows, and the sheet is 6*246 + 2*6 = 1488 wide and 34*174 +
    // 6 = 5922 high.
    const int gap = 6, label = 18;
    const int cellW = w + gap, cellH = h + label + gap;
    const int cols = perRow * int(percents.size());
    const int rows = (int(effects.size()) + perRow - 1) / perRow;
    QImage sheet(cols * cellW + gap * perRow, rows * cellH + gap, QImage::Format_RGB32);
    sheet.fill(QColor(40, 40, 40));
    QPainter p(&sheet);
    QFont f = p.font();
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(Qt::white);
    for (size_t i = 0; i < effects.size(); ++i) {
        const int n = effects[i];
        const std::vector<TBitmap32> shots = Render(n, oldPic, newPic, duration, percents);
        const int row = int(i) / perRow, group = int(i) % perRow;
        for (size_t k = 0; k < shots.size(); ++k) {
            // Effects in one row sit side by side in groups of percents.size() frames, each group
            // followed by an extra gap: with the defaults the second group starts at 6 + 744 =
            // 750.
            const int x = gap + group * (int(percents.size()) * cellW + gap) + int(k) * cellW;
            const int y = gap + row * cellH;
            // EffectName never returns null here, because ParseList kept numbers within 0..120 and
            // 0 is handled apart.
            const QString name = n == 0 ? QStringLiteral("Cut") : QString::fromLatin1(EffectName(n));
            p.drawText(QRect(x, y, w, label), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("%1 %2 %3%").arg(n).arg(k == 0 ? name : QString()).arg(percents[k]));
            p.drawImage(QPoint(x, y + label), shots[k].constImage());
        }
    }
    p.end();
    // A save that fails, for example on an unwritable path or a suffix Qt cannot map to an image
    // format, exits with 1.
    if (!sheet.save(cli.value("out"))) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(cli.value("out")));
        return 1;
    }
    return 0;
}
