// The platform's own player on this machine (which may have no sound device):
// short WAV, MP3, MIDI and WMA files reach their end, and a file that is no
// audio fails.
#include "platform/media_player.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <gtest/gtest.h>

#include <optional>

using namespace gb;

namespace {

// 16-bit mono PCM at 8000 Hz: a square tone of ms milliseconds.
QByteArray TinyWav(int ms)
{
    const int samples = 8000 * ms / 1000;
    QByteArray data;
    for (int i = 0; i < samples; ++i) {
        const qint16 v = (i / 10) % 2 ? 6000 : -6000;
        data.append(reinterpret_cast<const char *>(&v), 2);
    }
    auto le32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    auto le16 = [](quint16 v) {
        QByteArray b(2, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    return "RIFF" + le32(36 + quint32(data.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(8000) +
           le32(16000) + le16(2) + le16(16) + "data" + le32(quint32(data.size())) + data;
}

// Plays path on a real player; the end it reports (none within the limit)
// and how long it took.
std::optional<TMediaEnd> PlayToEnd(const QString &path, qint64 *elapsedMs)
{
    SetMediaPlayerFactory(nullptr);
    auto player = CreateMediaPlayer(TMediaKind::Audio);
    std::optional<TMediaEnd> end;
    QEventLoop loop;
    player->onEnd = [&](TMediaEnd e) {
        end = e;
        loop.quit();
    };
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    player->Open(path);
    player->Play();
    loop.exec();
    *elapsedMs = clock.elapsed();
    player->Close();
    return end;
}

TEST(QtPlayer, EveryAudioFormatPlaysToItsEnd)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("beep.wav"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(TinyWav(400));
    f.close();
    // Each about 0.4 s of test tone (the MP3 and WMA encoded by GStreamer,
    // the MIDI file one note); MIDI goes through the soft synthesizer and
    // its soundfont.
    const QString files[] = {f.fileName(), QStringLiteral(GB_TEST_DATA "/sound/tone.mp3"),
                             QStringLiteral(GB_TEST_DATA "/sound/tone.mid"),
                             QStringLiteral(GB_TEST_DATA "/sound/tone.wma")};
    for (const QString &path : files) {
        qint64 ms = 0;
        const std::optional<TMediaEnd> end = PlayToEnd(path, &ms);
        ASSERT_TRUE(end.has_value()) << path.toStdString();
        EXPECT_EQ(*end, TMediaEnd::Success) << path.toStdString();
        // Played in real time (by a device or the clock standing in for
        // one), not run through at decoding speed.
        EXPECT_GE(ms, 250) << path.toStdString();
    }
}

TEST(QtPlayer, FileThatIsNoAudioFails)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("junk.wav"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(3000, 'x'));
    f.close();
    qint64 ms = 0;
    for (const QString &path : {f.fileName(), dir.filePath("missing.wav")}) {
        const std::optional<TMediaEnd> end = PlayToEnd(path, &ms);
        ASSERT_TRUE(end.has_value()) << path.toStdString();
        EXPECT_EQ(*end, TMediaEnd::Failure) << path.toStdString();
    }
}

} // namespace
