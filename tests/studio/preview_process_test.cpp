// The live preview's engine as a process of its own: stopping it never waits
// for it, one that does not end is killed, and it ends with the studio even
// when the studio is killed outright.
#include "studio/preview_process.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>

using namespace gb;

namespace {

bool Alive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // A zombie has ended; only its parent has not looked yet.
    const QByteArray fields = stat.readAll();
    const qsizetype name = fields.lastIndexOf(')');
    return name >= 0 && fields.mid(name + 2, 1) != "Z";
}

// A stand-in engine that ignores SIGTERM, as one stuck in a long decode would.
const QStringList kStubborn = {QStringLiteral("-c"), QStringLiteral("trap '' TERM; exec sleep 300")};

} // namespace

TEST(PreviewProcess, StopAsksAndLaterKillsWithoutWaiting)
{
    TPreviewProcess preview;
    preview.Start(QStringLiteral("/bin/sh"), kStubborn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview.Pid() != 0; }, 5000));
    const qint64 first = preview.Pid();
    QTest::qWait(200); // the shell has set its trap and become sleep

    // A new start replaces the engine: the old one is asked to end and left
    // to do so while the new one runs.
    preview.Start(QStringLiteral("/bin/sh"), kStubborn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview.Pid() != 0; }, 5000));
    const qint64 second = preview.Pid();
    EXPECT_NE(first, second);
    EXPECT_TRUE(Alive(first)) << "the old engine was waited for or killed at once";
    EXPECT_EQ(preview.Alive(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Alive(first); }, TPreviewProcess::kStopGraceMs + 5000))
        << "an engine that ignores SIGTERM was never killed";
    EXPECT_TRUE(Alive(second));

    QTest::qWait(200);
    preview.Stop();
    EXPECT_EQ(preview.Pid(), 0);
    EXPECT_TRUE(Alive(second));
    EXPECT_TRUE(QTest::qWaitFor([&] { return preview.Alive() == 0; }, TPreviewProcess::kStopGraceMs + 5000));
    EXPECT_FALSE(Alive(second));
}

// An engine that crashes is reported; one stopped on purpose is not.
TEST(PreviewProcess, ACrashIsReported)
{
    TPreviewProcess preview;
    QSignalSpy failed(&preview, &TPreviewProcess::Failed);
    preview.Start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("kill -SEGV $$")});
    ASSERT_TRUE(failed.wait(5000));
    EXPECT_TRUE(failed[0][0].toString().contains("crashed")) << failed[0][0].toString().toStdString();
    EXPECT_EQ(preview.Pid(), 0);
    preview.Start(QStringLiteral("/bin/sleep"), {QStringLiteral("300")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview.Pid() != 0; }, 5000));
    preview.Stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return preview.Alive() == 0; }, 5000));
    EXPECT_EQ(failed.size(), 1);
}

// The part of a killed studio: starts an engine, tells its pid and waits to
// be killed. Runs only when the test below starts this program for it.
TEST(PreviewProcess, KilledStudioChild)
{
    if (qEnvironmentVariableIsEmpty("GB_PREVIEW_KILLED_STUDIO"))
        GTEST_SKIP() << "run by EndsWithAStudioKilledOutright";
    TPreviewProcess preview;
    preview.Start(QStringLiteral("/bin/sleep"), {QStringLiteral("300")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview.Pid() != 0; }, 5000));
    std::printf("engine %lld\n", preview.Pid());
    std::fflush(stdout);
    QTest::qWait(300000);
}

TEST(PreviewProcess, EndsWithAStudioKilledOutright)
{
    QProcess studio;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GB_PREVIEW_KILLED_STUDIO"), QStringLiteral("1"));
    studio.setProcessEnvironment(env);
    studio.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=PreviewProcess.KilledStudioChild")});
    qint64 engine = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QByteArray out = studio.readAllStandardOutput();
            for (const QByteArray &line : out.split('\n'))
                if (line.startsWith("engine "))
                    engine = line.mid(7).toLongLong();
            return engine != 0 || studio.state() == QProcess::NotRunning;
        },
        20000));
    ASSERT_NE(engine, 0) << studio.readAllStandardError().toStdString();
    EXPECT_TRUE(Alive(engine));
    studio.kill();
    studio.waitForFinished(5000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Alive(engine); }, 5000)) << "the engine outlived its killed studio";
    if (Alive(engine))
        ::kill(pid_t(engine), SIGKILL);
}
