/*
 * Checks that the debit and credit totals gathered while an audit file is being read equal, bit
 * for bit, what SQLite computes from the stored lines. Small audit files are built from short
 * lists of amounts and sides, imported, and their database is read back afterwards. One list of
 * cases feeds two tests: the first compares the reader's totals with the query, the second
 * compares the summary facts of a whole job with those of an engine that did not read the files.
 * Both run in the C locale and again with Dutch numbers.
 */
#include "core/amount_rule.h"
#include "core/error_report.h"
#include "database/conversion_engine.h"
#include "database/import_facts.h"
#include "database/working_schema.h"
#include "import/financial_xml_reader.h"
#include "import/line_totals_tally.h"
#include "import/status_job.h"
#include "platform/sqlite.h"
#include "support/dutch_numbers.h"
#include "support/financial_import.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::import;
namespace fs = std::filesystem;

namespace {

// Comparing the patterns leaves no tolerance and tells 0.0 from -0.0, which compare equal as
// doubles.
std::uint64_t bits(double value)
{
    return std::bit_cast<std::uint64_t>(value);
}

// A line of a transaction: its amount and side, nullptr for an element the
// line leaves out.
struct Line {
    const char* amount;
    const char* side;
};

// Each line becomes a transaction of its own, numbered from 1, on account 1000. An empty list
// gives no journal at all. A null pointer leaves the element out, while an empty string writes an
// empty element; the two are different cases for the tally.
std::string auditfileOf(const std::vector<Line>& lines)
{
    std::string transactions;
    if (!lines.empty()) {
        transactions = "<journal><jrnID>M</jrnID><desc>Memoriaal</desc>";
        int nr = 0;
        for (const Line& line : lines) {
            transactions += "<transaction><nr>" + std::to_string(++nr)
                + "</nr><trDt>2023-02-01</trDt><trLine><nr>1</nr><accID>1000</accID>";
            if (line.amount)
                transactions += std::string("<amnt>") + line.amount + "</amnt>";
            if (line.side)
                transactions += std::string("<amntTp>") + line.side + "</amntTp>";
            transactions += "</trLine></transaction>\n";
        }
        transactions += "</journal>";
    }
    return tallyrin::testing::smallXaf32({ "1000|Kas|B" }, transactions);
}

struct SqlTotals {
    std::int64_t count = 0;
    double debit = 0;
    double credit = 0;
};

// The totals as the summary's query reads them from the lines stored.
SqlTotals sqlTotals(const std::string& database)
{
    SqlTotals totals;
    auto db = sqlite::Database::openReadOnly(database);
    EXPECT_TRUE(db.ok());
    if (!db)
        return totals;
    // COUNT(amnt) skips rows whose amount is NULL, so a line stored without an amount does not
    // raise the count. The two SUM expressions come from the same core functions for every case,
    // which keeps the rule for sides out of this test.
    auto query = db->prepare("SELECT COUNT(amnt), SUM " + core::debitAmountSql() + ", SUM " + core::creditAmountSql()
        + " FROM Transactieregels");
    EXPECT_TRUE(query.ok() && query->step());
    totals.count = query->int64(0);
    totals.debit = query->real(1);
    totals.credit = query->real(2);
    return totals;
}

// Every fact of Generiek as "veld=info", in the order written.
std::vector<std::string> facts(const fs::path& database)
{
    std::vector<std::string> out;
    auto db = sqlite::Database::openReadOnly(database.string());
    EXPECT_TRUE(db.ok());
    if (!db)
        return out;
    // Sorting by veld makes the lists of two databases comparable even if their rows were inserted
    // in a different order.
    auto query = db->prepare("SELECT veld, info FROM Generiek ORDER BY veld");
    while (query->step())
        out.push_back(query->text(0) + "=" + query->text(1));
    return out;
}

// Runs the test body in the C locale and with Dutch numbers.
template <typename Body> void inBothLocales(Body body)
{
    for (bool dutch : { false, true }) {
        SCOPED_TRACE(dutch ? "nl_NL" : "C");
        // Declared inside the loop, so the Dutch setting ends with its own pass and cannot leak
        // into a later test.
        std::optional<tallyrin::testing::DutchNumbers> numbers;
        if (dutch) {
            numbers.emplace();
            // Where the Dutch setting cannot be made active the second pass is skipped, and the
            // test rests on the C pass alone.
            if (!numbers->active())
                continue;
        }
        body();
    }
}

// When sure is false the reader must give no totals at all, rather than totals that might differ
// from the query.
struct LinesCase {
    const char* what;
    std::vector<Line> lines;
    bool sure; // the tally can follow every line
};

// The import test takes entries 2 and 3 by position, so a new case belongs at the end. The list is
// static, which keeps references to its lines valid for the whole run.
const std::vector<LinesCase>& linesCases()
{
    // In the case of large and small magnitudes, neighbouring doubles near 99999999999999.9 lie
    // 1/64 apart. A plain sum turns each added 0.01 into a step of 0.015625, so after the large
    // amount is taken off again 0.046875 remains instead of 0.03.
    static const std::vector<LinesCase> cases = {
        { "an empty file", {}, true },
        { "lines without an amount or side",
            { { nullptr, "D" }, { nullptr, "C" }, { nullptr, nullptr }, { "1.50", nullptr }, { "2.25", "D" } }, true },
        { "negative amounts, a lower-case side and odd sides",
            { { "-10.00", "D" }, { "-3.33", "c" }, { "7.5", "d" }, { "4", "X" }, { "-0", "D" }, { "+2.50", "C" } },
            true },
        { "large and small magnitudes that naive summation tells apart",
            { { "99999999999999.9", "D" }, { "0.01", "D" }, { "0.01", "D" }, { "0.01", "D" },
                { "-99999999999999.9", "D" }, { "0.07", "C" }, { "123456789012.345", "C" }, { "0.001", "C" },
                { "-123456789012.345", "C" } },
            true },
        { "an amount with an exponent, written out by the reader", { { "1.00", "D" }, { "1e3", "D" } }, true },
        { "an amount with a decimal comma, written with a point by the reader", { { "1.00", "D" }, { "12,50", "C" } },
            true },
        { "an amount that is no number", { { "1.00", "D" }, { "twaalf", "C" } }, false },
        { "an amount of sixteen digits", { { "1234567890123.456", "D" }, { "0.01", "C" } }, false },
        { "an empty amount", { { "", "D" }, { "1.00", "C" } }, false },
    };
    return cases;
}

class LineTotals : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerFinancialXmlReaders();
        ErrorModule::ResetERROR();
    }
};

} // namespace

// A plain decimal gives the number a REAL column stores for its text, to the
// last bit; any other text is left to SQLite.
TEST_F(LineTotals, PlainDecimalsAreTheNumbersSqliteStores)
{
    // The limit is fifteen digits, zeros included: 999999999999999 is plain and 1000000000000000
    // is not, and 0.000000000000001 is refused for its length although one digit is significant. A
    // point needs a digit on both sides, and spaces, exponents and commas are refused.
    const struct {
        const char* text;
        bool plain;
    } cases[] = {
        { "0", true },
        { "-0", true },
        { "+12.5", true },
        { "1234.56", true },
        { "0.1", true },
        { "999999999999999", true },
        { "99999999999999.9", true },
        { "0.00000000000001", true },
        { "00012.50", true },
        { "1000000000000000", false },
        { "0.000000000000001", false },
        { "1e3", false },
        { "12,50", false },
        { " 12.50", false },
        { "12.50 ", false },
        { "1.", false },
        { ".5", false },
        { "-", false },
        { "", false },
        { "--1", false },
        { "0x10", false },
        { "1.2.3", false },
    };
    std::vector<std::string> texts;
    for (const auto& c : cases) {
        EXPECT_EQ(LineTotalsTally::plainDecimal(c.text).has_value(), c.plain) << c.text;
        // Just the accepted texts go on to the comparison with SQLite; for the others there is no
        // value to compare.
        if (c.plain)
            texts.emplace_back(c.text);
    }
    // Decimals of every length up to fifteen digits, point anywhere.
    std::mt19937_64 random(79);
    for (int i = 0; i < 20000; ++i) {
        const int digits = static_cast<int>(random() % 15) + 1;
        std::string text = random() % 2 ? "-" : "";
        // A draw of 0 or of the full length gives a number without a point, so the text does not
        // begin or end with one. With five digits and point 2 the result has the form 12.345.
        const int point = static_cast<int>(random() % static_cast<std::uint64_t>(digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point && d > 0)
                text += '.';
            text += static_cast<char>('0' + random() % 10);
        }
        ASSERT_TRUE(LineTotalsTally::plainDecimal(text)) << text;
        texts.push_back(text);
    }

    tallyrin::testing::TempDir dir;
    auto db = tallyrin::testing::openWritable(dir.file("real.sqlite"));
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db->exec("CREATE TABLE t (amnt REAL)").ok());
    // One transaction around more than 20,000 inserts spares SQLite a commit for each row.
    ASSERT_TRUE(db->exec("BEGIN").ok());
    auto insert = db->prepare("INSERT INTO t (amnt) VALUES (?)");
    ASSERT_TRUE(insert.ok());
    for (const std::string& text : texts) {
        // The value is bound as text on purpose: the REAL affinity of the column makes SQLite
        // convert it, and that conversion is what plainDecimal has to match.
        insert->bind(1, text);
        ASSERT_TRUE(insert->run().ok());
    }
    ASSERT_TRUE(db->exec("COMMIT").ok());
    // Rows come back in the order of insertion, so the loop can pair each one with its text by
    // walking the same vector.
    auto stored = db->prepare("SELECT typeof(amnt), amnt FROM t ORDER BY rowid");
    ASSERT_TRUE(stored.ok());
    for (const std::string& text : texts) {
        ASSERT_TRUE(stored->step());
        // A text that SQLite could not convert would stay text in the column; this shows that the
        // value compared below is a converted number.
        EXPECT_EQ(stored->text(0), "real") << text;
        EXPECT_EQ(bits(*LineTotalsTally::plainDecimal(text)), bits(stored->real(1))) << text;
    }
}

// The totals gathered while the lines are written are the figures the
// summary's query reads from them afterwards, to the last bit; where the
// tally cannot follow a line it gives none.
TEST_F(LineTotals, TheReaderGathersWhatTheQueryReads)
{
    inBothLocales([] {
        for (const LinesCase& c : linesCases()) {
            SCOPED_TRACE(c.what);
            tallyrin::testing::FinancialImport import;
            const std::string file = import.writeInput("invoer.xaf", auditfileOf(c.lines));
            ROZazude engine;
            engine.fDatabase = import.database();
            engine.fAuditfileIN = { file };
            ROZazude::ReadRequest request;
            request.typeCode = "30";
            ASSERT_TRUE(engine.readInput(request, import.job()).ok());
            // Checked before the totals are used: a case the tally cannot follow must leave the
            // optional empty, and there is then nothing to compare.
            ASSERT_EQ(engine.lineTotals.has_value(), c.sure);
            if (!c.sure)
                continue;
            const SqlTotals expected = sqlTotals(import.database());
            EXPECT_EQ(engine.lineTotals->count, expected.count);
            EXPECT_EQ(bits(engine.lineTotals->debit), bits(expected.debit));
            EXPECT_EQ(bits(engine.lineTotals->credit), bits(expected.credit));
        }
    });
}

// The user's import writes the same facts as the summary that reads the lines
// again, for one file, a split set read as one, and two files of one job.
TEST_F(LineTotals, TheImportWritesTheFactsOfTheQuery)
{
    // Each inner vector holds the lines of one file. partsOfOne tells the job to read the files as
    // parts of one set instead of as separate files.
    struct JobCase {
        std::string what;
        std::vector<std::vector<Line>> files;
        bool partsOfOne;
    };
    std::vector<JobCase> jobs;
    for (const LinesCase& c : linesCases())
        jobs.push_back({ c.what, { c.lines }, false });
    const std::vector<Line>& magnitudes = linesCases()[3].lines;
    const std::vector<Line>& signs = linesCases()[2].lines;
    jobs.push_back({ "a split set read as one", { magnitudes, signs }, true });
    jobs.push_back({ "two files of one job", { magnitudes, signs }, false });

    inBothLocales([&] {
        for (const JobCase& job : jobs) {
            SCOPED_TRACE(job.what);
            tallyrin::testing::TempDir dir;
            StatusJobRequest request;
            request.direction = "READ";
            request.database = dir.path() / "data.sqlite";
            request.read.partsOfOne = job.partsOfOne;
            for (std::size_t i = 0; i < job.files.size(); ++i) {
                const fs::path file = dir.path() / ("deel_" + std::to_string(i + 1) + ".xaf");
                tallyrin::testing::writeFile(file.string(), auditfileOf(job.files[i]));
                request.files.push_back(file);
            }
            StatusJobProgress progress;
            const StatusJobResult result = runStatusJob(request, progress);
            ASSERT_EQ(progress.context.outcome(), JobOutcome::Done);
            // Taken before the second engine runs, because that engine writes its summary into the
            // same database.
            const std::vector<std::string> written = facts(request.database);

            // This engine has read no file and so holds no totals of its own, which makes it go
            // back to the stored lines. What the job read is handed over from its result, since
            // the summary needs it too.
            ROZazude engine;
            engine.fDatabase = request.database;
            engine.filesRead = result.readFiles;
            engine.importFileCount = result.filesRead;
            ASSERT_TRUE(engine.addSummaryOfFamily("FIN").ok());
            EXPECT_EQ(written, facts(request.database));
            // Two empty lists would also compare equal; one known fact shows that a summary was
            // written.
            EXPECT_NE(std::find(written.begin(), written.end(), "Type=A"), written.end());
        }
    });
}
