#pragma once
// The music of a full-screen run and the items' own sounds, each on a media
// player of its own (platform/media_player.h). Everything here runs on the
// main thread; player ends arrive there as queued calls.
//
// Built-in melodies are unpacked one at a time to the temporary folder as
// "SSSND" + their extension and deleted when they have played; the user's own
// playlist plays files where they are and never deletes them.
#include "platform/media_player.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace gb {

struct TPackage;

struct TMusicOptions {
    bool Mute = false;
    bool Loop = true;
    bool ShuffleMelody = false;
    bool UseCustomPlaylist = false;
};

class TMusic {
public:
    // package: the melody table (already cut to one entry by "PlayOneRandom");
    // customPlaylist: the user's list, used when UseCustomPlaylist is on;
    // playlistCount: entries of the active playlist.
    TMusic(const TPackage &package, TMusicOptions options, QList<QByteArray> customPlaylist, int playlistCount);
    ~TMusic();
    TMusic(const TMusic &) = delete;
    TMusic &operator=(const TMusic &) = delete;

    // End of start-up: nothing when muted; shuffled, the first round is drawn
    // as if a melody had just ended; else entry 0.
    void StartMusic();
    void LoadMelody(int index);
    // End of a command on the music player; only a successful end moves on.
    void SndPlayNotify(TMediaEnd end);
    // Closing: the player stops and tells nothing more, and the built-in
    // melody's temporary file goes. Safe to call more than once.
    void Close();

    int CurrentMelody() const { return currentMelody_; }
    // The player, once a melody was loaded (null before).
    TMediaPlayer *Player() const { return sndPlay_.get(); }
    // "SSSND" + the melody's extension; empty for an index outside the table.
    QString MelodyTempPath(int index) const;

private:
    void DeleteTempOfCurrent();

    const TPackage &package_;
    TMusicOptions options_;
    QList<QByteArray> customPlaylist_;
    int playlistCount_ = 0;
    int currentMelody_ = 0;
    std::vector<int> shuffleBag_;
    bool shuffleDone_ = false;
    bool closed_ = false;
    std::unique_ptr<TMediaPlayer> sndPlay_;
};

// Item sounds: a new one cuts off the one before it and takes its file's place.
class TEnterSound {
public:
    explicit TEnterSound(const TPackage &package) : package_(package) {}
    ~TEnterSound();
    TEnterSound(const TEnterSound &) = delete;
    TEnterSound &operator=(const TEnterSound &) = delete;

    // Plays item sound index over the music. The caller leaves it out when
    // muted and in the preview.
    void LoadEnterSound(int index);
    // Stops the sound and deletes its file. Safe to call more than once.
    void Close();

    TMediaPlayer *Player() const { return player_.get(); }
    // "SSSnd" + the sound's extension; empty for an index outside the table.
    QString SoundTempPath(int index) const;

private:
    const TPackage &package_;
    std::unique_ptr<TMediaPlayer> player_;
    QString lastFile_;
};

} // namespace gb
