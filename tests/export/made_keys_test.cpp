// Keys the writers make, for transaction numbers that several journals use
// and for lines without a number: checked against every stored key and every
// key made before, and each renaming named in the report.

#include "core/error_report.h"
#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "export/fec_flat_writer.h"
#include "export/flat_writer.h"
#include "export/xaf2_writer.h"
#include "support/financial_import.h"
#include "support/run_command.h"
#include "support/writable_database.h"
#include "support/writer_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace tallyrin;
using tallyrin::testing::FinancialImport;
namespace fs = std::filesystem;

namespace {

using Rows = std::vector<std::string>;

// A transaction of two lines of `amount`, on 1300 and 8000.
std::string collidingTransaction(const std::string& number, const std::string& amount)
{
    // Both lines carry the same amount, one D and one C, so the transaction balances and its
    // amounts add up to twice `amount`. The tests use that sum to recognize a transaction after
    // its number has changed.
    return "<transaction><nr>" + number + "</nr><desc>Boeking " + number
        + "</desc><periodNumber>3</periodNumber><trDt>2023-03-04</trDt><trLine><nr>1</nr><accID>1300</accID>"
          "<docRef>F1</docRef><effDate>2023-03-04</effDate><desc>Regel</desc><amnt>"
        + amount
        + "</amnt><amntTp>D</amntTp></trLine><trLine><nr>2</nr><accID>8000</accID><docRef>F1</docRef>"
          "<effDate>2023-03-04</effDate><desc>Tegen</desc><amnt>"
        + amount + "</amnt><amntTp>C</amntTp></trLine></transaction>\n";
}

std::string collidingJournal(const std::string& id, const std::vector<std::string>& numbers)
{
    std::string text = "<journal><jrnID>" + id + "</jrnID><desc>Dagboek " + id + "</desc><jrnTp>G</jrnTp>\n";
    // Amounts count up from 1.00 in the order of the numbers and start again for each journal. The
    // eighth number of journal C, A-1-2, therefore has lines of 8.00 and is recognized by a total
    // of 16.00.
    int amount = 1;
    for (const std::string& number : numbers)
        text += collidingTransaction(number, std::to_string(amount++) + ".00");
    return text + "</journal>\n";
}

// T/1 in journals IK and M, which journal X holds as IK-T/1 and IK-T/1-2
// already; 1 in journals A and B, and journal C holds 1 with A and every
// separator, and A-1-2.
std::string collidingFile()
{
    const std::string journals = collidingJournal("IK", { "T/1" }) + collidingJournal("M", { "T/1" })
        + collidingJournal("X", { "IK-T/1", "IK-T/1-2" }) + collidingJournal("A", { "1" })
        + collidingJournal("B", { "1" })
        + collidingJournal("C", { "A-1", "A/1", "A_1", "A.1", "A:1", "A#1", "A~1", "A-1-2" })
        + collidingJournal("Z", { "*000001*", "" });
    // The totals follow from the journals above: 16 transactions of two lines make 32 lines, and
    // the debits are 1 + 1 + 3 + 1 + 1 + 36 + 3 = 46. A number added to a journal changes them as
    // well.
    return tallyrin::testing::smallXaf32({ "1300|Debiteuren|B", "8000|Omzet|P" },
        "<linesCount>32</linesCount><totalDebit>46.00</totalDebit><totalCredit>46.00</totalCredit>\n" + journals);
}

// The report rows of the renaming block.
Rows renamingRows(const Rows& report)
{
    Rows out;
    for (const std::string& row : report) {
        // The quotes around als separate a renaming from the summary row of its block. That row
        // starts the same way and may hold an example such as (1 als A-1-3), but without quotes
        // next to als.
        if (row.starts_with("Tabel / sleutel / kolom") && row.find("\" als \"") != std::string::npos)
            out.push_back(row);
    }
    return out;
}

// For T/1 in IK, both IK-T/1 and IK-T/1-2 are stored in journal X, so counting goes on to
// IK-T/1-3. For 1 in A, journal C holds A-1 and A-1-2, which leaves A-1-3. M-T/1 and B-1 are free
// and need no counter. The tests pick these rows by index to put them in the order of each report,
// so the order here has to stay.
const Rows kRenamed = {
    "Tabel / sleutel / kolom : Transactieregels / IK / Trnr  --->  \"T/1\" als \"IK-T/1-3\"",
    "Tabel / sleutel / kolom : Transactieregels / M / Trnr  --->  \"T/1\" als \"M-T/1\"",
    "Tabel / sleutel / kolom : Transactieregels / A / Trnr  --->  \"1\" als \"A-1-3\"",
    "Tabel / sleutel / kolom : Transactieregels / B / Trnr  --->  \"1\" als \"B-1\"",
};

class CollidingKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The report is state of ErrorModule itself, shared between tests, and has to be emptied
        // before each one.
        ErrorModule::ResetERROR();
        const Status read = m_source.read({ m_source.writeInput("botsend.xaf", collidingFile()) }, "30");
        ASSERT_TRUE(read.ok()) << read.error().message;
        // The 16 pairs include the transaction of journal Z with an empty number. That number has
        // to be stored as text: a NULL would make the joined key NULL, which count(DISTINCT)
        // skips, and leave 15.
        ASSERT_EQ(m_source.rows("SELECT count(*), count(DISTINCT jrnID || '/' || Trnr) FROM Transactieregels"),
            Rows { "32|16" });
        m_engine.fDatabase = m_source.database();
    }

    FinancialImport m_source;
    ROZazude m_engine;
};

TEST_F(CollidingKeys, Xaf2MakesNoKeyThatIsStoredOrMadeAndNamesEachOne)
{
    m_engine.fAuditfileOUT = m_source.dir().path() / "botsend.xaf";
    JobContext job;
    const Status written = exports::WriteXAF2(m_engine, job);
    ASSERT_TRUE(written.ok()) << written.error().message;
    // The schema's transactionKey holds: no id twice.
    const auto verdict = tallyrin::testing::runCommand("xmllint --noout --schema "
        + tallyrin::testing::shellQuote(std::string(TALLYRIN_FIXTURES_DIR) + "/schemas/clair2-auditfile.xsd") + " "
        + tallyrin::testing::shellQuote(m_engine.fAuditfileOUT.string()));
    EXPECT_EQ(verdict.exitCode, 0) << verdict.output;

    FinancialImport again;
    const Status readBack = again.read({ m_engine.fAuditfileOUT.string() }, "20");
    ASSERT_TRUE(readBack.ok()) << readBack.error().message;
    const std::string transactions
        = "SELECT jrnID, Trnr, count(*), printf('%.2f', total(amnt)) FROM Transactieregels GROUP BY 1, 2 ORDER BY 1, 2";
    // The totals show which transaction got which key: A-1-3 has 2.00 from journal A, while A-1-2
    // keeps its 16.00 in C. There are 17 rows for 16 transactions, because the two unnumbered
    // lines of Z become *000002* and *000003*; *000001* is stored already. Keys sort by character
    // code, which puts # before -, then ., /, :, _ and ~.
    EXPECT_EQ(again.rows(transactions),
        (Rows { "A|A-1-3|2|2.00", "B|B-1|2|2.00", "C|A#1|2|12.00", "C|A-1|2|2.00", "C|A-1-2|2|16.00", "C|A.1|2|8.00",
            "C|A/1|2|4.00", "C|A:1|2|10.00", "C|A_1|2|6.00", "C|A~1|2|14.00", "IK|IK-T/1-3|2|2.00", "M|M-T/1|2|2.00",
            "X|IK-T/1|2|2.00", "X|IK-T/1-2|2|4.00",
            // Each line without a number is a transaction of its own, under a key no line holds.
            "Z|*000001*|2|2.00", "Z|*000002*|1|2.00", "Z|*000003*|1|2.00" }));

    const Rows report(m_engine.errorRows.begin(), m_engine.errorRows.end());
    // The summary counts renamed transactions, four here, and takes its example from the first
    // renaming in the journals' order, that of journal A.
    EXPECT_NE(std::find(report.begin(), report.end(),
                  "Tabel / sleutel / kolom : Transactieregels /  / Trnr  --->  \"4 transacties\": nummer in meer dan "
                  "een dagboek; XAF 2.0 vraagt unieke transactienummers, met het dagboek ervoor geschreven (1 als "
                  "A-1-3)"),
        report.end())
        << ::testing::PrintToString(report);
    Rows expected = { kRenamed[2], kRenamed[3], kRenamed[0], kRenamed[1] }; // in the journals' order
    EXPECT_EQ(renamingRows(report), expected);
    // The four are the renamings of T/1 and 1 only. The two keys made for the unnumbered lines of
    // Z are not in this count.
    EXPECT_NE(std::find(report.begin(), report.end(),
                  std::string(ErrorModule::rows::kErrorCode) + "0" + std::string(ErrorModule::rows::kErrorArrow)
                      + "Waarschuwing: 4 sleutels hernoemd; transactienummers van meer dan een dagboek, met het "
                        "dagboek ervoor geschreven"),
        report.end());
}

TEST_F(CollidingKeys, FecWhenEverySeparatorIsTakenCountsOnAndNamesEachOne)
{
    m_engine.fAuditfileOUT = m_source.dir().path() / "botsend.FEC";
    JobContext job;
    const Status written = exports::WriteFECflat(m_engine, job);
    ASSERT_TRUE(written.ok()) << written.error().message;
    const Rows lines = tallyrin::testing::crlfLines(tallyrin::testing::readFile(m_engine.fAuditfileOUT.string()));
    // One line more than the 32 transaction lines; the loop below starts at 1 to skip the first.
    ASSERT_EQ(lines.size(), 33u);
    std::map<std::string, std::set<std::string>> journalsOfNumber;
    std::map<std::string, int> linesOfNumber;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t first = lines[i].find('|');
        const std::size_t second = lines[i].find('|', first + 1);
        const std::size_t third = lines[i].find('|', second + 1);
        // The journal is the field before the first bar and the number the one between the second
        // and third. This plain split works because no journal id or number in the fixture
        // contains a bar.
        const std::string number = lines[i].substr(second + 1, third - second - 1);
        journalsOfNumber[number].insert(lines[i].substr(0, first));
        ++linesOfNumber[number];
    }
    // Every entry keeps its two lines under a number of its own.
    EXPECT_EQ(linesOfNumber.size(), 16u);
    for (const auto& [number, journals] : journalsOfNumber) {
        EXPECT_EQ(journals.size(), 1u) << number;
        EXPECT_EQ(linesOfNumber[number], 2) << number;
    }
    // Looking up a missing number adds it to the map with a count of 0, which fails the
    // comparison. It also makes the map grow, so the check on its size has to come before this
    // loop.
    for (const char* number : { "IK-T/1-3", "M-T/1", "A-1-3", "B-1", "IK-T/1", "IK-T/1-2", "A-1", "A-1-2" })
        EXPECT_EQ(linesOfNumber[number], 2) << number;

    const Rows report(m_engine.errorRows.begin(), m_engine.errorRows.end());
    // The summary counts in two ways: four transactions were renamed, but they shared only two
    // numbers, T/1 and 1.
    EXPECT_NE(std::find(report.begin(), report.end(),
                  "Tabel / sleutel / kolom : Transactieregels / 4 transacties / Trnr  --->  \"2 nummers\": een nummer "
                  "van meer dan een dagboek; als EcritureNum met het dagboek ervoor geschreven (\"-\" ertussen, en "
                  "\"-2\" en verder waar elk scheidingsteken een nummer van een andere boeking zou geven)"),
        report.end())
        << ::testing::PrintToString(report);
    // In number order, then journal.
    EXPECT_EQ(renamingRows(report), (Rows { kRenamed[2], kRenamed[3], kRenamed[0], kRenamed[1] }));
}

// Of more renamings than a report block holds in memory, the pairs go to a
// file in the run's temporary folder as they are read: the block holds one
// row for them, the report reads every pair back in its place, and a new
// report removes the file. 700 numbers in journals K and V: 1,400 renamings.
TEST(ManyRenamings, ArePairedInAFileOfTheRunThatTheReportReadsBack)
{
    std::vector<std::string> numbers;
    for (int i = 1; i <= 700; ++i)
        numbers.push_back("R" + std::to_string(i));
    FinancialImport source;
    // Two journals of 700 transactions with two lines each make the 2800 lines. Each number occurs
    // in both journals, so the transactions of K and V are both renamed.
    const std::string file = tallyrin::testing::smallXaf32({ "1300|Debiteuren|B", "8000|Omzet|P" },
        "<linesCount>2800</linesCount><totalDebit>0</totalDebit><totalCredit>0</totalCredit>\n"
            + collidingJournal("K", numbers) + collidingJournal("V", numbers));
    ASSERT_TRUE(source.read({ source.writeInput("veel.xaf", file) }, "30").ok());
    const struct {
        const char* name;
        Status (*write)(ROZazude&, JobContext&);
    } writers[] = { { "veel.xaf", exports::WriteXAF2 }, { "veel.FEC", exports::WriteFECflat } };
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.name);
        // Each writer starts with an empty report, so the spilled row found below belongs to its
        // own run.
        ErrorModule::ResetERROR();
        ROZazude engine;
        engine.fDatabase = source.database();
        engine.fAuditfileOUT = source.dir().path() / writer.name;
        JobContext job;
        const Status written = writer.write(engine, job);
        ASSERT_TRUE(written.ok()) << written.error().message;
        // The pairs must not be in the rows in memory; they appear only once withSpilledRows has
        // read the file.
        EXPECT_TRUE(renamingRows(engine.errorRows).empty());
        const auto spilled = std::find_if(engine.errorRows.begin(), engine.errorRows.end(),
            [](const std::string& row) { return row.starts_with("\x1E"); });
        // Has to stop the test here, since the next line reads through the iterator.
        ASSERT_NE(spilled, engine.errorRows.end());
        // The path is what follows the first colon of the row, so a colon inside the path itself
        // would be kept.
        const fs::path pairsFile = spilled->substr(spilled->find(':') + 1);
        // In the run's folder beside the working database, not the output's.
        EXPECT_EQ(pairsFile.parent_path().parent_path(), fs::path(source.database()).parent_path());
        EXPECT_TRUE(pairsFile.parent_path().filename().string().starts_with("tmp-"));

        const Rows pairs = renamingRows(ErrorModule::withSpilledRows(engine.errorRows));
        ASSERT_EQ(pairs.size(), 1400u);
        // As many different rows as rows: no pair was written or read back twice.
        EXPECT_EQ(std::set<std::string>(pairs.begin(), pairs.end()).size(), 1400u);
        // R700 is the last number of each journal, so finding it shows that the end of each
        // journal's pairs reached the file too.
        for (const std::string journal : { "K", "V" })
            EXPECT_NE(std::find(pairs.begin(), pairs.end(),
                          "Tabel / sleutel / kolom : Transactieregels / " + journal + " / Trnr  --->  \"R700\" als \""
                              + journal + "-R700\""),
                pairs.end());
        EXPECT_NE(std::find(engine.errorRows.begin(), engine.errorRows.end(),
                      std::string(ErrorModule::rows::kErrorCode) + "0" + std::string(ErrorModule::rows::kErrorArrow)
                          + "Waarschuwing: 1400 sleutels hernoemd; "
                          + (writer.write == exports::WriteXAF2
                                  ? "transactienummers van meer dan een dagboek, met het dagboek ervoor geschreven"
                                  : "nummers van meer dan een dagboek, als EcritureNum met het dagboek ervoor "
                                    "geschreven")),
            engine.errorRows.end());

        // The block is handed to the shared report, which has to give the same pairs in the same
        // order. This comes before ResetERROR, because that call removes the file they are read
        // from.
        ErrorModule::AddERRORblock(engine.errorRows);
        EXPECT_EQ(renamingRows(ErrorModule::sErrorData()), pairs);
        ErrorModule::ResetERROR();
        EXPECT_FALSE(fs::exists(pairsFile));
    }
}

// The flat file's field holds 10 characters of a transaction number: a longer
// one is written cut where no other number of its journal reads the same,
// else as its last 10 characters, else as a made number that no number of its
// journal holds; each is named, those of more than a thousand in the run's file.
TEST(FlatNumbers, AreWrittenAsNoOtherNumberOfTheirJournalAndEachIsNamed)
{
    // These numbers share their first ten characters, LANGENUMME, so none can be written cut.
    // Their last ten hold the whole counter and differ: GENUMMER-1 for the first, UMMER-1100 for
    // the last.
    std::vector<std::string> many;
    for (int i = 1; i <= 1100; ++i)
        many.push_back("LANGENUMMER-" + std::to_string(i));
    FinancialImport source;
    // Journals K, L, M and N have 7, 1, 2 and 1100 transactions, 1110 together, which gives the
    // 2220 lines.
    const std::string file = tallyrin::testing::smallXaf32({ "1300|Debiteuren|B", "8000|Omzet|P" },
        "<linesCount>2220</linesCount><totalDebit>0</totalDebit><totalCredit>0</totalCredit>\n"
            + collidingJournal("K",
                { "ABCDEFGHIJKL", "ABCDEFGHIJ", "PREFIXABCD1-0123456789", "PREFIXABCD2-0123456789", "*000001*", "12 34",
                    "12Y34" })
            + collidingJournal("L", { "ABCDEFGHIJKL" }) + collidingJournal("M", { "56 78", "56Y78" })
            + collidingJournal("N", many));
    ASSERT_TRUE(source.read({ source.writeInput("lang.xaf", file) }, "30").ok());
    {
        // A number with a line end reads as "12 34" in the field, which another number holds.
        auto db = tallyrin::testing::openWritable(source.database());
        ASSERT_TRUE(db);
        // The update reaches both lines of the transaction, as they share the number 12Y34, so the
        // transaction stays whole under its changed number.
        ASSERT_TRUE(db->exec("UPDATE Transactieregels SET Trnr = '12' || char(10) || '34' WHERE Trnr = '12Y34'").ok());
        // The same in a journal without a number longer than the field.
        ASSERT_TRUE(db->exec("UPDATE Transactieregels SET Trnr = '56' || char(13) || '78' WHERE Trnr = '56Y78'").ok());
    }
    ErrorModule::ResetERROR();
    ROZazude engine;
    engine.fDatabase = source.database();
    engine.fAuditfileOUT = source.dir().path() / "lang.adf";
    JobContext job;
    const Status written = exports::WriteADF(engine, job);
    ASSERT_TRUE(written.ok()) << written.error().message;

    const std::filesystem::path readDatabase = source.dir().path() / "terug.sqlite";
    const Status read = tallyrin::testing::readFlatFile(engine.fAuditfileOUT, readDatabase);
    ASSERT_TRUE(read.ok()) << read.error().message;
    auto db = sqlite::Database::openReadOnly(readDatabase.string());
    ASSERT_TRUE(db);
    Rows transactions;
    auto grouped = db->prepare("SELECT jrnID || '|' || Trnr || '|' || count(*) || '|' || printf('%.2f', total(amnt)) "
                               "FROM Transactieregels WHERE jrnID <> 'N' GROUP BY jrnID, Trnr ORDER BY jrnID, Trnr");
    ASSERT_TRUE(grouped);
    while (grouped->step())
        transactions.push_back(grouped->text(0));
    // In K, ABCDEFGHIJKL (2.00) cannot be cut because ABCDEFGHIJ is stored there, so it takes its
    // last ten characters; in L the same number is cut, as nothing there clashes. The two PREFIX
    // numbers agree in both their first and last ten characters and get made numbers. *000001* is
    // stored in K, and *000002* goes to the number with the line end, so they become *000003* and
    // *000004*. M starts its own count at *000001*.
    EXPECT_EQ(transactions,
        (Rows { "K|*000001*|2|10.00", "K|*000002*|2|14.00", "K|*000003*|2|6.00", "K|*000004*|2|8.00", "K|12 34|2|12.00",
            "K|ABCDEFGHIJ|2|4.00", "K|CDEFGHIJKL|2|2.00", "L|ABCDEFGHIJ|2|2.00", "M|*000001*|2|4.00",
            "M|56 78|2|2.00" }));
    // Journal N is checked by counts: 1100 different numbers over 2200 lines mean that no two
    // transactions were merged and none was lost.
    auto numbers = db->prepare("SELECT count(*), count(DISTINCT Trnr) FROM Transactieregels WHERE jrnID = 'N'");
    ASSERT_TRUE(numbers);
    ASSERT_TRUE(numbers->step());
    EXPECT_EQ(numbers->int64(0), 2200);
    EXPECT_EQ(numbers->int64(1), 1100);

    EXPECT_TRUE(renamingRows(engine.errorRows).empty());
    const Rows pairs = renamingRows(ErrorModule::withSpilledRows(engine.errorRows));
    // The 1100 of journal N, four of K (the number with the line end, ABCDEFGHIJKL and the two
    // PREFIX ones), one of L and one of M.
    ASSERT_EQ(pairs.size(), 1106u);
    const std::string head = "Tabel / sleutel / kolom : Transactieregels / ";
    // These are rows 1 to 5; row 0 is checked separately by its ending. The number in M holds a
    // carriage return between 56 and 78, which the report row leaves out, hence "5678".
    EXPECT_EQ(Rows(pairs.begin() + 1, pairs.begin() + 6),
        (Rows { head + "K / Trnr  --->  \"ABCDEFGHIJKL\" als \"CDEFGHIJKL\"",
            head + "K / Trnr  --->  \"PREFIXABCD1-0123456789\" als \"*000003*\"",
            head + "K / Trnr  --->  \"PREFIXABCD2-0123456789\" als \"*000004*\"",
            head + "L / Trnr  --->  \"ABCDEFGHIJKL\" als \"ABCDEFGHIJ\"",
            head + "M / Trnr  --->  \"5678\" als \"*000001*\"" }));
    EXPECT_TRUE(pairs[0].ends_with("\" als \"*000002*\"")) << pairs[0];
    for (const char* pair : { "\"LANGENUMMER-1\" als \"GENUMMER-1\"", "\"LANGENUMMER-1100\" als \"UMMER-1100\"" })
        EXPECT_NE(std::find(pairs.begin(), pairs.end(), head + "N / Trnr  --->  " + pair), pairs.end()) << pair;
    EXPECT_NE(std::find(engine.errorRows.begin(), engine.errorRows.end(),
                  std::string(ErrorModule::rows::kErrorCode) + "0" + std::string(ErrorModule::rows::kErrorArrow)
                      + "Waarschuwing: 1106 sleutels hernoemd; transactienummers langer dan het veld van 10 tekens"),
        engine.errorRows.end());
}

// A row that a stored value makes look like a spilled one is text: no file is read.
TEST(ManyRenamings, OnlyTheFilesOfTheReportAreReadBack)
{
    ErrorModule::ResetERROR();
    const Rows rows { "\x1E"
                      "spilled:/etc/hostname" };
    // The row has the form of a spilled one and names a file that commonly exists on Linux, so
    // reading it would change the result. After the reset the report has no files of its own, and
    // the rows have to come back unchanged.
    EXPECT_EQ(ErrorModule::withSpilledRows(rows), rows);
}

} // namespace
