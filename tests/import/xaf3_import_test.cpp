// The XAF 3.2 sample file read into a working database, compared table by
// table with the rows worked out by hand, at several chunk sizes so that
// accented letters, tags and texts fall across chunk borders.

#include "support/financial_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// This file's names, apart from those of the files built with it.
namespace xaf3_import_test {

using namespace tallyrin;
using tallyrin::testing::FinancialImport;
using tallyrin::testing::ReadMode;
using tallyrin::testing::TableCase;

namespace {

// The list is built at the first call and then shared by the runs for all read modes. It is
// constant, so one run cannot change what the next one expects.
const std::vector<TableCase>& sampleTables()
{
    // Some details are easy to lose when a row is edited. The opening balance has period 00 in
    // Transacties but 0 in its lines. An ordinary line has empty texts where its transaction has
    // no value (T3), while the opening balance's lines have NULL for source and user. Opening
    // lines keep their sign, as -150.0 on C does, but negative ordinary lines are stored positive
    // with N as original sign. The small d of a line of T1 stays small.
    static const std::vector<TableCase> cases = {
        { "header and company",
            "SELECT ADFtype, sourceFileName, fiscalYear, startDate, endDate, curCode, dateCreated, softwareDesc, "
            "softwareVersion, companyIdent, companyName, taxRegistrationCountry, taxRegIdent FROM Algemeen",
            { "3.2|sample.xaf|2023|2023-01-01|2023-12-31|EUR|2024-02-01|Boekhoudpakket|7.1|12345678|"
              "Café De Gouden Leeuw B.V.|NL|NL001234567B01" } },
        { "company and relation addresses; a relation's country as code",
            "SELECT custSupID, ADRESsoort, ADRESstatus, streetname, number, city, postalCode, country, companyIdent, "
            "fiscalYear FROM Adressen ORDER BY rowid",
            { "****|S|C|Stationsplein|12|Utrecht|3511 CE|Nederland|12345678|NULL",
                "****|P|C|Postbus|100|Utrecht|NULL|NULL|12345678|NULL",
                "D100|S|C|Hauptstraße|5|Köln|NULL|DE|12345678|2023",
                "C200|P|C|Postbus|7|Zwolle|NULL|NL|12345678|2023" } },
        { "relations: type B when missing, a repeated id refused",
            "SELECT custSupID, CUSTstatus, custSupName, eMail, custSupTp, companyIdent, fiscalYear FROM Relaties "
            "ORDER BY rowid",
            { "D100|C|Müller GmbH|info@example.de|B|12345678|2023",
                "C200|C|Drukkerij Jansen & Zn.|NULL|C|12345678|2023" } },
        { "bank accounts",
            "SELECT custSupID, BANKstatus, bankAccNr, bankIdCd, companyIdent, fiscalYear FROM Bankrekeningen",
            { "D100|C|DE89370400440532013000|COBADEFFXXX|12345678|2023" } },
        { "change log of a relation and of an account",
            "SELECT ID, LOGsoort, userID, changeDateTime, changeDescription, companyIdent, fiscalYear FROM Logboek "
            "ORDER BY rowid",
            { "D100|REL|anna|2023-03-01T10:00:00|Adres gewijzigd|12345678|NULL",
                "0100|GRB|piet|NULL|Nieuw|12345678|NULL" } },
        { "ledger accounts (accDesct read as accDesc) and the placeholders of the checks",
            "SELECT accID, accDesc, accTp, leadCode, leadDescription, leadReference, companyIdent, fiscalYear "
            "FROM Grootboek ORDER BY accID",
            { "0100|Gebouwen|B|01|Vaste activa|BMvaBeg|12345678|2023",
                "0800|**** MISSING ACCOUNT NAME ****|B|NULL|NULL|NULL|12345678|2023",
                "1300|**** MISSING ACCOUNT NAME ****|B|NULL|NULL|NULL|12345678|2023",
                "8000|Omzet hoog|P|NULL|NULL|NULL|12345678|2023",
                "9999|**** MISSING ACCOUNT NAME ****|B|NULL|NULL|NULL|12345678|2023" } },
        { "basics", "SELECT basicType, basicID, basicDesc, companyIdent, fiscalYear FROM Basics",
            { "02|KP1|Kostenplaats één|12345678|2023" } },
        { "VAT codes", "SELECT vatID, vatDesc, vatToPayAccID, vatToClaimAccID, companyIdent, fiscalYear FROM BTWcodes",
            { "H|Hoog|1500|NULL|12345678|2023" } },
        { "periods of two digits",
            "SELECT periodNumber, periodDesc, startDatePeriod, endDatePeriod, companyIdent, fiscalYear FROM Perioden "
            "ORDER BY rowid",
            { "03|Maart|2023-03-01|2023-03-31|12345678|2023", "12|December|NULL|NULL|12345678|2023" } },
        { "journals: opening balance first, an empty id as placeholder, a repeated id once",
            "SELECT jrnID, desc, jrnTp, offsetAccID, companyIdent, fiscalYear FROM Dagboek ORDER BY rowid",
            { "*BB*|*Beginbalans*|O|NULL|12345678|2023", "M1|Memoriaal|M|9999|12345678|2023",
                "*EMPTY*|**** MISSING LEDGER NAME ****|NULL|NULL|12345678|2023" } },
        { "transactions: the opening balance's own, then each transaction; nothing inherited",
            "SELECT nr, jrnID, desc, periodNumber, trDt, amnt, amntTp, sourceID, userID, companyIdent, fiscalYear "
            "FROM Transacties ORDER BY rowid",
            { "*|*BB*|Openingsbalans 2023|00|2023-01-02|NULL|NULL|NULL|NULL|12345678|2023",
                "T1|M1|Eerste boeking|03|2023-03-05|121.0|D|IMP|anna|12345678|2023",
                "T2|M1|NULL|NULL|2023-12-31|NULL|NULL|NULL|NULL|12345678|2023",
                "T3|*EMPTY*|NULL|NULL|NULL|NULL|NULL|NULL|NULL|12345678|2023",
                "T4|M1|NULL|12|NULL|NULL|NULL|NULL|NULL|12345678|2023" } },
        { "lines: opening balance keeps its sign, the sign rule turns negative lines",
            "SELECT Trnr, jrnID, periodNumber, trDt, Trdesc, sourceID, userID, nr, accID, docRef, effDate, desc, amnt, "
            "amntTp, amntOriginalSign, custSupID, curCode, curAmnt, vatID, vatPerc, vatAmnt, vatAmntTp, companyIdent, "
            "fiscalYear FROM Transactieregels ORDER BY rowid",
            { "*|*BB*|0|2023-01-02|Openingsbalans 2023|NULL|NULL|1|0100|NULL|2023-01-02|Openingsbalans 2023|1000.0|D|"
              "NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|12345678|2023",
                "*|*BB*|0|2023-01-02|Openingsbalans 2023|NULL|NULL|2|0800|NULL|2023-01-02|Openingsbalans 2023|-150.0|C|"
                "NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|12345678|2023",
                "T1|M1|03|2023-03-05|Eerste boeking|IMP|anna|1|8000|F-1|2023-03-06|Omzet "
                "café|100.0|C|N|NULL|USD|111.0|L|"
                "9.0|10.5|C|12345678|2023",
                "T1|M1|03|2023-03-05|Eerste boeking|IMP|anna|2|1300|NULL|NULL|NULL|121.0|d|P|D100|NULL|NULL|NULL|NULL|"
                "NULL|NULL|12345678|2023",
                "T2|M1||2023-12-31||||1|0100|NULL|NULL|NULL|5.0|D|N|NULL|NULL|NULL|NULL|NULL|NULL|NULL|12345678|2023",
                "T2|M1||2023-12-31||||2|0800|NULL|NULL|NULL|5.0|D|N|NULL|NULL|NULL|NULL|NULL|NULL|NULL|12345678|2023",
                "T3|*EMPTY*||||||1|9999|NULL|NULL|NULL|1.0|D|P|NULL|NULL|NULL|NULL|NULL|NULL|NULL|12345678|2023",
                "T4|M1|12|||||1|8000|NULL|NULL|NULL|2.0|C|P|NULL|NULL|NULL|NULL|NULL|NULL|NULL|12345678|2023" } },
        { "one VAT detail per vat element of a line",
            "SELECT Trnr, jrnID, nr, Soort, vatID, vatPerc, vatAmnt, vatAmntTp, companyIdent, fiscalYear FROM "
            "BTWdetails "
            "ORDER BY rowid",
            { "T1|M1|1|T|H|21|10.5|C|12345678|2023", "T1|M1|1|T|L|9|10.5|C|12345678|2023" } },
        { "subledgers",
            "SELECT sbSoort, sbType, sbDesc, linesCount, totalDebit, totalCredit, companyIdent, fiscalYear "
            "FROM Subadministratie",
            { "C|C|Debiteuren|1|121.0|0.0|12345678|2023" } },
        { "subledger lines of the opening balance and of the subledger, each tied to its subledger",
            "SELECT sbType, nr, jrnID, trNr, trLineNr, desc, amnt, amntTp, custSupID, invRef, vatID, vatAmnt, curCode, "
            "companyIdent, fiscalYear, subledgerRowID FROM Subadmregel ORDER BY rowid",
            { "C|1|*BB*|*|2|NULL|-75.0|D|D100|NULL|NULL|NULL|NULL|12345678|2023|NULL",
                "S|2|*BB*|OB7|NULL|NULL|75.0|NULL|NULL|NULL|NULL|NULL|NULL|12345678|2023|NULL",
                "C|1|M1|T1|2|Factuur|-121.0|D|D100|F-1|H|21.0|EUR|12345678|2023|1" } },
    };
    // A reference may be handed out because the list is static and outlives the call.
    return cases;
}

// Takes a ReadMode rather than a bare number, since the chunk size and the use of a writer thread
// are varied together.
class Xaf3Sample : public ::testing::TestWithParam<ReadMode> { };

// One run per read mode: the sample is written as an input file, read with that mode's options,
// and then the tables and the progress data are compared. The expected values do not depend on the
// mode, so a difference in one mode only points at chunk borders or at the handing over of rows to
// the writer.
TEST_P(Xaf3Sample, FillsEveryTableAsWorkedOutByHand)
{
    FinancialImport import;
    // The base name is part of the expected data: sourceFileName in Algemeen must be sample.xaf.
    const std::string file = import.writeInput("sample.xaf", tallyrin::testing::fixtureText("xaf/xaf32_sample.xaf"));
    import::XmlImportOptions options;
    options.chunkSize = GetParam().chunkSize;
    // With true the rows go through a writer thread, with false they do not; rowid order, which
    // many queries sort by, must be the same either way.
    options.writerThread = GetParam().writerThread;
    // The type passed is 30, although ADFtype is expected to be 3.2: that column does not hold
    // this argument.
    const Status read = import.read({ file }, "30", options);
    // A failed read ends this run, because the checks below need a finished import.
    ASSERT_TRUE(read.ok()) << read.error().message;
    tallyrin::testing::expectTables(import, sampleTables());
    // Looked at after read has returned, so this is the final total and not a passing value. It
    // must be 250 whether the file came in one piece or byte by byte.
    EXPECT_EQ(import.job().total.load(), 250);
    // The status left behind at the end of the read, the same for each mode.
    EXPECT_EQ(import.job().status.get(), "TRAN");
}

// The largest size is run with and without the writer thread, so the thread is then the only
// difference between two runs. The smaller sizes move the borders: at 1 even the two bytes of an
// accented letter in UTF-8 arrive apart, while 7, 64 and 1000 cut the text at other places.
INSTANTIATE_TEST_SUITE_P(ChunkSizes, Xaf3Sample,
    ::testing::Values(ReadMode { 5'000'000, true }, ReadMode { 5'000'000, false }, ReadMode { 1, true },
        ReadMode { 7, false }, ReadMode { 64, true }, ReadMode { 1000, true }));

// Subledgers of one type, one per transaction with one to three lines, and
// one without lines: every line names its own subledger, also across the
// batches the rows are written in.
TEST(Xaf3Subledgers, EachSubledgerLineIsTiedToItsOwnSubledger)
{
    // The subledgers are generated into one text, so that the number of lines each must have
    // follows from its number s and can be checked afterwards with plain counts.
    std::string subledgers = "<subledgers>";
    // Divisible by three, so each remainder of s % 3 occurs 667 times. That makes the line total
    // easy to work out; change this number and the total of 4000 below must be worked out again.
    constexpr int kSubledgers = 2001;
    for (int s = 1; s <= kSubledgers; ++s) {
        // The count runs 2, 3, 1 for s = 1, 2, 3 and then repeats. Number 7 would have had 1 + 7 %
        // 3 = 2 lines and gets none, which tests that a subledger without lines is still stored
        // and does not pass its lines' place on to its neighbour.
        const int lines = s == 7 ? 0 : 1 + s % 3;
        // The description S followed by the number is what makes a subledger recognisable, since
        // the type is CU for each of them. The linesCount written here is the true number of
        // lines, because a query below compares it with the rows tied to the subledger.
        subledgers += "<subledger><sbType>CU</sbType><sbDesc>S" + std::to_string(s) + "</sbDesc><linesCount>"
            + std::to_string(lines) + "</linesCount><totalDebit>0.00</totalDebit><totalCredit>0.00</totalCredit>";
        // Each line repeats its subledger's description, so a wrong link shows up as two different
        // texts. The line numbers start again at 1 in each subledger and so cannot identify a line
        // on their own. For subledger 7 the loop body does not run.
        for (int l = 1; l <= lines; ++l)
            subledgers += "<sbLine><nr>" + std::to_string(l) + "</nr><jrnID>V</jrnID><trNr>T" + std::to_string(s)
                + "</trNr><trLineNr>1</trLineNr><desc>S" + std::to_string(s)
                + "</desc><amnt>1.00</amnt><amntTp>D</amntTp></sbLine>";
        subledgers += "</subledger>";
    }
    subledgers += "</subledgers>";
    // Both ways of writing are tried on the same text, with a new import object each time, so that
    // rows of the first pass cannot count in the second.
    for (const bool writerThread : { true, false }) {
        // Adds the mode to the message of any check that fails in this pass; without it the two
        // passes would look alike in the output.
        SCOPED_TRACE(writerThread ? "writer thread" : "one thread");
        FinancialImport import;
        // The zero counts come before the subledgers, as the transaction block's own totals. The
        // generated lines name transactions T1 to T2001, which this text does not contain, and
        // their rows are still expected to be stored.
        const std::string file = import.writeInput("subledgers.xaf",
            tallyrin::testing::smallXaf32({ "1300|Debiteuren|B" },
                "<linesCount>0</linesCount><totalDebit>0.00</totalDebit><totalCredit>0.00</totalCredit>" + subledgers));
        import::XmlImportOptions options;
        // The chunk size is left at its default, so the two passes differ in the writer thread
        // alone.
        options.writerThread = writerThread;
        const Status read = import.read({ file }, "30", options);
        // This leaves the whole test, not just the pass: if the first mode fails to read, the
        // second is not run.
        ASSERT_TRUE(read.ok()) << read.error().message;
        // Two counts in one row: the number of subledgers and the number of different
        // descriptions. Equal numbers mean that none was stored twice in place of another, and
        // 2001 includes the one without lines.
        EXPECT_EQ(import.rows("SELECT count(*), count(DISTINCT sbDesc) FROM Subadministratie"),
            std::vector<std::string> { std::to_string(kSubledgers) + "|" + std::to_string(kSubledgers) });
        // count(subledgerRowID) passes over NULL, so equal counts mean that each line has a link.
        // The total is 667 * (1 + 2 + 3) = 4002, less the 2 lines that subledger 7 does not get,
        // which is 4000. Whether the links are the right ones is left to the two queries after
        // this.
        EXPECT_EQ(import.rows("SELECT count(*), count(subledgerRowID) FROM Subadmregel"),
            std::vector<std::string> { "4000|4000" });
        // Each line names the subledger of its description; each subledger has the lines it counts.
        EXPECT_EQ(import.rows("SELECT count(*) FROM Subadmregel AS l LEFT JOIN Subadministratie AS s ON s.rowid = "
                              "l.subledgerRowID WHERE s.sbDesc IS NOT l.\"desc\""),
            std::vector<std::string> { "0" });
        // Counted once per subledger: the correlated count scans the lines once per subledger.
        EXPECT_EQ(import.rows("SELECT count(*) FROM Subadministratie AS s LEFT JOIN (SELECT subledgerRowID, count(*) "
                              "AS n FROM Subadmregel GROUP BY subledgerRowID) AS c ON c.subledgerRowID = s.rowid "
                              "WHERE s.linesCount <> coalesce(c.n, 0)"),
            std::vector<std::string> { "0" });
    }
}

// A subledger is stored before its first line: an element of its own after
// its lines, which the schema does not allow, is named in the error report.
TEST(Xaf3Subledgers, ASubledgerFieldAfterItsLinesIsReported)
{
    FinancialImport import;
    // The order of the elements is the point: linesCount and totalDebit stand before the sbLine,
    // totalCredit after it. Move totalCredit up and the test no longer covers a late field.
    const std::string file = import.writeInput("laat.xaf",
        tallyrin::testing::smallXaf32({ "1300|Debiteuren|B" },
            "<linesCount>0</linesCount><totalDebit>0.00</totalDebit><totalCredit>0.00</totalCredit><subledgers>"
            "<subledger><sbType>CU</sbType><linesCount>1</linesCount><totalDebit>5.00</totalDebit><sbLine><nr>1</nr>"
            "<jrnID>V</jrnID><trNr>T1</trNr><trLineNr>1</trLineNr><amnt>5.00</amnt><amntTp>D</amntTp></sbLine>"
            "<totalCredit>7.00</totalCredit></subledger></subledgers>"));
    const Status read = import.read({ file }, "30");
    // A field that comes too late is no reason to fail: the read must succeed and the remark go to
    // the report.
    ASSERT_TRUE(read.ok()) << read.error().message;
    // The row holds what was known when the line began: 5.00 has become the number 5.0, and
    // totalCredit is NULL although the file gives 7.00.
    EXPECT_EQ(import.rows("SELECT sbType, linesCount, totalDebit, totalCredit FROM Subadministratie"),
        std::vector<std::string> { "CU|1|5.0|NULL" });
    // The late field may not cost the line its link; a line with a NULL link would not be counted
    // here.
    EXPECT_EQ(import.rows("SELECT count(subledgerRowID) FROM Subadmregel"), std::vector<std::string> { "1" });
    const std::vector<std::string>& report = import.report();
    // Compares whole report rows, so the heading must match to the letter, colon included.
    const auto title
        = std::find(report.begin(), report.end(), "Velden van een subadministratie na haar regels (niet opgeslagen):");
    // Must come before the next check: title + 1 may not be formed when title is already the end.
    ASSERT_NE(title, report.end());
    // The heading could be the last row of the report; this keeps the line below from reading past
    // the end.
    ASSERT_NE(title + 1, report.end());
    // The report gives the value as the file wrote it, 7.00, where a table would show the number
    // 7.0. The row begins with two blanks.
    EXPECT_EQ(*(title + 1), "  totalCredit : 7.00");
}

} // namespace

} // namespace xaf3_import_test
