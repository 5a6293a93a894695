#include "core/generic_facts.h"
#include "core/shared_state.h"
#include "platform/sqlite.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace tallyrin;
using tallyrin::testing::TempDir;

namespace {

std::int64_t rowsOf(const std::filesystem::path& path, const std::string& veld)
{
    auto db = sqlite::Database::open(path.string());
    auto n = db->scalar("SELECT COUNT(*) FROM Generiek WHERE veld = ?", { veld });
    return std::get<std::int64_t>(**n);
}

} // namespace

TEST(GenericFacts, WriteReplacesAndReadWantsExactlyOneRow)
{
    TempDir dir;
    const auto path = dir.path() / "data.sqlite";
    {
        auto db = sqlite::Database::open(path.string());
        ASSERT_TRUE(db->exec("CREATE TABLE Generiek (veld TEXT, info TEXT)").ok());
    }
    using DeclaratiesADF::getFact;
    using DeclaratiesADF::setFact;
    EXPECT_EQ(getFact(path, "filecount"), "");

    ASSERT_TRUE(setFact(path, "Type", "A").ok());
    ASSERT_TRUE(setFact(path, "Type", "S").ok());
    EXPECT_EQ(rowsOf(path, "Type"), 1);
    EXPECT_EQ(getFact(path, "Type"), "S");
    EXPECT_EQ(getFact(path, "type"), "");

    ASSERT_TRUE(setFact(path, "Multiple", "").ok());
    EXPECT_EQ(getFact(path, "Multiple"), "");
    EXPECT_EQ(rowsOf(path, "Multiple"), 1);

    ASSERT_TRUE(setFact(path, "veld'; DROP TABLE Generiek; --", "x").ok());
    EXPECT_EQ(getFact(path, "veld'; DROP TABLE Generiek; --"), "x");

    // Two rows of one key (put there by other means) read as empty until rewritten.
    {
        auto db = sqlite::Database::open(path.string());
        ASSERT_TRUE(db->exec("INSERT INTO Generiek VALUES ('linescount', '1'), ('linescount', '2'),"
                             "('totaldebit', NULL)")
                        .ok());
    }
    EXPECT_EQ(getFact(path, "linescount"), "");
    EXPECT_EQ(getFact(path, "totaldebit"), "");
    ASSERT_TRUE(setFact(path, "linescount", "3").ok());
    EXPECT_EQ(getFact(path, "linescount"), "3");
    EXPECT_EQ(rowsOf(path, "linescount"), 1);
}

TEST(GenericFacts, NothingIsCreatedAndFailuresAreReported)
{
    TempDir dir;
    DECLenFUNCTIES::fappDATA = dir.path();
    EXPECT_FALSE(DeclaratiesADF::SetADFalgemeen("Type", "A").ok());
    EXPECT_EQ(DeclaratiesADF::sGetADFalgemeen("Type"), "");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "data.sqlite"));

    // A database without the table: the write fails and says so.
    {
        auto db = sqlite::Database::open((dir.path() / "data.sqlite").string());
        ASSERT_TRUE(db->exec("CREATE TABLE Other (x)").ok());
    }
    EXPECT_FALSE(DeclaratiesADF::SetADFalgemeen("Type", "A").ok());
    EXPECT_EQ(DeclaratiesADF::sGetADFalgemeen("Type"), "");
    DECLenFUNCTIES::fappDATA.clear();
}

TEST(GenericFacts, SourceFileKeys)
{
    EXPECT_EQ(DeclaratiesADF::sourceFileKey(1), "sourcefile01");
    EXPECT_EQ(DeclaratiesADF::sourceFileKey(99), "sourcefile99");
    EXPECT_EQ(DeclaratiesADF::sourceFileKey(100), "sourcefile100");
}
