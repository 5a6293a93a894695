/*
 * Exercises WriteADF from a working SQLite database to the bytes of the exported file. A test
 * fills the tables with raw SQL, runs the export and cuts the resulting lines at character
 * positions that count from 1. The first line is a header with the record count and the debit and
 * credit totals; each booking line follows as a record of 496 characters plus 14 NUL bytes.
 * Failure tests also read the rows that ErrorModule gathers, which is shared state, so a test that
 * fails more than once resets it in between. One test calls appendField directly, and the last
 * goes through the status job instead of calling the writer.
 */
#include "export/flat_writer.h"

#include "core/error_report.h"
#include "core/flat_text.h"
#include "core/flat_values.h"
#include "core/job_context.h"
#include "core/shared_state.h"
#include "database/conversion_engine.h"
#include "import/status_job.h"
#include "platform/sqlite.h"
#include "support/flat_lines.h"
#include "support/temp_dir.h"
#include "support/writer_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::exports;
using tallyrin::testing::flatLine;
using tallyrin::testing::FlatTransaction;
using tallyrin::testing::flatTransaction;
namespace fs = std::filesystem;

namespace {

// A zero amount as it stands in a field of 16 characters: four for the number and twelve blanks
// after it.
const std::string kZero = "0,00" + std::string(12, ' ');

// Adds to the shared fixture what these tests need: rows for one administration, one booking line
// at a time, and the job's status and counters as they stood when the export returned.
class FlatWriterTest : public tallyrin::testing::WriterFixture {
protected:
    FlatWriterTest()
        : WriterFixture("uit.adf")
    {
    }

    // One administration: a journal, two accounts and a supplier with a street address.
    void standardAdministration(const std::string& company = "ACME", const std::string& year = "2023")
    {
        // The key closes each value list below, so companyIdent and fiscalYear must stay the last
        // two columns of these INSERT statements. It is pasted in as SQL text, so a company name
        // with an apostrophe would end the literal early.
        const std::string key = "'" + company + "', '" + year + "'";
        sql("INSERT INTO Dagboek (jrnID, \"desc\", jrnTp, companyIdent, fiscalYear) VALUES ('MEM', 'Memoriaal', "
            "'M', "
            + key
            + ");"
              "INSERT INTO Grootboek (accID, accDesc, accTp, leadCode, companyIdent, fiscalYear) VALUES "
              "('8000', 'Omzet', 'P', 'WOmz', "
            + key + "), ('1300', 'Debiteuren', 'B', '', " + key
            + ");"
              "INSERT INTO Relaties (custSupID, CUSTstatus, custSupName, taxRegIdent, custSupTp, companyIdent, "
              "fiscalYear) VALUES ('1001', 'C', 'Leverancier "
            + company + "', 'NL123', 'S', " + key
            + ");"
              "INSERT INTO Adressen (custSupID, ADRESsoort, ADRESstatus, streetname, number, numberExtension, "
              "postalCode, city, country, companyIdent, fiscalYear) VALUES ('1001', 'S', 'C', 'Dorpsstraat', '12', "
              "'a', '1234 AB', 'Gouda', 'NL', "
            + key + ");");
    }

    // Takes the first eighteen values as raw SQL, in the column order below, and adds the
    // administration's key itself. Because the text is not quoted here, a caller can pass NULL or
    // an expression such as 'een' || char(13, 10), but must put the quotes around text itself.
    void line(const std::string& values, const std::string& company = "ACME", const std::string& year = "2023")
    {
        sql("INSERT INTO Transactieregels (jrnID, periodNumber, Trnr, nr, trDt, accID, effDate, docRef, costID, "
            "projID, prodID, \"desc\", amnt, amntTp, vatID, curCode, curAmnt, custSupID, companyIdent, fiscalYear) "
            "VALUES ("
            + values + ", '" + company + "', '" + year + "')");
    }

    // Runs one export and keeps the job's final state for the test to look at. The copies are made
    // for a failed export too, since the status is returned only after them.
    Status write()
    {
        // A new context for each call makes the counters start afresh when a test exports twice.
        // It ends with this function, hence the copies into members.
        JobContext job;
        const Status status = reported(WriteADF(m_engine, job), "10");
        m_status = job.status.get();
        m_total = job.total.load();
        m_current = job.current.load();
        return status;
    }

    // The field of a written line at its character position, as the reader cuts it.
    static std::string field(const std::string& line, std::size_t start, std::size_t width)
    {
        // The start counts from 1 while std::string counts from 0: field(line, 113, 50) covers the
        // same characters as substr(112, 50) on a line with one byte per character.
        flat::FlatLine prepared;
        prepared.assign(line);
        return std::string(prepared.field(start, width));
    }

    // Names of the partial files still in the test folder, recognised by ".part" anywhere in the
    // name. Subfolders are not searched. An empty result means the export tidied up after itself,
    // whether it succeeded, failed or was cancelled.
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir.path())) {
            const std::string name = entry.path().filename().string();
            if (name.find(".part") != std::string::npos)
                names.push_back(name);
        }
        return names;
    }

    // These three hold the outcome of the latest write() and mean nothing in a test that calls the
    // writer or the status job directly.
    std::string m_status;
    std::int64_t m_total = 0;
    std::int64_t m_current = 0;
};

} // namespace

TEST_F(FlatWriterTest, DatabaseWithoutLinesGivesTheHeaderOnly)
{
    // Exactly as wide as its field, 113 to 162, so the street at 163 follows without a blank
    // between them. A shift of one position would show at once.
    const std::string name50(50, 'N');
    // The company has two addresses, and the one of sort 'P' is inserted first. The header must
    // still show the street and city of sort 'S', so taking the first row found would fail here.
    sql("INSERT INTO Algemeen (softwareDesc, softwareVersion, companyIdent, fiscalYear, taxRegIdent, companyName, "
        "dateCreated) VALUES ('Boekhoud', '5.2', 'ACME', '2023', 'NL001', '"
        + name50
        + "', '2023-07-01');"
          "INSERT INTO Adressen (custSupID, ADRESsoort, ADRESstatus, streetname, city, companyIdent) VALUES "
          "('****', 'P', 'C', 'Postbus 1', 'Elders', 'ACME'), ('****', 'S', 'C', 'Dorpsstraat 12', 'Utrecht', "
          "'ACME');");
    ASSERT_TRUE(write().ok());

    // Software name and version share one field with a blank between them, and the stored date
    // 2023-07-01 turns into 01-07-2023.
    std::string expected = flatLine({ { 1, "CLAIR1.00.00" }, { 13, "Boekhoud 5.2" }, { 63, "ACME" }, { 83, "2023" },
                                        { 98, "NL001" }, { 113, name50 }, { 163, "Dorpsstraat 12" }, { 193, "Utrecht" },
                                        { 223, "0" }, { 233, "01-07-2023" }, { 243, "0,00" }, { 259, "0,00" } },
        274);
    // The header's text ends at 274 and the NULs bring it to 274 + 236 = 510 bytes, the same
    // length as a transaction record.
    expected.append(236, '\0');
    EXPECT_EQ(lines(), std::vector<std::string> { expected });
    EXPECT_EQ(m_status, "TRAN");
    EXPECT_EQ(m_total, 0);
    EXPECT_EQ(leftovers(), std::vector<std::string> {});
}

TEST_F(FlatWriterTest, HeaderFieldsAreCutAndPaddedByCharacters)
{
    // No general data at all: blank fields.
    ASSERT_TRUE(write().ok());
    // Twelve characters of format mark and 210 blanks bring the count to position 223. The "0" and
    // 19 blanks fill the count field and the empty date up to 242, after which the two totals take
    // 243 to 274.
    std::string blank = "CLAIR1.00.00" + std::string(210, ' ') + "0" + std::string(19, ' ') + kZero + kZero;
    blank.append(236, '\0');
    EXPECT_EQ(lines(), std::vector<std::string> { blank });

    // A name of 51 characters with an "é": cut to 50 characters of one byte each.
    const std::string name = "Caf\xC3\xA9" + std::string(47, 'x');
    // The name has 51 characters in 52 bytes, since the "é" takes two in UTF-8. Cutting by bytes
    // instead of characters would lose one letter too many. The empty dateCreated must give a
    // blank date, not an error.
    sql("INSERT INTO Algemeen (softwareDesc, companyIdent, companyName, dateCreated) VALUES ('S', 'A', '" + name
        + "', '')");
    // The second export goes to the same target. Finding one line afterwards shows that the file
    // is replaced and not appended to.
    ASSERT_TRUE(write().ok());
    const std::vector<std::string> written = lines();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].size(), 510u);
    EXPECT_EQ(written[0].substr(112, 50), "Caf\xE9" + std::string(46, 'x'));
    // Dropping the last byte of the name drops one "x", which leaves 51 bytes of UTF-8 for the 50
    // characters that fit.
    EXPECT_EQ(field(written[0], 113, 50), name.substr(0, name.size() - 1));
    EXPECT_EQ(field(written[0], 233, 10), "");
    EXPECT_EQ(written[0].substr(274), std::string(236, '\0'));
}

// Gives every column of the booking line a value and compares the whole record, so a stray byte
// between two fields fails as well as a wrong field.
TEST_F(FlatWriterTest, RecordHoldsEveryFieldAtItsPlace)
{
    standardAdministration();
    line("'MEM', '03', '1001', '1', '2023-01-05', '8000', '2023-01-06', 'F-17', 'KP1', 'PR1', 'ART9', 'Verkoop', "
         "1234.5, 'D', 'H', 'USD', 1358.0, '1001'");
    ASSERT_TRUE(write().ok());
    const std::vector<std::string> written = lines();
    ASSERT_EQ(written.size(), 2u);

    FlatTransaction t;
    t.jrnID = "MEM";
    t.jrnDesc = "Memoriaal";
    t.period = "03";
    t.trnr = "1001";
    t.nr = "1";
    // Dates are stored as year-month-day and written as day-month-year; a day and month that
    // differ keep a swap from going unnoticed.
    t.trDt = "05-01-2023";
    t.accID = "8000";
    t.accKind = "P";
    t.leadCode = "WOmz";
    t.accDesc = "Omzet";
    t.effDate = "06-01-2023";
    t.docRef = "F-17";
    t.costID = "KP1";
    t.projID = "PR1";
    t.prodID = "ART9";
    t.desc = "Verkoop";
    t.debit = "1234,50";
    t.credit = "0,00";
    t.vatID = "H";
    t.curCode = "USD";
    // The rate is the foreign amount divided by the line amount: 1358.0 / 1234.5 = 1.10004,
    // written as 1,10. A line without a foreign amount gets 1,000000, as the credit case in
    // LineVariants shows.
    t.rate = "1,10";
    t.custSupID = "1001";
    // The stored type is translated, not copied: 'S' becomes C here, while LineVariants has 'c'
    // becoming D and 'B' staying B.
    t.relKind = "C";
    t.taxId = "NL123";
    t.relName = "Leverancier ACME";
    // Street name, number and extension come from three columns; a blank precedes the number, but
    // none precedes the extension.
    t.street = "Dorpsstraat 12a";
    t.postalCode = "1234 AB";
    t.city = "Gouda";
    t.country = "NL";
    // The 14 NULs bring the 496 characters of the record to 510 bytes.
    EXPECT_EQ(written[1], flatTransaction(t) + std::string(14, '\0'));
    EXPECT_EQ(field(written[0], 223, 10), "1");
    EXPECT_EQ(field(written[0], 243, 16), "1234,50");
    EXPECT_EQ(field(written[0], 259, 16), "0,00");
    EXPECT_EQ(m_status, "TRAN");
    EXPECT_EQ(m_total, 1);
    EXPECT_EQ(m_current, 1);
}

TEST_F(FlatWriterTest, LineVariants)
{
    standardAdministration();
    // The odd rows test letter case in two ways. 'OLD' has status 'c' instead of 'C' and must not
    // be found, whereas the relation stored as 'ab' must be found by a line that says 'AB'.
    sql("INSERT INTO Relaties (custSupID, CUSTstatus, custSupName, custSupTp, companyIdent, fiscalYear) VALUES "
        "('K1', 'C', 'Klant', 'c', 'ACME', '2023'), ('B1', 'C', 'Bank', 'B', 'ACME', '2023'), "
        "('E1', 'C', 'Leeg', '', 'ACME', '2023'), ('OLD', 'c', 'Oud', 'S', 'ACME', '2023'), "
        "('ab', 'C', 'Klein', 'S', 'ACME', '2023')");
    // Each case is one booking line and the fields it should lead to. A missing relation keeps its
    // id in the record but leaves the type and name blank. The id of twenty characters is cut to
    // the fifteen that fit, and a CR LF pair in a description becomes one blank, not two.
    const struct {
        const char* name;
        std::string values;
        std::vector<std::pair<std::size_t, std::string>> fields; // position -> expected text (width from layout)
    } cases[] = {
        { "credit side",
            "'MEM', '1', '1', '1', '2023-01-05', '8000', '', '', '', '', '', '', 12.5, 'C', '', '', "
            "NULL, '1001'",
            { { 286, "0,00" }, { 302, "12,50" }, { 333, "1,000000" }, { 166, "" } } },
        { "small d is debit",
            "'MEM', '1', '1', '2', '', '8000', ' - - ', '', '', '', '', '', 12.5, 'd', '', '', 0, "
            "''",
            { { 286, "12,50" }, { 302, "0,00" }, { 91, "" }, { 166, "" }, { 361, "" } } },
        { "empty side and no amount",
            "'MEM', '1', '1', '3', '', '8000', '', '', '', '', '', '', NULL, '', '', '', "
            "NULL, 'K1'",
            { { 286, "0,00" }, { 302, "0,00" }, { 361, "D" }, { 382, "Klant" } } },
        { "line ends in the description",
            "'MEM', '1', '1', '4', '', '8000', '', '', '', '', '', "
            "'een' || char(13, 10) || 'twee' || char(10) || 'drie' || char(13) || 'vier', "
            "1, 'D', '', '', NULL, 'B1'",
            { { 256, "een twee drie vier" }, { 361, "B" } } },
        { "relation type empty", "'MEM', '1', '1', '5', '', '8000', '', '', '', '', '', '', 1, 'D', '', '', NULL, 'E1'",
            { { 361, "" }, { 382, "Leeg" } } },
        { "relation not current",
            "'MEM', '1', '1', '6', '', '8000', '', '', '', '', '', '', 1, 'D', '', '', NULL, "
            "'OLD'",
            { { 346, "OLD" }, { 361, "" }, { 382, "" } } },
        { "relation id in other case",
            "'MEM', '1', '1', '7', '', '8000', '', '', '', '', '', '', 1, 'D', '', '', "
            "NULL, 'AB'",
            { { 346, "AB" }, { 361, "C" }, { 382, "Klein" } } },
        { "long relation id",
            "'MEM', '1', '1', '8', '', '8000', '', '', '', '', '', '', 1, 'D', '', '', NULL, "
            "'12345678901234567890'",
            { { 346, "123456789012345" }, { 361, "" } } },
    };
    for (const auto& c : cases)
        line(c.values);
    ASSERT_TRUE(write().ok());
    const std::vector<std::string> written = lines();
    ASSERT_EQ(written.size(), std::size(cases) + 1);
    // Record i + 1 belongs to case i because the header comes first. The cases carry line numbers
    // 1 to 8 in the order of the table; a new case should continue that numbering so that the
    // records keep matching.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string& l = written[i + 1];
        // Whatever the values, a record is 496 characters of plain text.
        EXPECT_EQ(l.size(), 510u);
        EXPECT_EQ(l.find_first_of("\r\n"), std::string::npos);
        EXPECT_EQ(l.substr(496), std::string(14, '\0'));
        for (const auto& [position, expected] : cases[i].fields) {
            // Widths by start position. A position used in a case but absent here would leave the
            // width at 0, so a new position needs an entry in this list too.
            static const std::vector<std::pair<std::size_t, std::size_t>> widths = { { 91, 10 }, { 166, 10 },
                { 256, 30 }, { 286, 16 }, { 302, 16 }, { 333, 13 }, { 346, 15 }, { 361, 5 }, { 382, 30 } };
            std::size_t width = 0;
            for (const auto& [p, w] : widths)
                if (p == position)
                    width = w;
            EXPECT_EQ(field(l, position, width), expected) << "position " << position;
        }
    }
    // The header counts what the body holds.
    EXPECT_EQ(field(written[0], 223, 10), std::to_string(std::size(cases)));
    // One debit of 12.50, booked with a small 'd', and five of 1.00 make 17.50. The line with a
    // NULL amount counts as a record but adds nothing to either total.
    EXPECT_EQ(field(written[0], 243, 16), "17,50");
    EXPECT_EQ(field(written[0], 259, 16), "12,50");
}

TEST_F(FlatWriterTest, SeveralAdministrationsAreJoinedOnTheFullKey)
{
    // The three administrations use the same journal, account and relation ids. A join on the id
    // alone, or on id and company without the year, would match a line more than once and give
    // more than the five records expected below.
    standardAdministration("ACME", "2023");
    standardAdministration("BETA", "2023");
    standardAdministration("ACME", "2024");
    line("'MEM', '1', '1', '1', '2023-01-05', '8000', '', '', '', '', '', 'a', 10.25, 'D', '', '', NULL, '1001'",
        "ACME", "2023");
    line("'MEM', '1', '1', '2', '2023-01-05', '1300', '', '', '', '', '', 'b', 10.25, 'C', '', '', NULL, '1001'",
        "ACME", "2023");
    line("'MEM', '1', '2', '1', '2023-02-05', '8000', '', '', '', '', '', 'c', 7, 'D', '', '', NULL, '1001'", "BETA",
        "2023");
    // No such account in its administration: written without the account's columns.
    line("'MEM', '1', '2', '2', '2023-02-05', '9999', '', '', '', '', '', 'd', 7, 'C', '', '', NULL, '1001'", "BETA",
        "2023");
    // No journal in its administration: written without the journal's name, and
    // without a relation, which its administration lacks.
    line("'MEM', '1', '3', '1', '2023-02-05', '8000', '', '', '', '', '', 'e', 3, 'C', '', '', NULL, '1001'", "GAMMA",
        "2023");
    ASSERT_TRUE(write().ok());
    const std::vector<std::string> written = lines();
    ASSERT_EQ(written.size(), 6u);
    std::vector<std::pair<std::string, std::string>> body;
    for (std::size_t i = 1; i < written.size(); ++i)
        body.emplace_back(field(written[i], 256, 30), field(written[i], 382, 30));
    EXPECT_EQ(body,
        (std::vector<std::pair<std::string, std::string>> { { "a", "Leverancier ACME" }, { "b", "Leverancier ACME" },
            { "c", "Leverancier BETA" }, { "d", "Leverancier BETA" }, { "e", "" } }));
    // Line "d" books on account 9999, which BETA lacks, so the account description is blank while
    // the relation's name is still filled in.
    EXPECT_EQ(field(written[4], 136, 30), "");
    // Line "e" belongs to GAMMA, which has no rows besides this line; its journal description is
    // blank.
    EXPECT_EQ(field(written[5], 21, 30), "");
    EXPECT_EQ(field(written[0], 223, 10), "5");
    // Lines without an account or journal still count: debit is 10.25 + 7 = 17.25 and credit is
    // 10.25 + 7 + 3 = 20.25.
    EXPECT_EQ(field(written[0], 243, 16), "17,25");
    EXPECT_EQ(field(written[0], 259, 16), "20,25");
    EXPECT_EQ(m_current, 5);
}

// A line whose Windows-1252 bytes are also UTF-8 ("Ã©", text that was turned
// into Windows-1252 once too often, as C3 A9) reads as UTF-8 in a reader that
// tells the two apart by the bytes alone: the report names it. Ours sees the
// record of 496 bytes before the NULs and reads it as Windows-1252.
TEST_F(FlatWriterTest, ALineThatAlsoReadsAsUtf8IsNamedAndReadAsWritten)
{
    standardAdministration();
    // The value holds the two characters "Ã" and "©", which become the bytes C3 A9. The next line
    // holds a real "é", the single byte E9 followed by a blank, which is not valid UTF-8.
    line("'MEM', '1', '1', '1', '', '8000', '', '', '', '', '', 'Caf\xC3\x83\xC2\xA9', 1, 'D', '', '', NULL, ''");
    line("'MEM', '1', '1', '2', '', '8000', '', '', '', '', '', 'Caf\xC3\xA9', 1, 'C', '', '', NULL, ''");
    ASSERT_TRUE(write().ok());
    const std::vector<std::string> written = lines();
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[1].substr(255, 6), "Caf\xC3\xA9 ");
    EXPECT_TRUE(flat::isValidUtf8(written[1]));
    flat::FlatLine read;
    // The length of 496 tells the reader where the text ends and the NULs begin; with it, the
    // bytes C3 A9 are read as two characters and the stored value comes back.
    read.assign(written[1], 496);
    EXPECT_EQ(std::string(read.field(256, 30)), "Caf\xC3\x83\xC2\xA9");
    EXPECT_EQ(std::string(read.field(286, 16)), "1,00");
    read.assign(written[2], 496);
    EXPECT_EQ(std::string(read.field(256, 30)), "Caf\xC3\xA9");
    // Exactly one such row is expected, with a count of 1 and the key of the first line concerned;
    // the line with the real "é" must not be counted.
    const std::vector<std::string> rows = report();
    EXPECT_EQ(std::count(rows.begin(), rows.end(),
                  "Tabel / sleutel / kolom : Transactieregels / MEM 1, regel 1 / tekens  --->  \"1 regels\": de regel "
                  "is in Windows-1252 ook geldige UTF-8; een lezer die de tekenset per regel aan de bytes afleest, "
                  "leest haar tekens buiten ASCII anders (de eerste zulke regel genoemd)"),
        1);
}

TEST_F(FlatWriterTest, NoBytesOfOneRecordLeakIntoTheNext)
{
    standardAdministration();
    const std::string wide = "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"; // five euro signs
    // Grows to 30 euro signs: 90 bytes in UTF-8, but 30 bytes of 0x80 in the file, which just
    // fills a field of 30.
    std::string long30;
    for (int i = 0; i < 6; ++i)
        long30 += wide;
    // There is no WHERE, so every relation and address gets the wide text. The first record then
    // fills its fields to the edge.
    sql("UPDATE Relaties SET custSupName = '" + long30 + "'; UPDATE Adressen SET streetname = '" + long30
        + "', city = '" + long30 + "'");
    line("'MEM', '1', '1', '1', '', '8000', '', '', '', '', '', '" + long30 + "', 1, 'D', '', '', NULL, '1001'");
    // A short description and a relation that does not exist leave much of this record blank,
    // which is where bytes from the wide record before it would show.
    line("'MEM', '1', '1', '2', '', '8000', '', '', '', '', '', 'kort', 1, 'D', '', '', NULL, 'geen'");
    ASSERT_TRUE(write().ok());
    const std::vector<std::string> written = lines();
    ASSERT_EQ(written.size(), 3u);
    // Euro signs take a byte each: the record keeps its 510 bytes and its fields stay whole.
    EXPECT_EQ(written[1].size(), 510u);
    EXPECT_EQ(written[1].substr(255, 30), std::string(30, '\x80'));
    EXPECT_EQ(field(written[1], 256, 30), long30);
    EXPECT_EQ(field(written[1], 452, 30), long30);
    EXPECT_EQ(field(written[1], 482, 15), "NL");
    // The next record ends in zero bytes only.
    EXPECT_EQ(written[2].size(), 510u);
    EXPECT_EQ(written[2].substr(496), std::string(14, '\0'));
    EXPECT_EQ(field(written[2], 256, 30), "kort");
}

TEST_F(FlatWriterTest, FieldsAreWindows1252OneByteEachCharacter)
{
    // "field" is the expected output, "outside" collects the characters that have no Windows-1252
    // byte, and "cut" is the return value. A character outside the set becomes one "?" however
    // many bytes it had. "ab", CR LF, "cd" at width 4 counts as "ab cd", five characters, so it is
    // cut to "ab c".
    const struct {
        const char* value;
        std::size_t width;
        std::string field;
        std::string outside;
        bool cut;
    } cases[] = {
        { "Caf\xC3\xA9", 6, "Caf\xE9  ", "", false }, // UTF-8
        { "Caf\xE9", 6, "Caf\xE9  ", "", false }, // no UTF-8: Windows-1252 already
        { "\xE2\x82\xAC 5 \xE2\x80\x93 \xC5\x93", 8, "\x80 5 \x96 \x9C ", "", false }, // euro, dash, oe
        { "\xC5\x81\xC3\xB3"
          "d\xC5\xBA",
            4,
            "?\xF3"
            "d?",
            "\xC5\x81\xC5\xBA", false }, // Lodz: L and z outside
        { "\xF0\x9F\x98\x80x", 3, "?x ", "\xF0\x9F\x98\x80", false },
        { "\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xE9\xE9", "", true },
        { "ab\r\ncd", 4, "ab c", "", true },
        { "\xC3\xA9\r\nb", 3, "\xE9 b", "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The text already in the record must survive, because appendField adds to it instead of
        // replacing it.
        std::string record = "|";
        FieldNotes notes;
        EXPECT_EQ(appendField(record, c.value, c.width, &notes), c.cut);
        EXPECT_EQ(record, "|" + c.field);
        EXPECT_EQ(notes.outside, c.outside);
        EXPECT_TRUE(notes.highBytes);
        // Our reader reads the field back as the value, with "?" for what the set lacks.
        std::string back;
        flat::appendWindows1252AsUtf8(c.field, back);
        std::string expected;
        flat::appendUtf8OrWindows1252(c.value, expected);
        // The round trip is compared only where nothing was lost: no "?" put in, no cut, and no
        // line end turned into a blank. Trailing blanks are trimmed first because the field is
        // padded.
        if (c.outside.empty() && !c.cut && std::string_view(c.value).find('\r') == std::string_view::npos) {
            EXPECT_EQ(std::string(flat::trimBlanks(back)), expected);
        }
    }
}

TEST_F(FlatWriterTest, FailureLeavesTheTargetAndReportsTheRecord)
{
    standardAdministration();
    // An earlier export is already in place. It must still be there unchanged after the failure,
    // so the new content may not reach the target until the whole export has succeeded.
    tallyrin::testing::writeFile(m_engine.fAuditfileOUT.string(), "vorige versie");
    line("'MEM', '1', '1', '1', '2023-01-05', '8000', '', '', '', '', '', 'goed', 1, 'D', '', '', NULL, '1001'");
    // The fault is in the second line, so the export fails halfway, with one good record already
    // written.
    line("'MEM', '1', '1', '2', '2023-1x-05', '8000', '', '', '', '', '', 'fout', 1, 'D', '', '', NULL, '1001'");

    const Status status = write();
    ASSERT_EQ(status.ok(), false);
    EXPECT_NE(status.error().message.find("2023-1x-05"), std::string::npos);
    EXPECT_EQ(tallyrin::testing::readFile(m_engine.fAuditfileOUT.string()), "vorige versie");
    EXPECT_EQ(leftovers(), std::vector<std::string> {});

    EXPECT_EQ(ErrorModule::bIsError.load(), true);
    const std::vector<std::string> all = ErrorModule::sErrorData();
    ASSERT_GE(all.size(), 12u);
    // Only the last twelve rows are examined, because the report may hold other rows before this
    // failure's block.
    const std::vector<std::string> tail(all.end() - 12, all.end());
    EXPECT_EQ(tail[0], "WRITE, ADFTYPE : 10");
    EXPECT_EQ(tail[1], "Software pakket. : Boekhoud");
    EXPECT_EQ(tail[3].rfind("Foutcode / naam        : ", 0), 0u) << tail[3];
    EXPECT_EQ(tail[4], "Regel                             : 1"); // one line was written before
    EXPECT_EQ(tail[5], "");
    EXPECT_EQ(tail[6], "Regel met fout leesbaar en als base64:");
    // The record as far as it was assembled: the fields before the date.
    const std::string assembled
        = flatLine({ { 1, "MEM" }, { 21, "Memoriaal" }, { 51, "1" }, { 56, "1" }, { 66, "2" } }, 90);
    // The readable row stops at position 90, just before the transaction date at 91, and shows no
    // NULs.
    EXPECT_EQ(tail[7], assembled);
    // The base64 row covers the full record length: 90 assembled characters and 420 NULs are 510
    // bytes, and 510 / 3 * 4 gives the 680 characters checked next.
    EXPECT_EQ(tail[9], flat::base64(assembled + std::string(420, '\0')));
    EXPECT_EQ(tail[9].size(), 680u);
    EXPECT_EQ(tail[10], "");
    EXPECT_EQ(tail[11], std::string(78, '-'));
}

TEST_F(FlatWriterTest, OtherFailures)
{
    standardAdministration();
    // Written out, this amount is 12345678901234,50: 17 characters for a field of 16. It must be
    // refused, since cutting it would change the number.
    line("'MEM', '1', '1', '1', '', '8000', '', '', '', '', '', '', 12345678901234.5, 'D', '', '', NULL, ''");
    {
        SCOPED_TRACE("amount too wide for its field");
        const Status status = write();
        ASSERT_EQ(status.ok(), false);
        EXPECT_EQ(status.error().kind, ErrorKind::Format);
        EXPECT_EQ(fs::exists(m_engine.fAuditfileOUT), false);
    }
    // The lines go first, so that the amount above cannot fail again. The UPDATE and the INSERT
    // together make sure there is a bad creation date, whether or not the table already had a row.
    sql("DELETE FROM Transactieregels; UPDATE Algemeen SET dateCreated = 'gisteren';"
        "INSERT INTO Algemeen (companyIdent, dateCreated) VALUES ('ACME', 'gisteren')");
    {
        SCOPED_TRACE("creation date that is no date");
        // The report is shared and still holds the previous block's rows; clearing it keeps the
        // rows read below tied to this failure.
        ErrorModule::ResetERROR();
        const Status status = write();
        ASSERT_EQ(status.ok(), false);
        EXPECT_EQ(fs::exists(m_engine.fAuditfileOUT), false);
        const std::vector<std::string> all = ErrorModule::sErrorData();
        // Eighth from the end is the line count in a block of twelve rows, the same row as tail[4]
        // in the previous test. It is 0 because the header itself failed.
        EXPECT_EQ(all[all.size() - 8], "Regel                             : 0");
    }
    {
        SCOPED_TRACE("folder that does not exist");
        ErrorModule::ResetERROR();
        // Removes the bad date of the previous block, leaving the missing folder as the cause of
        // the failure.
        sql("DELETE FROM Algemeen");
        m_engine.fAuditfileOUT = m_dir.path() / "ontbreekt" / "uit.adf";
        const Status status = write();
        ASSERT_EQ(status.ok(), false);
        EXPECT_EQ(status.error().kind, ErrorKind::Io);
        const std::vector<std::string> all = ErrorModule::sErrorData();
        // After the reset the report has six rows in front and then a block of nine. The block is
        // shorter than for a bad record because it has a fixed message where the record and its
        // base64 would be.
        ASSERT_EQ(all.size(), 6u + 9u);
        const std::vector<std::string> tail(all.end() - 9, all.end());
        EXPECT_EQ(tail[0], "WRITE, ADFTYPE : 10");
        // For a file error the code in the report is the system's errno, here that of a path that
        // does not exist.
        EXPECT_EQ(tail[3].rfind("Foutcode / naam        : " + std::to_string(ENOENT) + "  --->  ", 0), 0u) << tail[3];
        EXPECT_EQ(tail[4], "Regel                             : 0");
        EXPECT_EQ(tail[5], "");
        EXPECT_EQ(tail[6], ErrorModule::rows::kWriteFailed);
        EXPECT_EQ(tail[8], std::string(78, '-'));
    }
    {
        SCOPED_TRACE("working database missing");
        // Points the target back at an existing folder, so that the missing database is the only
        // thing wrong.
        m_engine.fAuditfileOUT = m_dir.path() / "uit.adf";
        m_engine.fDatabase = m_dir.path() / "geen.sqlite";
        const Status status = write();
        ASSERT_EQ(status.ok(), false);
        EXPECT_EQ(status.error().kind, ErrorKind::Database);
        EXPECT_EQ(fs::exists(m_engine.fAuditfileOUT), false);
    }
}

TEST_F(FlatWriterTest, CancelLeavesNoFile)
{
    standardAdministration();
    line("'MEM', '1', '1', '1', '', '8000', '', '', '', '', '', '', 1, 'D', '', '', NULL, ''");
    JobContext job;
    // Cancels before the export starts. write() makes its own context and offers no chance for
    // this, so the writer is called directly.
    job.requestCancel();
    const Status status = WriteADF(m_engine, job);
    ASSERT_EQ(status.ok(), false);
    EXPECT_EQ(status.error().kind, ErrorKind::Cancelled);
    EXPECT_EQ(fs::exists(m_engine.fAuditfileOUT), false);
    EXPECT_EQ(leftovers(), std::vector<std::string> {});
    // A cancelled export is returned as an error status, but must not raise the shared error flag
    // as a failure does.
    EXPECT_EQ(ErrorModule::bIsError.load(), false);
}

TEST_F(FlatWriterTest, ExportRunsThroughTheStatusJob)
{
    // The request names only an output code, not a writer, so the writer has to be registered
    // before the job runs.
    registerFlatAuditfileWriter();
    standardAdministration();
    line("'MEM', '1', '1', '1', '', '8000', '', '', '', '', '', '', 1, 'D', '', '', NULL, ''");
    import::StatusJobRequest request;
    request.direction = "WRITE";
    request.files = { m_engine.fAuditfileOUT };
    request.database = m_engine.fDatabase;
    request.outputCode = "10";
    import::StatusJobProgress progress;
    import::runStatusJob(request, progress);
    EXPECT_EQ(progress.context.outcome(), JobOutcome::Done);
    // The header and the one booking line, read from the target named in the request.
    EXPECT_EQ(lines().size(), 2u);
}
