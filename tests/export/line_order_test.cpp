#include "export/line_order.h"

#include "core/job_context.h"
#include "export/export_run.h"
#include "platform/sqlite_temporary.h"
#include "support/file_size_limit.h"
#include "support/writer_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// This file's names, apart from those of the files built with it.
namespace line_order_test {

using namespace tallyrin;

namespace {

// Keys SQLite orders apart from plain bytes: NULL and empty texts, blobs, a
// text with a NUL in it and one that is the start of another, bytes above
// 127, numbers held as texts, lines without nr as NULL and as '', and equal
// keys told apart by their row id.
constexpr const char* kKeys = R"SQL(
INSERT INTO Transactieregels (jrnID, companyIdent, fiscalYear, Trnr, nr) VALUES
  ('V', 'C1', '2023', '10', '1'), ('V', 'C1', '2023', '9', '1'), ('V', 'C1', '2023', '10', NULL),
  ('V', 'C1', '2023', '10', ''), ('V', 'C1', '2023', '10', '1'), (NULL, NULL, NULL, NULL, NULL),
  ('V', NULL, '2023', '1', '1'), ('V', '', '2023', '1', '1'), ('', 'C1', '2023', '1', '1'),
  (x'56', 'C1', '2023', '1', '1'), (CAST(x'560041' AS TEXT), 'C1', '2023', '1', '1'),
  (CAST(x'5600' AS TEXT), 'C1', '2023', '1', '1'), ('VA', 'C1', '2023', '1', '1'),
  ('V', 'C1', '2023', 'ë', '1'), ('V', 'C1', '2023', 'e', '1'), ('V', 'C1', '2023', 'E', '2'),
  ('V', 'C1', '2023', '10', x''), ('V', 'C1', '2023', '10', '10'), ('V', 'C1', '2023', '10', '2'),
  ('W', 'C1', '2024', NULL, '1'), ('W', 'C1', '2024', '', '1');
)SQL";

// Many lines over a few journals and years, numbers in an order of their own.
constexpr const char* kMany = R"SQL(
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
INSERT INTO Transactieregels (jrnID, companyIdent, fiscalYear, Trnr, nr)
  SELECT 'J' || (i * 7 % 13), 'C' || (i % 2), '202' || (i % 3), (i * 31 % 997), CASE WHEN i % 11 = 0 THEN NULL
  ELSE i % 5 END FROM n;
)SQL";

constexpr const char* kSqliteOrder = "SELECT rowid FROM Transactieregels ORDER BY jrnID, companyIdent, fiscalYear, "
                                     "Trnr, coalesce(nr, '') = '', nr, rowid";

class LineOrderTest : public tallyrin::testing::WriterFixture {
protected:
    LineOrderTest()
        : WriterFixture("uit.xaf")
    {
    }

    std::vector<std::int64_t> sqliteOrder(exports::ExportRun& run)
    {
        std::vector<std::int64_t> ids;
        auto rows = run.prepare(kSqliteOrder);
        EXPECT_TRUE(rows.ok());
        while (rows.ok() && rows->step())
            ids.push_back(rows->int64(0));
        return ids;
    }
};

} // namespace

TEST_F(LineOrderTest, GivesTheRowIdsInSqlitesOrderFromMemoryAndFromRunsInItsFile)
{
    sql(kKeys);
    sql(kMany);
    JobContext job;
    exports::ExportRun run(m_engine, "40", job);
    ASSERT_TRUE(run.openDatabase().ok());
    const std::vector<std::int64_t> expected = sqliteOrder(run);
    ASSERT_EQ(expected.size(), 3021u);
    // All in memory; runs of some lines each; a run for every line (a key is longer).
    const struct {
        std::size_t runBytes;
        bool file;
    } cases[] = { { exports::LineOrder::kRunBytes, false }, { 2000, true }, { 16, true } };
    for (const auto& c : cases) {
        auto order = exports::LineOrder::sort(run, "Trnr", c.runBytes);
        ASSERT_TRUE(order.ok()) << order.error().message;
        ASSERT_TRUE(order->has_value());
        EXPECT_EQ((*order)->runsWritten() > 0, c.file) << c.runBytes;
        std::vector<std::int64_t> ids;
        // Blocks of an odd size, so that one ends inside every run.
        std::int64_t block[7];
        for (;;) {
            auto got = (*order)->next(block);
            ASSERT_TRUE(got.ok()) << got.error().message;
            if (*got == 0)
                break;
            ids.insert(ids.end(), block, block + *got);
        }
        EXPECT_EQ(ids, expected) << c.runBytes;
        auto after = (*order)->next(block);
        EXPECT_TRUE(after.ok() && *after == 0);
    }
    {
        // A temporary folder that fills: a failure that names it.
        tallyrin::testing::FileSizeLimit limit(16 << 10);
        auto full = exports::LineOrder::sort(run, "Trnr", 2000);
        ASSERT_FALSE(full.ok());
        EXPECT_NE(full.error().message.find("Kan de regels niet sorteren in de tijdelijke map \""
                      + sqlite::temporaryFolder().string() + "\" (schrijven): "),
            std::string::npos)
            << full.error().message;
    }
    EXPECT_TRUE(run.finish(Status::success()).ok());
}

// A key column without text affinity can hold a number, which SQLite places
// before every text: the order leaves such lines to SQLite.
TEST_F(LineOrderTest, LeavesKeysThatHoldANumberToSqlite)
{
    sql("DROP TABLE Transactieregels; CREATE TABLE Transactieregels (jrnID, companyIdent TEXT, fiscalYear TEXT, Trnr "
        "TEXT, nr TEXT); INSERT INTO Transactieregels VALUES ('V', 'C1', '2023', '1', '1'), (7, 'C1', '2023', '1', "
        "'1')");
    JobContext job;
    exports::ExportRun run(m_engine, "40", job);
    ASSERT_TRUE(run.openDatabase().ok());
    auto order = exports::LineOrder::sort(run, "Trnr");
    ASSERT_TRUE(order.ok()) << order.error().message;
    EXPECT_FALSE(order->has_value());
    EXPECT_TRUE(run.finish(Status::success()).ok());
}

} // namespace line_order_test
