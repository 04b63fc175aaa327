// The temporary folder: one private folder per run, removed at exit, and
// the folders of runs killed hard removed by the next run.
#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace gb;

namespace {

// Above the kernel's largest pid_max (2^22): no process ever has this id.
constexpr qint64 kEndedPid = 4194305;

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

mode_t ModeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// Points the per-user folders at a scratch folder for one test; every test
// starts without a run folder of its own.
class TempFolder : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch_.isValid());
        oldRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        oldCache_ = qgetenv("XDG_CACHE_HOME");
        RemoveTempFolder();
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Runtime()));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(scratch_.filePath("cache")));
        QDir().mkpath(Runtime());
    }
    void TearDown() override
    {
        RemoveTempFolder();
        qputenv("XDG_RUNTIME_DIR", oldRuntime_);
        qputenv("XDG_CACHE_HOME", oldCache_);
    }
    QString Runtime() const { return scratch_.filePath("runtime"); }
    QString Base() const { return Runtime() + "/glimmerbox"; }
    // Another run's folder with a file in it, as that run left it.
    QString OtherRun(qint64 pid, const char *suffix)
    {
        const QString dir = Base() + QStringLiteral("/run-%1-%2").arg(pid).arg(QLatin1String(suffix));
        EXPECT_TRUE(QDir().mkpath(dir));
        WriteFile(dir + "/SSIMG.avi", QByteArray(1000, 'v'));
        return dir;
    }

    QTemporaryDir scratch_;
    QByteArray oldRuntime_, oldCache_;
};

TEST_F(TempFolder, EachRunHasAPrivateFolderOfItsOwn)
{
    const QString folder = GetTempFolder();
    const QRegularExpression ours(QStringLiteral("^%1/run-%2-[A-Za-z0-9]{6}/$")
                                      .arg(QRegularExpression::escape(Base()))
                                      .arg(::getpid()));
    EXPECT_TRUE(ours.match(folder).hasMatch()) << folder.toStdString();
    EXPECT_EQ(ModeOf(folder), mode_t(0700));
    EXPECT_EQ(ModeOf(Base()), mode_t(0700));
    EXPECT_EQ(GetTempFolder(), folder);  // the same folder for the whole run

    // A saver running at the same time keeps its own file of the same name.
    const QString other = OtherRun(::getppid(), "aB3dE9");
    WriteFile(folder + "SSIMG.avi", "mine");
    RemoveTempFolder();
    const QString next = GetTempFolder();
    EXPECT_NE(next, folder);
    EXPECT_FALSE(QFile::exists(next + "SSIMG.avi"));
    QFile theirs(other + "/SSIMG.avi");
    ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
    EXPECT_EQ(theirs.readAll(), QByteArray(1000, 'v'));
}

TEST_F(TempFolder, RemovedWithItsContentsAtExit)
{
    const QString folder = GetTempFolder();
    QDir().mkpath(folder + "sub");
    WriteFile(folder + "SSSND.mp3", "tune");
    WriteFile(folder + "sub/x", "x");
    RemoveTempFolder();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo(Base()).isDir());  // the per-user folder stays for other runs
    RemoveTempFolder();                       // nothing left to remove
    {
        const TTempFolderCleanup cleanup;
        WriteFile(GetTempFolder() + "SSIMG.AVI", "v");
    }
    EXPECT_TRUE(QDir(Base()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// A run killed hard leaves its folder; the next run removes it when it makes
// its own, and leaves alone what is not an ended run's folder.
TEST_F(TempFolder, FoldersOfEndedRunsGoWhenANewRunStarts)
{
    const QString ended = OtherRun(kEndedPid, "Qw12er");
    const QString running = OtherRun(::getppid(), "Zx98cv");
    const QString odd = Base() + "/run-notapid-abcdef";
    QDir().mkpath(odd);
    const QString other = Base() + "/keep";
    QDir().mkpath(other);
    // A link named like an ended run's folder is never followed.
    const QString outside = scratch_.filePath("outside");
    QDir().mkpath(outside);
    WriteFile(outside + "/precious", "p");
    ASSERT_TRUE(QFile::link(outside, Base() + QStringLiteral("/run-%1-Lnk000").arg(kEndedPid)));

    const QString folder = GetTempFolder();
    EXPECT_FALSE(QFileInfo::exists(ended));
    EXPECT_TRUE(QFileInfo::exists(running + "/SSIMG.avi"));
    EXPECT_TRUE(QFileInfo(odd).isDir());
    EXPECT_TRUE(QFileInfo(other).isDir());
    EXPECT_TRUE(QFileInfo::exists(outside + "/precious"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST_F(TempFolder, UnderTheCacheFolderWithoutARuntimeFolder)
{
    qputenv("XDG_RUNTIME_DIR", "");
    const QString folder = GetTempFolder();
    const QString base = scratch_.filePath("cache") + "/glimmerbox/tmp";
    EXPECT_TRUE(folder.startsWith(base + QStringLiteral("/run-%1-").arg(::getpid()))) << folder.toStdString();
    EXPECT_EQ(ModeOf(folder), mode_t(0700));
    EXPECT_EQ(ModeOf(base), mode_t(0700));
}

} // namespace
