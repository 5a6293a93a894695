/*
 * Checks the static text helpers of ROZazude against fixed inputs and outputs. The escaped text is
 * also placed in a small document and given to xmllint, which must be installed on the machine
 * that runs the tests.
 */
#include "database/conversion_engine.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

using tallyrin::ROZazude;
using namespace tallyrin::testing;

TEST(WriterText, EscapeXmlData)
{
    struct Case {
        std::string in;
        std::string out;
    };
    // A parser normalises literal line ends, while character references survive. The control
    // character case passes its length of 10 because the text contains a NUL, and its literals are
    // split so that b and c are not read as hex digits.
    const Case cases[] = {
        { "Jansen & Zn <BV>", "Jansen &amp; Zn &lt;BV&gt;" },
        { "&amp;", "&amp;amp;" }, // escaped text is escaped again
        { "\"O'Brien\"", "&quot;O&apos;Brien&quot;" },
        { "a\r\nb", "a&#xD;&#xA;b" },
        { "kolom\tkolom", "kolom\tkolom" },
        { "eind\x1A", "eind" },
        { std::string("a\x00"
                      "b\x01\x08\x0B\x0C\x0E\x1F"
                      "c",
              10),
            "abc" },
        { "Zoë € 😀", "Zoë € 😀" },
        { "x\xEF\xBF\xBEy\xEF\xBF\xBFz\xEF\xBF\xBD", "xyz\xEF\xBF\xBD" }, // U+FFFE, U+FFFF dropped; U+FFFD kept
        { "a\xED\xA0\x80"
          "b",
            "ab" }, // an encoded surrogate half
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ROZazude::escapeXMLdata(c.in), c.out) << c.in;
}

TEST(WriterText, EscapedTextOfEveryByteIsWellFormedXml)
{
    std::string all;
    for (int b = 1; b < 128; ++b)
        all += static_cast<char>(b);
    // The explicit length keeps the NUL, which would otherwise end the string at once.
    all += std::string("\0", 1) + "é\xEF\xBF\xBE\xEF\xBF\xBF";
    TempDir dir;
    const std::string file = dir.file("out.xml");
    // The text is used both as attribute and as content, because quotes matter only in the first.
    writeFile(file,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a b=\"" + ROZazude::escapeXMLdata(all) + "\">"
            + ROZazude::escapeXMLdata(all) + "</a>\n");
    CommandResult lint = runCommand("xmllint --noout " + shellQuote(file));
    EXPECT_EQ(lint.exitCode, 0) << lint.output;
}

TEST(WriterText, TabsRepeatAndSqlQuotes)
{
    EXPECT_EQ(ROZazude::sTabs(3), "\t\t\t");
    EXPECT_EQ(ROZazude::sTabs(0), "");
    EXPECT_EQ(ROZazude::sTabs(-1), "");
    EXPECT_EQ(ROZazude::Repeat("ab", 1), "ab");
    EXPECT_EQ(ROZazude::Repeat("ab", 3), "ababab");
    // The letter takes two bytes in UTF-8, so this shows that whole strings are repeated.
    EXPECT_EQ(ROZazude::Repeat("é", 5), "ééééé");
    EXPECT_EQ(ROZazude::Repeat("", 5), "");
    EXPECT_EQ(ROZazude::Repeat("ab", -3), "");

    EXPECT_EQ(ROZazude::escapeSQLdata("O'Brien's"), "O''Brien''s");
    EXPECT_EQ(ROZazude::escapeSQLdata("geen quotes \"hier\""), "geen quotes \"hier\"");
}
