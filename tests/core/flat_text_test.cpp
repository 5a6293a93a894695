#include "core/flat_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace tallyrin::flat;

TEST(FlatText, LinesAreUtf8OrWindows1252AndCutByCharacters)
{
    FlatLine line;
    // UTF-8: "é" is one character of two bytes.
    line.assign("Caf\xC3\xA9 Noord   X");
    EXPECT_EQ(line.length(), 14u);
    EXPECT_EQ(line.field(1, 10), "Caf\xC3\xA9 Noord");
    EXPECT_EQ(line.field(14, 1), "X");

    // Windows-1252: the same text with "é" as byte E9, and a euro sign (80).
    line.assign("Caf\xE9 \x80 Noord");
    EXPECT_EQ(line.text(), "Caf\xC3\xA9 \xE2\x82\xAC Noord");
    EXPECT_EQ(line.length(), 12u);
    EXPECT_EQ(line.field(6, 1), "\xE2\x82\xAC");

    // A broken UTF-8 sequence makes the whole line Windows-1252.
    line.assign("\xC3\xA9 and \xC3");
    EXPECT_EQ(line.text(), "\xC3\x83\xC2\xA9 and \xC3\x83");

    // NUL reads as a blank and is trimmed at the field's ends; a field past the
    // end of the line is empty; a field partly past it is cut.
    line.assign(std::string("ab\0cd\0", 6));
    EXPECT_EQ(line.field(1, 6), "ab cd");
    EXPECT_EQ(line.field(3, 2), "c");
    EXPECT_EQ(line.field(7, 5), "");
    EXPECT_EQ(line.field(5, 20), "d");

    EXPECT_EQ(isValidUtf8("\xE0\x80\x80"), false); // overlong
    EXPECT_EQ(isValidUtf8("\xED\xA0\x80"), false); // surrogate
    EXPECT_EQ(isValidUtf8("\xF4\x90\x80\x80"), false);
    EXPECT_EQ(isValidUtf8("\xF0\x9F\x98\x80"), true);
}

TEST(FlatText, Utf8OrWindows1252DecodesEachSequenceByItself)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::string utf8;
    };
    const Case cases[] = {
        { "valid UTF-8 stays", "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
            "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80" },
        { "a stray byte beside valid letters", "Caf\xC3\xA9 Ren\xE9", "Caf\xC3\xA9 Ren\xC3\xA9" },
        { "Windows-1252 only", "\x80\x93q\x94\x81", "\xE2\x82\xAC\xE2\x80\x9Cq\xE2\x80\x9D\xC2\x81" },
        { "a lead byte cut short, then a valid letter", "\xC3\xC3\xA9", "\xC3\x83\xC3\xA9" },
        { "a three-byte character cut at the end", "a\xE2\x82", "a\xC3\xA2\xE2\x80\x9A" },
        { "overlong and surrogate forms are single bytes", "\xC0\xAF\xED\xA0\x80",
            "\xC3\x80\xC2\xAF\xC3\xAD\xC2\xA0\xE2\x82\xAC" },
        { "a continuation byte alone", "\xA9x", "\xC2\xA9x" },
        { "empty", "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out = ">";
        appendUtf8OrWindows1252(c.bytes, out);
        EXPECT_EQ(out, ">" + c.utf8);
        EXPECT_TRUE(isValidUtf8(out));
    }
}
