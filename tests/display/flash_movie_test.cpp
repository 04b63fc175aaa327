/*
 * Checks the SWF header reader against a table of expected values for a corpus of files, and
 * against movies put together by the test support builder. The cases cover the background colour,
 * the frame that sends a quit command, the last stop action, the running length, refusal of
 * malformed input, cancellation and truncated data. ReadSwfMovie fills a TSwfMovie and, when given
 * a string, explains any refusal in it. ReadMovieSize is tested on its own against raw rectangle
 * bit streams. Most built movies are read both uncompressed (FWS) and zlib-compressed (CWS), so
 * each parsing path sees the same tags.
 */
#include "display/flash_movie.h"

#include "support/swf_builder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <algorithm>

namespace gb {
namespace {

using namespace gbtest;

QByteArray ReadData(const QString &relative)
{
    // GB_TEST_DATA is the data directory prefix that the build supplies.
    QFile f(QStringLiteral(GB_TEST_DATA "/") + relative);
    // A missing file yields an empty array, which ReadSwfMovie refuses as an "empty" movie, so the
    // assertions below fail instead of the test crashing.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Every movie of the corpus against the values an independent reader gave.
// Rows without a width are movies that must be refused.
TEST(SwfMovie, CorpusHeadersMatchTheExpectedTable)
{
    const QList<QByteArray> lines = ReadData(QStringLiteral("swf/expected_headers.tsv")).split('\n');
    // A missing table splits into a single empty line, so this stops the test before the loop can
    // pass with no rows at all.
    ASSERT_GT(lines.size(), 2);
    int rows = 0;
    // Starts at 1 to skip the table's header line.
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> c = lines[i].split('\t');
        if (c.size() < 14)
            continue;
        ++rows;
        const QString name = QString::fromUtf8(c[0]);
        SCOPED_TRACE(name.toStdString());
        const QByteArray file = ReadData(QStringLiteral("swf/") + name);
        // Column 2 is the expected file size; a mismatch means the corpus file differs from the
        // one the table describes.
        ASSERT_EQ(file.size(), c[2].toLongLong());
        TSwfMovie m;
        QString why;
        const bool ok = ReadSwfMovie(file, m, &why);
        // An empty width column marks a movie that must be refused, and the refusal must come with
        // a reason.
        if (c[7].isEmpty()) {
            EXPECT_FALSE(ok);
            EXPECT_FALSE(why.isEmpty());
            continue;
        }
        ASSERT_TRUE(ok) << why.toStdString();
        EXPECT_EQ(m.Signature, c[3]);
        EXPECT_EQ(m.Version, c[4].toInt());
        EXPECT_EQ(m.FileLength, c[5].toUInt());
        EXPECT_EQ(m.Uncompressed.size(), c[6].toLongLong());
        EXPECT_EQ(m.Width, c[7].toInt());
        EXPECT_EQ(m.Height, c[8].toInt());
        EXPECT_NEAR(m.FrameRate, c[10].toDouble(), 1e-9);
        // Column 11 holds the two raw frame rate bytes as four hex digits in file order, and the
        // expected value is assembled little-endian. For example, "000C" gives a low byte of 0x00
        // and a high byte of 0x0C, so 0x0C00.
        EXPECT_EQ(m.FrameRateRaw, uint16_t(c[11].mid(2, 2).toUInt(nullptr, 16) << 8 | c[11].left(2).toUInt(nullptr, 16)));
        EXPECT_EQ(m.FrameCount, c[13].toInt());
        // The size the show places the panel by: from the uncompressed stream,
        // and for an uncompressed file from the file as it is.
        EXPECT_EQ(ReadMovieSize(m.Uncompressed), QSize(c[7].toInt(), c[8].toInt()));
        // Only an FWS file is its own uncompressed stream, so only then can the raw file bytes be
        // measured directly.
        if (m.Signature == "FWS") {
            EXPECT_EQ(ReadMovieSize(file), QSize(c[7].toInt(), c[8].toInt()));
        }
    }
    // Every non-empty line must have been counted as a row, so a row that was skipped for having
    // fewer than 14 columns fails the test; the trailing empty line left by split is not counted.
    EXPECT_EQ(rows, std::count_if(lines.begin() + 1, lines.end(), [](const QByteArray &l) { return !l.isEmpty(); }));
}

TEST(SwfMovie, BackgroundColourFromTheFirstSetBackgroundColorTag)
{
    const struct {
        const char *file;
        bool has;
        uint32_t colour;
    } cases[] = {
        {"ruffle/swf-crate/SimpleRedBackground.swf", true, 0xFF0000},  // zlib
        {"ruffle/from_shumway_invalidClipDepth.swf", true, 0x999999},
        {"ruffle/visual_video_h264.swf", true, 0x000000},
        {"ruffle/from_shumway_lzma.swf", true, 0xFFFFFF},  // LZMA
        {"small/flash.swf", false, 0xFFFFFF},              // none: white
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        TSwfMovie m;
        ASSERT_TRUE(ReadSwfMovie(ReadData(QStringLiteral("swf/") + c.file), m));
        EXPECT_EQ(m.HasBackgroundColor, c.has);
        EXPECT_EQ(m.BackgroundColor, c.colour);
    }
}

// Built movies are 320 by 240 at 12 frames a second; `frames` only sets the header's frame count,
// not how many frames the tags contain.
QByteArray Movie(const QByteArray &tags, uint16_t frames = 1, const char *signature = "FWS")
{
    return gbtest::SwfMovieBytes(tags, 320, 240, 12, frames, signature);
}

const QByteArray kShowFrame = gbtest::SwfShowFrame();

TEST(SwfMovie, QuitCommandFoundInTheFrameThatSendsIt)
{
    QByteArray pool;
    // Payload for the constant pool case: a two-byte prefix followed by the quit address and an
    // empty string, each terminated by a null byte.
    pool.append(char(2)).append(char(0)).append("FSCommand:quit").append(char(0)).append("").append(char(0));
    const struct {
        const char *name;
        QByteArray tags;
        int quitFrame;
    } cases[] = {
        {"GetURL", SwfDoAction(SwfGetUrl("FSCommand:quit")), 0},
        {"any letter case", SwfDoAction(SwfGetUrl("fscommand:QUIT")), 0},
        {"another command", SwfDoAction(SwfGetUrl("FSCommand:fullscreen")), -1},
        {"a web address", SwfDoAction(SwfGetUrl("http://example.org/")), -1},
        {"pushed strings and GetURL2", SwfDoAction(SwfPushStrings({"FSCommand:quit", ""}) + SwfAction(0x9A, QByteArray(1, '\0'))), 0},
        {"constant pool", SwfDoAction(SwfAction(0x88, pool) + SwfAction(0x96, QByteArray("\x08\x00\x08\x01", 4)) +
                                   SwfAction(0x9A, QByteArray(1, '\0'))), 0},
        {"address built by an operation", SwfDoAction(SwfPushStrings({"FSCommand:", "quit"}) + SwfAction(0x21) +
                                                   SwfPushStrings({""}) + SwfAction(0x9A, QByteArray(1, '\0'))), -1},
        {"in the third frame", kShowFrame + kShowFrame + SwfDoAction(SwfGetUrl("FSCommand:quit")), 2},
        {"GetURL2 on an empty stack", SwfDoAction(SwfAction(0x9A, QByteArray(1, '\0'))), -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is read uncompressed and zlib-compressed, and the results must be the same.
        for (const char *sig : {"FWS", "CWS"}) {
            TSwfMovie m;
            // The header claims 3 frames, and a final ShowFrame is appended so the tags always end
            // a frame; QuitFrame is the zero-based index of the frame holding the action, or -1.
            ASSERT_TRUE(ReadSwfMovie(Movie(c.tags + kShowFrame, 3, sig), m));
            EXPECT_EQ(m.QuitFrame, c.quitFrame);
            EXPECT_EQ(m.Width, 320);
            EXPECT_EQ(m.Height, 240);
        }
    }
}

// The stop action of the last frame ends the timeline; one elsewhere, or
// inside a function body that the frame only defines, does not.
TEST(SwfMovie, StopOnTheLastFrameIsFound)
{
    // DoAction tag whose only action is the stop action, as the case names call it.
    const QByteArray stop = SwfDoAction(SwfAction(0x07));
    // DefineFunction "f" without parameters whose body (1 byte) is a stop.
    const QByteArray function = SwfDoAction(SwfAction(0x9B, QByteArray("f\0\0\0\x01\0", 6)) + SwfAction(0x07));
    const struct {
        const char *name;
        QByteArray tags;
        int shown;
        int lastStop;
        bool stopsAtEnd;
    } cases[] = {
        {"no actions", kShowFrame + kShowFrame, 2, -1, false},
        {"stop on the only frame", stop + kShowFrame, 1, 0, true},
        {"stop on the last of three", kShowFrame + kShowFrame + stop + kShowFrame, 3, 2, true},
        {"stop on the first of two", stop + kShowFrame + kShowFrame, 2, 0, false},
        {"stop after other actions", SwfDoAction(SwfPushStrings({"x"}) + SwfAction(0x17) + SwfAction(0x07)) + kShowFrame, 1, 0, true},
        {"stop only in a function body", function + kShowFrame, 1, -1, false},
        {"stop after a function body", SwfDoAction(SwfAction(0x9B, QByteArray("f\0\0\0\x01\0", 6)) + SwfAction(0x06) +
                                                   SwfAction(0x07)) + kShowFrame, 1, 0, true},
        {"play, not stop", SwfDoAction(SwfAction(0x06)) + kShowFrame, 1, -1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *sig : {"FWS", "CWS"}) {
            TSwfMovie m;
            // ShownFrames counts the ShowFrame tags actually present, not the header's 3. For
            // example, "no actions" has two ShowFrame tags, so 2.
            ASSERT_TRUE(ReadSwfMovie(Movie(c.tags, 3, sig), m));
            EXPECT_EQ(m.ShownFrames, c.shown);
            EXPECT_EQ(m.LastStopFrame, c.lastStop);
            // StopsAtEnd holds only when the last stop lies in the last shown frame. "Stop on the
            // first of two" has LastStopFrame 0 with 2 shown frames, so it is false.
            EXPECT_EQ(m.StopsAtEnd(), c.stopsAtEnd);
        }
    }
}

TEST(SwfMovie, LengthIsFrameCountAtTheFrameRate)
{
    TSwfMovie m;
    ASSERT_TRUE(ReadSwfMovie(Movie(kShowFrame, 30), m));
    // FrameTimeMs(12) is the time at which frame 12 starts: 12 × 1000 / 12 = 1000 ms.
    EXPECT_EQ(m.LengthMs(), 2500);  // 30 frames at 12 fps
    EXPECT_EQ(m.FrameTimeMs(12), 1000);
    ASSERT_TRUE(ReadSwfMovie(ReadData(QStringLiteral("swf/ruffle/avm2_movieclip_queued_noop_goto_swf9.swf")), m));
    EXPECT_EQ(m.LengthMs(), 4000);  // 2 frames at 0.5 fps
    ASSERT_TRUE(ReadSwfMovie(ReadData(QStringLiteral("swf/ruffle/avm2_stage_framerate_zero.swf")), m));
    // With a frame rate of zero the length is 0 instead of a division by zero.
    EXPECT_EQ(m.LengthMs(), 0);
}

TEST(SwfMovie, MalformedMoviesAreRefused)
{
    QByteArray hugeLength = Movie(kShowFrame, 1, "CWS");
    // Bytes 4 to 7 are the little-endian file length; setting them to 0x10000000 asks for more
    // uncompressed data than the reader allows.
    hugeLength[4] = '\0', hugeLength[5] = '\0', hugeLength[6] = '\0', hugeLength[7] = char(0x10);  // 256 MB
    QByteArray corruptZlib = Movie(kShowFrame, 1, "CWS");
    // Everything after the 8-byte header is overwritten with a varying pattern, so inflation fails
    // instead of yielding a stream.
    for (int i = 8; i < corruptZlib.size(); ++i)
        corruptZlib[i] = char(0xA5 ^ i);
    // Keeps the 8-byte header and 4 bytes of the frame rectangle, which at 320 by 240 needs more
    // bytes than that.
    QByteArray cutHeader = Movie(kShowFrame).left(12);
    // LZMA properties asking for a 4 GB dictionary.
    QByteArray hugeDictionary = QByteArray("ZWS\x0d", 4) + QByteArray("\x40\x00\x00\x00", 4) +
                                QByteArray("\x10\x00\x00\x00", 4) + QByteArray("\x5d\xff\xff\xff\xff", 5) +
                                QByteArray(16, '\0');
    const struct {
        const char *name;
        QByteArray file;
    } cases[] = {
        {"empty", {}},
        {"seven bytes", QByteArray("FWS\x08\x10\x00\x00", 7)},
        {"other signature", QByteArray("GIF89a") + QByteArray(40, '\0')},
        {"length below the header", QByteArray("FWS\x08\x04\x00\x00\x00", 8) + QByteArray(20, '\0')},
        {"length beyond the cap", hugeLength},
        {"corrupt zlib data", corruptZlib},
        {"header cut in the frame rectangle", cutHeader},
        {"LZMA dictionary beyond the cap", hugeDictionary},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TSwfMovie m;
        QString why;
        EXPECT_FALSE(ReadSwfMovie(c.file, m, &why));
        // Every refusal must give a non-empty reason.
        EXPECT_FALSE(why.isEmpty());
    }
}

// A read on a worker stops when it is cancelled (the show stepped on).
TEST(SwfMovie, ACancelledReadStopsAndFails)
{
    // A 4 MB tag of zero bytes compresses to little, so nearly all the work of the read is
    // inflating it.
    const QByteArray movie = Movie(SwfTag(777, QByteArray(4 << 20, '\0')) + kShowFrame, 1, "CWS");
    TSwfMovie out;
    std::atomic<bool> cancel{false};
    // The same movie reads successfully while the flag is clear, so the failure below can only
    // come from the cancellation.
    EXPECT_TRUE(ReadSwfMovie(movie, out, nullptr, &cancel));
    cancel = true;
    QString why;
    // The flag is set before the call, so the read must check it and fail with the reason
    // "cancelled".
    EXPECT_FALSE(ReadSwfMovie(movie, out, &why, &cancel));
    EXPECT_EQ(why, QStringLiteral("cancelled"));
    // The partial output must stay below 1 MB of the 4 MB, showing inflation stopped soon after it
    // began.
    EXPECT_LT(out.Uncompressed.size(), 1 << 20) << "inflated on after the cancel";
}

TEST(SwfMovie, TruncatedBodyOrOverlongTagKeepsTheHeader)
{
    // A compressed movie cut in the middle plays what it holds.
    const QByteArray whole = Movie(SwfDoAction(SwfGetUrl("FSCommand:quit")) + kShowFrame, 5, "CWS");
    TSwfMovie m;
    // Dropping the last 6 bytes of the compressed stream still gives a successful read, and the
    // header fields come from what was inflated.
    ASSERT_TRUE(ReadSwfMovie(whole.left(whole.size() - 6), m));
    EXPECT_EQ(m.FrameCount, 5);
    EXPECT_EQ(m.Width, 320);
    // A tag claiming 4 GB ends the walk without reading past the data.
    QByteArray overlong = SwfTag(12, {});
    // Bytes 2 to 5 are the long-form 32-bit tag length, set here to 0xFFFFFFFF.
    overlong[2] = overlong[3] = overlong[4] = overlong[5] = char(0xFF);
    ASSERT_TRUE(ReadSwfMovie(Movie(overlong + QByteArray(10, '\x83')), m));
    // The bytes after the overlong tag are never read as actions, so no quit frame is found.
    EXPECT_EQ(m.QuitFrame, -1);
}

TEST(ReadMovieSize, ReadsTheMaximaWithTheBitBeforeThemAsWritten)
{
    // Builds 8 zero bytes where the file header would be, followed by the rectangle: a 5-bit field
    // width, then each field in that width.
    const auto stream = [](int nbits, std::initializer_list<uint32_t> fields) {
        QByteArray s(8, '\0');
        // 17 bytes hold the largest rectangle, 5 + 4 × 31 = 129 bits.
        QByteArray rect(17, '\0');
        int bit = 0;
        gbtest::PutBits(rect, bit, uint32_t(nbits), 5);
        for (uint32_t f : fields)
            gbtest::PutBits(rect, bit, f, nbits);
        return s + rect;
    };
    const struct {
        const char *name;
        QByteArray data;
        QSize size;
    } cases[] = {
        {"origin 0", stream(15, {0, 6400, 0, 4800}), QSize(320, 240)},
        {"twips cut to whole pixels", stream(14, {0, 6419, 0, 39}), QSize(320, 1)},
        // An odd minimum lends its last bit to the maximum: 2^13 + 100 twips.
        {"odd minimum", stream(13, {1, 100, 0, 200}), QSize(414, 10)},
        {"nbits 31", stream(31, {0, 0x7FFFFFFF, 0, 20}), QSize(107374182, 1)},
        {"nbits 0", stream(0, {}), QSize(0, 0)},
        {"stream of ten bytes", stream(15, {0, 6400, 0, 4800}).left(10), QSize(0, 0)},
        {"nothing", QByteArray(), QSize(0, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadMovieSize(c.data), c.size);
    }
}

} // namespace
} // namespace gb
