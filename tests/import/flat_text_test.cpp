#include "import/flat_line_reader.h"
#include "import/flat_text.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tallyrin::import;
using tallyrin::testing::TempDir;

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

TEST(FlatText, LineReaderSplitsOnEveryLineEndAcrossChunks)
{
    const struct {
        const char* name;
        std::string content;
        std::vector<std::string> lines;
    } cases[] = {
        { "empty file", "", {} },
        { "CR LF", "one\r\ntwo\r\n", { "one", "two" } },
        { "LF and no end", "one\ntwo", { "one", "two" } },
        { "lone CR", "one\rtwo\r", { "one", "two" } },
        { "empty lines", "\n\r\n\n", { "", "", "" } },
        { "long line", std::string(50, 'x') + "\r\n" + std::string(7, 'y'), { std::string(50, 'x'), "yyyyyyy" } },
    };
    TempDir dir;
    for (const auto& c : cases) {
        // Chunks of 1, 2, 3 and 7 bytes put every line end on a chunk border.
        for (std::size_t chunk : { 1u, 2u, 3u, 7u, 4096u }) {
            SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
            const std::string file = dir.file("lines.txt");
            tallyrin::testing::writeFile(file, c.content);
            auto reader = FlatLineReader::open(file, chunk);
            ASSERT_TRUE(reader.ok());
            std::vector<std::string> lines;
            std::string_view line;
            while (reader->next(line))
                lines.emplace_back(line);
            EXPECT_EQ(reader->failed(), false);
            EXPECT_EQ(lines, c.lines);
        }
    }
    EXPECT_EQ(FlatLineReader::open(dir.file("missing.adf")).ok(), false);
}
