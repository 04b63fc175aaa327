// The key store: typed values, byte-exact strings, merging writers.
#include "platform/registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gb;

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
