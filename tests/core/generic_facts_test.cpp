/*
 * Checks getFact, which looks up the info text of one key in the table Generiek of a database
 * file, and sourceFileKey, which builds numbered keys. The tests write through a connection of
 * their own, kept in an inner block so that it is out of scope before getFact opens the same path.
 * Whatever goes wrong in a lookup, the answer is an empty text.
 */
#include "core/generic_facts.h"
#include "platform/sqlite.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

using namespace tallyrin;
using tallyrin::testing::TempDir;

namespace {

// Counts the rows of a key without going through getFact. COUNT(*) gives a row even when nothing
// matches, so there is a value to unpack as long as the query itself succeeds.
std::int64_t rowsOf(const std::filesystem::path& path, const std::string& veld)
{
    auto db = tallyrin::testing::openWritable(path.string());
    auto n = db->scalar("SELECT COUNT(*) FROM Generiek WHERE veld = ?", { veld });
    return std::get<std::int64_t>(**n);
}

} // namespace

TEST(GenericFacts, ReadWantsExactlyOneRowOfTheExactKey)
{
    TempDir dir;
    const auto path = dir.path() / "data.sqlite";
    {
        auto db = tallyrin::testing::openWritable(path.string());
        // No unique constraint on veld, so the table can hold two rows of one key, as needed
        // further down.
        ASSERT_TRUE(db->exec("CREATE TABLE Generiek (veld TEXT, info TEXT)").ok());
    }
    using DeclaratiesADF::getFact;
    EXPECT_EQ(getFact(path, "filecount"), "");

    {
        auto db = tallyrin::testing::openWritable(path.string());
        ASSERT_TRUE(db->exec("INSERT INTO Generiek VALUES ('Type', 'S'), ('Multiple', ''),"
                             "('veld''; DROP TABLE Generiek; --', 'x')")
                        .ok());
    }
    EXPECT_EQ(getFact(path, "Type"), "S");
    // Upper and lower case differ in a key.
    EXPECT_EQ(getFact(path, "type"), "");
    // A stored empty text looks the same to the caller as a missing key.
    EXPECT_EQ(getFact(path, "Multiple"), "");
    // The doubled quote in the SQL above is stored as one. The key must be compared as a plain
    // value; the count below then shows that the table is still there.
    EXPECT_EQ(getFact(path, "veld'; DROP TABLE Generiek; --"), "x");
    EXPECT_EQ(rowsOf(path, "Type"), 1);

    // Two rows of one key read as empty, as does a NULL.
    {
        auto db = tallyrin::testing::openWritable(path.string());
        ASSERT_TRUE(db->exec("INSERT INTO Generiek VALUES ('linescount', '1'), ('linescount', '2'),"
                             "('totaldebit', NULL)")
                        .ok());
    }
    EXPECT_EQ(getFact(path, "linescount"), "");
    EXPECT_EQ(getFact(path, "totaldebit"), "");
}

TEST(GenericFacts, NothingIsCreatedAndUnreadableReadsAsEmpty)
{
    TempDir dir;
    const auto path = dir.path() / "data.sqlite";
    EXPECT_EQ(DeclaratiesADF::getFact(path, "Type"), "");
    // SQLite creates a missing file when opened in its default mode, so a mere lookup could leave
    // an empty database behind.
    EXPECT_FALSE(std::filesystem::exists(path));

    // A database without the table.
    {
        auto db = tallyrin::testing::openWritable(path.string());
        ASSERT_TRUE(db->exec("CREATE TABLE Other (x)").ok());
    }
    EXPECT_EQ(DeclaratiesADF::getFact(path, "Type"), "");
}

TEST(GenericFacts, SourceFileKeys)
{
    // Padded to two digits; from 100 on the number simply gets longer and is not cut.
    EXPECT_EQ(DeclaratiesADF::sourceFileKey(1), "sourcefile01");
    EXPECT_EQ(DeclaratiesADF::sourceFileKey(99), "sourcefile99");
    EXPECT_EQ(DeclaratiesADF::sourceFileKey(100), "sourcefile100");
}
