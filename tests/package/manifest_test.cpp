// The builder's manifest: what it accepts and the messages for what it cannot hold.
#include "package/manifest.h"
#include "package/reader.h"
#include "support/fixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gb;
using namespace gbtest;

namespace {

QString WriteText(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return f.fileName();
}

} // namespace

TEST(Manifest, BuildsASaverThatDumpsBack)
{
    QTemporaryDir dir;
    QImage img(10, 8, QImage::Format_RGB32);
    img.fill(Qt::green);
    img.save(dir.filePath("a.png"));
    img.save(dir.filePath("b.jpg"));
    const QString manifest = WriteText(dir, "m.json", R"({
        "name": "Caf\u00e9 Saver",
        "strings": {"effects": [120, 3, 3], "newsFeeds": ["http://a", "http://b"]},
        "header": {"DefSeconds": 9, "BackColor1": "#102030", "IntroItem": true},
        "items": [{"file": "a.png", "LabelCaption": "One", "LabelFontColor": "#FF0000", "ItemEffects": [2, 1]},
                  {"file": "b.jpg", "compress": false, "ItemSeconds": 4}],
        "named": [{"key": "o:clock:x", "int": 7}, {"key": "o:cld:font", "text": "Verdana"}]
    })");
    TPackageContent c;
    QString error;
    ASSERT_TRUE(LoadManifest(manifest, c, &error)) << error.toStdString();
    const QString saver = dir.filePath("out.scr");
    ASSERT_TRUE(WriteSaver(WriteText(dir, "engine", "ENGINE"), c, saver, &error)) << error.toStdString();

    TPackage pkg;
    ASSERT_TRUE(ReadPackageFile(saver, ReadScope::FullScreen, pkg));
    EXPECT_EQ(pkg.strings[SlotSaverName], "Caf\xe9 Saver"); // Windows-1252
    EXPECT_EQ(pkg.strings[SlotDefaultEffects], QByteArray("\x03\x78", 2));
    EXPECT_EQ(pkg.strings[SlotNewsFeeds], "http://a\r\nhttp://b");
    EXPECT_EQ(pkg.header.DefSeconds, 9);
    EXPECT_EQ(pkg.header.BackColor1, 0x00302010u);
    EXPECT_TRUE(pkg.header.IntroItem);
    ASSERT_EQ(pkg.items.size(), 2u);
    EXPECT_EQ(pkg.items[0].LabelFontColor, 0x000000FFu);
    EXPECT_EQ(pkg.items[0].ItemEffects, QByteArray("\x01\x02", 2));
    EXPECT_EQ(pkg.items[1].ItemSeconds, 4);
    EXPECT_EQ(pkg.items[1].PackedSize, 0);

    QString dump;
    ASSERT_TRUE(DumpSaver(saver, dump, &error));
    EXPECT_TRUE(dump.contains("DefSeconds = 9"));
    EXPECT_TRUE(dump.contains("\"o:clock:x       \""));
    EXPECT_TRUE(dump.contains("LabelCaption=\"One\""));
}

TEST(Manifest, ClearErrorsForWhatThePackageCannotHold)
{
    QTemporaryDir dir;
    QImage(4, 4, QImage::Format_RGB32).save(dir.filePath("a.png"));
    const QByteArray longText(251, 'x');
    struct Case {
        const char *what;
        QByteArray json;
        const char *message;
    };
    const Case cases[] = {
        {"missing file", R"({"items": [{"file": "nothere.png"}]})", "cannot read"},
        {"caption over 250", R"({"items": [{"file": "a.png", "LabelCaption": ")" + longText + R"("}]})",
         "longer than 250"},
        {"key over 16", R"({"named": [{"key": "o:clock:face:too-long", "int": 1}]})", "longer than 16"},
        {"unknown extension", R"({"items": [{"file": "a.xyz"}]})", "unknown extension"},
        {"unknown field", R"({"header": {"DefSecondz": 3}})", "unknown field"},
        {"computed field", R"({"header": {"ItemCount": 3}})", "computed"},
        {"text outside the code page", R"({"name": "\u65e5\u672c"})", "Windows-1252"},
        {"bad effect number", R"({"strings": {"effects": [0]}})", "1 to 120"},
        {"not JSON", "{items", "not a JSON object"},
    };
    for (const Case &c : cases) {
        TPackageContent content;
        QString error;
        EXPECT_FALSE(LoadManifest(WriteText(dir, "m.json", c.json), content, &error)) << c.what;
        EXPECT_TRUE(error.contains(QLatin1String(c.message))) << c.what << ": " << error.toStdString();
    }
}
