#include "export/xlsx_export.h"

#include "core/error_report.h"
#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "export/line_query.h"
#include "platform/sqlite.h"
#include "support/file_size_limit.h"
#include "support/financial_import.h"
#include "support/flat_lines.h"
#include "support/office_convert.h"
#include "support/run_command.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"
#include "support/writer_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>

// This file's names, apart from those of the files built with it.
namespace xlsx_export_test {

using namespace tallyrin;
using tallyrin::testing::runCommand;
using tallyrin::testing::shellQuote;
namespace fs = std::filesystem;

namespace {

using tallyrin::testing::FileSizeLimit;

using Row = std::vector<std::string>;

// Two companies, two years sharing journal and account codes; relations with
// and without addresses; own addresses for two years; general data with NULLs;
// totals without "totaldebit"; texts with quotes, semicolons and line feeds.
constexpr const char* kFixture = R"SQL(
INSERT INTO Dagboek (jrnID, "desc", jrnTp, companyIdent, fiscalYear) VALUES
  ('V', 'Verkoop', 'S', 'C1', '2023'), ('V', 'Verkoop 24', 'S', 'C1', '2024'), ('V', 'Ander', 'P', 'C2', '2023'),
  ('V', 'Drie', 'S', '3', '2023');
INSERT INTO Grootboek (accID, accDesc, accTp, leadCode, leadReference, companyIdent, fiscalYear) VALUES
  ('8000', 'Omzet', 'P', 'L8', 'WOmz', 'C1', '2023'), ('8000', 'Omzet 24', 'P', 'L8', NULL, 'C1', '2024'),
  ('8000', 'Omzet C2', 'B', '', NULL, 'C2', '2023'), ('8000', 'Omzet 3', 'B', '', NULL, '3', '2023');
INSERT INTO Relaties (custSupID, CUSTstatus, custSupName, custSupTp, custCreditLimit, supplierLimit, companyIdent,
  fiscalYear) VALUES
  ('R1', 'C', 'Smit & Zn', 'C', 1000.5, NULL, 'C1', '2023'), ('R1', 'C', 'Ander BV', 'S', 5, 7, 'C2', '2023'),
  ('1', 'C', 'Eén', 'C', NULL, NULL, '23', '2023'), ('12', 'C', 'Twaalf', 'C', NULL, NULL, '3', '2023');
INSERT INTO Adressen (custSupID, ADRESsoort, ADRESstatus, streetname, number, numberExtension, postalCode, city,
  country, companyIdent, fiscalYear) VALUES
  ('R1', 'S', 'C', 'Kerkstraat', '12', 'a', '1234 AB', 'Utrecht', 'NL', 'C1', '2023'),
  ('****', 's', 'C', 'Markt', NULL, '', '1000 AA', 'Delft', NULL, 'C1', '2023'),
  ('****', 'P', 'C', 'Postbus', '7', NULL, '2000 BB', 'Gouda', 'NL', 'C1', '2024');
INSERT INTO Algemeen (companyIdent, fiscalYear, companyName, startDate, endDate, curCode, taxRegIdent,
  sourceFileName) VALUES
  ('C1', '2023', 'Bakker "en" zn; BV', '2023-01-01', '', 'EUR', NULL, 'a.xaf'),
  ('C1', '2024', NULL, NULL, NULL, NULL, 'NL1', NULL),
  ('C2', '2023', 'Tweede' || char(10) || 'regel', NULL, NULL, NULL, NULL, NULL),
  ('3', '2023', 'Drie', NULL, NULL, NULL, NULL, NULL);
INSERT INTO Generiek (veld, info) VALUES ('linescount', '8'), ('totalcredit', '12.50');
INSERT INTO Transactieregels (jrnID, Trnr, nr, accID, trDt, effDate, "desc", amnt, amntTp, custSupID, qntity,
  companyIdent, fiscalYear) VALUES
  ('V', '1', '1', '8000', '2023-03-07', '2023-03-08', 'Smit "q"; x', 125.5, 'D', 'R1', 3, 'C1', '2023'),
  ('V', '1', '2', '8000', 'bad', NULL, 'twee' || char(10) || 'regels', 125.5, 'C', 'r1', NULL, 'C1', '2023'),
  ('V', '2', '1', '8000', '2023-01-01', NULL, 'klein', 3, 'd', '', NULL, 'C1', '2023'),
  ('V', '2', '2', '8000', '2023-01-01', NULL, 'spatie', 4, 'D ', 'R1', NULL, 'C1', '2023'),
  ('V', '3', '1', '8000', NULL, NULL, 'geen bedrag C', NULL, 'C', 'R1', NULL, 'C1', '2023'),
  ('V', '3', '2', '8000', NULL, NULL, 'geen bedrag D', NULL, 'D', 'R1', NULL, 'C1', '2023'),
  ('V', '4', '1', '8000', '2023-05-05', NULL, 'ander bedrijf', 10, 'D', 'R1', NULL, 'C2', '2023'),
  ('V', '5', '1', '8000', '2024-05-05', NULL, 'ander jaar', 10, 'D', 'R1', NULL, 'C1', '2024'),
  ('X', '6', '1', '8000', '2023-05-05', NULL, 'geen dagboek', 10, 'D', 'R1', NULL, 'C1', '2023'),
  ('V', '7', '1', '8000', '2023-06-30', NULL, 'sleutel', 1, 'D', '12', NULL, '3', '2023');
)SQL";

class XlsxExportTest : public tallyrin::testing::WriterFixture {
public:
    XlsxExportTest()
        : WriterFixture("Export.xlsx")
    {
    }

    // `count` lines of one administration, numbered from 1 in "nr".
    void lines(int count)
    {
        sql("INSERT INTO Dagboek (jrnID, companyIdent, fiscalYear) VALUES ('M', 'A', '2023');"
            "INSERT INTO Grootboek (accID, companyIdent, fiscalYear) VALUES ('1000', 'A', '2023');"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
            + std::to_string(count)
            + ") INSERT INTO Transactieregels (jrnID, accID, Trnr, nr, amnt, amntTp, companyIdent, fiscalYear) "
              "SELECT 'M', '1000', '1', i, i, 'D', 'A', '2023' FROM n WHERE i <= "
            + std::to_string(count) + ";");
    }

    Status write(JobContext& job, std::int64_t split = 1'000'000)
    {
        ROZazude::WriteOptions options;
        options.splitRows = split;
        return exports::WriteXLSX(m_engine, options, job, std::chrono::milliseconds(0));
    }

    // What the folder holds besides the working database (and this process's
    // run folder, counted by what lies in it).
    std::vector<std::string> folder() const
    {
        std::vector<std::string> names = folderEntries();
        std::erase(names, std::string("data.sqlite"));
        return names;
    }

    // The sheet names of a workbook in their order.
    static std::vector<std::string> sheetNames(const fs::path& book)
    {
        const std::string xml = runCommand("unzip -p " + shellQuote(book.string()) + " xl/workbook.xml").output;
        std::vector<std::string> names;
        for (std::size_t at = xml.find("<sheet name=\""); at != std::string::npos;
             at = xml.find("<sheet name=\"", at + 1)) {
            const std::size_t start = at + 13;
            names.push_back(xml.substr(start, xml.find('"', start) - start));
        }
        return names;
    }

    // Rows of the n-th sheet (from 1) of a workbook.
    static int sheetRows(const fs::path& book, int sheet)
    {
        const std::string xml = runCommand(
            "unzip -p " + shellQuote(book.string()) + " xl/worksheets/sheet" + std::to_string(sheet) + ".xml")
                                    .output;
        int rows = 0;
        for (std::size_t at = xml.find("<row "); at != std::string::npos; at = xml.find("<row ", at + 1))
            ++rows;
        return rows;
    }
};

// The lines sheet of an unsplit export as the office suite reads it: columns,
// sides of the amount, dates, relations by the full key, company names, and
// the info sheet with its blocks and totals; "Mutaties" stands first.
TEST_F(XlsxExportTest, OfficeSuiteReadsBothSheets)
{
    sql(kFixture);
    JobContext job;
    const Status status = write(job);
    ASSERT_TRUE(status.ok()) << status.error().message;
    EXPECT_EQ(folder(), std::vector<std::string> { "Export.xlsx" });
    EXPECT_EQ(sheetNames(m_engine.fAuditfileOUT), (std::vector<std::string> { "Mutaties", "Auditfile info" }));
    EXPECT_EQ(job.total.load(), 10);
    EXPECT_EQ(job.current.load(), 10);
    EXPECT_EQ(runCommand("unzip -tq " + shellQuote(m_engine.fAuditfileOUT.string())).exitCode, 0);
    if (tallyrin::testing::officeProgram().empty())
        GTEST_SKIP() << "no office suite installed";
    auto sheets = tallyrin::testing::officeSheetsCsv(m_engine.fAuditfileOUT, m_dir.path());
    ASSERT_TRUE(sheets.has_value());
    const auto& lines = (*sheets)["Mutaties"];
    ASSERT_EQ(lines.size(), 11u);
    ASSERT_EQ(lines[0].size(), 55u);
    EXPECT_EQ(lines[0][14], "GrootboekRGS");
    EXPECT_EQ(lines[0][54], "companyName");
    const auto joined = [](const Row& row) {
        std::string text;
        for (std::size_t i = 0; i < row.size(); ++i)
            text += (i == 0 ? "" : "|") + row[i];
        return text;
    };
    // The text "bad" gives serial 1, 1900-01-01 in the .xlsx count (the
    // office suite shows it a day earlier); the line of journal X, which has
    // no journal row, comes with the journal's columns empty.
    const char* expectedLines[] = {
        "V|Verkoop|S||1||2023-03-07|||1|8000|Omzet|P|L8|WOmz|2023-03-08|||||3|Smit \"q\"; "
        "x|125.5|0|125.5||||||||R1|C|Smit & Zn|Kerkstraat 12a|1234 AB|Utrecht|NL||||||||||||1000.5||C1|2023|Bakker "
        "\"en\" zn; BV",
        "V|Verkoop|S||1||1899-12-31|||2|8000|Omzet|P|L8|WOmz|||||||twee\nregels|0|125.5|-125.5||||||||r1|C|Smit & "
        "Zn|Kerkstraat 12a|1234 AB|Utrecht|NL||||||||||||1000.5||C1|2023|Bakker \"en\" zn; BV",
        "V|Verkoop|S||2||2023-01-01|||1|8000|Omzet|P|L8|WOmz|||||||klein|3|0|3||||||||||||||||||||||||||||C1|2023|"
        "Bakker \"en\" zn; BV",
        "V|Verkoop|S||2||2023-01-01|||2|8000|Omzet|P|L8|WOmz|||||||spatie|0|4|-4||||||||R1|C|Smit & Zn|Kerkstraat "
        "12a|1234 AB|Utrecht|NL||||||||||||1000.5||C1|2023|Bakker \"en\" zn; BV",
        // No amount: no number on either side, nor a balance.
        "V|Verkoop|S||3|||||1|8000|Omzet|P|L8|WOmz|||||||geen bedrag C|||||||||||R1|C|Smit & Zn|Kerkstraat 12a|1234 "
        "AB|Utrecht|NL||||||||||||1000.5||C1|2023|Bakker \"en\" zn; BV",
        "V|Verkoop|S||3|||||2|8000|Omzet|P|L8|WOmz|||||||geen bedrag D|||||||||||R1|C|Smit & Zn|Kerkstraat 12a|1234 "
        "AB|Utrecht|NL||||||||||||1000.5||C1|2023|Bakker \"en\" zn; BV",
        "V|Ander|P||4||2023-05-05|||1|8000|Omzet C2|B|||||||||ander bedrijf|10|0|10||||||||R1|S|Ander "
        "BV||||||||||||||||5|7|C2|2023|Tweede\nregel",
        "V|Verkoop 24|S||5||2024-05-05|||1|8000|Omzet 24|P|L8||||||||ander "
        "jaar|10|0|10||||||||R1||||||||||||||||||||C1|2024|",
        "X||||6||2023-05-05|||1|8000|Omzet|P|L8|WOmz|||||||geen dagboek|10|0|10||||||||R1|C|Smit & Zn|Kerkstraat "
        "12a|1234 AB|Utrecht|NL||||||||||||1000.5||C1|2023|Bakker \"en\" zn; BV",
        "V|Drie|S||7||2023-06-30|||1|8000|Omzet "
        "3|B|||||||||sleutel|1|0|1||||||||12|C|Twaalf||||||||||||||||||3|2023|Drie",
    };
    ASSERT_EQ(lines.size(), std::size(expectedLines) + 1);
    for (std::size_t i = 0; i < std::size(expectedLines); ++i)
        EXPECT_EQ(joined(lines[i + 1]), expectedLines[i]) << "line " << i + 1;

    // Own addresses of every year in each year's block; NULL fields give no
    // row except the name and tax number; totals without "totaldebit".
    const char* expectedInfo[] = {
        "Auditfile info|||",
        "|||",
        "|||",
        "companyIdent|fiscalYear|Veld|Info",
        "C1|2023|companyName|Bakker \"en\" zn; BV",
        "C1|2023|startDate|2023-01-01",
        "C1|2023|endDate|",
        "C1|2023|curCode|EUR",
        "C1|2023|taxRegIdent|",
        "C1|2023|STREETstreetname|Markt",
        "C1|2023|STREETcity|Delft",
        "C1|2023|STREETpostalCode|1000 AA",
        "C1|2023|POSTALstreetname|Postbus",
        "C1|2023|POSTALnumber|7",
        "C1|2023|POSTALcity|Gouda",
        "C1|2023|POSTALpostalCode|2000 BB",
        "C1|2023|POSTALcountry|NL",
        "C1|2023|sourceFileName|a.xaf",
        "|||",
        "C1|2024|companyName|",
        "C1|2024|taxRegIdent|NL1",
        "C1|2024|STREETstreetname|Markt",
        "C1|2024|STREETcity|Delft",
        "C1|2024|STREETpostalCode|1000 AA",
        "C1|2024|POSTALstreetname|Postbus",
        "C1|2024|POSTALnumber|7",
        "C1|2024|POSTALcity|Gouda",
        "C1|2024|POSTALpostalCode|2000 BB",
        "C1|2024|POSTALcountry|NL",
        "|||",
        "C2|2023|companyName|Tweede\nregel",
        "C2|2023|taxRegIdent|",
        "|||",
        "3|2023|companyName|Drie",
        "3|2023|taxRegIdent|",
        "|||",
        "****|****|GENERIEK|-----------",
        "||linescount|8",
        "||totaldebit|",
        "||totalcredit|12.50",
    };
    const auto& info = (*sheets)["Auditfile info"];
    ASSERT_EQ(info.size(), std::size(expectedInfo));
    for (std::size_t i = 0; i < std::size(expectedInfo); ++i)
        EXPECT_EQ(joined(info[i]), expectedInfo[i]) << "row " << i;
}

// From the split size of lines on only numbered parts are written: parts
// before the last hold the info sheet first, the last (possibly without
// lines) "Mutaties" first; every part carries the header and the info sheet.
TEST_F(XlsxExportTest, SplitExportsWriteNumberedParts)
{
    const struct {
        int lines;
        std::int64_t split;
        std::vector<int> partLines; // empty: one file under the target's name
        int singleLines;
        int withoutJournal = 0; // more stored lines, without a journal row
    } cases[] = {
        { 250, 100, { 100, 100, 50 }, 0 },
        { 200, 100, { 100, 100, 0 }, 0 },
        { 101, 100, { 100, 1 }, 0 },
        { 99, 100, {}, 99 },
        { 0, 100, {}, 0 },
        { 3, 0, {}, 3 }, // a split size of 0 or less never splits
        { 2, 1, { 1, 1, 0 }, 0 },
        // A line without a journal row is exported and counted like the others.
        { 98, 100, { 100, 0 }, 0, 2 },
        { 97, 100, {}, 99, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines at " + std::to_string(c.split));
        fs::remove(m_engine.fDatabase);
        for (const std::string& name : folder())
            fs::remove_all(m_dir.path() / name);
        ASSERT_TRUE(m_engine.CreateDatabase(false).ok());
        sql("INSERT INTO Algemeen (companyIdent, fiscalYear, companyName) VALUES ('A', '2023', 'Bakkerij');");
        lines(c.lines);
        sql("INSERT INTO Transactieregels (jrnID, accID, Trnr, nr, amnt, amntTp, companyIdent, fiscalYear) "
            "SELECT 'X', '1000', '2', rowid, 1, 'D', 'A', '2023' FROM Transactieregels LIMIT "
            + std::to_string(c.withoutJournal) + ";");
        JobContext job;
        const Status status = write(job, c.split);
        ASSERT_TRUE(status.ok()) << status.error().message;
        EXPECT_EQ(job.current.load(), c.lines + c.withoutJournal);

        // A lines sheet holds the header and its lines, or nothing; the info
        // sheet eight rows: title, header, a block of two, four of totals.
        // The header row stands also on a sheet without lines.
        const auto lineRows = [](int n) { return n + 1; };
        if (c.partLines.empty()) {
            EXPECT_EQ(folder(), std::vector<std::string> { "Export.xlsx" });
            EXPECT_EQ(sheetNames(m_engine.fAuditfileOUT), (std::vector<std::string> { "Mutaties", "Auditfile info" }));
            EXPECT_EQ(sheetRows(m_engine.fAuditfileOUT, 1), lineRows(c.singleLines));
            EXPECT_EQ(sheetRows(m_engine.fAuditfileOUT, 2), 8);
            continue;
        }
        std::vector<std::string> expected;
        for (std::size_t p = 0; p < c.partLines.size(); ++p) {
            const std::string name = "Export_00" + std::to_string(p + 1) + ".XLSX";
            expected.push_back(name);
            const fs::path part = m_dir.path() / name;
            const bool last = p + 1 == c.partLines.size();
            EXPECT_EQ(sheetNames(part),
                last ? (std::vector<std::string> { "Mutaties", "Auditfile info" })
                     : (std::vector<std::string> { "Auditfile info", "Mutaties" }))
                << name;
            EXPECT_EQ(sheetRows(part, last ? 1 : 2), lineRows(c.partLines[p])) << name;
            EXPECT_EQ(sheetRows(part, last ? 2 : 1), 8) << name;
        }
        EXPECT_EQ(folder(), expected);
        if (c.lines != 250 || tallyrin::testing::officeProgram().empty())
            continue;
        // The office suite opens every part; the second holds lines 101 to 200.
        for (std::size_t p = 0; p < c.partLines.size(); ++p) {
            auto sheets = tallyrin::testing::officeSheetsCsv(m_dir.path() / expected[p], m_dir.path());
            ASSERT_TRUE(sheets.has_value()) << expected[p];
            const auto& rows = (*sheets)["Mutaties"];
            ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.partLines[p] + 1));
            EXPECT_EQ(rows[0][0], "DagboekID");
            EXPECT_EQ(rows[1][9], std::to_string(p * 100 + 1));
            EXPECT_EQ(rows.back()[9], std::to_string(p * 100 + static_cast<std::size_t>(c.partLines[p])));
            EXPECT_EQ((*sheets)["Auditfile info"][4][3], "Bakkerij");
        }
    }
}

// A failure ends the export with the error returned and leaves no workbook:
// a database that cannot be opened, a rejected query, a target that cannot
// be written, a cancel.
TEST_F(XlsxExportTest, FailuresEndTheExportAndLeaveNothing)
{
    const struct {
        const char* name;
        std::function<void(XlsxExportTest&, JobContext&)> prepare;
        ErrorKind kind;
    } cases[] = {
        { "no database", [](XlsxExportTest& t, JobContext&) { t.m_engine.fDatabase = t.m_dir.path() / "weg.sqlite"; },
            ErrorKind::Database },
        { "no Grootboek", [](XlsxExportTest& t, JobContext&) { t.sql("DROP TABLE Grootboek;"); }, ErrorKind::Database },
        { "no Algemeen", [](XlsxExportTest& t, JobContext&) { t.sql("DROP TABLE Algemeen;"); }, ErrorKind::Database },
        { "target folder missing",
            [](XlsxExportTest& t, JobContext&) { t.m_engine.fAuditfileOUT = t.m_dir.path() / "weg" / "x.xlsx"; },
            ErrorKind::Io },
        { "cancelled", [](XlsxExportTest&, JobContext& job) { job.requestCancel(); }, ErrorKind::Cancelled },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_engine.fDatabase);
        ASSERT_TRUE(m_engine.CreateDatabase(false).ok());
        lines(5);
        JobContext job;
        c.prepare(*this, job);
        const Status status = write(job);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().kind, c.kind) << status.error().message;
        EXPECT_EQ(folder(), std::vector<std::string> {});
        m_engine.fDatabase = m_dir.path() / "data.sqlite";
        m_engine.fAuditfileOUT = m_dir.path() / "Export.xlsx";
    }
}

// 10057 lines on a disk that fills while the rows are written or between the
// temporary sheet and the workbook: never done, the message says the disk is
// full and names the target, and nothing is left behind.
TEST_F(XlsxExportTest, AFullDiskIsAFailureNamingTheTarget)
{
    lines(10057);
    JobContext whole;
    ASSERT_TRUE(write(whole).ok());
    const auto sheetBytes = static_cast<rlim_t>(std::stoll(runCommand("unzip -l "
        + shellQuote(m_engine.fAuditfileOUT.string()) + " xl/worksheets/sheet1.xml | awk 'NR==4 {print $1}'")
                                                               .output));
    fs::remove(m_engine.fAuditfileOUT);
    for (const rlim_t bytes : { rlim_t { 128 * 1024 }, sheetBytes - 8 }) {
        SCOPED_TRACE(bytes);
        JobContext job;
        Status status = Status::success();
        {
            const FileSizeLimit limit(bytes);
            status = write(job);
        }
        ASSERT_FALSE(status.ok());
        EXPECT_NE(status.error().message.find("\"" + m_engine.fAuditfileOUT.string() + "\""), std::string::npos)
            << status.error().message;
        EXPECT_NE(status.error().message.find("de schijf is vol"), std::string::npos) << status.error().message;
        EXPECT_EQ(folder(), std::vector<std::string> {});
    }
}

// Line descriptions of a flat auditfile (Windows-1252, control characters
// kept by the reader) go into the sheet as UTF-8 without what XML forbids:
// accented texts whole, a control character among accents left out.
TEST_F(XlsxExportTest, AccentedTextsAreWrittenWholeAndControlCharactersLeftOut)
{
    using namespace tallyrin::testing;
    FlatHeader header;
    header.software = "Boekhoud 5.2";
    header.company = "ACME";
    header.year = "2023";
    header.name = "Bakker BV";
    header.count = "3";
    const struct {
        const char* stored; // as the flat file holds it
        const char* written; // the cell's text in the sheet
    } cases[] = {
        { "Caf\xE9 cr\xE8me", "Caf\xC3\xA9 cr\xC3\xA8me" },
        { "Caf\xE9\x01 au\x1F lait", "Caf\xC3\xA9 au lait" },
        { "Gewoon\x0B tekst", "Gewoon tekst" },
    };
    std::string file = flatHeader(header) + "\r\n";
    int number = 0;
    for (const auto& c : cases) {
        FlatTransaction line;
        line.jrnID = "MEM";
        line.jrnDesc = "Memoriaal";
        line.trnr = "1";
        line.nr = std::to_string(++number);
        line.trDt = "15-03-2023";
        line.accID = "8000";
        line.accDesc = "Omzet";
        line.desc = c.stored;
        line.debit = "100,00";
        file += flatTransaction(line) + "\r\n";
    }
    const fs::path adf = m_dir.path() / "acme.adf";
    writeFile(adf.string(), file);
    const Status imported = tallyrin::testing::readFlatInto(adf, m_engine.fDatabase);
    ASSERT_TRUE(imported.ok()) << imported.error().message;
    {
        auto db = tallyrin::testing::openWritable(m_engine.fDatabase.string());
        ASSERT_TRUE(db.ok());
        auto stored = db->scalar("SELECT \"desc\" FROM Transactieregels WHERE nr = '2'");
        ASSERT_TRUE(stored.ok() && stored->has_value());
        ASSERT_NE(std::get<std::string>(**stored).find('\x01'), std::string::npos) << "the reader keeps it";
    }

    JobContext job;
    const Status written = write(job);
    ASSERT_TRUE(written.ok()) << written.error().message;
    const std::string sheet
        = runCommand("unzip -p " + shellQuote(m_engine.fAuditfileOUT.string()) + " xl/worksheets/sheet1.xml").output;
    for (const auto& c : cases)
        EXPECT_NE(sheet.find(std::string("<t>") + c.written + "</t>"), std::string::npos) << c.written << "\n" << sheet;
    EXPECT_EQ(sheet.find("_x00"), std::string::npos) << sheet;
    EXPECT_EQ(runCommand("unzip -p " + shellQuote(m_engine.fAuditfileOUT.string())
                  + " xl/worksheets/sheet1.xml | xmllint --noout -")
                  .exitCode,
        0);
}

// A description longer than a cell holds, read from an auditfile: the cell is
// written cut at the limit, the export ends done, and the report names the
// cut cell.
TEST_F(XlsxExportTest, TextLongerThanACellHoldsIsCutAndReported)
{
    std::string description;
    for (int i = 0; i < 4'000; ++i)
        description += "Omschrijving\xC3\xA9";
    ASSERT_GT(description.size(), 40'000U);
    tallyrin::testing::FinancialImport import;
    const std::string file = import.writeInput("lang.xaf",
        tallyrin::testing::smallXaf32({ "8000|Omzet|P" },
            R"(
<linesCount>2</linesCount><totalDebit>10.00</totalDebit><totalCredit>10.00</totalCredit>
<journal><jrnID>V</jrnID><desc>Verkoop</desc><jrnTp>S</jrnTp>
<transaction><nr>1</nr><periodNumber>1</periodNumber><trDt>2023-01-05</trDt>
<trLine><nr>1</nr><accID>8000</accID><desc>kort</desc><amnt>10.00</amnt><amntTp>D</amntTp></trLine>
<trLine><nr>2</nr><accID>8000</accID><desc>)"
                + description + R"(</desc><amnt>10.00</amnt><amntTp>C</amntTp></trLine></transaction>
</journal>)"));
    const Status read = import.read({ file }, "30");
    ASSERT_TRUE(read.ok()) << read.error().message;
    ASSERT_EQ(import.rows("SELECT length(\"desc\") FROM Transactieregels ORDER BY rowid"),
        (std::vector<std::string> { "4", "52000" }));

    m_engine.fDatabase = import.database();
    ErrorModule::ResetERROR();
    m_reportStart = ErrorModule::rowCount();
    JobContext job;
    const Status status = write(job);
    ASSERT_TRUE(status.ok()) << status.error().message;
    const std::vector<std::string> rows = report();
    ASSERT_EQ(rows.size(), 6U) << ::testing::PrintToString(rows);
    EXPECT_EQ(rows[0], "WRITE, EXCEL");
    EXPECT_EQ(rows[2],
        "Een cel van een .xlsx-werkmap houdt ten hoogste 32767 tekens. Langere teksten zijn afgekapt op 32767 "
        "tekens in deze cellen:");
    EXPECT_EQ(rows[3], "Bestand : Export.xlsx   Blad : Mutaties   Rij : 3   Kolom : 22 (RegelOM)");
    EXPECT_EQ(rows[5], ErrorModule::rows::kDashes);

    if (tallyrin::testing::officeProgram().empty())
        GTEST_SKIP() << "no office suite installed";
    auto sheets = tallyrin::testing::officeSheetsCsv(m_engine.fAuditfileOUT, m_dir.path());
    ASSERT_TRUE(sheets.has_value());
    const auto& lines = (*sheets)["Mutaties"];
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[1][21], "kort");
    // 32,767 characters: 2,520 whole words of 13 and the first 7 of the next.
    std::string expected;
    for (int i = 0; i < 2'520; ++i)
        expected += "Omschrijving\xC3\xA9";
    expected += "Omschri";
    EXPECT_EQ(lines[2][21], expected);
}

// A failure after the working database was opened is reported in the
// export's own block: the statement that was running, row and column, line
// total, split size and parts saved, and the status word.
TEST_F(XlsxExportTest, FailuresAfterOpeningGiveTheExcelBlock)
{
    const auto block
        = [this](const Status& status) { return reported(status, "95").ok() ? std::vector<std::string> {} : report(); };
    {
        SCOPED_TRACE("the line query fails");
        sql("DROP TABLE Grootboek;");
        JobContext job;
        const Status status = write(job);
        ASSERT_FALSE(status.ok());
        const std::vector<std::string> rows = block(status);
        ASSERT_EQ(rows.size(), 11U);
        EXPECT_EQ(rows[0], "WRITE, EXCEL");
        EXPECT_EQ(rows[1], "");
        EXPECT_EQ(rows[2], "SQL                             : " + exports::xlsxLineStatement());
        EXPECT_EQ(rows[3], "Regel / kolom              : 0    /   0");
        EXPECT_EQ(rows[4], "Totale regels              : 0");
        EXPECT_EQ(rows[5], "Splitinstelling              : 1000000   /   0");
        EXPECT_EQ(rows[6], "Status                          : SQL");
        EXPECT_EQ(rows[7], "");
        EXPECT_NE(rows[8].find("Grootboek"), std::string::npos) << rows[8];
        EXPECT_EQ(rows[9], "");
        EXPECT_EQ(rows[10], ErrorModule::rows::kDashes);
    }
    {
        SCOPED_TRACE("the second part cannot be saved");
        fs::remove(m_engine.fDatabase);
        ASSERT_TRUE(m_engine.CreateDatabase(false).ok());
        lines(5);
        fs::create_directory(m_dir.path() / "Export_002.XLSX");
        m_reportStart = ErrorModule::rowCount();
        JobContext job;
        const Status status = write(job, 2);
        ASSERT_FALSE(status.ok());
        const std::vector<std::string> rows = block(status);
        ASSERT_EQ(rows.size(), 11U);
        EXPECT_EQ(rows[2], "SQL                             : " + exports::xlsxLineStatement());
        EXPECT_EQ(rows[3], "Regel / kolom              : 2    /   55");
        EXPECT_EQ(rows[4], "Totale regels              : 5");
        EXPECT_EQ(rows[5], "Splitinstelling              : 2   /   1");
        EXPECT_EQ(rows[6], "Status                          : TRAN");
        EXPECT_TRUE(fs::exists(m_dir.path() / "Export_001.XLSX"));
        EXPECT_FALSE(fs::exists(m_dir.path() / "Export_003.XLSX"));
    }
    {
        SCOPED_TRACE("a database that cannot be opened keeps the write-failure block");
        m_engine.fDatabase = m_dir.path() / "weg.sqlite";
        m_reportStart = ErrorModule::rowCount();
        JobContext job;
        const std::vector<std::string> rows = block(write(job));
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0], "WRITE, ADFTYPE : 95");
        m_engine.fDatabase = m_dir.path() / "data.sqlite";
    }
}

} // namespace

} // namespace xlsx_export_test
