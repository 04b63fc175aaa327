/*
 * Reads and writes the line protocol between the engine and the Flash helper: each message is a
 * verb plus space-separated percent-encoded words ending in a newline, and a "load" line is
 * followed by exactly as many raw movie bytes as its first word says. FormatFlashLine and
 * FormatFlashLoad build outgoing lines. TFlashMessageReader takes input through Feed, then Next
 * hands out one message per call, holding a load back until its whole payload has arrived. An
 * overlong line or movie size marks the reader broken for good.
 */
#include "flash/protocol.h"

namespace gb {

namespace {

const QByteArray kKeep = "-._~";

bool IsDecimal(const QByteArray &s)
{
    // At most 18 digits, so toLongLong cannot overflow int64_t, whose largest value has 19.
    if (s.isEmpty() || s.size() > 18)
        return false;
    for (const char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

int64_t TFlashMessage::Number(int i, int64_t fallback) const
{
    if (i < 0 || i >= Args.size())
        return fallback;
    const QByteArray &a = Args[i];
    // A lone "-" or "--5" leaves no valid digits and gives the fallback.
    const bool negative = a.startsWith('-');
    const QByteArray digits = negative ? a.mid(1) : a;
    if (!IsDecimal(digits))
        return fallback;
    const int64_t v = digits.toLongLong();
    return negative ? -v : v;
}

QByteArray FormatFlashLine(const QByteArray &verb, const QList<QByteArray> &args)
{
    QByteArray line = verb;
    for (const QByteArray &a : args) {
        line += ' ';
        // An empty word would vanish between two spaces: it is sent as "-",
        // and a lone "-" of its own encoded.
        line += a.isEmpty() ? QByteArray("-") : a == "-" ? QByteArray("%2D") : a.toPercentEncoding(kKeep);
    }
    line += '\n';
    return line;
}

QByteArray FormatFlashLoad(const QByteArray &movie)
{
    return FormatFlashLine("load", {QByteArray::number(movie.size())}) + movie;
}

void TFlashMessageReader::Feed(const QByteArray &bytes)
{
    if (broken_)
        return;
    // Drop what was read before growing the buffer again.
    if (pos_ > 0 && pos_ >= buffer_.size() / 2) {
        buffer_.remove(0, pos_);
        pos_ = 0;
    }
    buffer_ += bytes;
}

std::optional<TFlashMessage> TFlashMessageReader::Next()
{
    if (broken_)
        return std::nullopt;
    if (pendingLoad_) {
        // The load line is already consumed; pos_ waits at the payload's start until all of it is
        // buffered.
        if (buffer_.size() - pos_ < payloadBytes_)
            return std::nullopt;
        TFlashMessage m = std::move(*pendingLoad_);
        pendingLoad_.reset();
        m.Payload = buffer_.mid(pos_, payloadBytes_);
        pos_ += payloadBytes_;
        return m;
    }
    const qsizetype end = buffer_.indexOf('\n', pos_);
    if (end < 0) {
        // No newline yet but more than a line's limit waiting: the stream can never parse again.
        if (buffer_.size() - pos_ > kFlashMaxLine)
            broken_ = true;
        return std::nullopt;
    }
    if (end - pos_ > kFlashMaxLine) {
        broken_ = true;
        return std::nullopt;
    }
    const QByteArray line = buffer_.mid(pos_, end - pos_);
    pos_ = end + 1;
    TFlashMessage m;
    const QList<QByteArray> words = line.split(' ');
    m.Verb = words.value(0);
    for (qsizetype i = 1; i < words.size(); ++i)
        m.Args.push_back(words[i] == "-" ? QByteArray() : QByteArray::fromPercentEncoding(words[i]));
    if (m.Verb == "load") {
        const int64_t n = m.Number(0);
        if (n < 0 || n > kFlashMaxMovie) {
            broken_ = true;
            return std::nullopt;
        }
        pendingLoad_ = std::move(m);
        payloadBytes_ = n;
        // Returns the load at once if its payload is already buffered, otherwise nothing until
        // later Feed calls.
        return Next();
    }
    return m;
}

} // namespace gb
