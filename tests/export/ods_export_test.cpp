/*
 * Exports a small bookkeeping database to an OpenDocument spreadsheet and checks the package from
 * the outside. The fixture class fills the database with lines chosen for their edge cases,
 * write() runs the export, contentXml() unpacks the content document and rows() turns it into
 * strings to compare with fixed values. Other tests force a split over sheets with small limits,
 * make the export fail, read the result with an office suite and watch the folder of the target.
 * Where an older file stands at the target, a failed export has to leave it as it was, with
 * nothing beside it.
 */
#include "export/ods_export.h"

#include "core/job_context.h"
#include "core/utilities.h"
#include "database/conversion_engine.h"
#include "export/line_query.h"
#include "platform/sqlite.h"
#include "support/file_size_limit.h"
#include "support/folder_watch.h"
#include "support/office_convert.h"
#include "support/run_command.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"
#include "support/writer_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>

// This file's names, apart from those of the files built with it.
namespace ods_export_test {

using namespace tallyrin;
using tallyrin::testing::runCommand;
using tallyrin::testing::shellQuote;
namespace fs = std::filesystem;

namespace {

using tallyrin::testing::FileSizeLimit;

// Adds a journal and 6000 lines, numbered by a recursive query. The number goes into the
// description and the amount, so the lines differ and the output grows well past the size limit of
// the test that uses them.
constexpr const char* kManyLines
    = "INSERT INTO Dagboek (jrnID, \"desc\", companyIdent, fiscalYear) VALUES ('M', 'Memo', 'C1', '2023'); "
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) INSERT INTO "
      "Transactieregels (jrnID, Trnr, nr, accID, \"desc\", amnt, amntTp, companyIdent, fiscalYear) SELECT 'M', i, "
      "'1', '8000', 'Omschrijving van regel ' || i, i, 'D', 'C1', '2023' FROM n;";

using Row = std::vector<std::string>;

// Two companies, two years sharing journal and account codes; relations with
// and without addresses, one id in two companies, ids differing in case.
constexpr const char* kFixture = R"SQL(
INSERT INTO Dagboek (jrnID, "desc", jrnTp, companyIdent, fiscalYear) VALUES
  ('V', 'Verkoop', 'S', 'C1', '2023'), ('V', 'Verkoop 24', 'S', 'C1', '2024'), ('V', 'Ander', 'P', 'C2', '2023');
INSERT INTO Grootboek (accID, accDesc, accTp, leadCode, companyIdent, fiscalYear) VALUES
  ('8000', 'Omzet', 'P', 'L8', 'C1', '2023'), ('8000', 'Omzet 24', 'P', 'L8', 'C1', '2024'),
  ('8000', 'Omzet C2', 'B', '', 'C2', '2023');
INSERT INTO Relaties (custSupID, CUSTstatus, custSupName, custSupTp, custCreditLimit, supplierLimit, companyIdent,
  fiscalYear) VALUES
  ('R1', 'C', 'Smit & Zn', 'C', 1000.5, NULL, 'C1', '2023'), ('R1', 'C', 'Ander BV', 'S', 5, 7, 'C2', '2023'),
  ('abc', 'C', 'Klein', 'C', NULL, NULL, 'C1', '2023'), ('ABC', 'C', 'Groot', 'C', NULL, NULL, 'C1', '2023'),
  ('R9', 'X', 'Oud', 'C', NULL, NULL, 'C1', '2023');
INSERT INTO Adressen (custSupID, ADRESsoort, ADRESstatus, streetname, number, numberExtension, postalCode, city,
  country, companyIdent, fiscalYear) VALUES
  ('R1', 'S', 'C', 'Kerkstraat', '12', 'a', '1234 AB', 'Utrecht', 'NL', 'C1', '2023'),
  ('R1', 'P', 'C', 'Postbus', '', '', '9999 ZZ', 'Zwolle', 'NL', 'C2', '2023');
INSERT INTO Transactieregels (jrnID, Trnr, nr, accID, trDt, effDate, "desc", amnt, amntTp, custSupID, qntity,
  companyIdent, fiscalYear) VALUES
  ('V', '1', '1', '8000', '2023-03-07', '2023-03-08', 'Smit & Zn <a> "q"', 812.5, 'D', 'R1', 2, 'C1', '2023'),
  ('V', '1', '2', '8000', 'bad', NULL, 'tweede', 12.5, 'C', 'ABC', NULL, 'C1', '2023'),
  ('V', '2', '1', '8000', '2023-01-01', NULL, 'klein', 3, 'd', 'r1', NULL, 'C1', '2023'),
  ('V', '2', '2', '8000', '2023-01-01', NULL, 'CR' || char(13, 10) || 'LF', 4, ' D', '', NULL, 'C1', '2023'),
  ('V', '3', '1', '8000', '2023-01-01', NULL, 'geen bedrag', NULL, 'C', 'R1', NULL, 'C1', '2023'),
  ('V', '4', '1', '8000', '2023-05-05', NULL, 'ander bedrijf', 10, 'D', 'R1', NULL, 'C2', '2023'),
  ('V', '5', '1', '8000', '2024-05-05', NULL, 'ander jaar', 10, 'D', 'R1', NULL, 'C1', '2024'),
  ('X', '6', '1', '8000', '2023-05-05', NULL, 'geen dagboek', 10, 'D', 'R1', NULL, 'C1', '2023'),
  ('V', '7', '1', '8000', '2023-05-05', NULL, 'ctl' || char(1) || CAST(X'636166E9' AS TEXT), 1, 'D', 'R1', NULL,
   'C1', '2023');
)SQL";

// Runs the export on the fixture's rows and reads the written package back as text. The target is
// uit.ods in the same folder as the database, which is why the folder listings below expect both
// names.
class OdsExportTest : public tallyrin::testing::WriterFixture {
public:
    OdsExportTest()
        : WriterFixture("uit.ods")
    {
    }

    void SetUp() override
    {
        // The base class has to succeed before any rows are inserted. A fatal failure inside it
        // would otherwise end just that call, and the SQL would still run.
        ASSERT_NO_FATAL_FAILURE(WriterFixture::SetUp());
        sql(kFixture);
    }

    // The first limit is the number of lines on a sheet once the export is split, the second the
    // base for the filler rows. All lines stay on one sheet as long as they number less than the
    // base: 9 lines under 1048575 leave a filler of 1048566 rows.
    Status write(JobContext& job, exports::SheetLimits limits = { 999'999, 1'048'575 })
    {
        ROZazude::WriteOptions options;
        options.openDocument = true;
        // Affects the shown text and not the stored value: 812.5 has the value 812.50 and shows as
        // 812,50.
        options.decimalSeparator = ',';
        return exports::WriteODS(m_engine, options, job, limits);
    }

    std::string contentXml() const
    {
        // unzip -p sends the one member to standard output, so nothing is unpacked into the folder
        // whose entries the tests compare.
        return runCommand("unzip -p " + shellQuote(m_engine.fAuditfileOUT.string()) + " content.xml").output;
    }

    // The data rows of the content document, each cell as "type value shown"
    // (empty for an empty cell); header rows are left out.
    static std::vector<Row> rows(const std::string& doc)
    {
        std::vector<Row> out;
        // The whole opening tag is matched. The filler row has its repeat attribute before the
        // style, so it does not match and is not taken for data.
        const std::string start = "<table:table-row table:style-name=\"ro1\">\r\n";
        for (std::size_t at = doc.find(start); at != std::string::npos; at = doc.find(start, at + 1)) {
            const std::size_t end = doc.find("</table:table-row>", at);
            const std::string row = doc.substr(at + start.size(), end - at - start.size());
            // The cells of a header row have the style ce2, which tells them from data rows.
            if (row.find("table:style-name=\"ce2\"") != std::string::npos)
                continue;
            Row cells;
            std::size_t line = 0;
            while (line < row.size()) {
                // Each cell stands on a line of its own. A line break inside a text is written as
                // character references, so CR LF here ends a cell and never splits one.
                const std::size_t next = row.find("\r\n", line);
                const std::string cell = row.substr(line, next - line);
                line = next + 2;
                // A repeated cell is the filler behind the last real column, so the row ends here
                // and its size is the number of real columns.
                if (cell.find("number-columns-repeated") != std::string::npos)
                    break;
                // An empty cell is kept as an empty string, otherwise the cells after it would
                // move to a lower index.
                if (cell == "<table:table-cell/>") {
                    cells.emplace_back();
                    continue;
                }
                // Gives the value of an attribute, or an empty string when it is absent. The
                // search includes the equals sign and the quote, so office:value does not match
                // office:value-type; those two characters are also the 2 added to the length.
                const auto attr = [&](const std::string& name) {
                    const std::size_t a = cell.find(name + "=\"");
                    if (a == std::string::npos)
                        return std::string();
                    const std::size_t b = a + name.size() + 2;
                    return cell.substr(b, cell.find('"', b) - b);
                };
                // Numbers have office:value and dates office:date-value. A text has neither, and
                // its cell then becomes just the type and the shown text, as in string R1.
                std::string value = attr("office:value");
                if (value.empty())
                    value = attr("office:date-value");
                // The 8 is the length of the opening tag, so the text starts right behind it.
                const std::size_t p = cell.find("<text:p>") + 8;
                const std::string shown = cell.substr(p, cell.find("</text:p>") - p);
                cells.push_back(attr("office:value-type") + (value.empty() ? "" : " " + value) + " " + shown);
            }
            out.push_back(std::move(cells));
        }
        return out;
    }
};

// Checks the whole path for nine lines: the progress counters, the form of the package, and the
// journal, address, relation and amounts found for each line.
TEST_F(OdsExportTest, RowsCarryJournalAccountAndRelation)
{
    JobContext job;
    const Status status = write(job);
    ASSERT_TRUE(status.ok()) << status.error().message;
    // The listing is exact, so no temporary file may be left beside the database and the target.
    EXPECT_EQ(folderEntries(), (std::vector<std::string> { "data.sqlite", "uit.ods" }));
    EXPECT_EQ(job.status.get(), "TRAN");
    EXPECT_EQ(job.total.load(), 9);
    EXPECT_EQ(job.current.load(), 9);

    const std::string doc = contentXml();
    // unzip -t checks the stored checksums, and xmllint below checks that the content is
    // well-formed XML.
    EXPECT_EQ(runCommand("unzip -t " + shellQuote(m_engine.fAuditfileOUT.string())).exitCode, 0);
    EXPECT_EQ(runCommand("unzip -p " + shellQuote(m_engine.fAuditfileOUT.string()) + " content.xml | xmllint --noout -")
                  .exitCode,
        0);
    EXPECT_NE(doc.find("<text:p>DagboekID</text:p></table:table-cell>\r\n"), std::string::npos);
    EXPECT_NE(doc.find("<text:p>fiscalYear</text:p></table:table-cell>\r\n<table:table-cell "
                       "table:number-columns-repeated=\"16330\"/>"),
        std::string::npos);
    // The header, 9 lines and 1048566 repeated rows add up to 1048576, a full sheet.
    EXPECT_NE(doc.find("<table:table-row table:number-rows-repeated=\"1048566\" table:style-name=\"ro1\">"),
        std::string::npos);
    // The closing tag of 26 characters and CR LF make 28, so nothing may follow the end of the
    // document.
    EXPECT_EQ(doc.substr(doc.size() - 28), "</office:document-content>\r\n");

    const std::vector<Row> all = rows(doc);
    // Fatal, because the loop below uses the same index for the nine expected rows.
    ASSERT_EQ(all.size(), 9u);
    for (const Row& row : all)
        EXPECT_EQ(row.size(), 53u);
    const std::string empty19[19] = {};
    // Per line: RegelOM (column 21), TransDT (7), Debet, Credit, Saldo (22-24), RelatieNR (32), RelatieNM
    // (34), RelatieVAD (35), RelatiePPL (41), RelLIMdb (50), companyIdent (52), DagboekNM (2).
    struct Expect {
        std::string desc, date, debit, credit, balance, relation, name, street, postalCity, limit, company, journal;
    };
    // In the order of the inserted lines. The date bad becomes 1900-01-01. A side d counts as
    // debit, but D with a space before it as credit. Relation ids match without regard to case: r1
    // finds R1, and ABC shows Klein, which belongs to abc. Company and year count as well, so R1
    // is Ander BV in C2 and has no name in 2024, where no such relation exists. The control
    // character in the last line is left out.
    const Expect expected[] = {
        { "string Smit &amp; Zn &lt;a&gt; &quot;q&quot;", "date 2023-03-07 07-03-2023", "float 812.50 812,50",
            "float 0.00 0,00", "float 812.50 812,50", "string R1", "string Smit &amp; Zn", "string Kerkstraat 12a", "",
            "float 1000.50 1000,50", "string C1", "string Verkoop" },
        { "string tweede", "date 1900-01-01 01-01-1900", "float 0.00 0,00", "float 12.50 12,50", "float -12.50 -12,50",
            "string ABC", "string Klein", "", "", "", "string C1", "string Verkoop" },
        { "string klein", "date 2023-01-01 01-01-2023", "float 3.00 3,00", "float 0.00 0,00", "float 3.00 3,00",
            "string r1", "string Smit &amp; Zn", "string Kerkstraat 12a", "", "float 1000.50 1000,50", "string C1",
            "string Verkoop" },
        { "string CR&#xD;&#xA;LF", "date 2023-01-01 01-01-2023", "float 0.00 0,00", "float 4.00 4,00",
            "float -4.00 -4,00", "", "", "", "", "", "string C1", "string Verkoop" },
        // No amount: no number on either side, nor a balance.
        { "string geen bedrag", "date 2023-01-01 01-01-2023", "", "", "", "string R1", "string Smit &amp; Zn",
            "string Kerkstraat 12a", "", "float 1000.50 1000,50", "string C1", "string Verkoop" },
        { "string ander bedrijf", "date 2023-05-05 05-05-2023", "float 10.00 10,00", "float 0.00 0,00",
            "float 10.00 10,00", "string R1", "string Ander BV", "", "string Zwolle", "float 5.00 5,00", "string C2",
            "string Ander" },
        { "string ander jaar", "date 2024-05-05 05-05-2024", "float 10.00 10,00", "float 0.00 0,00",
            "float 10.00 10,00", "string R1", "", "", "", "", "string C1", "string Verkoop 24" },
        // No journal row: the journal's columns are empty.
        { "string geen dagboek", "date 2023-05-05 05-05-2023", "float 10.00 10,00", "float 0.00 0,00",
            "float 10.00 10,00", "string R1", "string Smit &amp; Zn", "string Kerkstraat 12a", "",
            "float 1000.50 1000,50", "string C1", "" },
        { "string ctlcaf", "date 2023-05-05 05-05-2023", "float 1.00 1,00", "float 0.00 0,00", "float 1.00 1,00",
            "string R1", "string Smit &amp; Zn", "string Kerkstraat 12a", "", "float 1000.50 1000,50", "string C1",
            "string Verkoop" },
    };
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Row& r = all[i];
        const Expect& e = expected[i];
        SCOPED_TRACE(i);
        // The indexes are one lower than the column numbers given above: column 21 is r[20].
        EXPECT_EQ(r[20], e.desc);
        EXPECT_EQ(r[6], e.date);
        EXPECT_EQ(r[21], e.debit);
        EXPECT_EQ(r[22], e.credit);
        EXPECT_EQ(r[23], e.balance);
        // The relation number comes from the line itself, so it is filled even when no relation is
        // found, as in the line of 2024.
        EXPECT_EQ(r[31], e.relation);
        EXPECT_EQ(r[33], e.name);
        EXPECT_EQ(r[34], e.street);
        EXPECT_EQ(r[40], e.postalCity);
        EXPECT_EQ(r[49], e.limit);
        EXPECT_EQ(r[51], e.company);
        EXPECT_EQ(r[1], e.journal);
        // Without a relation, the 19 columns at indexes 32 to 50 have to be empty too. Index 51 is
        // the company of the line and stays outside the range.
        if (e.name.empty()) {
            EXPECT_EQ(std::vector<std::string>(r.begin() + 32, r.begin() + 51),
                std::vector<std::string>(empty19, empty19 + 19));
        }
    }
    EXPECT_EQ(all[0][19], "float 2.00 2,00"); // quantity
    EXPECT_EQ(all[0][14], "date 2023-03-08 08-03-2023");
    EXPECT_EQ(all[1][14], ""); // NULL effDate
}

TEST_F(OdsExportTest, ManyLinesGoOverSheets)
{
    JobContext job;
    // At most 3 lines on one sheet, otherwise sheets of 2 (and 4 rows a sheet).
    ASSERT_TRUE(write(job, { 2, 4 }).ok());
    const std::string doc = contentXml();
    for (int sheet = 1; sheet <= 5; ++sheet)
        EXPECT_NE(doc.find("table:name=\"Blad" + std::to_string(sheet) + "\""), std::string::npos) << sheet;
    EXPECT_EQ(doc.find("table:name=\"Blad6\""), std::string::npos);
    // Split or not, all lines have to be there once; rows() reads across the sheets and leaves
    // their headers out.
    EXPECT_EQ(rows(doc).size(), 9u);
    std::size_t headers = 0;
    // Counts the first column name in the whole document, so every sheet must have its own header
    // row.
    for (std::size_t at = doc.find("<text:p>DagboekID</text:p>"); at != std::string::npos;
         at = doc.find("<text:p>DagboekID</text:p>", at + 1))
        ++headers;
    EXPECT_EQ(headers, 5u);
    EXPECT_EQ(runCommand("unzip -p " + shellQuote(m_engine.fAuditfileOUT.string()) + " content.xml | xmllint --noout -")
                  .exitCode,
        0);

    // All 9 lines (one has no journal row) fit on one sheet under a filler
    // base of 10, not under one of 9.
    JobContext again;
    // A base of 10 leaves one filler row under 9 lines. With 9 nothing would be left for it, and
    // the export goes over to sheets of 2.
    ASSERT_TRUE(write(again, { 2, 10 }).ok());
    const std::string one = contentXml();
    EXPECT_NE(one.find("table:name=\"Blad1\""), std::string::npos);
    EXPECT_EQ(one.find("table:name=\"Blad2\""), std::string::npos);
    EXPECT_EQ(rows(one).size(), 9u);
    JobContext split;
    ASSERT_TRUE(write(split, { 2, 9 }).ok());
    EXPECT_NE(contentXml().find("table:name=\"Blad2\""), std::string::npos);
}

// Each failure must give its own kind of error and keep the older file at the target, with no
// staged file left behind.
TEST_F(OdsExportTest, FailuresEndTheExportAndLeaveNothing)
{
    tallyrin::testing::writeFile(m_engine.fAuditfileOUT.string(), "old");
    // A way to spoil the export and the kind of error it has to give.
    struct Case {
        const char* name;
        std::function<void(OdsExportTest&, JobContext&)> prepare;
        ErrorKind kind;
    };
    // The cases share one fixture and run in this order. The second points the engine at a missing
    // database, so the third has to set the path back before it drops a table from the real one.
    const Case cases[] = {
        { "cancelled", [](OdsExportTest&, JobContext& job) { job.requestCancel(); }, ErrorKind::Cancelled },
        { "no database", [](OdsExportTest& t, JobContext&) { t.m_engine.fDatabase = t.m_dir.path() / "weg.sqlite"; },
            ErrorKind::Database },
        { "missing table",
            [](OdsExportTest& t, JobContext&) {
                t.m_engine.fDatabase = t.m_dir.path() / "data.sqlite";
                t.sql("DROP TABLE Adressen");
            },
            ErrorKind::Database },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new job for each case, as the cancel request of the first would otherwise stop the
        // later ones as well.
        JobContext job;
        c.prepare(*this, job);
        const Status status = write(job);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().kind, c.kind) << status.error().message;
        EXPECT_EQ(tallyrin::testing::readFile(m_engine.fAuditfileOUT.string()), "old");
        EXPECT_EQ(folderEntries(), (std::vector<std::string> { "data.sqlite", "uit.ods" }));
    }
    // A folder that does not exist: an input/output failure with the system's number.
    m_engine.fDatabase = m_dir.path() / "data.sqlite";
    // Adressen is still dropped at this point, and yet the failure is Io and not Database: the
    // missing folder is met before the lines are queried.
    m_engine.fAuditfileOUT = m_dir.path() / "weg" / "uit.ods";
    JobContext job;
    const Status status = write(job);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().kind, ErrorKind::Io);
    EXPECT_EQ(status.error().code.value_or(0), ENOENT);
}

// Has an office suite open the sheet and compares what it reads with the export's own query, so
// the check does not depend on how rows() takes the XML apart.
TEST_F(OdsExportTest, OfficeSuiteReadsTheLinesQuery)
{
    if (tallyrin::testing::officeProgram().empty())
        GTEST_SKIP() << "no office suite installed";
    JobContext job;
    ASSERT_TRUE(write(job).ok());
    auto sheet = tallyrin::testing::officeCsv(m_engine.fAuditfileOUT, m_dir.path());
    ASSERT_TRUE(sheet.has_value());
    // The header and nine lines.
    ASSERT_EQ(sheet->size(), 10u);
    EXPECT_EQ((*sheet)[0].size(), 53u);
    EXPECT_EQ((*sheet)[0][0], "DagboekID");
    // Line numbers, descriptions and amounts as the lines query gives them.
    auto db = tallyrin::testing::openWritable(m_engine.fDatabase.string());
    // The same statement that the export uses, so the rows come in the same order and can be
    // paired one by one.
    auto lines = db->prepare(exports::odsLineStatement());
    ASSERT_TRUE(lines.ok());
    // Starts at 1 to pass over the header.
    std::size_t r = 1;
    while (lines->step()) {
        // Stops the test before reading past the sheet if the query gives more lines than were
        // written.
        ASSERT_LT(r, sheet->size());
        const Row& row = (*sheet)[r++];
        using namespace exports::line_query;
        EXPECT_EQ(row[4], std::string(lines->textView(cTrnr)));
        // A line without an amount has empty cells on both sides of the sheet, so both the stored
        // and the shown value are read as 0.
        const std::string amount = lines->textView(cAmnt).empty() ? "0" : std::string(lines->textView(cAmnt));
        // The exact texts D and d are debit and all else is credit, so the side with a leading
        // space is looked up in the credit column.
        const bool debit = lines->textView(cAmntTp) == "D" || lines->textView(cAmntTp) == "d";
        EXPECT_DOUBLE_EQ(
            readNumber(row[debit ? 21 : 22].empty() ? "0" : row[debit ? 21 : 22]).value, readNumber(amount).value);
        EXPECT_EQ(row[51], std::string(lines->textView(cCompanyIdent)));
    }
    // Both have to end together: a surplus row in the sheet would leave r below its size.
    EXPECT_EQ(r, sheet->size());
}

// The content document is written in the data folder: beside the target only
// the package appears, staged and then renamed.
TEST_F(OdsExportTest, OnlyThePackageAppearsBesideTheTarget)
{
    // The target gets a folder of its own, so that files made in the data folder do not show up in
    // the watch.
    const fs::path folder = m_dir.path() / "doel";
    fs::create_directory(folder);
    m_engine.fAuditfileOUT = folder / "uit.ods";
    // Has to be started before the export, because a staged file is gone again once it has been
    // renamed.
    tallyrin::testing::FolderWatch watch(folder);
    ASSERT_TRUE(watch.ok());
    JobContext job;
    const Status status = write(job);
    ASSERT_TRUE(status.ok()) << status.error().message;
    const std::vector<std::string> appeared = watch.appeared();
    // Without this check, an empty list of names would pass the loop below.
    EXPECT_NE(std::find(appeared.begin(), appeared.end(), "uit.ods"), appeared.end());
    for (const std::string& name : appeared)
        EXPECT_TRUE(name == "uit.ods" || name.starts_with(".uit.ods.part")) << name;
    // The content document has been removed from the data folder too; what remains is the database
    // and the target's folder.
    EXPECT_EQ(folderEntries(), (std::vector<std::string> { "data.sqlite", "doel" }));
    EXPECT_EQ(runCommand("unzip -tq " + shellQuote(m_engine.fAuditfileOUT.string())).exitCode, 0);
}

} // namespace

// A disk that fills while the package is written: the message says so and
// names the target, and the older file stays.
TEST_F(OdsExportTest, AFullDiskIsToldWithTheTargetsName)
{
    // Inserted before the limit is set, since the database file itself grows with these lines.
    sql(kManyLines);
    tallyrin::testing::writeFile(m_engine.fAuditfileOUT.string(), "old");
    JobContext job;
    // Declared outside the block, so that the result outlives the limit.
    Status status = Status::success();
    {
        // Stands in for a full disk: writing past 65536 bytes in a file fails with the system's
        // File too large. The block keeps the limit to the export alone, and the checks after it
        // run without it.
        const FileSizeLimit limit(64 * 1024);
        status = write(job);
    }
    ASSERT_FALSE(status.ok());
    // The whole message is compared, so it has to name the target the user chose and not a
    // temporary file.
    EXPECT_EQ(status.error().message,
        "Kan \"" + m_engine.fAuditfileOUT.string()
            + "\" niet opslaan: de schijf is vol of het bestand wordt groter dan toegestaan (File too large)");
    EXPECT_EQ(tallyrin::testing::readFile(m_engine.fAuditfileOUT.string()), "old");
    EXPECT_EQ(folderEntries(), (std::vector<std::string> { "data.sqlite", "uit.ods" }));
}

} // namespace ods_export_test
