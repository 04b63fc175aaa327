#pragma once
// A media player that plays nothing: it records each Play with the file's
// bytes at that moment, and a test ends the file when it likes.
#include "platform/media_player.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>
#include <vector>

namespace gbtest {

struct TPlay {
    QString path;
    QByteArray content;
};

class TScriptedPlayer final : public gb::TMediaPlayer {
public:
    explicit TScriptedPlayer(std::vector<TPlay> &log) : log_(log) {}
    void Open(const QString &path) override { path_ = path; }
    void Play() override
    {
        QFile f(path_);
        log_.push_back({path_, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray()});
        playing_ = true;
    }
    void Close() override
    {
        playing_ = false;
        path_.clear();
    }
    void SetMuted(bool) override {}
    void SetAutoRewind(bool) override {}
    bool Playing() const override { return playing_; }
    QString FileName() const override { return path_; }

    // The end of the file as the real player reports it.
    void Finish(gb::TMediaEnd end)
    {
        playing_ = false;
        if (onEnd)
            onEnd(end);
    }

private:
    std::vector<TPlay> &log_;
    QString path_;
    bool playing_ = false;
};

// Installs a factory of scripted players for the life of this object; every
// player made is listed in players and logs into plays.
class TScriptedPlayers {
public:
    TScriptedPlayers()
    {
        gb::SetMediaPlayerFactory([this](gb::TMediaKind) {
            auto p = std::make_unique<TScriptedPlayer>(plays);
            players.push_back(p.get());
            return p;
        });
    }
    ~TScriptedPlayers() { gb::SetMediaPlayerFactory(nullptr); }
    TScriptedPlayers(const TScriptedPlayers &) = delete;
    TScriptedPlayers &operator=(const TScriptedPlayers &) = delete;

    QByteArrayList Contents() const
    {
        QByteArrayList out;
        for (const TPlay &p : plays)
            out << p.content;
        return out;
    }
    void Clear()
    {
        plays.clear();
        players.clear();
    }

    std::vector<TPlay> plays;
    std::vector<TScriptedPlayer *> players;
};

} // namespace gbtest
