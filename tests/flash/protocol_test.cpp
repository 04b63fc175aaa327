/*
 * Tests the Flash message protocol: FormatFlashLine and FormatFlashLoad write messages, and
 * TFlashMessageReader rebuilds them from bytes fed in arbitrary pieces. A message is either one
 * text line (a verb and escaped words) or a load line giving a byte count, followed by that many
 * raw bytes. Next yields one finished message at a time and nothing while one is still incomplete.
 * Oversized or malformed input sets Broken, and the reader then stays silent for good.
 */
#include "flash/protocol.h"

#include <gtest/gtest.h>

namespace gb {
namespace {

// Drains the reader: Next yields nothing once no complete message is buffered.
std::vector<TFlashMessage> ReadAll(TFlashMessageReader &r)
{
    std::vector<TFlashMessage> out;
    while (auto m = r.Next())
        out.push_back(*m);
    return out;
}

TEST(FlashProtocol, LinesCarryVerbAndEncodedWords)
{
    // The cases show the escapes: space is %20, newline %0A and % itself %25, an empty word is
    // written as "-", and a real "-" is escaped to %2D so the two cannot be confused.
    const struct {
        QByteArray verb;
        QList<QByteArray> args;
        QByteArray line;
    } cases[] = {
        {"play", {}, "play\n"},
        {"place", {"10", "-20", "300", "200"}, "place 10 -20 300 200\n"},
        {"fscommand", {"quit", ""}, "fscommand quit -\n"},
        {"fscommand", {"say hi", "a\nb%"}, "fscommand say%20hi a%0Ab%25\n"},
        {"fscommand", {"-", "x"}, "fscommand %2D x\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(FormatFlashLine(c.verb, c.args), c.line);
        TFlashMessageReader r;
        r.Feed(c.line);
        const auto got = ReadAll(r);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].Verb, c.verb);
        EXPECT_EQ(got[0].Args, c.args);
    }
}

TEST(FlashProtocol, LoadCarriesTheMovieWhateverItsBytesAndPieces)
{
    // The explicit length keeps the NUL. The newlines and the fake "load 3" line show that the
    // payload is taken by its byte count and never split into lines.
    QByteArray movie("FWS\x08\n\nload 3\n\0\xff", 15);
    const QByteArray stream = FormatFlashLoad(movie) + "play\n" + FormatFlashLine("query", {"7"});
    // Fed whole and one byte at a time: the same three messages.
    for (int piece : {int(stream.size()), 1, 5}) {
        SCOPED_TRACE(piece);
        TFlashMessageReader r;
        std::vector<TFlashMessage> got;
        for (int i = 0; i < stream.size(); i += piece) {
            r.Feed(stream.mid(i, piece));
            for (auto &m : ReadAll(r))
                got.push_back(m);
        }
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0].Verb, "load");
        EXPECT_EQ(got[0].Payload, movie);
        EXPECT_EQ(got[1].Verb, "play");
        EXPECT_EQ(got[2].Verb, "query");
        EXPECT_EQ(got[2].Number(0), 7);
        EXPECT_FALSE(r.Broken());
    }
}

// Only a whole integer that fits counts. Trailing junk, an empty word, an overflowing value or a
// missing index all give the fallback.
TEST(FlashProtocol, NumbersAreWholeOrTheFallback)
{
    TFlashMessage m;
    m.Args = {"12", "-3", "1x", "", "99999999999999999999"};
    EXPECT_EQ(m.Number(0), 12);
    EXPECT_EQ(m.Number(1), -3);
    EXPECT_EQ(m.Number(2, 5), 5);
    EXPECT_EQ(m.Number(3, 5), 5);
    EXPECT_EQ(m.Number(4, 5), 5);
    EXPECT_EQ(m.Number(9, 5), 5);
}

// A peer that sends what no engine or helper sends is not read any further.
TEST(FlashProtocol, OversizedOrBadInputBreaksTheReader)
{
    // The first case breaks the reader before any newline arrives, so an endless line cannot pile
    // up in the buffer.
    const QByteArray cases[] = {
        QByteArray(kFlashMaxLine + 1, 'x'),
        QByteArray(kFlashMaxLine + 1, 'x') + "\n",
        "load -1\n",
        "load many\n",
        "load " + QByteArray::number(kFlashMaxMovie + 1) + "\n",
    };
    for (const QByteArray &c : cases) {
        SCOPED_TRACE(c.left(40).toStdString());
        TFlashMessageReader r;
        r.Feed(c);
        EXPECT_FALSE(r.Next());
        EXPECT_TRUE(r.Broken());
        // Broken is sticky, so even a valid line fed afterwards yields nothing.
        r.Feed("play\n");
        EXPECT_FALSE(r.Next());
    }
    // At the limit, a line is still read.
    TFlashMessageReader r;
    // The limit counts the line without its newline: exactly kFlashMaxLine bytes is accepted.
    r.Feed(QByteArray(kFlashMaxLine, 'y') + "\n");
    const auto m = r.Next();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Verb.size(), kFlashMaxLine);
}

TEST(FlashProtocol, ALoadWaitsForAllItsBytes)
{
    TFlashMessageReader r;
    r.Feed("load 4\nab");
    EXPECT_FALSE(r.Next());
    r.Feed("c");
    EXPECT_FALSE(r.Next());
    // The last payload byte and the next line arrive in one feed. The reader splits them by the
    // count.
    r.Feed("dplay\n");
    const auto load = r.Next();
    ASSERT_TRUE(load);
    EXPECT_EQ(load->Payload, "abcd");
    const auto play = r.Next();
    ASSERT_TRUE(play);
    EXPECT_EQ(play->Verb, "play");
}

} // namespace
} // namespace gb
