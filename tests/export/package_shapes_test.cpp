/*
 * Exports one small bookkeeping import to the FEC and ADF flat formats and checks that no line or
 * transaction is lost and that what gets renamed or cut is reported. The fixture builds an XAF
 * text, imports it into a database and points the conversion engine at that database; a test then
 * sets the output path, runs one writer and inspects the file. Two of the tests also compare the
 * warnings that the writer leaves in the engine, which exist only after it has run. The ADF test
 * reads its file back into a second database and queries that.
 */
#include "core/error_report.h"
#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "export/fec_flat_writer.h"
#include "export/flat_writer.h"
#include "support/dutch_numbers.h"
#include "support/financial_import.h"
#include "support/writable_database.h"
#include "support/writer_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using namespace tallyrin;
using tallyrin::testing::FinancialImport;

namespace {

// A transaction of journal `journal` numbered `number`: one debit and one
// credit line of `amount` on 1300 and 8000.
std::string packageTransaction(const std::string& number, const std::string& amount, const std::string& description)
{
    // The amount goes into both sides, so each transaction balances by itself; the description
    // goes into the transaction and its debit line. The texts are pasted in unescaped, so an
    // argument holding & or < would break the XML.
    return "<transaction><nr>" + number + "</nr><desc>" + description
        + "</desc><periodNumber>3</periodNumber><trDt>2023-03-04</trDt>"
          "<trLine><nr>1</nr><accID>1300</accID><docRef>F"
        + number + "</docRef><effDate>2023-03-04</effDate><desc>" + description + "</desc><amnt>" + amount
        + "</amnt><amntTp>D</amntTp></trLine>"
          "<trLine><nr>2</nr><accID>8000</accID><docRef>F"
        + number + "</docRef><effDate>2023-03-04</effDate><desc>Omzet</desc><amnt>" + amount
        + "</amnt><amntTp>C</amntTp></trLine></transaction>\n";
}

// An XAF 3.2 file as accounting packages write them: transaction numbers
// counted per journal (1 and 2 in journals V and I, 3 in V only), long
// numbers that share their first 10 characters and a zero line without a side.
std::string packageFile()
{
    std::string journals = "<journal><jrnID>V</jrnID><desc>Verkoop</desc><jrnTp>S</jrnTp>\n";
    journals += packageTransaction("1", "100.00", "Factuur 1") + packageTransaction("2", "20.00", "Factuur 2")
        + packageTransaction("3", "30.00", "Factuur 3");
    journals += "</journal>\n<journal><jrnID>I</jrnID><desc>Inkoop</desc><jrnTp>P</jrnTp>\n";
    journals += packageTransaction("1", "11.00", "Inkoop 1") + packageTransaction("2", "12.00", "Inkoop 2");
    // The zero line has no side.
    journals += R"(<transaction><nr>4</nr><desc>Correctie</desc><periodNumber>3</periodNumber><trDt>2023-03-05</trDt>
<trLine><nr>1</nr><accID>1300</accID><docRef>C4</docRef><effDate>2023-03-05</effDate><desc>Nul</desc>
<amnt>0.00</amnt></trLine>
<trLine><nr>2</nr><accID>4999</accID><docRef>C4</docRef><effDate>2023-03-05</effDate><desc>Onbekende rekening</desc>
<amnt>5.00</amnt><amntTp>D</amntTp></trLine>
<trLine><nr>3</nr><accID>8000</accID><docRef>C4</docRef><effDate>2023-03-05</effDate><desc>Tegen</desc>
<amnt>5.00</amnt><amntTp>C</amntTp></trLine></transaction>
)";
    journals += "</journal>\n<journal><jrnID>M</jrnID><desc>Memoriaal</desc><jrnTp>G</jrnTp>\n";
    journals += packageTransaction("MEM-2023-0001", "1.00", "Memo een")
        + packageTransaction("MEM-2023-0002", "2.00", "Memo twee")
        + packageTransaction("MEM-2023-0003", "3.00", std::string(40, 'o'));
    journals += "</journal>\n";
    // Account 4999, used by transaction 4, is not in this list, so the import holds one line on an
    // account that the file does not describe.
    return tallyrin::testing::smallXaf32({ "1300|Debiteuren|B", "8000|Omzet|P" },
        "<linesCount>19</linesCount><totalDebit>184.00</totalDebit><totalCredit>184.00</totalCredit>\n" + journals);
}

class PackageShapes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ErrorModule::ResetERROR();
        const std::string file = m_source.writeInput("pakket.xaf", packageFile());
        const Status read = m_source.read({ file }, "30");
        ASSERT_TRUE(read.ok()) << read.error().message;
        // There are nine pairs of journal and number but only seven numbers, as 1 and 2 occur in
        // both V and I. Without that overlap the FEC tests would have nothing to tell apart. A
        // failed ASSERT here keeps the test body from running.
        ASSERT_EQ(m_source.rows("SELECT count(*), count(DISTINCT jrnID || '/' || Trnr), count(DISTINCT Trnr) FROM "
                                "Transactieregels"),
            (std::vector<std::string> { "19|9|7" }));
        // coalesce turns NULL into a word, so a side stored as an empty text would fail this
        // check.
        ASSERT_EQ(m_source.rows("SELECT coalesce(amntTp, 'NULL') FROM Transactieregels WHERE \"desc\" = 'Nul'"),
            (std::vector<std::string> { "NULL" }));
        m_engine.fDatabase = m_source.database();
    }

    // The rows of the value-warning block the last write added, but for the
    // columns the format has no field for.
    std::vector<std::string> warnings() const
    {
        // The rows keep their order, which the tests compare too.
        std::vector<std::string> out;
        for (const std::string& row : m_engine.errorRows) {
            if ((row.starts_with("Tabel / sleutel / kolom") || row.starts_with("En nog"))
                && !row.ends_with("; niet geschreven"))
                out.push_back(row);
        }
        return out;
    }

    // Declared before the engine and so destroyed after it: the engine never outlives the import
    // whose database it was given.
    FinancialImport m_source;
    ROZazude m_engine;
};

// A FEC amount ("1234,56", "-0,50") in cents, read the same under every locale;
// nothing for any other text.
std::optional<std::int64_t> cents(std::string_view amount)
{
    // The sign is set aside and applied at the end, because the whole part of "-0,50" is 0 and
    // cannot carry it: -1 * (0 * 100 + 50) gives -50.
    const bool negative = amount.starts_with('-');
    if (negative)
        amount.remove_prefix(1);
    // At least one character must precede the comma and exactly two must follow. In "1234,56" the
    // comma is at 4 and the size is 7, so 7 - 4 = 3 passes; "12,5" gives 2 and ",50" has its comma
    // at 0, so both yield nothing.
    const std::size_t comma = amount.find(',');
    if (comma == std::string_view::npos || comma == 0 || amount.size() - comma != 3)
        return std::nullopt;
    std::int64_t whole = 0;
    std::int64_t fraction = 0;
    const char* const end = amount.data() + amount.size();
    // from_chars ignores the locale and stops at the first character it cannot use. Comparing that
    // place with the expected end rejects leftovers such as the "a" in "1,2a".
    if (std::from_chars(amount.data(), amount.data() + comma, whole).ptr != amount.data() + comma
        || std::from_chars(amount.data() + comma + 1, end, fraction).ptr != end)
        return std::nullopt;
    return (negative ? -1 : 1) * (whole * 100 + fraction);
}

TEST(FecAmounts, ReadAsCentsUnderEveryLocale)
{
    const tallyrin::testing::DutchNumbers dutch;
    EXPECT_EQ(cents("1234,56"), 123456);
    EXPECT_EQ(cents("-0,50"), -50);
    EXPECT_EQ(cents("0,00"), 0);
    for (const char* other : { "12.50", "12,5", ",50", "1,2a", "" })
        EXPECT_EQ(cents(other), std::nullopt) << other;
}

TEST_F(PackageShapes, FecNamesEachEntryOnceAndWritesEverySideAsDOrC)
{
    m_engine.fAuditfileOUT = m_source.dir().path() / "pakket.FEC";
    JobContext job;
    const Status written = exports::WriteFECflat(m_engine, job);
    ASSERT_TRUE(written.ok()) << written.error().message;
    const std::vector<std::string> lines
        = tallyrin::testing::crlfLines(tallyrin::testing::readFile(m_engine.fAuditfileOUT.string()));
    // One heading line and the 19 imported lines, which is why the loop below starts at 1.
    ASSERT_EQ(lines.size(), 20u);
    std::map<std::string, std::set<std::string>> journalsOfNumber;
    std::map<std::string, std::int64_t> balance; // in cents
    std::vector<std::string> numbers;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> f;
        std::size_t start = 0;
        // The loop takes the fields that end in a bar; the text after the last bar is added
        // separately, even when empty. A line ending in "||" thus keeps its last field, and 17
        // bars give 18 fields.
        for (std::size_t bar; (bar = lines[i].find('|', start)) != std::string::npos; start = bar + 1)
            f.push_back(lines[i].substr(start, bar - start));
        f.push_back(lines[i].substr(start));
        ASSERT_EQ(f.size(), 18u) << lines[i];
        EXPECT_TRUE(f[12] == "D" || f[12] == "C") << lines[i];
        // The balance alone would not reveal two entries under one number, since balanced entries
        // also add up to 0 together. The set of journals per number catches that.
        journalsOfNumber[f[2]].insert(f[0]);
        const std::optional<std::int64_t> amount = cents(f[11]);
        ASSERT_TRUE(amount.has_value()) << lines[i];
        balance[f[2]] += (f[12] == "D" ? 1 : -1) * *amount;
        // A vector keeps the numbers in the order of the file, which the sorted maps lose.
        if (std::find(numbers.begin(), numbers.end(), f[2]) == numbers.end())
            numbers.push_back(f[2]);
    }
    // Each number belongs to one journal, and each entry balances on its own.
    EXPECT_EQ(numbers,
        (std::vector<std::string> {
            "V-1", "V-2", "3", "I-1", "I-2", "4", "MEM-2023-0001", "MEM-2023-0002", "MEM-2023-0003" }));
    for (const auto& [number, journals] : journalsOfNumber)
        EXPECT_EQ(journals.size(), 1u) << number;
    for (const auto& [number, sum] : balance)
        EXPECT_EQ(sum, 0) << number;
    // The zero line without a side is credit by the amount rule.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                  "I|Inkoop|4|20230305|1300|Debiteuren|||C4|20230305|Nul|0,00|C|||20230305||"),
        lines.end());
    // Numbers 1 and 2 in two journals each make four renamed transactions. Numbers 3 and 4 and the
    // memo numbers belong to one journal, keep their form and give no row.
    EXPECT_EQ(warnings(),
        (std::vector<std::string> {
            "Tabel / sleutel / kolom : Transactieregels / 4 transacties / Trnr  --->  \"2 nummers\": een nummer van "
            "meer dan een dagboek; als EcritureNum met het dagboek ervoor geschreven (\"-\" ertussen)",
            "Tabel / sleutel / kolom : Transactieregels / 1 regels / amntTp  --->  \"\": geen D of C; als credit "
            "gelezen en als Sens C geschreven (D bij een negatief bedrag)",
            // Every renaming, in a block of its own.
            "Tabel / sleutel / kolom : Transactieregels / I / Trnr  --->  \"1\" als \"I-1\"",
            "Tabel / sleutel / kolom : Transactieregels / V / Trnr  --->  \"1\" als \"V-1\"",
            "Tabel / sleutel / kolom : Transactieregels / I / Trnr  --->  \"2\" als \"I-2\"",
            "Tabel / sleutel / kolom : Transactieregels / V / Trnr  --->  \"2\" als \"V-2\"" }));
}

TEST_F(PackageShapes, FecNumbersWithTheJournalDoNotTakeAnotherEntrysNumber)
{
    // "V-1" is already the number of an entry of its own: the journal is
    // joined with the next separator that makes no such number.
    auto db = tallyrin::testing::openWritable(m_source.database());
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec("UPDATE Transactieregels SET Trnr = 'V-1' WHERE Trnr = '3'").ok());
    db->close();
    m_engine.fAuditfileOUT = m_source.dir().path() / "pakket.FEC";
    JobContext job;
    ASSERT_TRUE(exports::WriteFECflat(m_engine, job).ok());
    const std::string text = tallyrin::testing::readFile(m_engine.fAuditfileOUT.string());
    // The bars make each match a whole field. I/1, I/2 and V/2 take the slash as well, although
    // only V-1 would clash.
    for (const char* number : { "|V/1|", "|I/1|", "|V/2|", "|I/2|", "|V-1|" })
        EXPECT_NE(text.find(number), std::string::npos) << number;
}

TEST_F(PackageShapes, FlatFileKeepsEveryLineAndTransactionAndNamesWhatItCuts)
{
    m_engine.fAuditfileOUT = m_source.dir().path() / "pakket.adf";
    JobContext job;
    const Status written = exports::WriteADF(m_engine, job);
    ASSERT_TRUE(written.ok()) << written.error().message;

    // The file is judged by what its reader makes of it, in a database of its own, so the counts
    // cannot come from the source.
    const std::filesystem::path readDatabase = m_source.dir().path() / "terug.sqlite";
    const Status read = tallyrin::testing::readFlatFile(m_engine.fAuditfileOUT, readDatabase);
    ASSERT_TRUE(read.ok()) << read.error().message;
    auto db = sqlite::Database::openReadOnly(readDatabase.string());
    ASSERT_TRUE(db);
    // The 19 lines and 9 transactions of SetUp must come back. Cut to their first 10 characters,
    // the three memo numbers would all be "MEM-2023-0" and the second count would drop to 7.
    auto counts = db->prepare("SELECT count(*), count(DISTINCT jrnID || '/' || Trnr), "
                              "sum(CASE WHEN accID = '4999' THEN 1 ELSE 0 END) FROM Transactieregels");
    ASSERT_TRUE(counts);
    ASSERT_TRUE(counts->step());
    EXPECT_EQ(counts->int64(0), 19);
    EXPECT_EQ(counts->int64(1), 9);
    EXPECT_EQ(counts->int64(2), 1);
    auto numbers = db->prepare("SELECT DISTINCT Trnr FROM Transactieregels WHERE jrnID = 'M' ORDER BY rowid");
    ASSERT_TRUE(numbers);
    std::vector<std::string> memo;
    while (numbers->step())
        memo.push_back(numbers->text(0));
    EXPECT_EQ(memo, (std::vector<std::string> { "-2023-0001", "-2023-0002", "-2023-0003" }));

    const std::vector<std::string> reported = warnings();
    // Forming begin() + 3 below needs at least three rows.
    ASSERT_GE(reported.size(), 3u);
    const std::string last10 = "langer dan het veld van 10 tekens; als de laatste 10 tekens geschreven, \"";
    EXPECT_EQ(std::vector<std::string>(reported.begin(), reported.begin() + 3),
        (std::vector<std::string> { "Tabel / sleutel / kolom : Transactieregels / M / Trnr  --->  \"MEM-2023-0001\": "
                + last10 + "-2023-0001\", omdat afgekort een ander nummer van het dagboek gelijk zou zijn",
            "Tabel / sleutel / kolom : Transactieregels / M / Trnr  --->  \"MEM-2023-0002\": " + last10
                + "-2023-0002\", omdat afgekort een ander nummer van het dagboek gelijk zou zijn",
            "Tabel / sleutel / kolom : Transactieregels / M / Trnr  --->  \"MEM-2023-0003\": " + last10
                + "-2023-0003\", omdat afgekort een ander nummer van het dagboek gelijk zou zijn" }));
    // The description of 40 characters, on its two lines.
    const std::string cut = "Tabel / sleutel / kolom : Transactieregels / M MEM-2023-0003, regel ";
    const std::string description
        = " / desc  --->  \"" + std::string(40, 'o') + "\": langer dan het veld van 30 tekens; afgekort geschreven";
    EXPECT_NE(std::find(reported.begin(), reported.end(), cut + "18" + description), reported.end());
    EXPECT_EQ(std::count_if(reported.begin(), reported.end(),
                  [](const std::string& row) { return row.find(" / desc  --->  ") != std::string::npos; }),
        1);
}

} // namespace
