// A CSV with only the required fields mapped, imported as a user does it,
// then written by the exports that read lines by journal: no line is lost and
// the dates are stored as the auditfile readers store them.

#include "core/dataset.h"
#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "database/working_schema.h"
#include "export/csv_writer.h"
#include "export/fec_flat_writer.h"
#include "export/xaf3_writer.h"
#include "import/manual_csv_reader.h"
#include "import/manual_import_writers.h"
#include "platform/sqlite.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace tallyrin;
namespace fs = std::filesystem;

namespace {

// Counts how often part occurs in text. The search resumes one character after each hit, so
// overlapping hits count too.
std::int64_t countOf(const std::string& text, const std::string& part)
{
    std::int64_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Follows four lines from CSV file to table, to working database, to three exports. The file has
// no journal column, so the lines get the manual import's own journal, and the exports that go by
// journal must still find them all.
TEST(ManualImportExports, LinesWithoutAJournalReachEveryExportWithTheirDates)
{
    tallyrin::testing::TempDir dir;
    const fs::path csv = dir.path() / "mutaties.csv";
    // Three rows write their date in different valid forms; the last one names a day that does not
    // exist, to show that such a line is kept and reported.
    tallyrin::testing::writeFile(csv.string(),
        "Datum;Rekening;Bedrag\n"
        "02-01-2024;8000;-100,00\n"
        "15/3/2024;1300;100,00\n"
        "2024-06-30;1300;5\n"
        "31-02-2024;8000;-5\n");
    JobContext job;
    import::ManualReadRequest request;
    request.files = { csv };
    auto read = import::ImportCSVdata(request, job);
    ASSERT_TRUE(read) << read.error().message;
    Dataset& table = *read->table;
    table.AddCell("1", 1, 1); // the heading row is ticked off

    const fs::path database = dir.path() / "data.sqlite";
    ASSERT_TRUE(database::createWorkingDatabase(database, database::financialTables()).ok());
    {
        auto db = tallyrin::testing::openWritable(database.string(), sqlite::OpenMode::ReadWrite);
        ASSERT_TRUE(db);
        import::ManualCompany company;
        company.sMICompanyName = "Café Mulder B.V.";
        company.sMICompanyID = "CM";
        company.sMIFiscalYear = "2024";
        company.sMIStartDate = "2024-01-01";
        company.sMIEndDate = "2024-12-31";
        company.sMICurrency = "EUR";
        ASSERT_TRUE(import::MISchrijfBedrijfsgegevens(*db, company, "2025-01-10").ok());
    }
    // One code per table column. The first is empty because column 1 holds the tick, as set on the
    // heading row above; the other three follow Datum, Rekening and Bedrag.
    const std::vector<std::string> codes = { "", "trDt", "accID", "amnt" };
    ASSERT_TRUE(import::bCheckVerplichteKolommen("MUT", codes));
    // The company ID and year are the ones of the company record written above, so the lines
    // belong to that administration.
    auto written = import::SchrijfTransactieData(database, { &table, &codes }, { "CM", "2024" }, job);
    ASSERT_TRUE(written) << written.error().message;
    // Five rows were read; the ticked heading is left out.
    EXPECT_EQ(written->rowsWritten, 4);
    // The impossible date is kept as read and named for the user.
    EXPECT_NE(written->notice().find("geen datum"), std::string::npos) << written->notice();
    // The row number counts the heading as row 1, so the fourth data line is row 5.
    EXPECT_NE(written->notice().find("rij 5, kolom DATA001: 31-02-2024"), std::string::npos) << written->notice();
    {
        auto db = tallyrin::testing::openWritable(database.string());
        ASSERT_TRUE(db);
        auto dates = db->prepare("SELECT trDt FROM Transactieregels ORDER BY rowid");
        ASSERT_TRUE(dates);
        std::vector<std::string> stored;
        while (dates->step())
            stored.push_back(dates->text(0));
        // In rowid order the stored lines follow the file. The three valid forms all become
        // year-month-day, and the impossible date stays as it was typed.
        EXPECT_EQ(stored, (std::vector<std::string> { "2024-01-02", "2024-03-15", "2024-06-30", "31-02-2024" }));
    }

    // The same engine serves all three exports; only the output path changes between them.
    ROZazude engine;
    engine.fDatabase = database;
    engine.fAuditfileOUT = dir.path() / "uit.csv";
    ASSERT_TRUE(exports::WriteCSV(engine, {}, job).ok());
    const std::string csvOut = tallyrin::testing::readFile(engine.fAuditfileOUT.string());
    // One heading and four lines, each ending in a newline.
    EXPECT_EQ(countOf(csvOut, "\n"), 5) << csvOut;
    EXPECT_NE(csvOut.find(std::string(import::kManualJournalDesc)), std::string::npos) << csvOut;

    engine.fAuditfileOUT = dir.path() / "uit.fec";
    ASSERT_TRUE(exports::WriteFECflat(engine, job).ok());
    const std::string fec = tallyrin::testing::readFile(engine.fAuditfileOUT.string());
    EXPECT_EQ(countOf(fec, "\n"), 5) << fec;
    // This format writes dates without separators, so 2024-01-02 from the database appears as
    // 20240102.
    EXPECT_NE(fec.find("20240102"), std::string::npos) << fec;

    engine.fAuditfileOUT = dir.path() / "uit.xaf";
    ASSERT_TRUE(exports::WriteXAF3(engine, "32", job).ok());
    const std::string xaf = tallyrin::testing::readFile(engine.fAuditfileOUT.string());
    // The stated count and the trLine elements are checked apart, since a total could be right
    // while lines are missing from the body.
    EXPECT_NE(xaf.find("<linesCount>4</linesCount>"), std::string::npos) << xaf;
    EXPECT_EQ(countOf(xaf, "<trLine>"), 4);
    EXPECT_NE(xaf.find("<jrnID>" + std::string(import::kManualJournalID) + "</jrnID>"), std::string::npos);
}

// A date is read day first, or year first when it starts with four digits, and a time after it is
// dropped. The day must exist: 29-02-2024 passes in a leap year and 29-02-2023 does not.
// 01-13-2024 is refused rather than read as month first, and so are mixed separators and two-digit
// years.
TEST(ManualImportExports, DateCellsInTheirKnownForms)
{
    struct Case {
        const char* cell;
        const char* stored; // empty: not a date
    };
    const Case cases[] = {
        { "02-01-2024", "2024-01-02" },
        { "2-1-2024", "2024-01-02" },
        { "02/01/2024", "2024-01-02" },
        { "02.01.2024", "2024-01-02" },
        { "2024-01-02", "2024-01-02" },
        { "2024/1/2", "2024-01-02" },
        { "20240102", "2024-01-02" },
        { "2024-01-02 00:00:00", "2024-01-02" },
        { "2024-01-02T10:00", "2024-01-02" },
        { "29-02-2024", "2024-02-29" },
        { "29-02-2023", "" },
        { "31-04-2024", "" },
        { "01-13-2024", "" },
        { "00-01-2024", "" },
        { "02-01-24", "" },
        { "02-01/2024", "" },
        { "2024-01-02-03", "" },
        { "45292", "" },
        { "abc", "" },
        { "", "" },
        { "1-1-0999", "" },
    };
    for (const Case& c : cases) {
        // No value means the cell is not a date; value_or turns that into the empty text the table
        // uses for it.
        const std::optional<std::string> date = import::manualDateText(c.cell);
        EXPECT_EQ(date.value_or(""), c.stored) << c.cell;
    }
}

} // namespace
