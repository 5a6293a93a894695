/*
 * Checks that a transaction line without a ledger account is not lost on export. The fixture
 * imports two CSV lines, one with account 8000 and one without an account, into a working database
 * that each test then exports. One test runs the FROM part of five writers' line statements, the
 * others write CSV, FEC, XAF 2.0 and flat files and inspect them. The XAF 2.0 and flat files are
 * also read back into another database, to show that the line survives the round trip.
 */
#include "core/dataset.h"
#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "database/working_schema.h"
#include "export/csv_writer.h"
#include "export/fec_flat_writer.h"
#include "export/flat_writer.h"
#include "export/gdpdu_tables.h"
#include "export/ods_export.h"
#include "export/xaf2_writer.h"
#include "export/xlsx_export.h"
#include "import/manual_csv_reader.h"
#include "import/manual_import_writers.h"
#include "platform/sqlite.h"
#include "support/financial_import.h"
#include "support/run_command.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"
#include "support/writer_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace tallyrin;
using tallyrin::testing::readFile;
using tallyrin::testing::TempDir;

namespace {

// Lines read by the manual import from a CSV file whose second row leaves the
// account empty, so the working database has no ledger row for it.
class LinesWithoutLedgerAccount : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tables have to exist before SchrijfTransactieData writes into this file.
        ASSERT_TRUE(database::createWorkingDatabase(m_file, database::financialTables()).ok());
        const std::filesystem::path csv = m_dir.path() / "regels.csv";
        tallyrin::testing::writeFile(csv.string(),
            "2024-01-02;8000;Omzet;V;Verkoop;Levering;100\r\n"
            "2024-01-03;;;V;Verkoop;Zonder rekening;-40\r\n");
        import::ManualReadRequest request;
        request.files = { csv };
        JobContext readJob;
        auto read = import::ImportCSVdata(request, readJob);
        ASSERT_TRUE(read) << read.error().message;
        // This refers into the result held by read, which has to stay alive until the transaction
        // data are written.
        const Dataset& table = *read->table;
        // The seven fields of a CSV row take the codes from index 1 on, in file order: 2024-01-02
        // is trDt, 8000 accID, Omzet accDesc, and 100 at the end amnt. A field added to the CSV
        // text needs its code at the same place here.
        const std::vector<std::string> codes = { "", "trDt", "accID", "accDesc", "jrnID", "jrnDesc", "desc", "amnt" };
        JobContext job;
        auto written = import::SchrijfTransactieData(m_file, { &table, &codes }, { "ACME", "2024" }, job);
        ASSERT_TRUE(written) << written.error().message;
        ASSERT_EQ(written->rowsWritten, 2);
        // The tests rest on this state: two lines written, but only account 8000 in the ledger. If
        // the import made a ledger row for the empty account, an inner join would find both lines
        // and the tests would prove nothing.
        ASSERT_EQ(rows("SELECT accID FROM Grootboek"), (std::vector<std::string> { "8000" }));
    }

    // Each row's columns joined by "|", NULL as "NULL".
    std::vector<std::string> rows(const std::string& sql) const
    {
        auto db = tallyrin::testing::openWritable(m_file.string());
        EXPECT_TRUE(db);
        auto statement = db->prepare(sql);
        EXPECT_TRUE(statement) << sql;
        std::vector<std::string> out;
        // EXPECT_TRUE does not stop the function, so the loop tests the statement itself; one that
        // failed to prepare gives an empty result.
        while (statement && statement->step()) {
            std::string row;
            for (int c = 0; c < statement->columnCount(); ++c)
                row += (c ? "|" : "") + (statement->isNull(c) ? std::string("NULL") : statement->text(c));
            out.push_back(row);
        }
        return out;
    }

    // Declared before m_file, whose initializer uses it: members are initialized in the order of
    // their declaration.
    TempDir m_dir;
    std::filesystem::path m_file = m_dir.path() / "data.sqlite";
};

// Each writer's lines statement reads every line, the one without a ledger
// row with its account's columns empty.
TEST_F(LinesWithoutLedgerAccount, EveryWritersLineStatementReadsThem)
{
    const struct {
        const char* writer;
        std::function<std::string()> statement;
    } writers[] = {
        { "CSV", exports::csvLineStatement },
        { "FEC", [] { return exports::fecFlatLineStatement(); } },
        { "GDPdU", exports::gdpduLineStatement },
        { "ODS", exports::odsLineStatement },
        { "XLSX", exports::xlsxLineStatement },
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.writer);
        const std::string statement = w.statement();
        // The writer's own column list is replaced and the rest, from the last " FROM " on, is
        // kept with its joins and order. Taking the last one skips a subquery among the columns,
        // but it means a writer's statement may not have a subquery after its main FROM. An inner
        // join to Grootboek would drop "Zonder rekening"; an outer join returns it with accDesc
        // NULL.
        EXPECT_EQ(
            rows("SELECT Transactieregels.\"desc\", Grootboek.accDesc" + statement.substr(statement.rfind(" FROM "))),
            (std::vector<std::string> { "Levering|Omzet", "Zonder rekening|NULL" }));
    }
}

// The written files hold the line.
TEST_F(LinesWithoutLedgerAccount, TheCsvAndFecFilesHoldThem)
{
    ROZazude engine;
    engine.fDatabase = m_file.string();

    // SetUp wrote its input under this same name. Its rows are in the database by now, so the
    // export can take its place.
    engine.fAuditfileOUT = m_dir.path() / "regels.csv";
    JobContext csvJob;
    const Status csv = exports::WriteCSV(engine, {}, csvJob);
    ASSERT_TRUE(csv.ok()) << csv.error().message;
    const std::string csvText = readFile(engine.fAuditfileOUT.string());
    // The quotes matter: the input text at this path holds Zonder rekening without them, so only
    // the exported file satisfies this.
    EXPECT_NE(csvText.find("\"Zonder rekening\""), std::string::npos) << csvText;
    EXPECT_EQ(tallyrin::testing::crlfLines(csvText).size(), 3u) << csvText;

    engine.fAuditfileOUT = m_dir.path() / "regels.FEC";
    JobContext fecJob;
    const Status fec = exports::WriteFECflat(engine, fecJob);
    ASSERT_TRUE(fec.ok()) << fec.error().message;
    const std::string fecText = readFile(engine.fAuditfileOUT.string());
    EXPECT_NE(fecText.find("Zonder rekening"), std::string::npos) << fecText;
}

// XAF 2.0 refers every line to an account of its ledger: the line without
// one refers to an account without an id, which the file holds for it.
TEST_F(LinesWithoutLedgerAccount, Xaf2RefersThemToAnEmptyLedgerAccountAndSaysSo)
{
    {
        // The company data, as the import's wizard writes them.
        auto db = tallyrin::testing::openWritable(m_file.string(), sqlite::OpenMode::ReadWrite);
        ASSERT_TRUE(db);
        import::ManualCompany company;
        company.sMICompanyName = "Acme";
        company.sMICompanyID = "ACME";
        company.sMIFiscalYear = "2024";
        company.sMIStartDate = "2024-01-01";
        company.sMIEndDate = "2024-12-31";
        company.sMICurrency = "EUR";
        ASSERT_TRUE(import::MISchrijfBedrijfsgegevens(*db, company, "2025-01-10").ok());
    }
    ROZazude engine;
    engine.fDatabase = m_file.string();
    engine.fAuditfileOUT = m_dir.path() / "regels.xaf";
    JobContext job;
    const Status written = exports::WriteXAF2(engine, job);
    ASSERT_TRUE(written.ok()) << written.error().message;
    const auto verdict = tallyrin::testing::runCommand("xmllint --noout --schema "
        + tallyrin::testing::shellQuote(std::string(TALLYRIN_FIXTURES_DIR) + "/schemas/clair2-auditfile.xsd") + " "
        + tallyrin::testing::shellQuote(engine.fAuditfileOUT.string()));
    // xmllint exits with 0 only when the file is well-formed and valid against the schema.
    EXPECT_EQ(verdict.exitCode, 0) << verdict.output;
    const std::string text = readFile(engine.fAuditfileOUT.string());
    // The match includes line ends and tabs, so a change in the writer's indentation fails here
    // too.
    EXPECT_NE(text.find("<ledgerAccount>\r\n\t\t\t<accountID/>\r\n\t\t\t<accountDesc/>"), std::string::npos);
    // Counted rather than searched, because the report has to name the column once, with the
    // number of lines in the row itself ("1 regels").
    EXPECT_EQ(std::count(engine.errorRows.begin(), engine.errorRows.end(),
                  "Tabel / sleutel / kolom : Transactieregels / 1 regels / accID  --->  \"\": leeg; met een lege "
                  "accountID geschreven, en in generalLedger een grootboekrekening zonder code, omschrijving en soort "
                  "waar die naar verwijst (XAF 2.0 vraagt bij elke regel een rekening van het grootboek)"),
        1);
    // Read back, both lines are there with their accounts.
    tallyrin::testing::FinancialImport again;
    const Status read = again.read({ engine.fAuditfileOUT.string() }, "20");
    ASSERT_TRUE(read.ok()) << read.error().message;
    // coalesce makes a NULL account and an empty one read the same, so the test does not fix which
    // of them the import stores.
    EXPECT_EQ(again.rows("SELECT coalesce(accID, ''), \"desc\" FROM Transactieregels ORDER BY rowid"),
        (std::vector<std::string> { "8000|Levering", "|Zonder rekening" }));
}

// The flat file holds the line too, and reads back with it.
TEST_F(LinesWithoutLedgerAccount, TheFlatFileHoldsThem)
{
    ROZazude engine;
    engine.fDatabase = m_file.string();
    engine.fAuditfileOUT = m_dir.path() / "regels.adf";
    JobContext job;
    const Status flat = exports::WriteADF(engine, job);
    ASSERT_TRUE(flat.ok()) << flat.error().message;

    const std::filesystem::path readDatabase = m_dir.path() / "terug.sqlite";
    // Reading into a database of its own ensures that the lines found below come from the flat
    // file, not from the fixture.
    const Status read = tallyrin::testing::readFlatFile(engine.fAuditfileOUT, readDatabase);
    ASSERT_TRUE(read.ok()) << read.error().message;
    auto db = sqlite::Database::openReadOnly(readDatabase.string());
    ASSERT_TRUE(db);
    auto lines = db->prepare("SELECT \"desc\", amnt, amntTp FROM Transactieregels ORDER BY rowid");
    ASSERT_TRUE(lines);
    std::vector<std::string> readBack;
    while (lines->step())
        readBack.push_back(lines->text(0) + "|" + lines->text(1) + "|" + lines->text(2));
    // The sign of the imported amount has become a side: 100 comes back as 100.0 on D, and -40 as
    // 40.0 on C.
    EXPECT_EQ(readBack, (std::vector<std::string> { "Levering|100.0|D", "Zonder rekening|40.0|C" }));
}

} // namespace
