// Windows-1252 text: what each unmappable-character policy writes.
#include "platform/ansi.h"

#include <gtest/gtest.h>

using namespace gb;

namespace {

TEST(Ansi, ToAnsiPolicyForCharactersTheCodePageCannotHold)
{
    struct Case {
        const char *what;
        QString text;
        QByteArray question;   // TAnsiUnmappable::Question
        QByteArray substitute; // TAnsiUnmappable::Substitute
        bool complete;
    };
    const Case cases[] = {
        {"ASCII", QStringLiteral("Saver 1"), "Saver 1", "Saver 1", true},
        {"code page letters", QStringLiteral(u"Caf\u00e9 \u20ac\u2014"), "Caf\xe9 \x80\x97", "Caf\xe9 \x80\x97", true},
        {"a control character is kept", QStringLiteral(u"a\u001ab"), "a\x1a" "b", "a\x1a" "b", true},
        {"outside the code page", QStringLiteral(u"x\u2603\u65e5y"), "x??y", "x\x1a\x1ay", false},
        {"a surrogate pair is one character", QStringLiteral(u"a\U0001F600b"), "a?b", "a\x1a" "b", false},
        {"a lone surrogate is one character", QString(QChar(0xD800)) + QLatin1Char('z'), "?z", "\x1az", false},
        {"control character beside a missing one", QStringLiteral(u"\u001a\u2603"), "\x1a?", "\x1a\x1a", false},
        {"empty", QString(), "", "", true},
    };
    for (const Case &c : cases) {
        // The flag starts as the opposite of the expected result, so a pass proves that ToAnsi
        // wrote it.
        bool complete = !c.complete;
        EXPECT_EQ(ToAnsi(c.text, TAnsiUnmappable::Question, &complete), c.question) << c.what;
        EXPECT_EQ(complete, c.complete) << c.what;
        EXPECT_EQ(ToAnsi(c.text, TAnsiUnmappable::Substitute), c.substitute) << c.what;
        // Calling with no policy must give the same bytes as Question.
        EXPECT_EQ(ToAnsi(c.text), c.question) << c.what << ": '?' is the default";
    }
}

TEST(Ansi, WhatToAnsiHoldsReadsBack)
{
    const QString text = QStringLiteral(u"Gr\u00fc\u00dfe \u2018quoted\u2019 \u0152uvre");
    // Every character here is in the code page, so converting to ANSI and back must give the same
    // text.
    EXPECT_EQ(FromAnsi(ToAnsi(text)), text);
}

} // namespace
