/*
 * Checks the text file that carries links between account IDs and RGS codes from one
 * administration to another, one id|code line per account. The tests build small tables with
 * accounts(), send them through writeRgsMask or readRgsMask, and compare the file's bytes or the
 * code column that codes() takes out. A refused write or read must leave the old file or table as
 * it was.
 */
#include "reference/rgs_mask.h"

#include "core/shared_state.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace tallyrin;
using namespace tallyrin::reference;
using namespace tallyrin::testing;

namespace {

// Rows and columns count from 1: the id goes in column 1 and the code in column 4, the only cells
// filled. The row number is raised in the first AddCell and reused in the second, so their order
// matters.
Dataset accounts(const std::vector<std::pair<std::string, std::string>>& rows)
{
    Dataset table;
    for (const char* head : { "accID", "accDesc", "accTp", "leadReference", "Omschrijving" })
        table.AddHead(head, Dataset::Text);
    std::int64_t row = 0;
    for (const auto& [id, code] : rows) {
        table.AddCell(id, ++row, 1);
        table.AddCell(code, row, 4);
    }
    return table;
}

std::vector<std::string> codes(const Dataset& table)
{
    std::vector<std::string> out;
    for (std::int64_t row = 1; row <= table.rowcount(); ++row)
        out.push_back(table.GetCell(row, 4));
    return out;
}

TEST(RgsMask, WritesLinkedRowsWithCrLfAndReadsThemIntoAnotherAdministration)
{
    TempDir dir;
    const auto file = dir.path() / "masker.rgs";
    ASSERT_TRUE(writeRgsMask(file, accounts({ { "1000", "BLimKas" }, { "1100", "" }, { "8000", "WOmz" } })).ok());
    EXPECT_EQ(readFile(file.string()), "1000|BLimKas\r\n8000|WOmz\r\n");

    // Accounts are found by ID, not by position: 8000 takes WOmz, 1100 is not in the file and
    // keeps BVor, and the line for 1000 finds no account and is passed over.
    Dataset other = accounts({ { "8000", "" }, { "1100", "BVor" }, { "9999", "WBed" } });
    ASSERT_TRUE(readRgsMask(file, other).ok());
    EXPECT_EQ(codes(other), (std::vector<std::string> { "WOmz", "BVor", "WBed" }));

    // No linked account: an empty file.
    ASSERT_TRUE(writeRgsMask(file, accounts({ { "1000", "" } })).ok());
    EXPECT_EQ(readFile(file.string()), "");
}

TEST(RgsMask, ReaderRules)
{
    struct Case {
        const char* text;
        std::vector<std::string> codes;
    };
    // Accounts: "1000" (code "A"), "ab" (code "B"), "2000" (code "C").
    const Case cases[] = {
        { "1000|X\n2000|Y\rab|Z\r\n", { "X", "Z", "Y" } }, // mixed line ends
        { "1000|X|Y\r\n|Z\r\nnone\r\n\r\n", { "A", "B", "C" } }, // two separators, no id, no separator
        { " AB |Z \r\n", { "A", "Z ", "C" } }, // id trimmed and case ignored; code kept
        { "1000|\r\n", { "", "B", "C" } }, // empty code clears
        { "1000|X\r\n1000|Y\r\n", { "Y", "B", "C" } }, // last line wins
        { "1000|X", { "X", "B", "C" } }, // no line end at the end
    };
    TempDir dir;
    const auto file = dir.path() / "m.rgs";
    for (const auto& c : cases) {
        writeFile(file.string(), c.text);
        // A new table for each case, so that codes set by one text cannot show up in the next.
        Dataset table = accounts({ { "1000", "A" }, { "ab", "B" }, { "2000", "C" } });
        ASSERT_TRUE(readRgsMask(file, table).ok());
        EXPECT_EQ(codes(table), c.codes) << c.text;
    }
    Dataset table = accounts({ { "1000", "A" } });
    EXPECT_FALSE(readRgsMask(dir.path() / "absent.rgs", table).ok());
    EXPECT_EQ(codes(table), std::vector<std::string> { "A" });
}

TEST(RgsMask, UnwritableMaskIsAnErrorAndKeepsTheOldFile)
{
    TempDir dir;
    const auto file = dir.path() / "masker.rgs";
    writeFile(file.string(), "oud\r\n");
    // The temporary file's place is taken by a folder, so the write fails.
    std::filesystem::create_directory(dir.path() / "masker.rgs.tmp");
    EXPECT_FALSE(writeRgsMask(file, accounts({ { "1000", "B" } })).ok());
    EXPECT_EQ(readFile(file.string()), "oud\r\n");
    EXPECT_FALSE(writeRgsMask(dir.path() / "absent" / "m.rgs", accounts({ { "1000", "B" } })).ok());
}

TEST(RgsMask, NeverTakesThePlaceOfTheWorkingDatabase)
{
    TempDir dir;
    const std::filesystem::path saved = DECLenFUNCTIES::fappDATA;
    DECLenFUNCTIES::fappDATA = dir.path();
    writeFile(workingDatabasePath().string(), "database");
    const Status written = writeRgsMask(workingDatabasePath(), accounts({ { "1000", "B" } }));
    // These checks are EXPECT and not ASSERT, because an ASSERT would return before the last line
    // puts the shared fappDATA back for the other tests.
    EXPECT_FALSE(written.ok());
    EXPECT_EQ(readFile(workingDatabasePath().string()), "database");
    DECLenFUNCTIES::fappDATA = saved;
}

} // namespace
