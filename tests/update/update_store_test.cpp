// Stored update files and the "\Updates" record.
#include "update/update_store.h"

#include "platform/folders.h"
#include "platform/registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gb;

TEST(UpdateStore, SafeFileName)
{
    EXPECT_EQ(SafeFileName(QStringLiteral("a/b\\c:d*e?f\"g<h>i|j.jpg")), QStringLiteral("a_b_c_d_e_f_g_h_i_j.jpg"));
    EXPECT_EQ(SafeFileName(QStringLiteral("My Saver")), QStringLiteral("My Saver"));
}

TEST(UpdateStore, SameNameTwiceGetsACounterInFront)
{
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("Glimmerbox/Saver/"));
    QString a, b, c;
    // The folder path does not exist yet and ends in a slash; storing still succeeds, so the
    // missing folders are created.
    ASSERT_TRUE(StoreUpdateFile(folder, QStringLiteral("sun.jpg"), "one", a));
    ASSERT_TRUE(StoreUpdateFile(folder, QStringLiteral("sun.jpg"), "two", b));
    ASSERT_TRUE(StoreUpdateFile(folder, QStringLiteral("sun.jpg"), "three", c));
    EXPECT_EQ(a, QStringLiteral("sun.jpg"));
    // The first copy keeps its name, and later copies get a counter from 0 upward in front of it:
    // sun.jpg, then 0sun.jpg, then 1sun.jpg.
    EXPECT_EQ(b, QStringLiteral("0sun.jpg"));
    EXPECT_EQ(c, QStringLiteral("1sun.jpg"));
    QFile f(QDir(folder).filePath(b));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("two"));
    // Only the finished files are there, no temporary leftovers.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST(UpdateStore, NamesThatLeaveTheFolderOrNameNothing)
{
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("store/"));
    struct Case {
        const char *name;
        const char *stored;  // null: refused
    } cases[] = {
        {"", nullptr},       {".", nullptr},          {"..", nullptr},
        {"../evil.jpg", ".._evil.jpg"}, {"..\\evil.jpg", ".._evil.jpg"}, {"/", "_"}, {"\\", "_"},
        {"a/../../b.png", "a_.._.._b.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString name;
        // Names that are empty or only dots are refused, and slashes of either kind become
        // underscores, so "../evil.jpg" stays inside the folder as ".._evil.jpg".
        const bool ok = StoreUpdateFile(folder, QString::fromLatin1(c.name), "x", name);
        EXPECT_EQ(ok, c.stored != nullptr);
        if (c.stored) {
            // The check uses endsWith because earlier cases may already have stored the same name:
            // ".._evil.jpg" comes twice, and "/" and "\" both map to "_", so a counter can be put
            // in front.
            EXPECT_TRUE(name.endsWith(QLatin1String(c.stored))) << name.toStdString();
            EXPECT_TRUE(QFile::exists(QDir(folder).filePath(name)));
        }
    }
    // Nothing was written beside the folder.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"store"}));
}

TEST(UpdateStore, EntriesEndAtTheFirstGap)
{
    QTemporaryDir tmp;
    TRegistry reg(tmp.filePath(QStringLiteral("store.txt")));
    ASSERT_TRUE(reg.OpenKey("Software\\Glimmerbox\\S\\Updates", true));
    // Entries 0, 1 and 3 are written, leaving index 2 empty.
    for (int n : {0, 1, 3}) {
        reg.WriteString("url" + QByteArray::number(n), "http://h/" + QByteArray::number(n) + ".jpg");
        reg.WriteBool("active" + QByteArray::number(n), true);
    }
    EXPECT_EQ(FindUpdateEntry(reg, "http://h/1.jpg"), 1);
    // With no match, the result is the index of the first gap, here 2, which is where a new entry
    // would go.
    EXPECT_EQ(FindUpdateEntry(reg, "http://h/3.jpg"), 2);  // entry 3 is never read
    EXPECT_EQ(FindUpdateEntry(reg, "HTTP://H/1.JPG"), 2);  // letter case counts for add
    EXPECT_TRUE(DeactivateUpdateEntry(reg, "HTTP://H/1.JPG"));  // but not for delete
    EXPECT_FALSE(reg.ReadBool("active1"));
    EXPECT_TRUE(reg.ReadBool("active0"));
    EXPECT_FALSE(DeactivateUpdateEntry(reg, "http://h/unknown.jpg"));
    // A wrong-typed value ends the record there.
    reg.WriteInteger("url0", 5);
    // Once url0 is not a string, the record counts as empty from index 0, so every search returns
    // 0.
    EXPECT_EQ(FindUpdateEntry(reg, "http://h/1.jpg"), 0);
}

// The saver's folder is named like a stored file: whatever the saver is
// called, its updates stay in a folder of its own inside "Glimmerbox".
TEST(UpdateStore, SaverFolderStaysInsideGlimmerbox)
{
    QTemporaryDir tmp;
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.path()));
    const QString base = QDir(GetAppDataFolder()).filePath(QStringLiteral("Glimmerbox"));
    struct Case {
        const char *saver;
        const char *folder;
    } cases[] = {
        {"My Saver", "My Saver"}, {"..", "__"}, {".", "_"}, {"", "_"},
        {"../..", ".._.."},       {"a/b", "a_b"}, {"...", "..."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.saver);
        const QString folder = UpdateStorageFolder(QString::fromUtf8(c.saver));
        // Here ".." becomes "__", "." and "" become "_", and "../.." becomes ".._..", while "..."
        // is kept as it is.
        EXPECT_EQ(folder.toStdString(), (base + QLatin1Char('/') + QString::fromUtf8(c.folder) + QLatin1Char('/')).toStdString());
        // Going one level up from each folder always lands on base, so no saver name leads outside
        // "Glimmerbox".
        EXPECT_EQ(QDir::cleanPath(folder + QStringLiteral("/..")).toStdString(), base.toStdString());
    }
    qputenv("XDG_DATA_HOME", saved);
}
