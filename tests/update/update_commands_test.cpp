// Reading the update description.
#include "update/update_commands.h"

#include <gtest/gtest.h>

using namespace gb;

namespace {

// The third argument is inserted as raw XML, so a test can pass a caption with attributes or its
// own caption text; the default gives a bare caption "c".
QString Item(const QString &command, const QString &url, const QString &caption = QStringLiteral("<caption>c</caption>"))
{
    return QStringLiteral("<item><command>%1</command><url>%2</url>%3<imagesize>fit</imagesize></item>")
        .arg(command, url, caption);
}

} // namespace

TEST(UpdateCommands, ReadsCommandsInOrder)
{
    // The note element before the first item shows that other elements under the root are skipped,
    // and the mixed-case "Add" and "DELETE" show that commands are stored in lower case.
    const QString xml = QStringLiteral("<?xml version=\"1.0\"?><items><note>skipped</note>") +
                        Item(QStringLiteral("Add"), QStringLiteral("http://h/pics/sun.jpg?v=2"),
                             QStringLiteral("<caption labelposition=\"bottomright\" fontcolor=\"#FF0000\" labelx=\"3\" "
                                            "labely=\"4\" fontbg=\"#000000\" fontname=\"Arial\" fontsize=\"12\" "
                                            "transparent=\"no\" antialiased=\"yes\" shadow=\"false\" italic=\"No\" "
                                            "bold=\"\">Sunny</caption>")) +
                        Item(QStringLiteral("DELETE"), QStringLiteral("http://h/old.png")) + QStringLiteral("</items>");
    TUpdateCommands c;
    QString error;
    ASSERT_TRUE(ParseCommands(xml, c, error)) << error.toStdString();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].Command, QStringLiteral("add"));
    EXPECT_EQ(c[0].Url, QStringLiteral("http://h/pics/sun.jpg?v=2"));
    EXPECT_EQ(c[0].FileName, QStringLiteral("sun.jpg?v=2"));
    EXPECT_EQ(c[0].Caption, QStringLiteral("Sunny"));
    EXPECT_EQ(c[0].LabelPosition, QStringLiteral("bottomright"));
    EXPECT_EQ(c[0].FontColor, QStringLiteral("#FF0000"));
    EXPECT_EQ(c[0].LabelX, QStringLiteral("3"));
    EXPECT_EQ(c[0].LabelY, QStringLiteral("4"));
    EXPECT_EQ(c[0].FontBg, QStringLiteral("#000000"));
    EXPECT_EQ(c[0].FontName, QStringLiteral("Arial"));
    EXPECT_EQ(c[0].FontSize, QStringLiteral("12"));
    EXPECT_EQ(c[0].ImageSize, QStringLiteral("fit"));
    // Exactly "no" gives true, anything else false (existing files rely on it).
    EXPECT_TRUE(c[0].Transparent);
    // Traced against the caption: antialiased="yes", shadow="false", italic="No" and bold="" all
    // give false, so the test is case-sensitive and an empty value counts as present.
    EXPECT_FALSE(c[0].Antialiased);
    EXPECT_FALSE(c[0].Shadow);
    EXPECT_FALSE(c[0].Italic);
    EXPECT_FALSE(c[0].Bold);
    EXPECT_EQ(c[1].Command, QStringLiteral("delete"));
    EXPECT_EQ(c[1].FileName, QStringLiteral("old.png"));
}

TEST(UpdateCommands, AbsentAttributesGiveEmptyTextAndTrueFlags)
{
    TUpdateCommands c;
    QString error;
    ASSERT_TRUE(ParseCommands(QStringLiteral("<items>") + Item(QStringLiteral("add"), QStringLiteral("a\\b/c.gif")) +
                                  QStringLiteral("</items>"),
                              c, error));
    ASSERT_EQ(c.size(), 1u);
    // When the attribute is missing altogether, each flag is true, unlike the empty bold attribute
    // above, which gives false.
    EXPECT_TRUE(c[0].Transparent && c[0].Antialiased && c[0].Shadow && c[0].Italic && c[0].Bold);
    EXPECT_TRUE(c[0].FontColor.isEmpty());
    EXPECT_TRUE(c[0].ImagePos.isEmpty());
    // With "a\b/c.gif" the backslash comes before the last slash, so the name is still "c.gif".
    EXPECT_EQ(c[0].FileName, QStringLiteral("c.gif"));
}

TEST(UpdateCommands, Faults)
{
    struct Case {
        const char *name;
        QString xml;
        // Whether the error carries the XML reader's own message after a CR LF; the structural
        // checks, such as a wrong root or a missing caption, give only the bare heading.
        bool parserMessage;
    } cases[] = {
        {"root other than items", QStringLiteral("<commands>") + Item("add", "u") + "</commands>", false},
        {"item without caption",
         QStringLiteral("<items>") + Item("add", "u1") +
             "<item><command>add</command><url>u2</url><imagesize>fit</imagesize></item></items>",
         false},
        {"malformed", QStringLiteral("<items>") + Item("add", "u") + "<item>", true},
        {"empty", QString(), true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        TUpdateCommands c;
        QString error;
        EXPECT_FALSE(ParseCommands(k.xml, c, error));
        EXPECT_TRUE(c.empty());  // nothing read so far is kept
        EXPECT_TRUE(error.startsWith(QStringLiteral("Invalid XML file structure")));
        EXPECT_EQ(error.contains(QStringLiteral("\r\n")), k.parserMessage);
    }
}

// An external entity is never loaded: whatever the answer, no file content.
TEST(UpdateCommands, ExternalEntityIsNotLoaded)
{
    TUpdateCommands c;
    QString error;
    // The result is not checked, because refusing the document and reading it with the entity left
    // unexpanded both pass; the loop only requires that no URL holds text from the referenced
    // file.
    ParseCommands(QStringLiteral("<!DOCTYPE items [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><items>") +
                      Item(QStringLiteral("add"), QStringLiteral("&x;")) + QStringLiteral("</items>"),
                  c, error);
    for (const TUpdateCommand &u : c)
        EXPECT_FALSE(u.Url.contains(QStringLiteral("root:")));
}

// The identity a URL is stored and compared by: what Windows-1252 holds stays
// (so records of earlier runs still match), the rest is percent-encoded.
TEST(UpdateCommands, UrlKeyKeepsWhatTheCodePageHolds)
{
    struct Case {
        const char *url;
        const char *key;
    } cases[] = {
        {"http://h/plain.jpg?a=1&b=%20", "http://h/plain.jpg?a=1&b=%20"},
        {"http://h/with space.jpg", "http://h/with space.jpg"},
        {"http://h/caf\xc3\xa9 \xe2\x82\xac.jpg", "http://h/caf\xc3\xa9 \xe2\x82\xac.jpg"},  // é and € are in the code page
        {"http://h/\xe2\x98\x83.jpg", "http://h/%E2%98%83.jpg"},
        {"http://h/\xe6\x97\xa5\xe6\x9c\xac/\xd0\x94.png", "http://h/%E6%97%A5%E6%9C%AC/%D0%94.png"},
        {"http://h/\xf0\x9f\x98\x80.gif", "http://h/%F0%9F%98%80.gif"},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        // An existing "%20" is not encoded a second time, a plain space stays raw, and an empty
        // URL gives an empty key.
        const QString key = UpdateUrlKey(QString::fromUtf8(c.url));
        EXPECT_EQ(key.toStdString(), c.key);
        // The key is stable under a second pass, so a stored key can be passed through
        // UpdateUrlKey again and still match.
        EXPECT_EQ(UpdateUrlKey(key), key);
    }
}
