#include "analysis/risk_classification.h"
#include "database/anonymise.h"
#include "database/fill_in_jobs.h"
#include "database/repairs.h"
#include "maintenance_fixture.h"
#include "support/financial_import.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tallyrin;
using namespace tallyrin::database;
using namespace tallyrin::testing;

namespace {

// A year whose closing entries (period 56) come first, so that removing them
// leaves the row ids of every later line with a gap before them.
std::string yearWithClosingEntries()
{
    return smallXaf32({ "0800|Eigen vermogen|B", "1300|Debiteuren|B", "8000|Omzet|P" }, R"(
<linesCount>6</linesCount><totalDebit>1621.00</totalDebit><totalCredit>1621.00</totalCredit>
<journal><jrnID>M</jrnID><desc>Memoriaal</desc><jrnTp>M</jrnTp>
<transaction><nr>56</nr><periodNumber>56</periodNumber><trDt>2023-12-31</trDt>
<trLine><nr>1</nr><accID>8000</accID><desc>Afsluiting</desc><amnt>500.00</amnt><amntTp>D</amntTp></trLine>
<trLine><nr>2</nr><accID>0800</accID><desc>Afsluiting</desc><amnt>500.00</amnt><amntTp>C</amntTp></trLine>
</transaction></journal>
<journal><jrnID>V</jrnID><desc>Verkoop</desc><jrnTp>S</jrnTp>
<transaction><nr>1</nr><periodNumber>3</periodNumber><trDt>2023-03-04</trDt>
<trLine><nr>1</nr><accID>1300</accID><desc>Factuur 1</desc><amnt>121.00</amnt><amntTp>D</amntTp>
<custSupID>D100</custSupID></trLine>
<trLine><nr>2</nr><accID>8000</accID><desc>Factuur 1</desc><amnt>121.00</amnt><amntTp>C</amntTp>
<vat><vatID>H</vatID><vatPerc>21</vatPerc><vatAmnt>21.00</vatAmnt><vatAmntTp>C</vatAmntTp></vat></trLine>
</transaction>
<transaction><nr>2</nr><periodNumber>6</periodNumber><trDt>2023-06-10</trDt>
<trLine><nr>1</nr><accID>1300</accID><desc>Factuur 2</desc><amnt>1000.00</amnt><amntTp>D</amntTp>
<custSupID>D200</custSupID></trLine>
<trLine><nr>2</nr><accID>8000</accID><desc>Factuur 2</desc><amnt>1000.00</amnt><amntTp>C</amntTp></trLine>
</transaction></journal>)");
}

struct CompactingRun {
    const char* what;
    std::function<Status(const std::filesystem::path&)> run;
};

const std::vector<CompactingRun> kCompactingRuns {
    { "relation codes filled in",
        [](const std::filesystem::path& file) {
            JobContext job;
            return FunctieRelatiesUitvullen({ file, "1", true }, job);
        } },
    { "VAT codes filled in",
        [](const std::filesystem::path& file) {
            JobContext job;
            return FunctieBTWUitvullen({ file, "1", true }, job);
        } },
    { "anonymised", [](const std::filesystem::path& file) { return anonymiseWorkingDatabase(file, {}); } },
};

// The risk rows with the line each names, and every line with its row id: the
// row tags of a result window are these row ids.
const std::string kRiskLines = "SELECT r.trRowID, r.amnt, r.RiskScore, t.Trnr, t.nr, t.accID, t.amnt "
                               "FROM RisicoclassificatieTR r LEFT JOIN Transactieregels t ON t.rowid = r.trRowID "
                               "ORDER BY r.trRowID";
const std::string kLineIds = "SELECT rowid, jrnID, Trnr, nr FROM Transactieregels ORDER BY rowid";

// An imported year without its closing entries, classified.
void importClassified(FinancialImport& import)
{
    const Status read = import.read({ import.writeInput("boekjaar.xaf", yearWithClosingEntries()) }, "30");
    ASSERT_TRUE(read.ok()) << read.error().message;
    const Status removed = runRepair(import.database(), Repair::PackageYearEnd);
    ASSERT_TRUE(removed.ok()) << removed.error().message;
    const Status classified = analysis::BuildRiskClassification(
        { import.database(), "amnt|true|fct_amnt|2|round|true|fct_round|1|amntsize|1000", {} }, import.job());
    ASSERT_TRUE(classified.ok()) << classified.error().message;
    ASSERT_EQ(import.rows(kLineIds), (std::vector<std::string> { "3|V|1|1", "4|V|1|2", "5|V|2|1", "6|V|2|2" }));
}

// Compacting the file after a rewrite keeps the row ids of the lines, so the
// risk classification and the row tags of open result windows name the same
// lines as before.
TEST(Compaction, LinesKeepTheirRowIds)
{
    for (const CompactingRun& c : kCompactingRuns) {
        SCOPED_TRACE(c.what);
        FinancialImport import;
        importClassified(import);
        if (HasFatalFailure())
            return;
        const auto risk = import.rows(kRiskLines);
        ASSERT_EQ(risk.size(), 4U);
        const Status s = c.run(import.database());
        ASSERT_TRUE(s.ok()) << s.error().message;
        EXPECT_EQ(import.rows(kRiskLines), risk);
        EXPECT_EQ(import.rows(kLineIds), (std::vector<std::string> { "3|V|1|1", "4|V|1|2", "5|V|2|1", "6|V|2|2" }));
        EXPECT_EQ(import.rows("PRAGMA freelist_count"), std::vector<std::string> { "0" });
    }
}

// Lines that cannot get the index are not compacted: the rewrite stays, the
// lines keep their row ids and only the compaction's failure is told.
TEST(Compaction, LinesThatCannotGetTheIndexAreNotCompacted)
{
    FinancialImport import;
    importClassified(import);
    if (HasFatalFailure())
        return;
    const auto risk = import.rows(kRiskLines);
    auto fault = ConnectionFault::lineIndexRefused();
    JobContext job;
    const Status s = FunctieRelatiesUitvullen({ import.database(), "1", true }, job);
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(onlyCompactionFailed(s)) << s.error().message;
    EXPECT_EQ(import.rows(kRiskLines), risk);
    EXPECT_EQ(import.rows("SELECT custSupID FROM Transactieregels ORDER BY rowid"),
        (std::vector<std::string> { "D100", "D100", "D200", "D200" }));
}

} // namespace
