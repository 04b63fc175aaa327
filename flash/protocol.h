#pragma once
// The line protocol between the engine and glimmerbox-flash, the program that
// plays Flash movies for it. One message per line, words separated by single
// spaces; words that may hold anything (FSCommand texts) are percent-encoded.
// A "load" line is followed by exactly as many raw bytes as it names: the
// movie. Both ends read with TFlashMessageReader, which never trusts a length
// beyond its limits.
//
// engine -> helper                      helper -> engine
//   load BYTES + the movie's bytes        window ID        (its X11 window)
//                                         ready            (player page up)
//   background RRGGBB                     shown            (first frame on screen)
//   place X Y W H                         playing SERIAL 0|1
//   mute 0|1                              fscommand COMMAND ARGS
//   play                                  error TEXT
//   stop                                  panic TEXT       (the page starts again;
//   query SERIAL  (asks the page)                           "ready" follows)
//   ping SERIAL   (asks the helper's      pong SERIAL
//                  own thread)            still 0|1        (the stage stopped
//                                                           changing, or changes again)
//                                         warm             (the player is ready to
//                                                           play at once)
//                                         renderer NAME WHY (Ruffle's renderer)
#include <QByteArray>
#include <QList>

#include <cstdint>
#include <optional>

namespace gb {

// Larger lines or movies end the conversation (the peer is broken).
inline constexpr int kFlashMaxLine = 4096;
inline constexpr int64_t kFlashMaxMovie = 64 * 1024 * 1024;

struct TFlashMessage {
    QByteArray Verb;
    QList<QByteArray> Args;  // decoded
    QByteArray Payload;      // the movie of a "load"

    // Argument i as a whole number; fallback when missing or not one.
    int64_t Number(int i, int64_t fallback = -1) const;
};

// The line for a message: verb and arguments, each argument percent-encoded
// (letters, digits and "-._~" stay as they are), ended by "\n". A load's
// payload follows the line: FormatLoad gives both.
QByteArray FormatFlashLine(const QByteArray &verb, const QList<QByteArray> &args = {});
QByteArray FormatFlashLoad(const QByteArray &movie);

class TFlashMessageReader {
public:
    // Bytes as they come off the pipe, in any pieces.
    void Feed(const QByteArray &bytes);
    // The next whole message; nullopt until one is complete.
    std::optional<TFlashMessage> Next();
    // The peer sent a line or a movie beyond the limits, or a load without a
    // valid length: nothing more is read from it.
    bool Broken() const { return broken_; }

private:
    QByteArray buffer_;
    qsizetype pos_ = 0;
    bool broken_ = false;
    std::optional<TFlashMessage> pendingLoad_;  // waiting for its payload
    int64_t payloadBytes_ = 0;
};

} // namespace gb
