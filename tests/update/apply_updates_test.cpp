// Applying update commands: stored files, the "\Updates" record, and the
// next run bringing the files back without downloading them.
#include "update/apply_updates.h"

#include "platform/registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gb;

namespace {

const QByteArray kKey = "Software\\Glimmerbox\\S\\Updates";

struct Fixture {
    QTemporaryDir tmp;
    TRegistry reg{tmp.filePath(QStringLiteral("store.txt"))};
    QStringList added;  // "path caption"
    TUpdateTarget target;
    Fixture()
    {
        target.Registry = &reg;
        target.UpdatesKey = kKey;
        target.Folder = tmp.filePath(QStringLiteral("data/Glimmerbox/S/"));
        target.AddItem = [this](const QString &path, const QByteArray &, const QHash<QString, QString> &p) {
            added << QFileInfo(path).fileName() + " " + p.value(QStringLiteral("caption"));
        };
        target.IsPicture = [](const QString &path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) && f.readAll().startsWith("PIC");
        };
    }
};

TUpdateCommand Add(const QString &url, const QByteArray &data, const QString &caption = QStringLiteral("label"))
{
    TUpdateCommand c;
    c.Command = QStringLiteral("add");
    c.Url = url;
    c.FileName = UpdateFileName(url);
    c.Caption = caption;
    c.Data = data;
    return c;
}

} // namespace

TEST(ApplyUpdates, AddDeleteAddAndTheNextRun)
{
    Fixture f;
    ApplyAddCommand(f.target, Add(QStringLiteral("http://h/a/sun.jpg"), "PIC1", QStringLiteral("first")));
    ApplyAddCommand(f.target, Add(QStringLiteral("http://h/b/sun.jpg"), "PIC2", QStringLiteral("second")));
    EXPECT_EQ(f.added, QStringList({"sun.jpg first", "0sun.jpg second"}));
    TUpdateCommand del = Add(QStringLiteral("HTTP://H/A/SUN.JPG"), {});
    del.Command = QStringLiteral("delete");
    ApplyDeleteCommand(f.target, del);
    ASSERT_TRUE(f.reg.OpenKeyReadOnly(kKey));
    EXPECT_FALSE(f.reg.ReadBool("active0"));
    EXPECT_EQ(f.reg.ReadString("fname1"), QByteArray("0sun.jpg"));
    f.reg.CloseKey();

    // The next run: only the active one comes back.
    f.added.clear();
    LoadStoredUpdates(f.target);
    EXPECT_EQ(f.added, QStringList({"0sun.jpg second"}));

    // Added again: the same entry, a new file name; active again.
    ApplyAddCommand(f.target, Add(QStringLiteral("http://h/a/sun.jpg"), "PIC3", QStringLiteral("again")));
    ASSERT_TRUE(f.reg.OpenKeyReadOnly(kKey));
    EXPECT_TRUE(f.reg.ReadBool("active0"));
    EXPECT_EQ(f.reg.ReadString("fname0"), QByteArray("1sun.jpg"));
    EXPECT_FALSE(f.reg.ValueExists("url2"));
    f.reg.CloseKey();

    // A stored file deleted by the user is skipped.
    QFile::remove(QDir(f.target.Folder).filePath(QStringLiteral("0sun.jpg")));
    f.added.clear();
    LoadStoredUpdates(f.target);
    EXPECT_EQ(f.added, QStringList({"1sun.jpg again"}));

    // The thread's known list.
    TMediaUpdateThread t(QStringLiteral("http://h/u.xml"));
    AddKnownUrls(f.target, t);
    EXPECT_EQ(t.KnownUrls, QStringList({"http://h/a/sun.jpg", "http://h/b/sun.jpg"}));
}

TEST(ApplyUpdates, NoDataOrNoPictureGivesNoEntry)
{
    Fixture f;
    ApplyAddCommand(f.target, Add(QStringLiteral("http://h/empty.jpg"), {}));
    ApplyAddCommand(f.target, Add(QStringLiteral("http://h/broken.jpg"), "garbage"));
    EXPECT_TRUE(f.added.isEmpty());
    EXPECT_FALSE(QFile::exists(QDir(f.target.Folder).filePath(QStringLiteral("empty.jpg"))));
    EXPECT_TRUE(QFile::exists(QDir(f.target.Folder).filePath(QStringLiteral("broken.jpg"))));  // the file stays
    ASSERT_TRUE(f.reg.OpenKeyReadOnly(kKey));
    EXPECT_FALSE(f.reg.ValueExists("url0"));
}

TEST(ApplyUpdates, LoadingStopsAtABrokenEntry)
{
    Fixture f;
    ApplyAddCommand(f.target, Add(QStringLiteral("http://h/1.jpg"), "PIC1", QStringLiteral("one")));
    ApplyAddCommand(f.target, Add(QStringLiteral("http://h/2.jpg"), "PIC2", QStringLiteral("two")));
    ApplyAddCommand(f.target, Add(QStringLiteral("http://h/3.jpg"), "PIC3", QStringLiteral("three")));
    ASSERT_TRUE(f.reg.OpenKey(kKey, true));
    f.reg.WriteString("active1", "yes");  // not a number
    f.reg.CloseKey();
    f.added.clear();
    LoadStoredUpdates(f.target);
    EXPECT_EQ(f.added, QStringList({"1.jpg one"}));
}
