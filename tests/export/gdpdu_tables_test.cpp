/*
 * Checks the table files of the GDPdU export before they are packed: the rows chosen, the cleaning
 * and number format of fields, and the descriptions returned for the index. A test loads the
 * fixture, calls write(), which takes an ExportRun from opening the database to its finish, and
 * reads the files back with table(). That reader is strict about quotes, separators and line ends,
 * so a wrong layout fails along with wrong values. Expected row counts include the header line, so
 * data starts at index 1.
 */
#include "export/gdpdu_tables.h"

#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "export/export_run.h"
#include "platform/sqlite.h"
#include "support/temp_dir.h"
#include "support/writer_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// This file's names, apart from those of the files built with it.
namespace gdpdu_tables_test {

using namespace tallyrin;
namespace fs = std::filesystem;

namespace {

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;

// Two companies and years; own addresses ("****") for two years, addresses of
// every kind and status; texts with quotes, semicolons and line feeds; lines
// with the sides "D", "d", "D " and "C", a NULL amount and a line without journal.
constexpr const char* kFixture = R"SQL(
INSERT INTO Dagboek (jrnID, "desc", jrnTp, offsetAccID, bankAccNr, companyIdent, fiscalYear) VALUES
  ('V', 'Verkoop', 'S', NULL, NULL, 'C1', '2023'), ('V', 'Verkoop; "24"', 'S', '1100', 'NL01', 'C1', '2024'),
  ('B', 'Bank', 'B', '1100', 'NL02', 'C2', '2023');
INSERT INTO Grootboek (accID, accDesc, accTp, leadCode, leadDescription, leadReference, companyIdent, fiscalYear)
  VALUES ('8000', 'Omzet', 'P', 'L8', 'Lead', 'WOmz', 'C1', '2023'), ('8000', 'Omzet 24', 'P', NULL, NULL, NULL,
  'C1', '2024'), ('20', 'Twintig', 'B', '', '', '', 'C2', '2023'), ('100', 'Honderd', 'B', '', '', '', 'C2', '2023');
INSERT INTO Relaties (custSupID, CUSTstatus, custSupName, custSupTp, eMail, companyIdent, fiscalYear) VALUES
  ('R1', 'C', 'Smit "&" Zn; BV', 'C', 'a@b.nl', 'C1', '2023'), ('R2', 'H', 'Oud', 'S', NULL, 'C1', '2023'),
  ('R3', 'C', 'Twee' || char(10) || 'regels', 'B', NULL, 'C2', '2023');
INSERT INTO Adressen (custSupID, ADRESsoort, ADRESstatus, streetname, number, city, companyIdent, fiscalYear) VALUES
  ('R1', 'P', 'C', 'Postbus', '7', 'Gouda', 'C1', '2023'), ('R1', 'S', 'C', 'Kerkstraat', '12', 'Delft', 'C1', '2023'),
  ('R9', 'p', 'C', 'klein', '1', 'X', 'C1', '2023'), ('R8', 'S', 'H', 'oud', '2', 'Y', 'C1', '2023'),
  ('****', 'P', 'C', 'Eigen', '1', 'Z', 'C1', '2023'), ('****', 'S', 'C', 'Eigen', '2', 'Z', 'C1', '2024'),
  (NULL, 'S', 'C', 'Zonder', '3', 'W', 'C2', '2023');
INSERT INTO Transactieregels (jrnID, Trnr, nr, accID, trDt, "desc", amnt, amntTp, qntity, invRef, custSupID,
  companyIdent, fiscalYear) VALUES
  ('V', '1', '1', '8000', '2023-03-07', 'Smit "q"; x', 12.5, 'D', 2.5, 'F1', 'R1', 'C1', '2023'),
  ('V', '1', '2', '8000', '', 'twee' || char(10) || 'regels', 12.5, 'C', NULL, NULL, 'R1', 'C1', '2023'),
  ('V', '2', '1', '8000', '2023-01-01', 'klein', 3, 'd', NULL, NULL, NULL, 'C1', '2023'),
  ('V', '2', '2', '8000', '2023-01-01', 'spatie', 4, 'D ', NULL, NULL, NULL, 'C1', '2023'),
  ('V', '3', '1', '8000', NULL, 'geen bedrag', NULL, 'C', NULL, NULL, NULL, 'C1', '2023'),
  ('X', '4', '1', '8000', NULL, 'geen dagboek', 1, 'D', NULL, NULL, NULL, 'C1', '2023'),
  ('V', '5', '1', '8000', '2024-05-05', 'ander jaar', 100, 'D', NULL, NULL, NULL, 'C1', '2024');
)SQL";

// Reads a table file strictly: every field enclosed in double quotes, fields
// joined by ";", every line ended by CR LF. Nothing when the file breaks that.
std::optional<Rows> readTable(const fs::path& file)
{
    // Cleaned fields contain no double quote, so the reader takes the next quote as the end of a
    // field and knows no doubled quotes. An empty file gives no rows rather than a failure, so
    // callers check the number of rows themselves.
    const std::string text = tallyrin::testing::readFile(file.string());
    Rows rows;
    Row row;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] != '"')
            return std::nullopt;
        const std::size_t end = text.find('"', at + 1);
        if (end == std::string::npos)
            return std::nullopt;
        row.push_back(text.substr(at + 1, end - at - 1));
        at = end + 1;
        // After a closing quote come CR LF, a semicolon or an error. At the end of the text
        // neither of the first two matches, so a last line without a line end is refused.
        if (text.compare(at, 2, "\r\n") == 0) {
            rows.push_back(std::move(row));
            // A moved-from vector has no promised contents, so it is cleared before the next line
            // is gathered.
            row.clear();
            at += 2;
        } else if (at < text.size() && text[at] == ';') {
            ++at;
        } else {
            return std::nullopt;
        }
    }
    // Reached with fields left over when the text stops right after a semicolon, as in "a"; with
    // nothing behind it.
    if (!row.empty())
        return std::nullopt;
    return rows;
}

class GdpduTablesTest : public tallyrin::testing::WriterFixture {
public:
    GdpduTablesTest()
        : WriterFixture("Export.zip")
    {
    }

    // The macro returns from this method when the base set-up fails fatally, so no folder is made
    // in a half-prepared directory. The folder is needed beforehand: the table writer fails when
    // it is absent, as the last test shows.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WriterFixture::SetUp());
        fs::create_directory(folder());
    }

    fs::path folder() const { return m_dir.path() / "tables"; }

    // Opens, writes and finishes one run, in that order. An error from opening returns at once;
    // after that finish() is called in either case and receives the outcome of the tables. A
    // failure it reports is returned in place of the tables.
    Result<std::vector<exports::GdpduTable>> write(JobContext& job)
    {
        exports::ExportRun run(m_engine, "98", job);
        if (Status s = run.openDatabase(); !s)
            return s.error();
        auto tables = exports::writeGdpduTables(run, folder(), std::chrono::milliseconds(0));
        Status s = run.finish(tables ? Status::success() : Status(tables.error()));
        if (!s)
            return s.error();
        return tables;
    }

    // Uses EXPECT because the ASSERT macros cannot be used in a function that returns a value. A
    // broken file therefore comes back as no rows, and a test must assert the size before it
    // indexes into them.
    Rows table(const std::string& name) const
    {
        auto rows = readTable(folder() / name);
        EXPECT_TRUE(rows.has_value()) << name << " is not a strict table file";
        return rows.value_or(Rows {});
    }
};

TEST(GdpduCleanTest, DropsQuotesAndTurnsSemicolonsIntoCommasAndLineBreaksIntoBlanks)
{
    // CR and LF are replaced one by one, so CR LF becomes two blanks. Tabs, single quotes and
    // commas stay, and a doubled quote disappears entirely instead of becoming one.
    const std::pair<std::string, std::string> cases[] = {
        { "", "" },
        { "\"a\"b\"\"c\"", "abc" },
        { "\"\"\"", "" },
        { "a;;b;", "a,,b," },
        { "x\r\ny\t'z',", "x  y\t'z'," },
        { "\"; \"", ", " },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(exports::sCSVcleanDATA(in), out) << in;
}

TEST_F(GdpduTablesTest, SixTablesWithTheirRowsFieldsAndDescriptions)
{
    sql(kFixture);
    JobContext job;
    auto tables = write(job);
    ASSERT_TRUE(tables.ok()) << tables.error().message;

    // File names in the order of the returned descriptions, each with its number of columns.
    const std::vector<std::pair<std::string, std::size_t>> expected { { "chartsofaccounts.csv", 5 },
        { "relationstable.csv", 11 }, { "postaladres.csv", 9 }, { "streetadres.csv", 9 }, { "journal.csv", 5 },
        { "transactions.csv", 33 } };
    ASSERT_EQ(tables->size(), expected.size());
    for (std::size_t t = 0; t < expected.size(); ++t) {
        const exports::GdpduTable& description = (*tables)[t];
        EXPECT_EQ(description.TableFileName, expected[t].first);
        EXPECT_EQ(description.StartDATA, 2);
        ASSERT_EQ(description.Columns.size(), expected[t].second);
        const Rows rows = table(expected[t].first);
        ASSERT_FALSE(rows.empty());
        // The names in the header line must match the described columns position by position,
        // since the index describes the file by these names.
        for (std::size_t c = 0; c < description.Columns.size(); ++c)
            EXPECT_EQ(rows[0][c], description.Columns[c].Name);
        for (const Row& row : rows)
            EXPECT_EQ(row.size(), expected[t].second) << expected[t].first;
    }
    // Only the table files remain in the folder.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder()))
        ++files;
    EXPECT_EQ(files, 6U);

    // Accounts sorted as text; descriptions on the first three columns only.
    const Rows accounts = table("chartsofaccounts.csv");
    // The header and the four accounts of both companies and both years: the table is not limited
    // to one administration. As text "100" sorts before "20", which number order would reverse.
    ASSERT_EQ(accounts.size(), 5U);
    EXPECT_EQ(accounts[1], (Row { "100", "Honderd", "B", "", "" }));
    EXPECT_EQ(accounts[2], (Row { "20", "Twintig", "B", "", "" }));
    EXPECT_EQ(accounts[3], (Row { "8000", "Omzet", "P", "L8", "Lead" }));
    EXPECT_EQ((*tables)[0].Columns[2].Description, "B = Bilanzkonto / P = Erfolgskonto");
    EXPECT_EQ((*tables)[0].Columns[3].Description, "");

    // Current relations only, cleaned; a line feed is a blank, since a record
    // ends at a line break.
    const Rows relations = table("relationstable.csv");
    // Of three relations R2 falls away for its status H, which leaves the header and two rows.
    ASSERT_EQ(relations.size(), 3U);
    EXPECT_EQ(relations[1][1], "Smit & Zn, BV");
    EXPECT_EQ(relations[1][6], "a@b.nl");
    EXPECT_EQ(relations[2][1], "Twee regels");

    // Exact kind and status; no own addresses; a NULL relation is kept.
    const Rows postal = table("postaladres.csv");
    // Just R1 remains: the kind "p" of R9 is not "P", and "****" marks an own address.
    ASSERT_EQ(postal.size(), 2U);
    EXPECT_EQ(postal[1][1], "Postbus");
    const Rows street = table("streetadres.csv");
    // R1 and the address without a relation remain; R8 has status H and "****" is left out again.
    // The NULL relation shows that the exclusion of "****" must not drop NULL, as a bare SQL "<>"
    // would.
    ASSERT_EQ(street.size(), 3U);
    EXPECT_EQ(street[1][1], "Kerkstraat");
    EXPECT_EQ(street[2][0], "");
    EXPECT_EQ(street[2][1], "Zonder");

    const Rows journals = table("journal.csv");
    ASSERT_EQ(journals.size(), 4U);
    // Row 2 is the 2024 journal, whose text Verkoop; "24" loses its quotes and gets a comma.
    EXPECT_EQ(journals[2], (Row { "V", "Verkoop, 24", "S", "1100", "NL01" }));

    // The values cleaned are counted per column in the report.
    std::vector<std::string> cleaned;
    // Picks the report rows by their closing text and keeps the part before the arrow, so other
    // rows in the report do not disturb the comparison.
    for (const std::string& row : report()) {
        if (row.ends_with("bevat \", ;, CR of LF; zonder \", met , voor ; en een spatie voor CR en LF geschreven"))
            cleaned.push_back(row.substr(0, row.find("  --->")));
    }
    // Counted are values, not characters: the name of R1 has two quotes and a semicolon but adds
    // one, and R3 with its line feed makes two. The journal text of 2024 is counted for Dagboek
    // and again for the transaction line that repeats it.
    EXPECT_EQ(cleaned,
        (std::vector<std::string> { "Tabel / sleutel / kolom : Relaties / 2 rijen / custSupName",
            "Tabel / sleutel / kolom : Dagboek / 1 rijen / desc",
            "Tabel / sleutel / kolom : Transactieregels / 1 regels / jrnIDdesc",
            "Tabel / sleutel / kolom : Transactieregels / 2 regels / TRANOMSCHR" }));
}

TEST_F(GdpduTablesTest, TransactionLinesSidesAmountsAndQuantities)
{
    sql(kFixture);
    JobContext job;
    auto tables = write(job);
    ASSERT_TRUE(tables.ok()) << tables.error().message;
    const Rows lines = table("transactions.csv");
    // Every line in stored order, the NULL amount among them, and the line
    // without a journal row with the journal's columns empty.
    ASSERT_EQ(lines.size(), 8U);
    // Progress counts the seven data lines without the header, and ends with current equal to
    // total.
    EXPECT_EQ(job.total.load(), 7);
    EXPECT_EQ(job.current.load(), 7);
    struct Case {
        std::size_t line;
        std::string trnr, trDt, qntity, desc, debit, credit, amnt;
    };
    // The signed amount is debit minus credit. Sides "D" and "d" count as debit, but "D " with a
    // blank goes to the credit side, so 4 becomes -4,0. A NULL amount leaves the three fields
    // empty instead of zero. Amounts keep at least one decimal (3 gives 3,0), while the unused
    // side reads 0,00.
    const Case cases[] = {
        { 1, "1", "2023-03-07", "2,5", "Smit q, x", "12,5", "0,00", "12,5" },
        // A record ends at a line break: the line feed is a blank.
        { 2, "1", "", "", "twee regels", "0,00", "12,5", "-12,5" },
        { 3, "2", "2023-01-01", "", "klein", "3,0", "0,00", "3,0" },
        { 4, "2", "2023-01-01", "", "spatie", "0,00", "4,0", "-4,0" },
        { 5, "3", "", "", "geen bedrag", "", "", "" },
        { 6, "4", "", "", "geen dagboek", "1,0", "0,00", "1,0" },
        { 7, "5", "2024-05-05", "", "ander jaar", "100,0", "0,00", "100,0" },
    };
    for (const Case& c : cases) {
        // The header is row 0, so the line number of a case is also its index here.
        const Row& row = lines[c.line];
        EXPECT_EQ(row[4], c.trnr) << c.line;
        EXPECT_EQ(row[6], c.trDt) << c.line;
        EXPECT_EQ(row[20], c.qntity) << c.line;
        EXPECT_EQ(row[21], c.desc) << c.line;
        EXPECT_EQ(row[22], c.debit) << c.line;
        EXPECT_EQ(row[23], c.credit) << c.line;
        EXPECT_EQ(row[24], c.amnt) << c.line;
    }
    EXPECT_EQ(lines[1][1], "Verkoop");
    EXPECT_EQ(lines[1][11], "Omzet");
    EXPECT_EQ(lines[1][28], "F1");
    EXPECT_EQ(lines[1][32], "R1");
    // Journal X has no row in Dagboek: the line keeps its own journal code and the description
    // stays empty, so a missing journal loses no line.
    EXPECT_EQ(lines[6][0], "X");
    EXPECT_EQ(lines[6][1], "");
    EXPECT_EQ(lines[7][1], "Verkoop, 24");
}

TEST_F(GdpduTablesTest, EmptyDatabaseGivesHeaderLinesOnly)
{
    JobContext job;
    auto tables = write(job);
    ASSERT_TRUE(tables.ok()) << tables.error().message;
    ASSERT_EQ(tables->size(), 6U);
    // Each file is still written when there are no rows, so the descriptions never point to an
    // absent file.
    for (const auto& description : *tables)
        EXPECT_EQ(table(description.TableFileName).size(), 1U) << description.TableFileName;
    EXPECT_EQ(tables->back().Columns.size(), 33U);
}

TEST_F(GdpduTablesTest, FailuresAreReturnedWithTheirQuery)
{
    // A column the export reads is missing: the error names it and the query.
    sql("ALTER TABLE Grootboek DROP COLUMN leadDescription;");
    JobContext job;
    // No rows were loaded, so the missing column is noticed even when there is no account to read.
    auto tables = write(job);
    ASSERT_FALSE(tables.ok());
    EXPECT_EQ(tables.error().kind, ErrorKind::Database);
    EXPECT_NE(tables.error().message.find("leadDescription"), std::string::npos);
    // The query selects all columns and so runs without the missing one; the error comes when the
    // column is looked up, and still carries the text of the query.
    EXPECT_EQ(tables.error().query, "SELECT * FROM Grootboek ORDER BY accID ASC");
    // A table that fails leaves no partial file under its final name.
    EXPECT_FALSE(fs::exists(folder() / "chartsofaccounts.csv"));

    // A folder that cannot take the files: an input/output failure.
    fs::remove_all(folder());
    JobContext second;
    // The column is still missing in this second run, so the Io error also shows that the folder
    // problem is met before the column is looked up.
    auto missing = write(second);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind, ErrorKind::Io);
}

} // namespace

} // namespace gdpdu_tables_test
