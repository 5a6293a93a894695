#include "export/line_order.h"

#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "export/export_run.h"
#include "platform/sqlite_temporary.h"
#include "support/file_size_limit.h"
#include "support/financial_import.h"
#include "support/writer_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// This file's names, apart from those of the files built with it.
namespace line_order_test {

using namespace tallyrin;
using tallyrin::testing::FinancialImport;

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

// The row ids of every line as `next` gives them, `block` at a time.
std::vector<std::int64_t> allOf(exports::LineOrder& order, std::size_t block)
{
    std::vector<std::int64_t> ids;
    std::vector<std::int64_t> out(block);
    for (;;) {
        auto got = order.next(out);
        EXPECT_TRUE(got.ok()) << got.error().message;
        if (!got.ok() || *got == 0)
            return ids;
        ids.insert(ids.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(*got));
    }
}

std::vector<std::int64_t> sqliteOrderOf(exports::ExportRun& run, const std::string& transactionKey)
{
    std::vector<std::int64_t> ids;
    auto rows = run.prepare("SELECT rowid FROM Transactieregels ORDER BY jrnID, companyIdent, fiscalYear, "
        + transactionKey + ", coalesce(nr, '') = '', nr, rowid");
    EXPECT_TRUE(rows.ok());
    while (rows.ok() && rows->step())
        ids.push_back(rows->int64(0));
    return ids;
}

// Two journals of `transactions` transactions each that use the same numbers,
// in an order of their own (text order is not number order), each of a line
// without nr, a line "10" and a line "2", as a package writes them.
std::string repeatedNumbersFile(int transactions)
{
    std::string journals;
    for (const char* journal : { "V", "M" }) {
        journals += std::string("<journal><jrnID>") + journal + "</jrnID><desc>Dagboek</desc><jrnTp>G</jrnTp>\n";
        for (int i = 0; i < transactions; ++i) {
            const std::string number = std::to_string(i * 7919 % 5003);
            journals += "<transaction><nr>" + number
                + "</nr><desc>Boeking</desc><periodNumber>3</periodNumber>"
                  "<trDt>2023-03-04</trDt>";
            for (const char* nr : { "", "10", "2" })
                journals += std::string("<trLine><nr>") + nr + "</nr><accID>1300</accID><docRef>F" + number
                    + "</docRef><effDate>2023-03-04</effDate><desc>Regel</desc><amnt>5.00</amnt>"
                      "<amntTp>D</amntTp></trLine>";
            journals += "</transaction>\n";
        }
        journals += "</journal>\n";
    }
    const std::string total = std::to_string(2 * 3 * 5 * transactions) + ".00";
    return tallyrin::testing::smallXaf32({ "1300|Debiteuren|B" },
        "<linesCount>" + std::to_string(2 * 3 * transactions) + "</linesCount><totalDebit>" + total
            + "</totalDebit><totalCredit>0.00</totalCredit>\n" + journals);
}

class LineOrderTest : public tallyrin::testing::WriterFixture {
protected:
    LineOrderTest()
        : WriterFixture("uit.xaf")
    {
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
    const std::vector<std::int64_t> expected = sqliteOrderOf(run, "Trnr");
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
        // Blocks of an odd size, so that one ends inside every run.
        EXPECT_EQ(allOf(**order, 7), expected) << c.runBytes;
        std::int64_t block[7];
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

// Working databases as the readers leave them, ordered by transaction number
// and by document reference, in memory and through runs of a few lines:
// 10,800 lines of numbers repeated across journals beside a second
// administration (a package export of its own), and the SAF-T and FEC samples.
TEST(LineOrderImportedTest, OrdersTheLinesOfImportedPackagesAsSqliteDoes)
{
    const std::string fixtures = std::string(TALLYRIN_FIXTURES_DIR) + "/conversion/";
    FinancialImport repeated;
    const struct {
        std::vector<std::string> files;
        const char* code;
        bool runs;
    } inputs[] = {
        { { repeated.writeInput("herhaald.xaf", repeatedNumbersFile(1800)), fixtures + "xaf32_package_shapes.xaf" },
            "30", true },
        { { fixtures + "saft.xml" }, "saft", false },
        { { fixtures + "fec.xml" }, "fecxml", false },
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.files.front());
        FinancialImport fresh;
        FinancialImport& source = input.runs ? repeated : fresh;
        const Status read = source.read(input.files, input.code);
        ASSERT_TRUE(read.ok()) << read.error().message;
        ROZazude engine;
        engine.fDatabase = source.database();
        engine.fAuditfileOUT = source.dir().path() / "uit.xaf";
        JobContext job;
        exports::ExportRun run(engine, "40", job);
        ASSERT_TRUE(run.openDatabase().ok());
        if (input.runs) {
            ASSERT_EQ(source.rows("SELECT count(*), count(DISTINCT companyIdent) FROM Transactieregels"),
                std::vector<std::string> { "10808|2" });
        }
        for (const std::string key : { "Trnr", "docRef" }) {
            const std::vector<std::int64_t> expected = sqliteOrderOf(run, key);
            ASSERT_FALSE(expected.empty());
            for (const std::size_t runBytes : { exports::LineOrder::kRunBytes, std::size_t { 4000 } }) {
                auto order = exports::LineOrder::sort(run, key, runBytes);
                ASSERT_TRUE(order.ok()) << order.error().message;
                ASSERT_TRUE(order->has_value());
                EXPECT_EQ((*order)->runsWritten() > 0, input.runs && runBytes == 4000) << key;
                EXPECT_EQ(allOf(**order, 1000), expected) << key << " " << runBytes;
            }
        }
        EXPECT_TRUE(run.finish(Status::success()).ok());
    }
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
