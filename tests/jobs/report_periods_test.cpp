/*
 * Checks the list of opening balance periods and the question whether it can be read at once or
 * needs a longer fill. openingBalancePeriodsAtOnce answers from the index or from the number of
 * lines, and openingBalancePeriods reads the list and leaves an index on the lines behind. A fill
 * that is stopped must give no periods and no index, so that a later call can start afresh.
 */
#include "jobs/report_periods.h"
#include "platform/sqlite.h"
#include "support/database_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::jobs;
using tallyrin::testing::TempDir;

namespace {

// Distinct values in text order, so "10" comes before "2", and "01" and "1" stay apart. NULL is
// listed as the empty text.
const std::vector<std::string> kPeriods { "", "01", "1", "10", "2" };

// Looks for an index of any name on the lines table; a failed query also counts as no index.
bool hasPeriodIndex(const std::string& file)
{
    auto db = sqlite::Database::openReadOnly(file);
    auto found = db->scalar("SELECT 1 FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Transactieregels'");
    return found && found->has_value();
}

TEST(ReportPeriodsTest, ReadAtOnceOnlyWithTheIndexOrFewLines)
{
    TempDir dir;
    const std::string lines = "CREATE TABLE Transactieregels (periodNumber TEXT, companyIdent TEXT)";
    const std::string some = "INSERT INTO Transactieregels VALUES ('2', 'A'), ('10', 'A'), ('1', 'B'), ('10', 'B'), "
                             "('01', 'A'), (NULL, 'A'), ('2', 'B')";
    struct Case {
        const char* name;
        std::vector<std::string> statements; // none: no file
        std::int64_t fewLines;
        bool atOnce;
        std::vector<std::string> periods;
    };
    // The limit is inclusive: seven lines are few with a limit of 7 and too many with 6. An index
    // makes even a limit of 0 enough. A missing file, table or line also answers true, since there
    // is nothing to read.
    const std::vector<Case> cases {
        { "no file", {}, 10, true, {} },
        { "no lines table", { "CREATE TABLE Algemeen (x TEXT)" }, 10, true, {} },
        { "no lines", { lines }, 0, true, {} },
        { "few lines", { lines, some }, 7, true, kPeriods },
        { "one line too many", { lines, some }, 6, false, kPeriods },
        // The highest rowid counts, so lines removed from a large table still count.
        { "high rowid", { lines, some, "INSERT INTO Transactieregels (rowid, periodNumber) VALUES (500, '01')" }, 499,
            false, kPeriods },
        { "indexed", { lines, some, "CREATE INDEX Transactieregels_periodNumber ON Transactieregels (periodNumber)" },
            0, true, kPeriods },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file("data" + std::to_string(n++) + ".sqlite");
        if (!c.statements.empty())
            tallyrin::testing::createDatabaseFile(file, c.statements);
        EXPECT_EQ(openingBalancePeriodsAtOnce(file, c.fewLines), c.atOnce);
        std::stop_source unused;
        // The first call does the fill with a token that is never stopped; the second finds the
        // work done and must give the same list.
        EXPECT_EQ(openingBalancePeriods(file, unused.get_token()), c.periods);
        EXPECT_EQ(openingBalancePeriods(file), c.periods);
        // Once the lines have been read, the next opening reads them at once.
        EXPECT_TRUE(openingBalancePeriodsAtOnce(file, 0));
    }
}

TEST(ReportPeriodsTest, AStoppedFillLeavesNoIndexAndListsNothing)
{
    TempDir dir;
    const std::string file = dir.file("data.sqlite");
    // Makes 20000 lines, i from 0 to 19999. The remainder of i by 5 picks the period, so the five
    // values of kPeriods occur 4000 times each.
    tallyrin::testing::createDatabaseFile(file,
        { "CREATE TABLE Transactieregels (periodNumber TEXT, companyIdent TEXT)",
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19999) "
            "INSERT INTO Transactieregels SELECT CASE i % 5 WHEN 0 THEN NULL WHEN 1 THEN '01' WHEN 2 THEN '1' "
            "WHEN 3 THEN '10' ELSE '2' END, 'A' FROM n" });
    std::stop_source stop;
    // Stopped before the call, so the test does not depend on timing.
    stop.request_stop();
    EXPECT_TRUE(openingBalancePeriods(file, stop.get_token()).empty());
    EXPECT_FALSE(hasPeriodIndex(file));
    EXPECT_FALSE(openingBalancePeriodsAtOnce(file, 100));

    // The same file without a stop: the full list comes back and the index is now there.
    EXPECT_EQ(openingBalancePeriods(file), kPeriods);
    EXPECT_TRUE(hasPeriodIndex(file));
}

} // namespace
