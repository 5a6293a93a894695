/*
 * Checks that a text file is cut into the same lines whatever the size of the chunks it is read
 * in. Each content is written to a temporary file, opened once for each chunk size and read until
 * next() returns false, after which failed() must still be false.
 */
#include "import/flat_line_reader.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tallyrin::import;
using tallyrin::testing::TempDir;

TEST(FlatLineReader, SplitsOnEveryLineEndAcrossChunks)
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
        { "mixed ends", "a\rb\rc\nd\r\ne\rf", { "a", "b", "c", "d", "e", "f" } },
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
            // The view is copied into a string before next() runs again, so the comparison does
            // not depend on how long the reader keeps the bytes behind it.
            while (reader->next(line))
                lines.emplace_back(line);
            EXPECT_EQ(reader->failed(), false);
            EXPECT_EQ(lines, c.lines);
        }
    }
    EXPECT_EQ(FlatLineReader::open(dir.file("missing.adf")).ok(), false);
}
