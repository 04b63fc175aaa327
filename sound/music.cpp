/*
 * Plays a package's built-in melodies, or the user's own playlist, one after another on a media
 * player created on first use, and plays single item sounds on a second player. Before each play,
 * a built-in melody is unpacked to its temporary path; that file is deleted when the melody ends
 * or the music is closed, while the user's files are played where they are. Each successful end
 * reported by the player comes back through SndPlayNotify, which deletes the finished temporary
 * file, picks the next index (in order or from a shuffle bag) and calls LoadMelody. Once closed_
 * is set, that chain stops. TEnterSound keeps one player and at most one unpacked sound file,
 * removing the previous file before each new sound.
 */
#include "sound/music.h"

#include "package/extract.h"
#include "package/loaders.h"
#include "package/reader.h"
#include "platform/random.h"
#include "platform/trace.h"

#include <QFile>
#include <QFileInfo>

#include <exception>
#include <utility>

namespace gb {

TMusic::TMusic(const TPackage &package, TMusicOptions options, QList<QByteArray> customPlaylist, int playlistCount)
    : package_(package), options_(options), customPlaylist_(std::move(customPlaylist)), playlistCount_(playlistCount)
{
}

TMusic::~TMusic() { Close(); }

QString TMusic::MelodyTempPath(int index) const
{
    if (index < 0 || size_t(index) >= package_.melodies.size())
        return {};
    return TempFilePath(QStringLiteral("SSSND"), package_.melodies[size_t(index)].Ext);
}

void TMusic::StartMusic()
{
    if (options_.Mute || closed_)
        return;
    Trace("Music starts");
    // With shuffle, a pretended successful end draws the first melody from a freshly filled bag.
    // Because currentMelody_ starts at 0, DeleteTempOfCurrent first removes entry 0's temporary
    // path, which finds no file on a fresh start.
    if (options_.ShuffleMelody)
        SndPlayNotify(TMediaEnd::Success);
    else
        LoadMelody(0);
}

void TMusic::LoadMelody(int index)
{
    if (closed_)
        return;
    try {
        QString path;
        if (options_.UseCustomPlaylist) {
            if (index < 0 || index >= customPlaylist_.size())
                return;
            path = QFile::decodeName(customPlaylist_[index]);
            // A file that has gone plays nothing; no end follows, so the
            // music stops here.
            if (path.isEmpty() || !QFileInfo(path).isFile())
                return;
        } else {
            if (index < 0 || index >= playlistCount_)
                return;
            path = MelodyTempPath(index);
            if (path.isEmpty())
                return;
            // Any file already at the temporary path is removed before the melody is unpacked
            // there.
            QFile::remove(path);
            ExtractMelodyToFile(package_, index, path);
        }
        // The player is made on the first load and then reused for every melody. Its onEnd routes
        // each end back into SndPlayNotify, and Close clears it again before the object goes.
        if (!sndPlay_) {
            sndPlay_ = CreateMediaPlayer(TMediaKind::Audio);
            sndPlay_->onEnd = [this](TMediaEnd end) { SndPlayNotify(end); };
        }
        // The previous melody's session is closed before the new path is opened, so one player
        // never holds two files.
        sndPlay_->Close();
        sndPlay_->Open(path);
        sndPlay_->Play();
        Trace(QStringLiteral("Melody %1: %2").arg(index).arg(path));
    } catch (const std::exception &e) {
        // A failed unpack or open only logs. No end will arrive, so the music stops at this
        // melody.
        Trace(QByteArray("Melody not played: ") + e.what());
    }
}

void TMusic::DeleteTempOfCurrent()
{
    if (!options_.UseCustomPlaylist && currentMelody_ >= 0 && currentMelody_ < playlistCount_)
        QFile::remove(MelodyTempPath(currentMelody_));
}

void TMusic::SndPlayNotify(TMediaEnd end)
{
    // A file that cannot be played ends nothing: the music stops at it.
    if (end != TMediaEnd::Success || closed_)
        return;
    try {
        if (sndPlay_)
            sndPlay_->Close();
        DeleteTempOfCurrent();
        if (options_.ShuffleMelody) {
            // The bag is refilled only when empty and not finished. Example with 3 entries: the
            // bag gets [0,1,2]; each position j is then swapped with position Random(3). Draws pop
            // from the back. With Loop off, the last pop sets shuffleDone_, and the next end
            // leaves the bag empty. With 0 entries the bag stays empty.
            if (shuffleBag_.empty() && !shuffleDone_) {
                for (int i = 0; i < playlistCount_; ++i)
                    shuffleBag_.push_back(i);
                for (int j = 0; j < playlistCount_; ++j)
                    std::swap(shuffleBag_[size_t(j)], shuffleBag_[size_t(Random(playlistCount_))]);
            }
            if (shuffleBag_.empty()) {
                // -1 fails the range check below, so the music ends.
                currentMelody_ = -1;
            } else {
                currentMelody_ = shuffleBag_.back();
                shuffleBag_.pop_back();
                if (shuffleBag_.empty() && !options_.Loop)
                    shuffleDone_ = true;
            }
        } else {
            // Example with 3 entries: after entry 2, the index becomes 3. Loop wraps it to 0;
            // without Loop, 3 is out of range and "Music ended" is logged.
            ++currentMelody_;
            if (currentMelody_ == playlistCount_ && options_.Loop)
                currentMelody_ = 0;
        }
        if (currentMelody_ >= 0 && currentMelody_ < playlistCount_)
            LoadMelody(currentMelody_);
        else
            Trace("Music ended");
    } catch (const std::exception &e) {
        Trace(QByteArray("Music end not handled: ") + e.what());
    }
}

// closed_ is set first, so any later end or load returns at once. onEnd is cleared before the
// player closes, so closing it cannot start another melody.
void TMusic::Close()
{
    if (closed_)
        return;
    closed_ = true;
    if (sndPlay_) {
        sndPlay_->onEnd = nullptr;
        sndPlay_->Close();
    }
    // The user's own files are never deleted.
    DeleteTempOfCurrent();
}

TEnterSound::~TEnterSound() { Close(); }

QString TEnterSound::SoundTempPath(int index) const
{
    if (index < 0 || size_t(index) >= package_.sounds.size())
        return {};
    return TempFilePath(QStringLiteral("SSSnd"), package_.sounds[size_t(index)].SoundExt);
}

void TEnterSound::LoadEnterSound(int index)
{
    try {
        // Close stops the previous sound and deletes its file first, so at most one unpacked item
        // sound exists at a time.
        Close();
        const QString path = SoundTempPath(index);
        if (path.isEmpty())
            return;
        QFile::remove(path);
        ExtractEnterSoundToFile(package_, index, path);
        // The path is recorded before Open, so even a sound that fails to play has its file
        // deleted by the next Close.
        lastFile_ = path;
        if (!player_)
            player_ = CreateMediaPlayer(TMediaKind::Audio);
        player_->Open(path);
        player_->Play();
    } catch (const std::exception &e) {
        Trace(QByteArray("Item sound not played: ") + e.what());
    }
}

void TEnterSound::Close()
{
    if (player_)
        player_->Close();
    if (!lastFile_.isEmpty())
        QFile::remove(lastFile_);
    // Clearing the path makes a second Close leave the file system alone.
    lastFile_.clear();
}

} // namespace gb
