// The flat file's fields stand at the format's byte positions, for a reader
// that cuts each line by bytes: an XAF 3.2 file with accented texts (and two
// characters Windows-1252 lacks) is read through its reader, written flat and
// cut by bytes; our own reader reads it back, and still reads the UTF-8 files
// of old whose fields stand at character positions.

#include "core/flat_text.h"
#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "export/flat_writer.h"
#include "import/flat_reader.h"
#include "platform/sqlite.h"
#include "support/financial_import.h"
#include "support/flat_lines.h"
#include "support/writer_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::testing;

namespace {

using Rows = std::vector<std::string>;

// Bytes `start` to `start + width - 1` (1-based) without the blanks around them.
std::string bytesAt(const std::string& line, std::size_t start, std::size_t width)
{
    // `start` must be at least 1. A line that ends before it gives an empty text, which also keeps
    // substr from throwing; a line that ends inside the field gives the part that is there.
    if (line.size() < start)
        return {};
    std::string field = line.substr(start - 1, width);
    // Only spaces are trimmed, so a NUL in the padding would show up in the result. A field of
    // spaces alone has no first character and comes back empty.
    const std::size_t first = field.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return field.substr(first, field.find_last_not_of(' ') - first + 1);
}

// "1234,56" or "-7,50" as hundredths, the only form the writer gives.
std::int64_t centsOf(const std::string& field)
{
    EXPECT_GE(field.size(), 4u) << field;
    EXPECT_EQ(field[field.size() - 3], ',') << field;
    const bool negative = !field.empty() && field[0] == '-';
    std::int64_t cents = 0;
    // The comma is passed over, so the digits run on: "1234,56" gives 123456, and "-7,50" gives
    // 750, made -750 at the end.
    for (std::size_t i = negative ? 1 : 0; i < field.size(); ++i) {
        if (field[i] == ',')
            continue;
        EXPECT_TRUE(field[i] >= '0' && field[i] <= '9') << field;
        cents = cents * 10 + (field[i] - '0');
    }
    return negative ? -cents : cents;
}

// One XAF transaction line with a fixed reference and date. The texts go in as they are, so they
// must already be valid XML; without a relation the custSupID element is left out altogether.
std::string line(const std::string& nr, const std::string& account, const std::string& desc, const std::string& amount,
    const std::string& side, const std::string& relation = {})
{
    return "<trLine><nr>" + nr + "</nr><accID>" + account + "</accID><docRef>F1</docRef><effDate>2023-03-04</effDate>"
        + (relation.empty() ? "" : "<custSupID>" + relation + "</custSupID>") + "<desc>" + desc + "</desc><amnt>"
        + amount + "</amnt><amntTp>" + side + "</amntTp></trLine>";
}

// `file` read by our flat reader into a fresh working database.
sqlite::Database readFlat(const std::filesystem::path& file, const std::filesystem::path& database)
{
    ROZazude engine;
    engine.fDatabase = database;
    // The database is created before ReadADF fills it. The checks are EXPECT ones, as ASSERT can't
    // be used in a function that returns a value.
    EXPECT_TRUE(engine.CreateDatabase(false).ok());
    engine.fAuditfileIN = { file };
    JobContext job;
    const Status read = import::ReadADF(engine, {}, job);
    EXPECT_TRUE(read.ok()) << read.error().message;
    auto db = sqlite::Database::openReadOnly(database.string());
    EXPECT_TRUE(db);
    return db ? std::move(db.value()) : sqlite::Database();
}

// Each row's columns joined by "|".
Rows rowsOf(sqlite::Database& db, const std::string& sql)
{
    Rows out;
    auto statement = db.prepare(sql);
    EXPECT_TRUE(statement) << sql;
    // Testing the statement first keeps a failed prepare from being stepped; the result is then
    // empty.
    while (statement && statement->step()) {
        std::string row;
        for (int c = 0; c < statement->columnCount(); ++c)
            row += (c ? "|" : "") + statement->text(c);
        out.push_back(row);
    }
    return out;
}

// Before each test, an XAF 3.2 text goes through the XAF reader into a database and from there
// through WriteADF to bytes.adf. An ASSERT that fails in SetUp keeps the test body from running,
// so the tests can count on a written file.
class FlatBytePositions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The totals fit the lines: 7.77 - 7.50 + 1250.00 = 1250.27 on each side. Some texts are
        // split into two literals because a hex escape takes every hex digit after it, so \x9F
        // followed directly by an e would be read as one escape.
        const std::string transactions
            = "<linesCount>6</linesCount><totalDebit>1250.27</totalDebit><totalCredit>1250.27</totalCredit>"
              "<journal><jrnID>V</jrnID><desc>Verkoop \xC3\xA9\xC3\xA9n</desc><jrnTp>S</jrnTp>"
              "<transaction><nr>1</nr><desc>Factuur</desc><periodNumber>3</periodNumber>"
              "<trDt>2023-03-04</trDt>"
            + line("1", "1300", "Caf\xC3\xA9 No\xC3\xABl \xE2\x82\xAC 7,77", "7.77", "D", "K1")
            + line("2", "8000",
                "M\xC3\xBCller \xE2\x80\x93 Gr\xC3\xBC\xC3\x9F"
                "e",
                "7.77", "C")
            + "</transaction><transaction><nr>2</nr><desc>Creditnota</desc><periodNumber>3</periodNumber>"
              "<trDt>2023-03-05</trDt>"
            + line("1", "1300",
                "\xC5\x81\xC3\xB3"
                "d\xC5\xBA zending",
                "-7.50", "D", "K1")
            + line("2", "8000", "Retour \xC3\xA0 la carte", "-7.50", "C")
            + "</transaction></journal><journal><jrnID>M</jrnID><desc>Memoriaal</desc><jrnTp>G</jrnTp>"
              "<transaction><nr>1</nr><desc>Memo</desc><periodNumber>3</periodNumber><trDt>2023-03-06</trDt>"
            + line("1", "8000", "\xC3\x89\xC3\xA9n \xC5\x81", "1250.00", "D")
            + line("2", "1300", "plain", "1250.00", "C") + "</transaction></journal>";
        std::string file
            = smallXaf32({ "1300|Debiteuren \xC3\xA0 vue|B", "8000|Omzet \xC3\xA9\xC3\xA9n|P" }, transactions);
        // The replacement ends with the marker it replaces, so the ledger stays and relation K1
        // comes in just before it.
        file = replaced(file, "<generalLedger>",
            "<customersSuppliers><customerSupplier><custSupID>K1</custSupID><custSupName>Caf\xC3\xA9 "
            "Zo\xC3\xAB</custSupName><custSupTp>C</custSupTp><streetAddress><streetname>Stra\xC3\x9F"
            "e</streetname>"
            "<city>K\xC3\xB6ln</city><country>DE</country></streetAddress></customerSupplier></"
            "customersSuppliers><generalLedger>");
        const Status read = m_source.read({ m_source.writeInput("bron.xaf", file) }, "30");
        ASSERT_TRUE(read.ok()) << read.error().message;
        m_engine.fDatabase = m_source.database();
        m_engine.fAuditfileOUT = m_source.dir().path() / "bytes.adf";
        JobContext job;
        const Status written = exports::WriteADF(m_engine, job);
        ASSERT_TRUE(written.ok()) << written.error().message;
        m_lines = crlfLines(readFile(m_engine.fAuditfileOUT.string()));
    }

    // Holds the folder and the database that m_engine's paths point into, so it has to live as
    // long as the engine is used.
    FinancialImport m_source;
    ROZazude m_engine;
    // The header is at 0, so the first transaction line is at 1.
    Rows m_lines;
};

TEST_F(FlatBytePositions, AReaderThatCutsByBytesFindsEveryAmountAndText)
{
    // The signed amount in cents, debit positive: a debit of -7.50 gives -750, the same as a
    // credit of 7.50, so the check of d - c holds whichever column the writer chose.
    const Rows stored = m_source.rows("SELECT \"desc\", CAST(round(amnt * 100) AS INTEGER) * (CASE amntTp WHEN 'D' "
                                      "THEN 1 ELSE -1 END) FROM Transactieregels ORDER BY rowid");
    ASSERT_EQ(m_lines.size(), stored.size() + 1);
    std::int64_t debit = 0, credit = 0;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_lines[i].size(), 510u);
        if (i == 0)
            continue;
        const std::string& row = stored[i - 1];
        // The fields join up: description 256 to 285, debit 286 to 301, credit 302 to 317. "Café
        // Noël € 7,77" is 16 bytes in Windows-1252 but 20 in UTF-8, so UTF-8 text padded by
        // characters would push the amounts four bytes to the right.
        const std::int64_t d = centsOf(bytesAt(m_lines[i], 286, 16));
        const std::int64_t c = centsOf(bytesAt(m_lines[i], 302, 16));
        // The last "|" parts the amount from the description, so a "|" inside the description
        // would do no harm.
        EXPECT_EQ(std::to_string(d - c), row.substr(row.rfind('|') + 1));
        debit += d;
        credit += c;
        // The description as Windows-1252, every character it lacks a "?".
        std::string desc;
        flat::appendWindows1252AsUtf8(bytesAt(m_lines[i], 256, 30), desc);
        std::string expected = row.substr(0, row.rfind('|'));
        for (const std::string outside : { "\xC5\x81", "\xC5\xBA" }) {
            // Each pass removes one occurrence and "?" does not bring it back, so the search ends.
            for (std::size_t at = expected.find(outside); at != std::string::npos; at = expected.find(outside))
                expected.replace(at, outside.size(), "?");
        }
        EXPECT_EQ(desc, expected);
        EXPECT_EQ(bytesAt(m_lines[i], 101, 15), (Rows { "1300", "8000", "1300", "8000", "8000", "1300" })[i - 1]);
    }
    // The header's totals, and the sums a byte reader takes for each side.
    EXPECT_EQ(centsOf(bytesAt(m_lines[0], 243, 16)), debit);
    EXPECT_EQ(centsOf(bytesAt(m_lines[0], 259, 16)), credit);
    EXPECT_EQ(debit - credit, 0);
    EXPECT_EQ(bytesAt(m_lines[1], 382, 30), "Caf\xE9 Zo\xEB");
    EXPECT_EQ(bytesAt(m_lines[1], 452, 30), "K\xF6ln");
    EXPECT_EQ(bytesAt(m_lines[1], 482, 15), "DE");
    // The characters the set lacks, each named once with its count.
    const Rows& report = m_engine.errorRows;
    // "Ł" also stands in the fifth line, yet only the third is named, where it came first; the
    // count covers both. The 3 counts transaction lines through the file, as that line's own
    // number is 1.
    const auto named = [&report](const std::string& character, const std::string& count) {
        return std::count(report.begin(), report.end(),
            "Tabel / sleutel / kolom : Transactieregels / V 2, regel 3 / tekens  --->  \"" + character
                + "\": geen teken van Windows-1252, de tekenset van het bestand; als \"?\" geschreven (" + count
                + " keer)");
    };
    EXPECT_EQ(named("\xC5\x81", "2"), 1);
    EXPECT_EQ(named("\xC5\xBA", "1"), 1);
}

TEST_F(FlatBytePositions, OurReaderReadsTheNewFileAndTheOldOne)
{
    sqlite::Database again = readFlat(m_engine.fAuditfileOUT, m_source.dir().path() / "terug.sqlite");
    // What became "?" can't come back. The debit of -7.50 returns as a credit of 7.50, and its
    // counterpart as a debit.
    EXPECT_EQ(rowsOf(again, "SELECT \"desc\", printf('%.2f', amnt), amntTp FROM Transactieregels ORDER BY rowid"),
        (Rows { "Caf\xC3\xA9 No\xC3\xABl \xE2\x82\xAC 7,77|7.77|D",
            "M\xC3\xBCller \xE2\x80\x93 Gr\xC3\xBC\xC3\x9F"
            "e|7.77|C",
            "?\xC3\xB3"
            "d? zending|7.50|C",
            "Retour \xC3\xA0 la carte|7.50|D", "\xC3\x89\xC3\xA9n ?|1250.00|D", "plain|1250.00|C" }));
    EXPECT_EQ(rowsOf(again, "SELECT accID, accDesc FROM Grootboek ORDER BY accID"),
        (Rows { "1300|Debiteuren \xC3\xA0 vue", "8000|Omzet \xC3\xA9\xC3\xA9n" }));
    EXPECT_EQ(rowsOf(again, "SELECT custSupName FROM Relaties"), (Rows { "Caf\xC3\xA9 Zo\xC3\xAB" }));

    // A file of old: UTF-8, its fields at character positions.
    FlatTransaction old;
    old.jrnID = "V";
    old.jrnDesc = "Verkoop \xC3\xA9\xC3\xA9n";
    old.trnr = "1";
    old.nr = "1";
    old.trDt = "04-03-2023";
    old.accID = "1300";
    old.desc = "Caf\xC3\xA9 No\xC3\xABl \xE2\x82\xAC";
    old.debit = "7,77";
    old.credit = "0,00";
    old.custSupID = "K9";
    old.relName = "M\xC3\xBCller";
    const auto oldFile = m_source.dir().path() / "oud.adf";
    FlatHeader header;
    header.company = "C1";
    header.year = "2023";
    // As the writer of old made them: the record's bytes, then NULs up to 510.
    std::string oldRecord = flatTransaction(old);
    // The country field cut in the test above ends at byte 496, so the record must reach past it.
    // It must also be no longer than 510 bytes, as the subtraction below is unsigned.
    ASSERT_GT(oldRecord.size(), 496u);
    oldRecord.append(510 - oldRecord.size(), '\0');
    writeFile(oldFile.string(), flatHeader(header) + "\r\n" + oldRecord + "\r\n");
    sqlite::Database before = readFlat(oldFile, m_source.dir().path() / "oud.sqlite");
    // The description takes four bytes more than it has characters, so a cut by bytes would look
    // for the amounts at least four bytes too early. The right amount and relation name show that
    // this file was cut by characters.
    EXPECT_EQ(rowsOf(before, "SELECT \"desc\", printf('%.2f', amnt), amntTp FROM Transactieregels"),
        (Rows { old.desc + "|7.77|D" }));
    EXPECT_EQ(rowsOf(before, "SELECT custSupName FROM Relaties"), (Rows { old.relName }));
}

} // namespace
