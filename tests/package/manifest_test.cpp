// The builder's manifest: what it accepts and the messages for what it cannot hold.
#include "package/manifest.h"
#include "package/fields.h"
#include "package/reader.h"
#include "package/unpack.h"
#include "support/fixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gb;
using namespace gbtest;

namespace {

// Writes text to a file under dir and returns the file's full path, so callers can pass the result
// straight to LoadManifest or WriteSaver. Opening WriteOnly truncates, so the loops below reuse
// "m.json" and each case replaces the one before it.
QString WriteText(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return f.fileName();
}

// Builds the manifest into dir/out.scr (a stand-in engine in front) and reads it back.
void BuildAndRead(const QTemporaryDir &dir, const QString &manifest, QString &saver, TPackage &pkg)
{
    // The ASSERTs in this void helper return only from the helper on failure. That is why the
    // caller wraps it in ASSERT_NO_FATAL_FAILURE, which stops the test too.
    TPackageContent c;
    QString error;
    ASSERT_TRUE(LoadManifest(manifest, c, &error)) << error.toStdString();
    saver = dir.filePath("out.scr");
    // The saver is the bytes of the file named "engine" followed by the built package.
    // ReadPackageFile then has to find where the package starts behind those bytes.
    ASSERT_TRUE(WriteSaver(WriteText(dir, "engine", "ENGINE"), c, saver, &error)) << error.toStdString();
    ASSERT_TRUE(ReadPackageFile(saver, TReadScope::FullScreen, pkg));
}

} // namespace

// Goes from a JSON manifest to a written saver, reads it back field by field, and then checks the
// text dump of the same file.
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
    ASSERT_TRUE(ReadPackageFile(saver, TReadScope::FullScreen, pkg));
    // The JSON name holds U+00E9. It is stored as the single Windows-1252 byte 0xE9, not as its
    // two UTF-8 bytes.
    EXPECT_EQ(pkg.strings[SlotSaverName], "Caf\xe9 Saver"); // Windows-1252
    // The effects list [120, 3, 3] comes out as the two bytes 0x03 and 0x78 (3 and 120). The
    // duplicate 3 is dropped and the numbers end up in ascending order.
    EXPECT_EQ(pkg.strings[SlotDefaultEffects], QByteArray("\x03\x78", 2));
    // Several news feeds are joined into one string slot, separated by CRLF.
    EXPECT_EQ(pkg.strings[SlotNewsFeeds], "http://a\r\nhttp://b");
    EXPECT_EQ(pkg.header.DefSeconds, 9);
    // Colour "#102030" reads as red 0x10, green 0x20, blue 0x30. It is stored with red in the low
    // byte, giving 0x00302010.
    EXPECT_EQ(pkg.header.BackColor1, 0x00302010u);
    EXPECT_TRUE(pkg.header.IntroItem);
    ASSERT_EQ(pkg.items.size(), 2u);
    // By the same byte order, "#FF0000" (pure red) becomes 0x000000FF.
    EXPECT_EQ(pkg.items[0].LabelFontColor, 0x000000FFu);
    // ItemEffects [2, 1] is stored sorted, as the bytes 1 then 2.
    EXPECT_EQ(pkg.items[0].ItemEffects, QByteArray("\x01\x02", 2));
    EXPECT_EQ(pkg.items[1].ItemSeconds, 4);
    // The second item asked for "compress": false. A PackedSize of 0 is how the record marks a
    // block stored without compression.
    EXPECT_EQ(pkg.items[1].PackedSize, 0);

    QString dump;
    // DumpSaver reads the written file again and renders it as text. The checks below look for one
    // header field, one named-data key and one item field in that text.
    ASSERT_TRUE(DumpSaver(saver, dump, &error));
    EXPECT_TRUE(dump.contains("DefSeconds = 9"));
    // Named-data keys are padded with spaces to 16 characters. "o:clock:x" has 9 characters and
    // gains 7 spaces.
    EXPECT_TRUE(dump.contains("\"o:clock:x       \""));
    EXPECT_TRUE(dump.contains("LabelCaption=\"One\""));
}

// Each case is a manifest the loader must refuse. Only a distinctive part of the message is
// checked, not the whole wording.
TEST(Manifest, ClearErrorsForWhatThePackageCannotHold)
{
    QTemporaryDir dir;
    QImage(4, 4, QImage::Format_RGB32).save(dir.filePath("a.png"));
    // 251 characters is one past the 250 that a caption may hold.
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
        {"not JSON", "{items", "not valid JSON"},
    };
    // Each case starts from an empty TPackageContent. A failed load therefore cannot leave data
    // from an earlier case behind.
    for (const Case &c : cases) {
        TPackageContent content;
        QString error;
        EXPECT_FALSE(LoadManifest(WriteText(dir, "m.json", c.json), content, &error)) << c.what;
        EXPECT_TRUE(error.contains(QLatin1String(c.message))) << c.what << ": " << error.toStdString();
    }
}

// A name one slip from a known one (letter case, or one letter added, left
// out or changed) is refused with the name it likely meant; other unknown
// names get no guess.
TEST(Manifest, UnknownNamesSuggestTheNearOne)
{
    // The picture lets the item cases get past the file check. Their error must then come from the
    // misspelt field name.
    QTemporaryDir dir;
    QImage(4, 4, QImage::Format_RGB32).save(dir.filePath("a.png"));
    struct Case {
        QByteArray json;
        QString message;
    };
    // The suggestion covers a difference in letter case only, one letter changed ("DefSecondz"),
    // one dropped ("DefSecond") and one added ("DefSeconnds"). "LabelCaptoin" swaps two letters
    // and gets no guess. So does "DefSxcondz", which has two letters changed.
    const Case cases[] = {
        {R"({"header": {"defseconds": 3}})", R"(header: unknown field "defseconds" (did you mean "DefSeconds"?))"},
        {R"({"header": {"DefSecondz": 3}})", R"(header: unknown field "DefSecondz" (did you mean "DefSeconds"?))"},
        {R"({"header": {"DefSecond": 3}})", R"(header: unknown field "DefSecond" (did you mean "DefSeconds"?))"},
        {R"({"header": {"DefSeconnds": 3}})", R"(header: unknown field "DefSeconnds" (did you mean "DefSeconds"?))"},
        {R"({"items": [{"file": "a.png", "Compress": false}]})",
         R"(items[0]: unknown field "Compress" (did you mean "compress"?))"},
        {R"({"items": [{"file": "a.png", "LabelCaptoin": "x"}]})", R"(items[0]: unknown field "LabelCaptoin")"},
        {R"({"masks": [{"file": "a.png", "fil": "a.png"}]})", R"(masks[0]: unknown field "fil" (did you mean "file"?))"},
        {R"({"sounds": [{"file": "a.wav", "compres": true}]})",
         R"(sounds[0]: unknown field "compres" (did you mean "compress"?))"},
        {R"({"strings": {"About": "x"}})", R"(strings: unknown string "About" (did you mean "about"?))"},
        {R"({"Items": []})", R"(unknown manifest entry "Items" (did you mean "items"?))"},
        {R"({"clock": {"face": "a.png", "hourhand": "a.png"}})",
         R"(clock: unknown entry "hourhand" (did you mean "hourHand"?))"},
        {R"({"header": {"Nonsense": 1}})", R"(header: unknown field "Nonsense")"},
        {R"({"header": {"DefSxcondz": 3}})", R"(header: unknown field "DefSxcondz")"},
    };
    for (const Case &c : cases) {
        TPackageContent content;
        QString error;
        // endsWith compares the whole tail of the message. A case expected to carry no suggestion
        // fails if one is appended anyway.
        EXPECT_FALSE(LoadManifest(WriteText(dir, "m.json", c.json), content, &error)) << c.json.constData();
        // The whole message: no guess where none is near.
        EXPECT_TRUE(error.endsWith(c.message)) << c.json.constData() << ": " << error.toStdString();
    }
}

// A syntax error is placed by line and column, as an editor shows them.
TEST(Manifest, SyntaxErrorsGiveLineAndColumn)
{
    // No pictures are needed here, because each case fails while the JSON is being parsed.
    QTemporaryDir dir;
    struct Case {
        QByteArray json;
        const char *place;
    };
    // Lines and columns count from 1. In the last case each "é" is two bytes in UTF-8, so a count
    // of bytes would land two columns further right than the expected 18.
    const Case cases[] = {
        // The parser stops on the offending character or just past it.
        {"{\n  \"name\": \"x\",\n  \"items\": [}\n}", "at line 3, column 14"},
        {"{\"name\": \"x\" \"logo\": 1}", "at line 1, column 15"},
        {"{\n\n\"name\": x}", "at line 3, column 9"},
        {"{\"name\": \"x\"}\n]", "at line 2, column 1"},
        // Columns count characters, not the bytes of UTF-8.
        {"{\n\"name\": \"Caf\u00e9\u00e9\" x}", "at line 2, column 18"},
    };
    for (const Case &c : cases) {
        TPackageContent content;
        QString error;
        EXPECT_FALSE(LoadManifest(WriteText(dir, "m.json", c.json), content, &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.place))) << c.json.constData() << ": " << error.toStdString();
        // The place must be given as line and column only, never as a raw offset into the text.
        EXPECT_FALSE(error.contains(QLatin1String("offset"))) << error.toStdString();
    }
}

// What builds but is likely a slip is reported for the builder to warn about.
TEST(Manifest, WarnsAboutShowsWithoutItemsOrWithoutAnExit)
{
    // ManifestWarnings takes a built TPackageContent rather than a file, so each case sets the
    // item count and the four exit switches directly.
    struct Case {
        const char *what;
        int items;
        bool move, button, keyboard, esc;
        QStringList expected; // a part of each warning, in order
    };
    // The warning about exits appears only when all four are off; any one exit left on is enough
    // to silence it. When both warnings apply, the one about items comes first.
    const Case cases[] = {
        {"the defaults", 1, true, true, true, true, {}},
        {"no items", 0, true, true, true, true, {"no items"}},
        {"every exit off", 1, false, false, false, false, {"Esc will end it anyway"}},
        {"Esc alone", 2, false, false, false, true, {}},
        {"the mouse button alone", 1, false, true, false, false, {}},
        {"the mouse move alone", 1, true, false, false, false, {}},
        {"the keyboard alone", 1, false, false, true, false, {}},
        {"both", 0, false, false, false, false, {"no items", "Esc will end it anyway"}},
    };
    for (const Case &c : cases) {
        TPackageContent content = MinimalContent();
        // Default-constructed items are enough, because only the count matters to this warning.
        content.items.resize(size_t(c.items));
        content.header.DefExitMouseMove = c.move;
        content.header.DefExitMouseButton = c.button;
        content.header.DefExitKeyboard = c.keyboard;
        content.header.DefExitESC = c.esc;
        const QStringList warnings = ManifestWarnings(content);
        ASSERT_EQ(warnings.size(), c.expected.size()) << c.what << ": " << warnings.join(" | ").toStdString();
        for (qsizetype i = 0; i < warnings.size(); ++i)
            EXPECT_TRUE(warnings[i].contains(c.expected[i])) << c.what << ": " << warnings[i].toStdString();
    }
}

// Every refusal names the place, the field and what it allows; a value the
// old builder cut or wrapped silently (2.5 -> 0, 99999999999 -> 1215752191,
// 1e300 -> 0) is an error now.
TEST(Manifest, NumbersAreExactOrRefused)
{
    // Every case below must fail with its exact message text. The picture exists so that item and
    // mask cases reach the numeric check.
    QTemporaryDir dir;
    QImage(4, 4, QImage::Format_RGB32).save(dir.filePath("a.png"));
    // A zero-byte picture, used by the case that refuses empty files.
    WriteText(dir, "empty.png", "");
    struct Case {
        QByteArray json;
        QByteArray message;
    };
    // The number in each message is printed back as it was written, "2.5" or "1e+300". Each
    // message ends with the allowed range of that field, so ranges differ from field to field:
    // DefSeconds 1 to 1000, colours 0 to 16777215, PictureFlags 0 to 15.
    const Case cases[] = {
        {R"({"header": {"DefSeconds": 2.5}})", "header.DefSeconds: 2.5 is not a whole number (allowed: 1 to 1000)"},
        {R"({"header": {"LogoMarginX": 99999999999}})",
         "header.LogoMarginX: 99999999999 is out of range (allowed: -2147483648 to 2147483647)"},
        {R"({"header": {"LogoMarginY": 1e300}})", "header.LogoMarginY: 1e+300 is out of range"},
        {R"({"header": {"LogoMarginY": -2147483649}})", "header.LogoMarginY: -2147483649 is out of range"},
        {R"({"header": {"DefSeconds": "5"}})", "header.DefSeconds: expected a whole number from 1 to 1000, not \"5\""},
        {R"({"header": {"DefSeconds": 0}})", "header.DefSeconds: 0 is out of range (allowed: 1 to 1000)"},
        {R"({"header": {"LogoPosition": 7}})", "header.LogoPosition: 7 is out of range (allowed: 0 to 6)"},
        {R"({"header": {"DefEffectSpeed": 11}})", "header.DefEffectSpeed: 11 is out of range (allowed: 1 to 10)"},
        {R"({"header": {"AllowPresentation": 1}})", "header.AllowPresentation: expected true or false, not 1"},
        {R"({"header": {"BackColor1": 16777216}})", "header.BackColor1: 16777216 is out of range (allowed: 0 to 16777215)"},
        {R"({"header": {"BackColor1": -1}})", "header.BackColor1: -1 is out of range"},
        {R"({"header": {"BackColor1": "#0x1234"}})", "header.BackColor1: colour \"#0x1234\" is not #RRGGBB"},
        {R"({"header": {"BackColor2": true}})", "header.BackColor2: a colour is \"#RRGGBB\" or a number"},
        {R"({"header": {"RssFontName": 3}})", "header.RssFontName: expected text, not 3"},
        {R"({"header": 5})", "header: expected an object {...}, not 5"},
        {R"({"items": [{"file": "a.png", "ItemSeconds": -3}]})", "items[0].ItemSeconds: -3 is out of range (allowed: -2 to 2147483)"},
        {R"({"items": [{"file": "a.png", "ItemEffectSpeed": 0}]})",
         "items[0].ItemEffectSpeed: 0 is out of range (allowed: -1 or 1 to 10)"},
        {R"({"items": [{"file": "a.png"}, {"file": "a.png", "LabelPosition": 2.0001}]})",
         "items[1].LabelPosition: 2.0001 is not a whole number (allowed: 0 to 6)"},
        {R"({"items": [{"file": "a.png", "PictureFlags": 16}]})", "items[0].PictureFlags: 16 is out of range (allowed: 0 to 15)"},
        {R"({"items": [{"file": "a.png", "MaskIndex": 0}]})", "items[0].MaskIndex: 0 is out of range (allowed: -1 for none)"},
        {R"({"masks": [{"file": "a.png"}], "items": [{"file": "a.png", "MaskIndex": 1}]})",
         "items[0].MaskIndex: 1 is out of range (allowed: -1 for none or 0 to 0)"},
        {R"({"items": [{"file": "a.png", "EnterSoundIndex": 3}]})", "items[0].EnterSoundIndex: 3 is out of range"},
        {R"({"items": [{"file": "a.png", "ItemEffects": [1, 121]}]})", "items[0].ItemEffects[1]: 121: effect numbers run from 1 to 120"},
        {R"({"items": [{"file": "a.png", "compress": "no"}]})", "items[0].compress: expected true or false, not \"no\""},
        {R"({"named": [{"key": "o:clock:x", "int": 4294967296}]})",
         "named[0].int: 4294967296 is out of range (allowed: -2147483648 to 4294967295)"},
        {R"({"strings": {"about": 5}})", "strings.about: expected text, not 5"},
        {R"({"strings": {"newsFeeds": ["http://a", 2]}})", "strings.newsFeeds[1]: expected text, not 2"},
        // Files: named, present and not empty (a block of size 0 would read as the rest of the file).
        {R"({"items": [{"file": "empty.png"}]})", "items[0]: \"" + dir.filePath("empty.png").toUtf8() + "\" is empty"},
        {R"({"items": [{"LabelCaption": "no file"}]})", "items[0]: no \"file\" given"},
        {R"({"items": [{"file": ""}]})", "items[0]: \"file\" is empty"},
        {R"({"items": {"file": "a.png"}})", "items: expected an array [...], not an object"},
        {R"({"items": ["a.png"]})", "items[0]: expected an object {...}, not \"a.png\""},
        {R"({"masks": [{"file": "a.png", "MaskIndex": 1}]})", "masks[0]: unknown field \"MaskIndex\""},
        {R"([{"file": "a.png"}])", "the manifest must be a JSON object {...}, not an array"},
    };
    for (const Case &c : cases) {
        TPackageContent content;
        QString error;
        EXPECT_FALSE(LoadManifest(WriteText(dir, "m.json", c.json), content, &error)) << c.json.constData();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << c.json.constData() << "\n  " << error.toStdString();
        // "no error occurred" is Qt's text for a JSON parse with no error. It must never show up
        // in a refusal message.
        EXPECT_FALSE(error.contains("no error occurred")) << error.toStdString();
    }
}

// The companion of the test above: values exactly at each range's ends must load. A float such as
// 1.0 counts as the whole number 1.
TEST(Manifest, TakesTheEdgesOfEachRange)
{
    QTemporaryDir dir;
    QImage(4, 4, QImage::Format_RGB32).save(dir.filePath("a.png"));
    const QString manifest = WriteText(dir, "m.json", R"({
        "header": {"DefSeconds": 1000, "BackColor2": 16777215, "LogoMarginX": -2147483648, "DefEffectSpeed": 1.0},
        "masks": [{"file": "a.png"}],
        "items": [{"file": "a.png", "LabelX": 2147483647, "ItemEffectSpeed": -1, "ItemStretch": 6, "MaskIndex": 0,
                   "ItemSeconds": -2}],
        "named": [{"key": "lo", "int": -2147483648}, {"key": "hi", "int": 4294967295}]
    })");
    TPackageContent c;
    QString error;
    ASSERT_TRUE(LoadManifest(manifest, c, &error)) << error.toStdString();
    EXPECT_EQ(c.header.DefSeconds, 1000);
    EXPECT_EQ(c.header.BackColor2, 0x00FFFFFFu);
    EXPECT_EQ(c.header.LogoMarginX, INT32_MIN);
    // DefEffectSpeed was written as 1.0 and arrives as the integer 1.
    EXPECT_EQ(c.header.DefEffectSpeed, 1);
    ASSERT_EQ(c.items.size(), 1u);
    EXPECT_EQ(c.items[0].record.LabelX, INT32_MAX);
    EXPECT_EQ(c.items[0].record.ItemEffectSpeed, -1);
    EXPECT_EQ(c.items[0].record.MaskIndex, 0);
    EXPECT_EQ(c.items[0].record.ItemSeconds, -2);
    // Named integers are kept as four little-endian bytes. -2147483648 is 0x80000000, so its bytes
    // are 00 00 00 80.
    EXPECT_EQ(c.named[0].data, QByteArray("\x00\x00\x00\x80", 4));
    // 4294967295 is the top of the unsigned range and fills all four bytes with 0xFF.
    EXPECT_EQ(c.named[1].data, QByteArray("\xFF\xFF\xFF\xFF", 4));
}

// The builder learns every input file (to refuse an output that is one of
// them) and every picture (to decode it before writing).
TEST(Manifest, ReportsItsInputFilesAndPictures)
{
    // The AVI holds bytes that are not a real video. The loader records it as an input file
    // without reading it as media.
    QTemporaryDir dir;
    QImage(4, 4, QImage::Format_RGB32).save(dir.filePath("a.png"));
    WriteText(dir, "v.avi", "not checked");
    WriteText(dir, "s.wav", "RIFF");
    const QString manifest = WriteText(dir, "m.json", R"({"logo": "a.png", "masks": [{"file": "a.png"}],
        "items": [{"file": "v.avi"}, {"file": "a.png"}], "sounds": [{"file": "s.wav"}]})");
    TPackageContent c;
    TManifestInfo info;
    QString error;
    // The fourth argument is optional and is filled only with facts about the load; the package
    // content still goes to c.
    ASSERT_TRUE(LoadManifest(manifest, c, &error, &info)) << error.toStdString();
    ASSERT_FALSE(info.inputFiles.isEmpty());
    // The manifest itself is the first input file, ahead of everything it names.
    EXPECT_EQ(info.inputFiles.first(), manifest);
    EXPECT_TRUE(info.inputFiles.contains(dir.filePath("s.wav")));
    QStringList pictures;
    for (const TManifestPicture &p : info.pictures)
        pictures << p.where;
    // Only pictures are listed, so items[0] (the AVI) is absent. The order is logo, then items,
    // then masks, even though masks come earlier in the JSON.
    EXPECT_EQ(pictures, QStringList({"logo", "items[1]", "masks[0]"}));
    // Items and masks are named by path and read only when written.
    EXPECT_TRUE(c.items[1].block.fromFile());
    EXPECT_EQ(c.items[1].block.fileSize, QFileInfo(dir.filePath("a.png")).size());
}

// Takes out the pictures that failed to decode and keeps every remaining mask index pointing at
// the same mask.
TEST(Manifest, LeavingOutPicturesRenumbersMasks)
{
    TPackageContent c;
    for (int i = 0; i < 3; ++i) {
        TPackMask m;
        m.block.data = QByteArray(1, char('a' + i));
        c.masks.push_back(m);
    }
    // Items point at masks 0, 1 and 2, plus one item with no mask (-1). Each caption holds its
    // mask index so the item can be recognised after removal.
    for (int mask : {0, 1, 2, -1}) {
        TPackItem item;
        item.record.MaskIndex = mask;
        item.record.LabelCaption = QByteArray::number(mask);
        c.items.push_back(item);
    }
    c.logo = "logo";
    c.header.LogoExt = ".png";
    // Each entry gives the kind, the index in its list and the place name. The path is empty
    // because LeaveOutPictures works by kind and index.
    std::vector<TManifestPicture> broken = {{TManifestPicture::Mask, 1, "masks[1]", "", ".png"},
                                            {TManifestPicture::Item, 0, "items[0]", "", ".png"},
                                            {TManifestPicture::Logo, 0, "logo", "", ".png"}};
    // Trace: masks a, b, c lose b and become a, c. Items with masks 0, 1, 2, -1 lose item 0. The
    // remaining masks 1, 2, -1 become -1 (pointed at b), 1 (c moved down) and -1.
    LeaveOutPictures(c, broken);
    ASSERT_EQ(c.masks.size(), 2u);
    EXPECT_EQ(c.masks[1].block.data, "c");
    ASSERT_EQ(c.items.size(), 3u);
    // Item 0 went away, so the item that pointed at mask 1 is now first.
    EXPECT_EQ(c.items[0].record.LabelCaption, "1");
    EXPECT_EQ(c.items[0].record.MaskIndex, -1); // its mask was left out
    EXPECT_EQ(c.items[1].record.MaskIndex, 1);  // mask 2 is now mask 1
    EXPECT_EQ(c.items[2].record.MaskIndex, -1);
    EXPECT_TRUE(c.logo.isEmpty());
    EXPECT_TRUE(c.header.LogoExt.isEmpty());
}

// Blocks read from files while writing give the same bytes as blocks held in
// memory, compressed or plain, in every section that holds data blocks.
TEST(Manifest, StreamedBlocksWriteTheSamePackage)
{
    // Builds the same content twice, once with bytes held in memory and once with file paths, and
    // compares the two packages byte for byte.
    QTemporaryDir dir;
    QByteArray noise(300000, '\0');
    // Multiplying by 7919 and mixing in the shifted index gives bytes that vary from place to
    // place. This exercises compression on data with little repetition, next to the highly
    // repetitive 'x' and 'm' runs.
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((uint32_t(i) * 7919u) ^ (uint32_t(i) >> 5));
    // Sizes run from a few bytes to about 2.8 million, so both short and long blocks pass through
    // the file-streaming path.
    const QByteArray texts[] = {QByteArray(2500000, 'x') + noise, noise, "tiny", QByteArray(70000, 'm')};
    TPackageContent inMemory = MinimalContent(), fromFiles = MinimalContent();
    // The same block goes into the items, masks, sounds and melodies, so every section that holds
    // data blocks is compared.
    auto add = [&](TPackageContent &c, int i, bool compress, bool file) {
        TPackBlock b;
        b.compress = compress;
        if (file) {
            b.path = WriteText(dir, QStringLiteral("b%1").arg(i), texts[i]);
            b.fileSize = texts[i].size();
        } else {
            b.data = texts[i];
        }
        TPackItem item;
        item.record.Ext = ".avi";
        item.block = b;
        c.items.push_back(item);
        c.masks.push_back({1, b});
        c.sounds.push_back({".wav", b});
        c.melodies.push_back({".mid", b});
    };
    for (int i = 0; i < 4; ++i) {
        // Blocks 0 and 2 are compressed and blocks 1 and 3 are stored plain. Both modes are
        // therefore streamed from files.
        add(inMemory, i, i % 2 == 0, false);
        add(fromFiles, i, i % 2 == 0, true);
    }
    QString error;
    const QByteArray expected = BuildPackage(inMemory, &error);
    ASSERT_FALSE(expected.isEmpty()) << error.toStdString();
    // The error string is passed in so a mismatch also shows any message from the build.
    EXPECT_EQ(BuildPackage(fromFiles, &error), expected) << error.toStdString();

    // A file that shrinks after the manifest was read fails the write.
    WriteText(dir, "b1", "short");
    // b1 was recorded at 300000 bytes and now holds 5. The write compares the file against that
    // recorded size and returns an empty package.
    EXPECT_TRUE(BuildPackage(fromFiles, &error).isEmpty());
    EXPECT_TRUE(error.contains("changed while the saver was built")) << error.toStdString();
}

// A folder entry stands for its files where it stands: sorted by name with
// numbers compared as numbers, pictures and videos as items carrying the
// entry's fields, sounds as melodies after the named ones, anything else
// listed and left out.
TEST(Manifest, AFolderEntryExpandsWhereItStands)
{
    // The folder holds pictures, a file named as a video, a sound, a text file, an empty picture,
    // a hidden file and a subfolder. This gives each rule of the expansion a file to act on.
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("photos/sub");
    QImage img(6, 4, QImage::Format_RGB32);
    img.fill(Qt::blue);
    img.save(dir.filePath("intro.png"));
    img.save(dir.filePath("end.png"));
    for (const char *name : {"photos/img_10.jpg", "photos/IMG_9.png", "photos/img_2.jpg", "photos/Lake_Geneva.bmp"})
        img.save(dir.filePath(name));
    WriteText(dir, "photos/clip.mpg", "not really a video, but named as one");
    WriteText(dir, "photos/song.wav", "RIFF....WAVE");
    WriteText(dir, "photos/notes.txt", "hello");
    WriteText(dir, "photos/empty.jpg", "");
    // The hidden file is neither listed as an item nor reported as skipped; only three entries are
    // skipped below.
    WriteText(dir, "photos/.hidden.jpg", "x");
    WriteText(dir, "tune.mp3", "ID3");
    // The folder entry stands between two plain items. Its fields ItemSeconds and LabelPosition
    // are given to every file it expands to.
    const QString manifest = WriteText(dir, "m.json", R"({
        "items": [{"file": "intro.png"},
                  {"folder": "photos", "captions": "names", "ItemSeconds": 3, "LabelPosition": 5},
                  {"file": "end.png", "LabelCaption": "The end"}],
        "melodies": [{"file": "tune.mp3"}]
    })");
    TPackageContent c;
    TManifestInfo info;
    QString error;
    ASSERT_TRUE(LoadManifest(manifest, c, &error, &info)) << error.toStdString();

    // The names sort without regard to case, and digits compare as numbers: img_2, IMG_9, img_10.
    // A plain text sort would put img_10 before img_2.
    const QStringList files = {"intro.png",         "photos/clip.mpg",        "photos/img_2.jpg", "photos/IMG_9.png",
                               "photos/img_10.jpg", "photos/Lake_Geneva.bmp", "end.png"};
    // With "captions": "names", the caption is the file name with its extension removed and
    // underscores turned into spaces. The items outside the folder keep their own caption or none.
    const QStringList captions = {"", "clip", "img 2", "IMG 9", "img 10", "Lake Geneva", "The end"};
    ASSERT_EQ(c.items.size(), size_t(files.size()));
    for (int i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].toStdString());
        // Paths from the folder pass through cleanPath. Comparing against cleaned paths keeps the
        // check independent of how the folder path was joined.
        EXPECT_EQ(c.items[size_t(i)].block.path, QDir::cleanPath(dir.filePath(files[i])));
        EXPECT_EQ(c.items[size_t(i)].record.LabelCaption, captions[i].toLatin1());
        const bool inFolder = files[i].startsWith("photos/");
        // Items outside the folder keep the defaults, -1 for ItemSeconds and 0 for LabelPosition.
        EXPECT_EQ(c.items[size_t(i)].record.ItemSeconds, inFolder ? 3 : -1);
        EXPECT_EQ(c.items[size_t(i)].record.LabelPosition, inFolder ? 5 : 0);
    }
    // The sound found in the folder becomes a melody placed after the melody the manifest names.
    ASSERT_EQ(c.melodies.size(), 2u);
    EXPECT_EQ(c.melodies[0].block.path, dir.filePath("tune.mp3"));
    EXPECT_EQ(c.melodies[1].block.path, dir.filePath("photos/song.wav"));
    // Skipped entries follow the folder's sort order: empty.jpg, notes.txt, then the subfolder
    // sub. Subfolders are not entered.
    ASSERT_EQ(info.skipped.size(), 3) << info.skipped.join('\n').toStdString();
    EXPECT_TRUE(info.skipped[0].contains("empty.jpg\": empty"));
    EXPECT_TRUE(info.skipped[1].contains("notes.txt\": not a picture"));
    EXPECT_TRUE(info.skipped[2].contains("sub\": a folder"));
    // The folder's pictures are known by their place among all items, for
    // leaving out one that does not decode.
    int folderPictures = 0;
    // p.index is the picture's place among all items, counting those from outside the folder. That
    // lets LeaveOutPictures remove the right item.
    for (const TManifestPicture &p : info.pictures)
        if (p.kind == TManifestPicture::Item) {
            EXPECT_EQ(c.items[size_t(p.index)].block.path, p.path);
            EXPECT_EQ(p.fromFolder, p.path.contains("/photos/"));
            folderPictures += p.fromFolder ? 1 : 0;
        }
    // The four photos are folder pictures. clip.mpg is a video and so is not in the picture list
    // at all.
    EXPECT_EQ(folderPictures, 4);
}

TEST(Manifest, AFolderEntrysMistakesAreNamed)
{
    QTemporaryDir dir;
    // "empty" exists but has no files, so the remaining cases fail on their fields rather than on
    // the folder.
    QDir(dir.path()).mkpath("empty");
    struct Case {
        const char *json;
        const char *message;
    };
    // The fields of a folder entry are checked by the same rules as a single item's, including the
    // suggestion of a near name and the whole-number check.
    const Case cases[] = {
        {R"({"items": [{"folder": "missing"}]})", "items[0]: no folder"},
        {R"({"items": [{"folder": "empty", "captions": "yes"}]})", "items[0].captions: \"yes\" is not"},
        {R"({"items": [{"folder": "empty", "ItemSecond": 3}]})", "did you mean \"ItemSeconds\""},
        {R"({"items": [{"folder": "empty", "ItemSeconds": 2.5}]})", "items[0].ItemSeconds"},
        {R"({"items": [{"folder": 3}]})", "items[0].folder: expected text"},
    };
    for (const Case &c : cases) {
        TPackageContent content;
        QString error;
        EXPECT_FALSE(LoadManifest(WriteText(dir, "m.json", c.json), content, &error)) << c.json;
        EXPECT_TRUE(error.contains(c.message)) << error.toStdString() << " / " << c.message;
    }
}

// The one-command saver's defaults: every picture fitted and moving, the
// gentle effect set, captions at the bottom only when asked for.
TEST(Manifest, AFolderShowsDefaultsBuild)
{
    QTemporaryDir dir;
    QImage img(6, 4, QImage::Format_RGB32);
    img.fill(Qt::blue);
    img.save(dir.filePath("Beach_day.png"));
    // Runs once without captions and once with them. Only the caption and its position should
    // differ between the two.
    for (const bool captions : {false, true}) {
        TFolderShow show;
        show.folder = dir.path();
        show.captions = captions;
        TPackageContent c;
        QString error;
        // FolderManifest builds a JSON object in memory. LoadManifestObject resolves file names
        // against the folder given as its second argument, so no manifest file is needed.
        ASSERT_TRUE(LoadManifestObject(FolderManifest(show), dir.path(), c, &error)) << error.toStdString();
        EXPECT_EQ(c.header.DefSeconds, 6);
        EXPECT_EQ(c.header.DefStretch, 0);
        EXPECT_TRUE(c.header.SlideZoom);
        // The effect set is compared as the raw bytes of the default-effects string slot.
        EXPECT_EQ(c.strings[SlotDefaultEffects], QByteArray("\x17\x18\x19\x1a\x47\x65\x67\x73\x75\x76\x77\x78"));
        ASSERT_EQ(c.items.size(), 1u);
        EXPECT_EQ(c.items[0].record.LabelCaption, captions ? QByteArray("Beach day") : QByteArray());
        // A caption, when present, is placed at LabelPosition 5; without captions the position
        // stays 0.
        EXPECT_EQ(c.items[0].record.LabelPosition, captions ? 5 : 0);
    }
}

// A saver taken apart gives files and a manifest that build the same package
// bytes: every section, table, field and string makes the trip.
TEST(Manifest, AnUnpackedSaverBuildsTheSamePackage)
{
    // Fills every kind of content: all optional pictures, items of each kind, masks, sounds,
    // melodies and named data of each type. A field lost on the way out or back in then shows up
    // as differing bytes.
    QTemporaryDir dir;
    QImage img(12, 9, QImage::Format_RGB32);
    img.fill(QColor(10, 200, 30));
    img.save(dir.filePath("a.png"));
    img.save(dir.filePath("b.JPG"));
    img.save(dir.filePath("c.bmp"));
    // These GIF, MPG, WAV and MID files are not decodable. Packing and unpacking copy them without
    // looking inside.
    WriteText(dir, "m.gif", "GIF89a not decoded here");
    WriteText(dir, "v.mpg", QByteArray(3000, 'v'));
    WriteText(dir, "s.wav", QByteArray(500, 's'));
    WriteText(dir, "t.mid", QByteArray(700, 't'));
    const QString manifest = WriteText(dir, "m.json", R"({
        "name": "R\u00f6und trip",
        "strings": {"about": "Two\r\nlines", "effects": [3, 115], "newsFeeds": ["http://a", "http://b"],
                    "exitLink": "https://example.org/"},
        "header": {"DefSeconds": 9, "BackColor1": "#102030", "GradientStyle": 3, "LogoPosition": 4,
                   "RssFontName": "DejaVu Sans", "AllowPresentation": true, "DefExitMouseMove": false},
        "preview": "c.bmp", "banner": "c.bmp", "exitBanner": "a.png", "logo": "b.JPG", "backImage": "a.png",
        "items": [{"file": "a.png", "LabelCaption": "One", "LabelFontColor": "#FF0000", "ItemEffects": [2, 1],
                   "MaskIndex": 1, "EnterSoundIndex": 0, "PictureFlags": 5},
                  {"file": "b.JPG", "compress": false, "ItemSeconds": 4, "ItemStretch": 6},
                  {"file": "v.mpg", "ItemEffectSpeed": 3}],
        "masks": [{"file": "c.bmp"}, {"file": "m.gif", "compress": false}],
        "sounds": [{"file": "s.wav"}],
        "melodies": [{"file": "t.mid", "compress": true}, {"file": "s.wav"}],
        "named": [{"key": "o:clock:face", "file": "a.png"}, {"key": "o:clock:position", "int": 2},
                  {"key": "o:cld:font", "text": "Verdana"}]
    })");
    // The content is built from the manifest and kept in memory. Its package bytes become the
    // reference for the unpacked copy.
    TPackageContent original;
    QString error;
    ASSERT_TRUE(LoadManifest(manifest, original, &error)) << error.toStdString();
    const QString saver = dir.filePath("out.scr");
    ASSERT_TRUE(WriteSaver(WriteText(dir, "engine", "ENGINE"), original, saver, &error)) << error.toStdString();

    QString unpacked;
    // A folder named relative to where the tool runs.
    const QString cwd = QDir::currentPath();
    // "project" is relative, so it resolves under the temporary folder while the current directory
    // points there.
    QDir::setCurrent(dir.path());
    const bool unpackedOk = UnpackSaver(saver, "project", &unpacked, &error);
    // The directory is restored before the ASSERT. An early return on failure would otherwise
    // leave the process in the temporary folder for later tests.
    QDir::setCurrent(cwd);
    ASSERT_TRUE(unpackedOk) << error.toStdString();
    TPackageContent again;
    ASSERT_TRUE(LoadManifest(unpacked, again, &error)) << error.toStdString();
    // BuildPackage gives the package bytes alone, without the bytes placed in front of them. Both
    // sides are therefore comparable directly.
    const QByteArray before = BuildPackage(original), after = BuildPackage(again);
    ASSERT_FALSE(before.isEmpty());
    EXPECT_EQ(before.size(), after.size());
    EXPECT_TRUE(before == after) << "the package bytes differ";
    // The second item, b.JPG, is unpacked as items/0002.JPG: numbered from 1 with four digits,
    // with the extension keeping its case.
    EXPECT_TRUE(QFileInfo(dir.filePath("project/items/0002.JPG")).isFile());

    // It never writes into a folder that holds files already.
    EXPECT_FALSE(UnpackSaver(saver, dir.filePath("project"), &unpacked, &error));
    // The previous call failed because the "project" folder is now filled.
    EXPECT_TRUE(error.contains("not empty")) << error.toStdString();
    // The manifest is JSON, not a saver, so it cannot be unpacked.
    EXPECT_FALSE(UnpackSaver(manifest, dir.filePath("other"), &unpacked, &error));
}
// Extensions decide the item kind; the videos and sounds of today's phones and
// players join the older ones, which keep their meaning.
TEST(Manifest, ItemKindsByExtension)
{
    // Each row gives the extension and whether it should count as video, Flash or sound. The case
    // of the letters varies to show the checks ignore it.
    struct Case {
        const char *ext;
        bool video, flash, sound;
    } cases[] = {
        {".mp4", true, false, false},  {".M4V", true, false, false},  {".mov", true, false, false},
        {".MKV", true, false, false},  {".webm", true, false, false}, {".AVI", true, false, false},
        {".mpg", true, false, false},  {".WMV", true, false, false},  {".SWF", false, true, false},
        {".jpg", false, false, false}, {".ogg", false, false, true},  {".OGA", false, false, true},
        {".opus", false, false, true}, {".FLAC", false, false, true}, {".mid", false, false, true},
        {".wav", false, false, true},  {".mp3", false, false, true},  {".m4a", false, false, false},
    };
    // SCOPED_TRACE attaches the extension to any failure inside this iteration.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ext);
        EXPECT_EQ(IsVideoExt(c.ext), c.video);
        EXPECT_EQ(IsFlashExt(c.ext), c.flash);
        // kSoundExts is compared with the upper-cased extension, so it holds upper-case entries.
        EXPECT_EQ(kSoundExts.contains(QString::fromLatin1(c.ext).toUpper()), c.sound);
        // No extension may be both a video and a picture.
        EXPECT_FALSE(c.video && kPictureExts.contains(QString::fromLatin1(c.ext).toUpper()));
    }
}

TEST(Manifest, TakesTodaysVideosAndSoundsAndDumpsTheirKind)
{
    QTemporaryDir dir;
    QImage img(10, 8, QImage::Format_RGB32);
    img.fill(Qt::green);
    img.save(dir.filePath("a.png"));
    // The builder does not decode media: any bytes stand for the files.
    for (const char *name : {"clip.mp4", "clip.webm", "tune.ogg", "tune.flac", "ping.opus"})
        WriteText(dir, name, "media bytes");
    // The items include two videos, and there is one sound and two melodies in newer formats, next
    // to one ordinary picture.
    const QString manifest = WriteText(dir, "m.json", R"({
        "name": "Media",
        "items": [{"file": "a.png"}, {"file": "clip.mp4"}, {"file": "clip.webm"}],
        "sounds": [{"file": "ping.opus"}],
        "melodies": [{"file": "tune.ogg"}, {"file": "tune.flac"}]
    })");
    QString saver, error;
    TPackage pkg;
    // ASSERT_NO_FATAL_FAILURE ends this test when an ASSERT inside BuildAndRead fails. Otherwise
    // the helper's failure would only end the helper.
    ASSERT_NO_FATAL_FAILURE(BuildAndRead(dir, manifest, saver, pkg));
    ASSERT_EQ(pkg.items.size(), 3u);
    EXPECT_EQ(pkg.items[1].Ext, ".mp4");
    EXPECT_EQ(pkg.items[2].Ext, ".webm");
    ASSERT_EQ(pkg.melodies.size(), 2u);
    EXPECT_EQ(pkg.melodies[1].Ext, ".flac");
    ASSERT_EQ(pkg.sounds.size(), 1u);
    EXPECT_EQ(pkg.sounds[0].SoundExt, ".opus");

    QString dump;
    ASSERT_TRUE(DumpSaver(saver, dump, &error));
    // Takes the text after the "[media]" heading up to the first blank line. That is the block the
    // comparison below expects to match exactly.
    const QString media = dump.section(QStringLiteral("[media]\n"), 1).section(QStringLiteral("\n\n"), 0, 0);
    EXPECT_EQ(media, QStringLiteral("item 1: video .mp4, played through GStreamer\n"
                                    "item 2: video .webm, played through GStreamer\n"
                                    "sound 0: audio .opus, played through GStreamer\n"
                                    "melody 0: audio .ogg, played through GStreamer\n"
                                    "melody 1: audio .flac, played through GStreamer"));
}

TEST(Manifest, RefusesMediaOfUnknownKinds)
{
    QTemporaryDir dir;
    WriteText(dir, "clip.m4a", "x");
    WriteText(dir, "tune.mp4", "x");
    // .m4a is not a known item kind. .mp4 is a video, which a melody cannot hold. Only the refusal
    // itself is checked, not its wording.
    for (const QByteArray &json : {QByteArray(R"({"name": "M", "items": [{"file": "clip.m4a"}]})"),
                                   QByteArray(R"({"name": "M", "melodies": [{"file": "tune.mp4"}]})")}) {
        TPackageContent c;
        QString error;
        EXPECT_FALSE(LoadManifest(WriteText(dir, "m.json", json), c, &error)) << json.constData();
        EXPECT_FALSE(error.isEmpty());
    }
}
