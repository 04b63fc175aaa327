// Applying update commands: stored files, the "\Updates" record, and the
// next run bringing the files back without downloading them.
#include "update/apply_updates.h"

#include "package/records.h"
#include "platform/registry.h"
#include "support/local_http_server.h"
#include "update/update_store.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace gb;
using gbtest::TLocalHttpServer;

namespace {

const QByteArray kKey = "Software\\Glimmerbox\\S\\Updates";

struct Fixture {
    QTemporaryDir tmp;
    TRegistry reg{tmp.filePath(QStringLiteral("store.txt"))};
    QStringList added;  // "path caption"
    QList<QByteArray> exts;
    QList<QHash<QString, QString>> params;
    TUpdateTarget target;
    Fixture()
    {
        target.Registry = &reg;
        target.UpdatesKey = kKey;
        target.Folder = tmp.filePath(QStringLiteral("data/Glimmerbox/S/"));
        target.AddItem = [this](const QString &path, const QByteArray &ext, const QHash<QString, QString> &p) {
            added << QFileInfo(path).fileName() + " " + p.value(QStringLiteral("caption"));
            exts << ext;
            params << p;
        };
        target.IsPicture = [](const QString &path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) && f.readAll().startsWith("PIC");
        };
        // As the show decides it, from the package's rule.
        target.IsFlashOrVideo = [](const QString &ext) { return IsFlashExt(ext.toLatin1()) || IsVideoExt(ext.toLatin1()); };
    }
    void Clear()
    {
        added.clear();
        exts.clear();
        params.clear();
    }
    // The entries of the record, read by a store of their own: what the file holds.
    QList<QByteArray> StoredUrls() const
    {
        TRegistry other(tmp.filePath(QStringLiteral("store.txt")));
        QList<QByteArray> urls;
        if (other.OpenKeyReadOnly(kKey))
            ForEachUpdateEntry(other, [&](int n) {
                urls << other.ReadString("url" + QByteArray::number(n));
                return true;
            });
        return urls;
    }
};

// Runs an update thread made by CreateMediaUpdate to its end (it frees itself).
void RunToEnd(TMediaUpdateThread *t)
{
    ASSERT_NE(t, nullptr);
    QPointer<TMediaUpdateThread> watch(t);
    t->Proxy = QNetworkProxy(QNetworkProxy::NoProxy);
    t->StartDelayMs = [] { return 0; };
    QEventLoop loop;
    QObject::connect(t, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer guard;  // only against a hang
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(60000);
    t->StartUpdate();
    loop.exec();
    EXPECT_TRUE(watch.isNull());
}

QByteArray UpdateXml(const QList<QPair<QString, QString>> &commands)
{
    QByteArray xml = "<items>";
    for (const auto &[command, url] : commands)
        xml += QStringLiteral("<item><command>%1</command><url>%2</url><caption>c</caption><imagesize>fit</imagesize></item>")
                   .arg(command, url.toHtmlEscaped())
                   .toUtf8();
    return xml + "</items>";
}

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

// Stored files reach the show with the extension as package items hold it,
// dot included, so Flash and video files get their item and pictures their
// decoder; the next run gives the same.
TEST(ApplyUpdates, StoredExtensionKeepsItsDot)
{
    struct Case {
        const char *url;
        QByteArray data;
        const char *ext;
    } cases[] = {
        {"http://h/sun.jpg", "PIC", ".jpg"},      {"http://h/movie.SWF", "FWS", ".SWF"},
        {"http://h/clip.avi", "RIFF", ".avi"},    {"http://h/anim.gif", "PIC", ".gif"},
        {"http://h/alpha.png", "PIC", ".png"},    {"http://h/noext", "PIC", ""},
    };
    Fixture f;
    QList<QByteArray> want;
    for (const Case &c : cases) {
        ApplyAddCommand(f.target, Add(QLatin1String(c.url), c.data));
        want << QByteArray(c.ext);
    }
    EXPECT_EQ(f.exts, want);
    f.Clear();
    LoadStoredUpdates(f.target);
    EXPECT_EQ(f.exts, want);
    EXPECT_EQ(StoredFileExt(QStringLiteral("/a.b/c")), QByteArray());
    EXPECT_EQ(StoredFileExt(QStringLiteral("x.tar.gz")), QByteArray(".gz"));
}

// Every label and size value of a command comes back on the next run as the
// update description gave it, flags set and cleared.
TEST(ApplyUpdates, LabelValuesSurviveTheKeyStore)
{
    TUpdateCommand full = Add(QStringLiteral("http://h/full.jpg"), "PIC", QStringLiteral(u"Caf\u00e9 \u20ac 5"));
    full.LabelPosition = QStringLiteral("bottomright");
    full.FontColor = QStringLiteral("#FF8000");
    full.LabelX = QStringLiteral("12");
    full.LabelY = QStringLiteral("-7");
    full.FontBg = QStringLiteral("#000000");
    full.Transparent = full.Antialiased = full.Shadow = full.Italic = full.Bold = true;
    full.FontName = QStringLiteral("DejaVu Sans");
    full.FontSize = QStringLiteral("28");
    full.ImageSize = QStringLiteral("fitbig");
    full.ImagePos = QStringLiteral("center");
    TUpdateCommand bare = Add(QStringLiteral("http://h/bare.jpg"), "PIC", {});
    for (const TUpdateCommand &c : {full, bare}) {
        SCOPED_TRACE(c.Url.toStdString());
        Fixture f;
        ApplyAddCommand(f.target, c);
        ASSERT_EQ(f.params.size(), 1);
        EXPECT_EQ(f.params[0], UpdateParams(c));
        // The next run, from the store's file.
        TRegistry next(f.tmp.filePath(QStringLiteral("store.txt")));
        f.target.Registry = &next;
        f.Clear();
        LoadStoredUpdates(f.target);
        ASSERT_EQ(f.params.size(), 1);
        EXPECT_EQ(f.params[0], UpdateParams(c));
    }
}

// A URL with characters Windows-1252 cannot hold is the same command on the
// next run: stored percent-encoded, it is known and not downloaded again.
// Plain and code-page URLs are stored as before.
TEST(ApplyUpdates, UrlsOutsideTheCodePageAreKnownOnTheNextRun)
{
    TLocalHttpServer server;
    const QString root = server.Url("/");
    const QStringList urls = {root + QStringLiteral("plain.jpg"), root + QStringLiteral(u"caf\u00e9.jpg"),
                              root + QStringLiteral(u"\u2603.jpg"), root + QStringLiteral(u"\u65e5.jpg")};
    // Where a download of them would go (the path as sent, UTF-8 percent-encoded).
    for (const char *path : {"/plain.jpg", "/caf%C3%A9.jpg", "/%E2%98%83.jpg", "/%E6%97%A5.jpg"})
        server.Routes.insert(path, {200, {}, "PIC", false});
    Fixture f;
    for (const QString &url : urls)
        ApplyAddCommand(f.target, Add(url, "PIC"));
    ASSERT_EQ(f.added.size(), 4);
    const QByteArray r = root.toLatin1();
    EXPECT_EQ(f.StoredUrls(), QList<QByteArray>({r + "plain.jpg", r + "caf\xe9.jpg",  // the code page's byte
                                                 r + "%E2%98%83.jpg", r + "%E6%97%A5.jpg"}));

    QList<QPair<QString, QString>> commands;
    for (const QString &url : urls)
        commands << qMakePair(QStringLiteral("add"), url);
    server.Routes.insert("/u.xml", {200, {}, UpdateXml(commands), false});
    f.Clear();
    RunToEnd(CreateMediaUpdate(f.target, server.Url("/u.xml").toLatin1(), false, true));
    EXPECT_TRUE(f.added.isEmpty()) << f.added.join(", ").toStdString();
    ASSERT_FALSE(server.Requests.isEmpty());
    EXPECT_EQ(server.Requests.size(), 1) << server.Requests.last().toStdString();
}

// Start-up: an update thread only when the user has not turned updates off,
// the package allows them and names an address.
TEST(ApplyUpdates, UpdateStartsOnlyWhenAllowedAndAddressed)
{
    struct Case {
        const char *url;
        bool disableAutoupdate, autoUpdate, started;
    } cases[] = {
        {"http://h/u.xml", false, true, true},   {"http://h/u.xml", true, true, false},
        {"http://h/u.xml", false, false, false}, {"http://h/u.xml", true, false, false},
        {"  \r\n", false, true, false},          {"", false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.url << " disable " << c.disableAutoupdate << " auto " << c.autoUpdate);
        Fixture f;
        std::unique_ptr<TMediaUpdateThread> t(CreateMediaUpdate(f.target, c.url, c.disableAutoupdate, c.autoUpdate));
        EXPECT_EQ(t != nullptr, c.started);
        if (t)
            EXPECT_EQ(t->UpdateUrl, QStringLiteral("http://h/u.xml"));
    }
}

// One description that deletes and then adds the same URL: the entry is
// deactivated, the file downloaded again under a new name and the entry
// active again, so the next run shows the new file.
TEST(ApplyUpdates, DeleteThenAddOfOneUrlInOneDescription)
{
    TLocalHttpServer server;
    const QString url = server.Url("/sun.jpg");
    server.Routes.insert("/sun.jpg", {200, {}, "PIC2", false});
    Fixture f;
    ApplyAddCommand(f.target, Add(url, "PIC1", QStringLiteral("old")));
    server.Routes.insert("/u.xml", {200, {}, UpdateXml({{"delete", url}, {"add", url}}), false});
    f.Clear();
    RunToEnd(CreateMediaUpdate(f.target, server.Url("/u.xml").toLatin1(), false, true));
    EXPECT_EQ(f.added, QStringList({"0sun.jpg c"}));
    TRegistry next(f.tmp.filePath(QStringLiteral("store.txt")));
    ASSERT_TRUE(next.OpenKeyReadOnly(kKey));
    EXPECT_TRUE(next.ReadBool("active0"));
    EXPECT_EQ(next.ReadString("fname0"), QByteArray("0sun.jpg"));
    EXPECT_FALSE(next.ValueExists("url1"));
    next.CloseKey();
    f.target.Registry = &next;
    f.Clear();
    LoadStoredUpdates(f.target);
    EXPECT_EQ(f.added, QStringList({"0sun.jpg c"}));
}

// The commands of one run are written to the store once, at their end, even
// when another key of the same store is written between them.
TEST(ApplyUpdates, ABatchWritesTheStoreOnceAtItsEnd)
{
    Fixture f;
    ApplyAddCommand(f.target, Add(QStringLiteral("http://h/0.jpg"), "PIC"));
    const QList<QByteArray> before = f.StoredUrls();
    f.target.Batch = true;
    ApplyAddCommand(f.target, Add(QStringLiteral("http://h/1.jpg"), "PIC"));
    TUpdateCommand del = Add(QStringLiteral("http://h/0.jpg"), {});
    ApplyDeleteCommand(f.target, del);
    EXPECT_EQ(f.StoredUrls(), before);  // nothing written yet
    // Another writer of the same store in between (the wallpaper's values).
    ASSERT_TRUE(f.reg.OpenKey("Control Panel\\Desktop", true));
    f.reg.WriteString("Wallpaper", "w.bmp");
    f.reg.CloseKey();
    ApplyAddCommand(f.target, Add(QStringLiteral("http://h/2.jpg"), "PIC"));
    EXPECT_EQ(f.StoredUrls().size(), 2);  // what came before that writer went with it
    EndUpdateBatch(f.target);
    EXPECT_FALSE(f.target.Batch);
    EXPECT_EQ(f.StoredUrls(), QList<QByteArray>({"http://h/0.jpg", "http://h/1.jpg", "http://h/2.jpg"}));
    TRegistry other(f.tmp.filePath(QStringLiteral("store.txt")));
    ASSERT_TRUE(other.OpenKeyReadOnly(kKey));
    EXPECT_FALSE(other.ReadBool("active0"));
    EXPECT_TRUE(other.ReadBool("active2"));
    ASSERT_TRUE(other.OpenKeyReadOnly("Control Panel\\Desktop"));
    EXPECT_EQ(other.ReadString("Wallpaper"), QByteArray("w.bmp"));

}

// A batch the run never ended (the window closed first) is written when the
// target goes.
TEST(ApplyUpdates, AnUnendedBatchIsWrittenWhenTheTargetGoes)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("store.txt"));
    TRegistry reg(file);
    auto target = std::make_unique<TUpdateTarget>();
    target->Registry = &reg;
    target->UpdatesKey = kKey;
    target->Folder = tmp.filePath(QStringLiteral("data/"));
    target->Batch = true;
    ApplyAddCommand(*target, Add(QStringLiteral("http://h/late.jpg"), "PIC"));
    const auto stored = [&] {
        TRegistry other(file);
        return other.OpenKeyReadOnly(kKey) && other.ValueExists("url0");
    };
    EXPECT_FALSE(stored());
    target.reset();
    EXPECT_TRUE(stored());
}
