// The video items' real player on this machine: the frames of a short video
// reach the main thread and its end is reported even when the main thread is
// busy as the video starts, and a file that is no video fails.
#include "platform/media_player.h"

#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

using namespace gb;

namespace {

struct TPlayed {
    std::optional<TMediaEnd> end;
    int frames = 0;
    QSize size;
    QRgb first = 0, last = 0;
    int64_t positionAtEnd = -1;
};

// Plays path to its end (muted); the main thread sleeps busyMs right after Play.
TPlayed Play(const QString &path, int busyMs)
{
    SetMediaPlayerFactory(nullptr);
    auto player = CreateMediaPlayer(TMediaKind::Video);
    TPlayed played;
    QEventLoop loop;
    player->onVideoSize = [&](QSize size) { played.size = size; };
    player->onVideoFrame = [&](const QImage &frame) {
        const QRgb middle = frame.pixel(frame.width() / 2, frame.height() / 2);
        if (played.frames++ == 0)
            played.first = middle;
        played.last = middle;
        played.positionAtEnd = player->PositionMs();
    };
    player->onEnd = [&](TMediaEnd end) {
        played.end = end;
        loop.quit();
    };
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    player->SetMuted(true);
    player->Open(path);
    player->Play();
    std::this_thread::sleep_for(std::chrono::milliseconds(busyMs));
    loop.exec();
    player->Close();
    return played;
}

bool Near(QRgb c, QRgb want)
{
    return std::abs(qRed(c) - qRed(want)) < 40 && std::abs(qGreen(c) - qGreen(want)) < 40 &&
           std::abs(qBlue(c) - qBlue(want)) < 40;
}

} // namespace

TEST(VideoPlayer, FramesAndTheEndComeEvenWhenTheMainThreadIsBusyAtTheStart)
{
    // 2 s: red for a second, then blue, 64x48 at 10 frames/s. The main thread
    // sleeps through the format and the red second (Qt's own video sink gave
    // up on the format after 1 s, and dropped what came late); then it gets
    // the latest frame and those that follow.
    for (int busyMs : {0, 1500}) {
        SCOPED_TRACE(busyMs);
        const TPlayed played = Play(QStringLiteral(GB_TEST_DATA "/export/red-blue.avi"), busyMs);
        ASSERT_TRUE(played.end.has_value()) << "no end within 20 s";
        EXPECT_EQ(*played.end, TMediaEnd::Success);
        EXPECT_EQ(played.size, QSize(64, 48));
        EXPECT_GE(played.frames, busyMs ? 2 : 15);
        EXPECT_TRUE(Near(played.first, busyMs ? qRgb(0, 0, 255) : qRgb(255, 0, 0))) << std::hex << played.first;
        EXPECT_TRUE(Near(played.last, qRgb(0, 0, 255))) << std::hex << played.last;
        EXPECT_GT(played.positionAtEnd, 1000);
    }
}

TEST(VideoPlayer, AFileThatIsNoVideoFails)
{
    // (A file without a picture to show may also wait for ever, an audio-only
    // file muted say: the show's watch of the first frame ends that one.)
    QTemporaryDir dir;
    QFile text(dir.filePath("notes.mpg"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray("these are notes, not a video\n").repeated(100));
    text.close();
    for (const QString &path : {QStringLiteral(GB_TEST_DATA "/export/missing.avi"), text.fileName()}) {
        SCOPED_TRACE(path.toStdString());
        const TPlayed played = Play(path, 0);
        ASSERT_TRUE(played.end.has_value());
        EXPECT_EQ(*played.end, TMediaEnd::Failure);
        EXPECT_EQ(played.frames, 0);
    }
}
