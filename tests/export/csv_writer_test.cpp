/*
 * Exercises the CSV export by filling a small SQLite database per test, running the writer on it
 * and reading the produced files back. Most tests go through the fixture: rows are inserted first,
 * then the export runs on the database and output path held in m_engine, and the file, the
 * returned status and the error report are compared with expectations. Both the database and the
 * output folder keep their contents between the rounds of a loop, so looping tests clean up or
 * repoint them themselves. The last test reaches the same writer through the job runner, next to
 * two other formats.
 */
#include "export/csv_writer.h"

#include "core/error_report.h"
#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "export/fec_flat_writer.h"
#include "export/xaf2_writer.h"
#include "import/status_job.h"
#include "platform/sqlite.h"
#include "support/temp_dir.h"
#include "support/writer_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>

using namespace tallyrin;
using tallyrin::testing::readFile;
namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// 54 names joined from adjacent literals, so a piece that is continued must keep its trailing
// comma. The tests below address columns by zero-based position in this list: 4 is TransNR, 22 to
// 24 the amounts, 32 RelatieNR, 33 to 51 the relation's details, 52 and 53 the administration and
// year.
constexpr const char* kHeader
    = "DagboekID,DagboekNM,DagboekST,Periode,TransNR,TransOM,TransDT,Source,UserID,LijnNR,GrootboekNR,GrootboekNM,"
      "GrootboekST,GrootboekCL,GrootboekRGS,MutatieDT,BoekstNR,Kstplts,ProjectCD,ProductCD,ProductQT,RegelOM,Debet,"
      "Credit,Saldo,btwCD,Valuta,IBAN,InvRef,OrderRef,ReceivingDocRef,ShipDocRef,RelatieNR,RelatieST,RelatieNM,"
      "RelatieVAD,RelatieVPC,RelatieVPL,RelatieVLD,RelatiePAD,RelatiePPC,RelatiePPL,RelatiePLD,RelTelNR,RelFaxNR,"
      "RelMail,Relwebsite,Relcontact,FiscNR,KvKNR,RelLIMdb,RelLIMcr,companyIdent,fiscalYear";

class CsvWriterTest : public tallyrin::testing::WriterFixture {
protected:
    CsvWriterTest()
        : WriterFixture("output.csv")
    {
    }

    void SetUp() override
    {
        // A fatal assertion leaves just the function it stands in, so without this wrapper the
        // inserts would still run after a failed base set-up.
        ASSERT_NO_FATAL_FAILURE(WriterFixture::SetUp());
        // Journal V and account 8000 exist in both C1 and C2 with different descriptions. A join
        // on the number alone would then show up as duplicated lines or the wrong name.
        sql("INSERT INTO Dagboek (jrnID, \"desc\", jrnTp, companyIdent, fiscalYear) VALUES "
            "('V', 'Verkoop', 'S', 'C1', '2023'), ('V', 'Ander', 'S', 'C2', '2023');"
            "INSERT INTO Grootboek (accID, accDesc, accTp, leadCode, leadReference, companyIdent, fiscalYear) VALUES "
            "('8000', 'Omzet', 'P', 'L8', 'WOmz', 'C1', '2023'), ('8000', 'Omzet 2', 'P', '', '', 'C2', '2023');");
    }

    // `count` lines of journal V, account 8000, administration C1.
    void lines(int count)
    {
        // The recursive query yields its first row before testing the bound, so a count of 0 would
        // still insert one line.
        if (count == 0)
            return;
        // The counter serves as transaction number and as debit amount: lines(3) gives
        // transactions 1, 2 and 3 with amounts 1, 2 and 3. The split test relies on this numbering
        // to check order.
        sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count)
            + ") INSERT INTO Transactieregels (jrnID, Trnr, nr, accID, \"desc\", amnt, amntTp, companyIdent, "
              "fiscalYear) SELECT 'V', i, '1', '8000', 'Regel ' || i, i, 'D', 'C1', '2023' FROM n;");
    }

    // The job context is local, so a caller gets the status but not the progress. A test that
    // needs the line reached calls WriteCSV itself.
    Status write(bool split = false, std::int64_t rows = 1'000'000)
    {
        ROZazude::WriteOptions options;
        options.csvSplit = split;
        options.splitRows = rows;
        JobContext job;
        return reported(exports::WriteCSV(m_engine, options, job), "97");
    }

    // The file's lines, each ending in CR LF.
    static Lines fileLines(const fs::path& file) { return tallyrin::testing::crlfLines(readFile(file.string())); }

    // The values of a data line.
    static Lines values(const std::string& line)
    {
        // The line comes from fileLines without its ending, which is put back here so that the
        // parser sees a complete record.
        const std::vector<Lines> read = tallyrin::testing::quotedRecords(line + "\r\n", ',');
        // A non-fatal check, because the fatal kind can't be used in a function that returns a
        // value.
        EXPECT_EQ(read.size(), 1u) << line;
        return read.empty() ? Lines() : read[0];
    }
};

TEST(CsvPartNameTest, PartsAreNamedAfterTheChosenFile)
{
    // One trailing .csv is dropped in either letter case, while another extension stays: lines.txt
    // becomes lines.txt_001.CSV. The number is padded to three digits but not cut off, so part
    // 1000 gets four.
    const struct {
        const char* chosen;
        std::int64_t part;
        const char* expected;
    } cases[] = {
        { "/m/output.csv", 1, "/m/output_001.CSV" },
        { "/m/export", 2, "/m/export_002.CSV" },
        { "/m/a.csv.csv", 1, "/m/a.csv_001.CSV" },
        { "/m/Lijst.CSV", 12, "/m/Lijst_012.CSV" },
        { "/m/lines.txt", 1, "/m/lines.txt_001.CSV" },
        { "/m/output.csv", 1000, "/m/output_1000.CSV" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(exports::csvPartPath(c.chosen, c.part).string(), c.expected) << c.chosen;
}

TEST_F(CsvWriterTest, LinesReadBackWithTheirJoinedValues)
{
    // Relation 12 of entity 3 and relation 1 of entity 23 both read "123" when glued together,
    // which catches a lookup key built without a separator. R1 exists in two administrations, and
    // R9 has status 'c' where the current ones have 'C'. The lines cover a lower-case debit mark,
    // a credit, a missing amount with and without a mark, a relation that isn't current and an
    // unknown account.
    sql("INSERT INTO Relaties (custSupID, custSupTp, custSupName, telephone, fax, eMail, website, contact, "
        "taxRegIdent, commerceNr, custCreditLimit, supplierLimit, companyIdent, fiscalYear, CUSTstatus) VALUES "
        "('R1', 'C', ' Klant; \"A\" ', 'T', 'F', 'M', 'W', 'Jan', 'NL1', 'K1', 5000, NULL, 'C1', '2023', 'C'),"
        "('R1', 'S', 'Andere administratie', '', '', '', '', '', '', '', NULL, NULL, 'C2', '2023', 'C'),"
        "('12', 'C', 'Twaalf', '', '', '', '', '', '', '', NULL, NULL, '3', '2023', 'C'),"
        "('1', 'C', 'Een', '', '', '', '', '', '', '', NULL, NULL, '23', '2023', 'C'),"
        "('R9', 'C', 'Vervallen', '', '', '', '', '', '', '', NULL, NULL, 'C1', '2023', 'c');"
        "INSERT INTO Adressen (custSupID, ADRESsoort, streetname, number, numberExtension, postalCode, city, country, "
        "companyIdent, fiscalYear, ADRESstatus) VALUES "
        "('R1', 'S', 'Markt ', '12', 'a', ' 2801 AA', 'Gouda', 'NL', 'C1', '2023', 'C'),"
        "('R1', 'P', '', '', '', '', 'Delft', '', 'C1', '2023', 'C'),"
        "('R1', 'S', 'Elders', '1', '', '', '', '', 'C2', '2023', 'C');"
        "INSERT INTO Dagboek (jrnID, \"desc\", jrnTp, companyIdent, fiscalYear) VALUES ('V', 'X', 'S', '3', '2023'),"
        "('V', 'Y', 'S', '23', '2023');"
        "INSERT INTO Grootboek (accID, accDesc, accTp, companyIdent, fiscalYear) VALUES "
        "('8000', 'O3', 'P', '3', '2023'), ('8000', 'O23', 'P', '23', '2023');"
        "INSERT INTO Transactieregels (jrnID, periodNumber, Trnr, Trdesc, trDt, sourceID, userID, nr, accID, effDate, "
        "docRef, costID, projID, prodID, qntity, \"desc\", amnt, amntTp, vatID, curCode, bankAccNr, invRef, orderRef, "
        "receivingDocRef, shipDocRef, custSupID, companyIdent, fiscalYear) VALUES "
        "('V', '3', 'T1', 'Trans', '2023-03-31', 'S1', 'U1', '1', '8000', '2023-04-01', 'F1', 'K', 'P', 'Q', 2.5, "
        "'a;b\"c\r\nd\ne', 12.5, 'd', 'H', 'EUR', 'NL00', 'I', 'O', 'RD', 'SD', 'r1', 'C1', '2023'),"
        "('V', '', 'T2', '', '', '', '', '2', '8000', '', '', '', '', '', NULL, '\tx ', 100, 'C', '', '', '', '', '', "
        "'', '', 'R1', 'C2', '2023'),"
        "('V', '', 'T3', '', '', '', '', '3', '8000', '', '', '', '', '', NULL, '', NULL, NULL, '', '', '', '', '', "
        "'', '', '12', '3', '2023'),"
        "('V', '', 'T4', '', '', '', '', '4', '8000', '', '', '', '', '', NULL, '', NULL, 'D', '', '', '', '', '', "
        "'', '', '1', '23', '2023'),"
        "('V', '', 'T5', '', '', '', '', '5', '8000', '', '', '', '', '', NULL, '', 1, 'D', '', '', '', '', '', "
        "'', '', 'R9', 'C1', '2023'),"
        "('V', '', 'T6', '', '', '', '', '6', '9999', '', '', '', '', '', NULL, '', 1, 'D', '', '', '', '', '', "
        "'', '', '', 'C1', '2023');");
    ASSERT_TRUE(write().ok());
    const std::string text = readFile(m_engine.fAuditfileOUT.string());
    ASSERT_TRUE(text.starts_with(std::string(kHeader) + "\r\n"));
    // The rest is parsed as one text after skipping the header and its two ending bytes. Splitting
    // on CR LF first would cut the first record in two, as its description contains a line break
    // inside quotes.
    std::vector<Lines> rows = tallyrin::testing::quotedRecords(text.substr(std::string_view(kHeader).size() + 2), ',');
    ASSERT_EQ(rows.size(), 6u); // the line of account 9999 too, without a ledger row
    for (const Lines& row : rows)
        EXPECT_EQ(row.size(), 54u);
    const Lines none(19, "");
    // Half-open range: columns 33 up to and including 51, which is 19 values, the length of
    // `none`.
    const auto relation = [](const Lines& row) { return Lines(row.begin() + 33, row.begin() + 52); };
    // The amount 12.5 is written with a decimal comma and the quantity 2.5 with a point. The mark
    // 'd' counts as debit, so credit becomes 0,00 and the balance 12,5. The relation number stays
    // 'r1' as on the line, although the relation is stored as R1.
    EXPECT_EQ(Lines(rows[0].begin(), rows[0].begin() + 33),
        (Lines { "V", "Verkoop", "S", "3", "T1", "Trans", "2023-03-31", "S1", "U1", "1", "8000", "Omzet", "P", "L8",
            "WOmz", "2023-04-01", "F1", "K", "P", "Q", "2.5", "a;b\"c\r\nd\ne", "12,5", "0,00", "12,5", "H", "EUR",
            "NL00", "I", "O", "RD", "SD", "r1" }));
    // Found in its own administration whatever the letter case.
    EXPECT_EQ(relation(rows[0]),
        (Lines { "C", " Klant; \"A\" ", "Markt  12a", " 2801 AA", "Gouda", "NL", "", "", "Delft", "", "T", "F", "M",
            "W", "Jan", "NL1", "K1", "5000.0", "" }));
    EXPECT_EQ(Lines(rows[0].begin() + 52, rows[0].end()), (Lines { "C1", "2023" }));
    // The balance is debit minus credit: 0 - 100 gives -100,0. The tab and the trailing space of
    // the description survive.
    EXPECT_EQ(Lines(rows[1].begin() + 21, rows[1].begin() + 25), (Lines { "\tx ", "0,00", "100,0", "-100,0" }));
    EXPECT_EQ(rows[1][34], "Andere administratie");
    // Street and number are joined by a space and the extension follows directly. Stored spaces
    // are kept, which is why 'Markt ', '12' and 'a' gave two spaces in the first row.
    EXPECT_EQ(rows[1][35], "Elders 1");
    // Relation 12 of entity 3 and relation 1 of entity 23 each find their own.
    EXPECT_EQ(rows[2][34], "Twaalf");
    // No amount: no number on either side, nor a balance.
    EXPECT_EQ(Lines(rows[2].begin() + 22, rows[2].begin() + 25), (Lines { "", "", "" }));
    EXPECT_EQ(rows[3][34], "Een");
    // This line does carry the mark 'D', so a mark without an amount doesn't produce a zero
    // either.
    EXPECT_EQ(Lines(rows[3].begin() + 22, rows[3].begin() + 25), (Lines { "", "", "" }));
    // A relation not current: the number only.
    EXPECT_EQ(rows[4][32], "R9");
    EXPECT_EQ(relation(rows[4]), none);
    // No ledger row: the account's columns are empty, the line is whole.
    EXPECT_EQ(Lines(rows[5].begin() + 9, rows[5].begin() + 15), (Lines { "6", "9999", "", "", "", "" }));
    EXPECT_EQ(Lines(rows[5].begin() + 22, rows[5].begin() + 25), (Lines { "1,0", "0,00", "1,0" }));
    // Every value is written as stored: nothing to name.
    for (const std::string& row : report())
        EXPECT_FALSE(row.starts_with("Tabel / sleutel / kolom")) << row;
}

TEST_F(CsvWriterTest, SplitPartsFollowTheRowLimit)
{
    // A full last part isn't followed by an empty one: 4 lines at 4 per part give one file. A
    // limit of 0 acts as one line per part, and no lines at all still give a first part with just
    // the header.
    const struct {
        int lines;
        std::int64_t rows;
        std::vector<std::size_t> parts; // data lines per part
    } cases[] = {
        { 5, 2, { 2, 2, 1 } },
        { 4, 4, { 4 } },
        { 5, 4, { 4, 1 } },
        { 3, 0, { 1, 1, 1 } },
        { 0, 2, { 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines, " + std::to_string(c.rows) + " per part");
        sql("DELETE FROM Transactieregels;");
        // Parts left by an earlier case would upset the check that no further part exists: 5 lines
        // at 2 per part leave output_002, which the next case expects to be absent. The filter
        // spares the database in the same folder.
        for (const auto& entry : fs::directory_iterator(m_dir.path()))
            if (entry.path().extension() == ".CSV")
                fs::remove(entry.path());
        lines(c.lines);
        ASSERT_TRUE(write(true, c.rows).ok());
        EXPECT_FALSE(fs::exists(m_engine.fAuditfileOUT)) << "the chosen file itself is not written";
        // Runs on across the parts, so a line lost, repeated or out of order at a part boundary
        // gives a mismatch.
        int line = 0;
        for (std::size_t part = 0; part < c.parts.size(); ++part) {
            const Lines text = fileLines(exports::csvPartPath(m_engine.fAuditfileOUT, std::int64_t(part + 1)));
            // One more than the data lines, because each part repeats the header. The check is
            // fatal since text[0] is read next.
            ASSERT_EQ(text.size(), c.parts[part] + 1);
            EXPECT_EQ(text[0], kHeader);
            for (std::size_t i = 1; i < text.size(); ++i)
                EXPECT_EQ(values(text[i])[4], std::to_string(++line));
        }
        EXPECT_EQ(line, c.lines);
        EXPECT_FALSE(fs::exists(exports::csvPartPath(m_engine.fAuditfileOUT, std::int64_t(c.parts.size() + 1))));
    }
    // Unsplit, the row limit plays no part; without lines the file holds the header line.
    for (int count : { 5, 0 }) {
        sql("DELETE FROM Transactieregels;");
        lines(count);
        // Old content proves that the export replaces the file, also when there are no lines to
        // write.
        tallyrin::testing::writeFile(m_engine.fAuditfileOUT.string(), "vorige export");
        ASSERT_TRUE(write(false, 2).ok());
        const Lines text = fileLines(m_engine.fAuditfileOUT);
        ASSERT_EQ(text.size(), std::size_t(count + 1));
        EXPECT_EQ(text[0], kHeader);
    }
}

TEST_F(CsvWriterTest, FailedQueryIsReportedWithTheLastQueryAndTheLineTotal)
{
    lines(2);
    tallyrin::testing::writeFile(m_engine.fAuditfileOUT.string(), "vorige export");
    // Kept aside because m_engine.fDatabase is deleted at the end of each round, while the next
    // broken copy must again start from the intact database.
    const fs::path database = m_engine.fDatabase;
    // The two cases fail at different moments. SELECT * still runs without the dropped column, so
    // the trouble comes when its result is used; the address query names its missing column, so
    // SQLite rejects the statement itself.
    const struct {
        const char* broken;
        std::string lastQuery;
    } cases[] = {
        { "ALTER TABLE Relaties DROP COLUMN supplierLimit;", "SELECT * FROM Relaties WHERE CUSTstatus='C'" },
        { "ALTER TABLE Adressen DROP COLUMN numberExtension;",
            "SELECT streetname, number, numberExtension, postalCode, city, country FROM Adressen WHERE "
            "ADRESstatus='C' AND ADRESsoort=?1 AND custSupID=?2 AND companyIdent=?3 AND fiscalYear=?4" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.broken);
        ASSERT_NO_FATAL_FAILURE(useBrokenCopy(database, c.broken));
        // Moves the start of the report forward, so that the second round compares its own rows
        // and not those of the first.
        m_reportStart = ErrorModule::rowCount();
        const Status status = write();
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().kind, ErrorKind::Database);
        EXPECT_EQ(readFile(m_engine.fAuditfileOUT.string()), "vorige export");
        EXPECT_EQ(report(),
            (Lines { "WRITE, ADFTYPE : 97", "Software pakket. : Boekhoud", "",
                "Foutcode / naam        : " + std::to_string(status.error().code.value_or(0)) + "  --->  "
                    + status.error().message,
                "Regel                             : 0", "Laatste SQL opvraag   : " + c.lastQuery,
                "Aantal regels                : 2", "", std::string(ErrorModule::rows::kWriteFailedReport), "",
                std::string(ErrorModule::rows::kDashes) }));
        fs::remove(m_engine.fDatabase);
    }
}

TEST_F(CsvWriterTest, WriteThatKeepsFailingEndsTheExport)
{
    // Enough to pass the limit set below: 54 columns need 53 commas, so 6000 lines take at least
    // 318,000 bytes against 131,072 allowed. The rows go in before the limit, which would also
    // apply to writes to the database file.
    lines(6000);
    tallyrin::testing::writeFile(m_engine.fAuditfileOUT.string(), "vorige export");
    struct rlimit before { };
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Passing the file size limit raises SIGXFSZ, which by default ends the process. Ignored, it
    // lets the write fail with EFBIG, the code expected in the report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = before;
    // Lowers the soft limit alone; with the hard limit untouched, the old value can be put back
    // without extra rights.
    limited.rlim_cur = 128 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    JobContext job;
    const Status status = reported(exports::WriteCSV(m_engine, {}, job), "97");
    ::setrlimit(RLIMIT_FSIZE, &before);
    // Limit and handler are both restored before the first fatal assertion, which would leave the
    // test and pass them on to later tests in this process.
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().kind, ErrorKind::Io);
    EXPECT_EQ(readFile(m_engine.fAuditfileOUT.string()), "vorige export");
    // No partial or temporary file stays behind next to the earlier export.
    EXPECT_EQ(folderEntries(), (Lines { "data.sqlite", "output.csv" }));
    // The export stopped partway instead of running through all lines, and the report must name
    // the same line as the job's progress.
    EXPECT_LT(job.current.load(), 6000);
    const Lines rows = report();
    ASSERT_EQ(rows.size(), 9u);
    // Compares the start of the row, leaving out the message text after the arrow.
    EXPECT_EQ(rows[3].rfind("Foutcode / naam        : " + std::to_string(EFBIG) + "  --->  ", 0), 0u) << rows[3];
    EXPECT_EQ(rows[4], "Regel                             : " + std::to_string(job.current.load()));
    EXPECT_EQ(rows[6], ErrorModule::rows::kWriteFailed);
}

TEST_F(CsvWriterTest, DatabaseThatCannotBeOpenedFailsWithoutAFile)
{
    // Points at a file that doesn't exist; the export must fail before creating any output.
    m_engine.fDatabase = m_dir.path() / "ontbreekt.sqlite";
    const Status status = write();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().kind, ErrorKind::Database);
    EXPECT_FALSE(fs::exists(m_engine.fAuditfileOUT));
}

TEST_F(CsvWriterTest, StatusJobRunsTheRegisteredWritersWithTheRequestsOptions)
{
    // With a limit of 2, three lines fill one part and start a second, which is what the check on
    // deel_002.CSV needs.
    lines(3);
    sql("INSERT INTO Algemeen (companyIdent, fiscalYear) VALUES ('C1', '2023');");
    // Registration comes before the jobs run, as the runner is given just a code to find the
    // writer by.
    exports::registerXaf2Writer();
    exports::registerCsvWriter();
    exports::registerFecFlatWriter();
    const struct {
        const char* code;
        const char* file;
        bool split;
        const char* written; // the file the job writes
        const char* firstLineStart;
    } cases[] = {
        { "20", "job.xaf", false, "job.xaf", "<?xml" },
        { "97", "job.csv", false, "job.csv", "DagboekID," },
        { "97", "deel.csv", true, "deel_001.CSV", "DagboekID," },
        { "96", "job.FEC", false, "job.FEC", "JournalCode|" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        import::StatusJobRequest request;
        request.direction = "WRITE";
        request.outputCode = c.code;
        request.database = m_engine.fDatabase;
        request.files = { m_dir.path() / c.file };
        request.write.csvSplit = c.split;
        // Set for all cases, but it takes effect in the split one alone; job.csv stays a single
        // file.
        request.write.splitRows = 2;
        import::StatusJobProgress progress;
        const import::StatusJobResult result = import::runStatusJob(request, progress);
        // The job's outcome is read from the progress object, as the result is checked here just
        // for its type code.
        EXPECT_EQ(progress.context.outcome(), JobOutcome::Done);
        EXPECT_EQ(result.typeCode, c.code);
        EXPECT_EQ(progress.context.status.get(), "TRAN");
        EXPECT_EQ(readFile((m_dir.path() / c.written).string()).rfind(c.firstLineStart, 0), 0u);
    }
    EXPECT_TRUE(fs::exists(m_dir.path() / "deel_002.CSV"));
    EXPECT_FALSE(fs::exists(m_dir.path() / "deel.csv"));
}

} // namespace
