// The key store: typed values, byte-exact strings, merging writers.
#include "platform/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <unistd.h>

using namespace gb;

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A store of two savers' settings, as the settings code leaves it.
void WriteTwoSavers(const QString &file)
{
    TRegistry reg(file);
    ASSERT_TRUE(reg.OpenKey("Software\\Glimmerbox\\Other", true));
    reg.WriteInteger("Seconds", 9);
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey("Software\\Glimmerbox\\Other\\PlayList", true));
    reg.WriteString("0", "/music/a.mp3");
    reg.CloseKey();
}

// Takes away the rights that let root read any file, for this thread's file
// accesses, so that permission bits stop reads as they do for a user.
class UnprivilegedFiles {
public:
    explicit UnprivilegedFiles(const QString &dir)
    {
        if (geteuid() != 0)
            return;
        for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
            EXPECT_EQ(::chown(QFile::encodeName(dir + "/" + name).constData(), kNobody, kNobody), 0);
        EXPECT_EQ(::chown(QFile::encodeName(dir).constData(), kNobody, kNobody), 0);
        ::setfsgid(kNobody);
        ::setfsuid(kNobody);
        active_ = ::setfsuid(kNobody) == int(kNobody);
        EXPECT_TRUE(active_) << "cannot drop root's file rights";
    }
    ~UnprivilegedFiles()
    {
        if (active_) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }

private:
    static constexpr uid_t kNobody = 65534;
    bool active_ = false;
};

} // namespace

TEST(KeyStore, TypedValuesAndByteExactStrings)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("store.txt");
    QByteArray every;
    for (int i = 0; i < 256; ++i)
        every.append(char(i));
    {
        TRegistry reg(file);
        EXPECT_FALSE(reg.OpenKey("Software\\Glimmerbox\\Demo", false)); // no key yet
        ASSERT_TRUE(reg.OpenKey("\\Software\\Glimmerbox\\Demo", true));
        reg.WriteInteger("Seconds", -7);
        reg.WriteString("Effect", every);
        reg.WriteString("Empty", "");
        reg.CloseKey();
    }
    TRegistry reg(file);
    ASSERT_TRUE(reg.OpenKeyReadOnly("software\\glimmerbox\\DEMO")); // names ignore case
    EXPECT_EQ(reg.ReadInteger("seconds"), -7);
    EXPECT_EQ(reg.ReadString("Effect"), every);
    EXPECT_EQ(reg.ReadString("Empty"), "");
    EXPECT_EQ(reg.GetDataType("Seconds"), TRegDataType::Dword);
    // The wrong type and a missing value are errors, not silent defaults.
    EXPECT_THROW(reg.ReadString("Seconds"), TRegistryError);
    EXPECT_THROW(reg.ReadInteger("Effect"), TRegistryError);
    EXPECT_THROW(reg.ReadInteger("Missing"), TRegistryError);
}

TEST(KeyStore, WritersMergeAndSubKeysDeleteTogether)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("store.txt");
    TRegistry a(file), b(file);
    ASSERT_TRUE(a.OpenKey("Software\\Glimmerbox\\S", true));
    ASSERT_TRUE(b.OpenKey("Software\\Glimmerbox\\S\\PlayList", true));
    a.WriteInteger("One", 1);
    b.WriteString("item0", "/music/a.mp3");
    b.CloseKey(); // b commits first; a's commit must keep b's value
    a.CloseKey();

    TRegistry r(file);
    ASSERT_TRUE(r.OpenKeyReadOnly("Software\\Glimmerbox\\S"));
    EXPECT_EQ(r.ReadInteger("One"), 1);
    EXPECT_EQ(r.GetKeyNames(), QList<QByteArray>{"PlayList"});
    r.CloseKey();
    EXPECT_TRUE(r.DeleteKey("Software\\Glimmerbox\\S"));
    EXPECT_FALSE(r.KeyExists("Software\\Glimmerbox\\S\\PlayList"));
    // No temporary file is left behind by the atomic writes.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"store.txt", "store.txt.lock"}));
}

// A writer killed between writing its full copy and renaming it over the
// store leaves store.txt.XXXXXX; the next writer, holding the lock, removes
// it. Files of any other name in the folder stay.
TEST(KeyStore, CopiesLeftByAKilledWriterAreRemovedByTheNext)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("store.txt");
    WriteTwoSavers(file);
    const QByteArray copy = ReadAll(file).repeated(1000);
    struct Case {
        const char *name;
        bool stale;
    };
    const Case cases[] = {
        {"store.txt.saving-aBcDeF", true}, {"store.txt.saving-Q1W2E3", true}, {"store.txt.lock", false},
        {"store.txt.saving-aBcDe", false}, {"store.txt.saving-aBcDeFg", false},
        {"store.txt.backup", false},       {"store.txt.aBcDeF", false},  // the user's own copies
        {"other.txt.saving-aBcDeF", false}, {"xstore.txt.saving-aBcDeF", false},
    };
    for (const Case &c : cases)
        if (!QFileInfo::exists(dir.filePath(c.name)))
            WriteAll(dir.filePath(c.name), copy);
    // Through both kinds of write: a key committed and a key deleted.
    for (int round = 0; round < 2; ++round) {
        TRegistry reg(file);
        if (round == 0) {
            ASSERT_TRUE(reg.OpenKey("Software\\Glimmerbox\\Demo", true));
            reg.WriteInteger("Seconds", 3);
            EXPECT_TRUE(reg.CloseKey());
        } else {
            EXPECT_TRUE(reg.DeleteKey("Software\\Glimmerbox\\Demo"));
        }
        for (const Case &c : cases)
            EXPECT_EQ(QFileInfo::exists(dir.filePath(c.name)), !c.stale) << c.name << " after round " << round;
        for (const Case &c : cases)
            if (c.stale)
                WriteAll(dir.filePath(c.name), copy);
    }
    TRegistry reg(file);
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Glimmerbox\\Other"));
    EXPECT_EQ(reg.ReadInteger("Seconds"), 9);
}

TEST(KeyStore, DamagedLinesAreSkipped)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("store.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Software\\x5cG]\n\"Good\"=dword:0000000a\n\"Bad\"=dword:zz\n\"Broken\"=str:\"\\x4\n garbage\n");
    f.close();
    TRegistry reg(file);
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\G"));
    EXPECT_EQ(reg.ReadInteger("Good"), 10);
    EXPECT_FALSE(reg.ValueExists("Bad"));
    EXPECT_FALSE(reg.ValueExists("Broken"));
}

// A store that exists but cannot be read (mode 0200) keeps every other
// saver's settings: writes fail with a message and the file stays as it was.
TEST(KeyStore, UnreadableStoreIsNeverReplaced)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("store.txt");
    WriteTwoSavers(file);
    TRegistry early(file); // opened while the store could still be read
    ASSERT_TRUE(early.OpenKey("Software\\Glimmerbox\\Mine", true));
    const QByteArray before = ReadAll(file);
    ASSERT_TRUE(before.contains("Other\\x5cPlayList"));

    ASSERT_TRUE(QFile::setPermissions(file, QFile::WriteOwner));
    testing::internal::CaptureStderr();
    {
        UnprivilegedFiles unprivileged(dir.path());
        ASSERT_FALSE(QFile(file).open(QIODevice::ReadOnly)); // the bits really stop reads here
        early.WriteInteger("Seconds", 3);
        EXPECT_FALSE(early.CloseKey());
        TRegistry reg(file);
        EXPECT_FALSE(reg.OpenKey("Software\\Glimmerbox\\New", true));
        EXPECT_FALSE(reg.DeleteKey("Software\\Glimmerbox\\Other"));
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot be read"), std::string::npos) << err;
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_EQ(ReadAll(file), before);
}

// A file at the store's place that is not a store (binary damage, another
// program's file) is not read and never replaced.
TEST(KeyStore, FileThatIsNotAStoreIsNeverReplaced)
{
    const QByteArray valid = "[Software\\x5cGlimmerbox\\x5cOther]\n\"Seconds\"=dword:00000009\n";
    const QByteArray cases[] = {
        valid + QByteArray("\0\0\x01\x02 damaged", 12),
        QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
        valid + "\"Name\"=str:\"Caf\xe9\"\n", // a raw byte this store always escapes
    };
    for (const QByteArray &content : cases) {
        QTemporaryDir dir;
        const QString file = dir.filePath("store.txt");
        WriteAll(file, content);
        TRegistry reg(file);
        EXPECT_FALSE(reg.OpenKeyReadOnly("Software\\Glimmerbox\\Other"));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(reg.OpenKey("Software\\Glimmerbox\\Mine", true));
        EXPECT_FALSE(reg.DeleteKey("Software\\Glimmerbox\\Other"));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("is not a settings store"), std::string::npos) << err;
        EXPECT_EQ(ReadAll(file), content);
    }
}

// A key line that does not decode starts a section of its own that is
// skipped whole: its values never join the key above it, and a later write
// keeps it in the file as it was.
TEST(KeyStore, UndecodableKeyLineSkipsItsSection)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("store.txt");
    WriteAll(file, "[Software\\x5cGlimmerbox\\x5cFirst]\n\"Seconds\"=dword:00000005\n"
                   "[Software\\x5\\Broken]\n\"Seconds\"=dword:00000063\n\"Effect\"=str:\"abc\"\n"
                   "[Software\\x5cGlimmerbox\\x5cThird]\n\"Seconds\"=dword:00000007\n"
                   "[Unclosed\n\"Stray\"=dword:00000001\n");
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "as written by hand" : "after a write");
        TRegistry reg(file);
        ASSERT_TRUE(reg.OpenKey("Software\\Glimmerbox\\First", true));
        EXPECT_EQ(reg.ReadInteger("Seconds"), 5);
        EXPECT_FALSE(reg.ValueExists("Effect"));
        ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Glimmerbox\\Third"));
        EXPECT_EQ(reg.ReadInteger("Seconds"), 7);
        EXPECT_FALSE(reg.ValueExists("Stray"));
        ASSERT_TRUE(reg.OpenKey("Software\\Glimmerbox\\First", true));
        reg.WriteInteger("Written", 1);
        EXPECT_TRUE(reg.CloseKey());
    }
    const QByteArray after = ReadAll(file);
    EXPECT_TRUE(after.contains("[Software\\x5\\Broken]\n\"Seconds\"=dword:00000063\n\"Effect\"=str:\"abc\"\n"));
    EXPECT_TRUE(after.contains("[Unclosed\n\"Stray\"=dword:00000001\n"));
}

// A writer of many values keeps its key open and asks whether it still is:
// any other key opened in between has closed (and written) it.
TEST(KeyStore, IsKeyOpenNamesTheOpenKeyOnly)
{
    QTemporaryDir tmp;
    TRegistry reg(tmp.filePath(QStringLiteral("store.txt")));
    EXPECT_FALSE(reg.IsKeyOpen("Software\\A"));
    ASSERT_TRUE(reg.OpenKey("Software\\A", true));
    EXPECT_TRUE(reg.IsKeyOpen("Software\\A"));
    EXPECT_TRUE(reg.IsKeyOpen("\\software/a\\"));
    EXPECT_FALSE(reg.IsKeyOpen("Software"));
    EXPECT_FALSE(reg.IsKeyOpen("Software\\A\\B"));
    ASSERT_TRUE(reg.OpenKey("Software\\B", true));
    EXPECT_FALSE(reg.IsKeyOpen("Software\\A"));
    reg.CloseKey();
    EXPECT_FALSE(reg.IsKeyOpen("Software\\B"));
}
