// The financial XML reader as a whole: split sets, one transaction per file,
// and every failure rolled back and reported.

#include "import/financial_xml_reader.h"

#include "core/error_report.h"
#include "core/shared_state.h"
#include "import/xml_file_feed.h"
#include "import/xml_import_run.h"
#include "platform/sqlite.h"
#include "support/financial_import.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::import;
using tallyrin::testing::FinancialImport;
namespace fs = std::filesystem;

namespace {

// A small XAF 3.2 file: one relation, one account, an opening balance and one
// transaction with one line, all named after `part`.
std::string xaf3Part(const std::string& part, const std::string& extra = {})
{
    // The company C1 and the journal J are the same in every part, while the relation, account and
    // entry carry the part's name. Parts read together can thus share a company and a journal, and
    // each row still shows which part it came from. The extra text goes in after the transactions,
    // so a fault placed there comes after all the data of the part.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.2\">\n"
           "<header><fiscalYear>2023</fiscalYear><startDate>2023-01-01</startDate>"
           "<softwareDesc>Pakket</softwareDesc></header>\n"
           "<company><companyIdent>C1</companyIdent><companyName>Deel "
        + part
        + "</companyName>\n"
          "<customersSuppliers><customerSupplier><custSupID>R"
        + part
        + "</custSupID>"
          "<streetAddress><city>Stad "
        + part
        + "</city></streetAddress></customerSupplier></customersSuppliers>\n"
          "<generalLedger><ledgerAccount><accID>A"
        + part
        + "</accID></ledgerAccount></generalLedger>\n"
          "<openingBalance><obLine><nr>1</nr><accID>A"
        + part
        + "</accID><amnt>1</amnt><amntTp>D</amntTp></obLine>"
          "</openingBalance>\n"
          "<transactions><journal><jrnID>J</jrnID><desc>Journaal "
        + part
        + "</desc>"
          "<transaction><nr>T"
        + part + "</nr><trLine><nr>1</nr><accID>A" + part
        + "</accID><amnt>2</amnt>"
          "<amntTp>C</amntTp></trLine></transaction></journal></transactions>\n"
        + extra + "</company>\n</auditfile>\n";
}

// Each run has its own temporary directory, so only the bare names can be compared with fixed
// texts.
std::vector<std::string> names(const std::vector<fs::path>& files)
{
    std::vector<std::string> out;
    for (const fs::path& f : files)
        out.push_back(f.filename().string());
    return out;
}

TEST(SplitSetFiles, FindsTheNumberedPartsThatFollowTheChosenOne)
{
    struct Case {
        const char* what;
        std::vector<std::string> present;
        std::string chosen;
        std::vector<std::string> expected;
    };
    // The number after the last underscore, or the whole name when there is none, is counted up
    // until a file is missing. Starting at part 2 does not bring in part 1, and a gap ends the
    // set: without part 2, part 3 is not found. After adm_01 the file adm_02 is not taken, so the
    // next name is not given leading zeros.
    const std::vector<Case> cases = {
        { "chosen by part 1", { "adm_1.xaf", "adm_2.xaf", "adm_3.xaf" }, "adm_1.xaf",
            { "adm_1.xaf", "adm_2.xaf", "adm_3.xaf" } },
        { "chosen by part 2", { "adm_1.xaf", "adm_2.xaf", "adm_3.xaf" }, "adm_2.xaf", { "adm_2.xaf", "adm_3.xaf" } },
        { "leading zeros", { "adm_01.xaf", "adm_02.xaf" }, "adm_01.xaf", { "adm_01.xaf" } },
        { "part 2 missing", { "adm_1.xaf", "adm_3.xaf" }, "adm_1.xaf", { "adm_1.xaf" } },
        { "no underscore", { "7.xaf", "8.xaf" }, "7.xaf", { "7.xaf", "8.xaf" } },
        { "last underscore counts", { "a_b_1.xaf", "a_b_2.xaf", "a_2.xaf" }, "a_b_1.xaf",
            { "a_b_1.xaf", "a_b_2.xaf" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A directory for each case, since files left from an earlier case would be taken for
        // parts of this one.
        tallyrin::testing::TempDir dir;
        for (const std::string& name : c.present)
            tallyrin::testing::writeFile(dir.file(name), "x");
        // The lists are compared in order, which matters because the parts are read in the order
        // in which they are returned.
        EXPECT_EQ(names(splitSetFiles(dir.path() / c.chosen)), c.expected);
    }
}

// Gives each test three parts of one administration on disk, and options that say so. A test
// changes the options before it reads.
class SplitSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* part : { "1", "2", "3" })
            m_files.push_back(m_import.writeInput(std::string("adm_") + part + ".xaf", xaf3Part(part)));
        // Both flags are needed for a split set: with the second one off, several files count as
        // separate administrations.
        m_options.multipleFiles = true;
        m_options.partsOfOne = true;
    }

    FinancialImport m_import;
    // Paths in the order of the parts, so m_files[1] is adm_2.xaf.
    std::vector<std::string> m_files;
    XmlImportOptions m_options;
};

TEST_F(SplitSet, ReadsTheFollowingPartsAsOneAdministration)
{
    m_options.checkRelations = false;
    // Only part 1 is passed. The reader has to find the other two by their numbers, which the file
    // count of 3 confirms.
    const Status read = m_import.read({ m_files[0] }, "30", m_options);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(m_import.job().fileCount.load(), 3);
    EXPECT_EQ(m_import.job().fileCurrent.load(), 3);
    // The general row and the addresses of the company only from part 1, under part 1's name.
    EXPECT_EQ(m_import.rows("SELECT companyName, sourceFileName FROM Algemeen"),
        (std::vector<std::string> { "Deel 1|adm_1.xaf" }));
    // Later parts skip their relations.
    EXPECT_EQ(m_import.rows("SELECT custSupID FROM Relaties"), (std::vector<std::string> { "R1" }));
    EXPECT_EQ(m_import.rows("SELECT custSupID, city FROM Adressen"), (std::vector<std::string> { "R1|Stad 1" }));
    // Accounts are taken from every part, unlike the relations: the lines of parts 2 and 3 use A2
    // and A3, which part 1 does not have.
    EXPECT_EQ(
        m_import.rows("SELECT accID FROM Grootboek ORDER BY accID"), (std::vector<std::string> { "A1", "A2", "A3" }));
    // One journal of each id; the opening balance of part 1 only.
    EXPECT_EQ(m_import.rows("SELECT jrnID, desc FROM Dagboek ORDER BY rowid"),
        (std::vector<std::string> { "*BB*|*Beginbalans*", "J|Journaal 1" }));
    // The opening balance is stored as an entry "*" in the journal *BB*. Each of the three parts
    // has one, so a second "*" here would mean that a later part's balance was counted too.
    EXPECT_EQ(m_import.rows("SELECT nr, jrnID FROM Transacties ORDER BY rowid"),
        (std::vector<std::string> { "*|*BB*", "T1|J", "T2|J", "T3|J" }));
    EXPECT_EQ(m_import.rows("SELECT Trnr, accID FROM Transactieregels ORDER BY rowid"),
        (std::vector<std::string> { "*|A1", "T1|A1", "T2|A2", "T3|A3" }));
    // A set that was read completely leaves no rows in the report, not even the heading with the
    // file type.
    EXPECT_TRUE(m_import.report().empty());
}

TEST_F(SplitSet, LaterPartsReadTheirRelationsWhenAsked)
{
    // The counterpart of the test above: with this option on, R2 and R3 are stored as well.
    m_options.checkRelations = true;
    ASSERT_TRUE(m_import.read({ m_files[0] }, "30", m_options).ok());
    EXPECT_EQ(m_import.rows("SELECT custSupID FROM Relaties ORDER BY rowid"),
        (std::vector<std::string> { "R1", "R2", "R3" }));
}

TEST_F(SplitSet, AListOfPartsIsReadInItsOrder)
{
    // With more than one file given, exactly that list is read: part 2 is on disk but T2 does not
    // appear. Part 3 comes first and so takes the role of first part, which is why the general row
    // and the single opening balance are its own.
    ASSERT_TRUE(m_import.read({ m_files[2], m_files[0] }, "30", m_options).ok());
    EXPECT_EQ(
        m_import.rows("SELECT nr FROM Transacties ORDER BY rowid"), (std::vector<std::string> { "*", "T3", "T1" }));
    EXPECT_EQ(m_import.rows("SELECT sourceFileName FROM Algemeen"), (std::vector<std::string> { "adm_3.xaf" }));
}

TEST_F(SplitSet, SeparateAdministrationsGetTheirOwnFallbackIdent)
{
    // The first "C1" in the text is the company's identification. It is replaced by a space, so a
    // blank value has to count as missing for the fallback to be used.
    const std::string file
        = m_import.writeInput("los.xaf", std::string(xaf3Part("9")).replace(xaf3Part("9").find("C1"), 2, " "));
    // Options of its own instead of the fixture's, which declare the files parts of one
    // administration.
    XmlImportOptions options;
    options.multipleFiles = true;
    options.partsOfOne = false;
    // The number in the fallback comes from the job's current file, here set by hand as if three
    // files had gone before: 4 becomes TLR004.
    m_import.job().fileCurrent = 4;
    ASSERT_TRUE(m_import.read({ file }, "30", options).ok());
    EXPECT_EQ(
        m_import.rows("SELECT DISTINCT companyIdent FROM Transactieregels"), (std::vector<std::string> { "TLR004" }));
}

TEST(ImportRun, FallbackCompanyIdentNumbersOnlySeparateAdministrations)
{
    // A number is used only for several files that are not parts of one; the other combinations
    // share the fixed ONB. The number is filled up to three digits but never cut: 3 gives TLR003
    // and 1000 gives TLR1000.
    const struct {
        bool multipleFiles;
        bool partsOfOne;
        std::int64_t fileNumber;
        const char* ident;
    } cases[] = {
        { true, false, 3, "TLR003" },
        { true, false, 1000, "TLR1000" },
        { true, true, 3, "ONB" },
        { false, false, 3, "ONB" },
        { false, true, 3, "ONB" },
    };
    for (const auto& c : cases) {
        JobContext job;
        XmlImportOptions options;
        options.multipleFiles = c.multipleFiles;
        options.partsOfOne = c.partsOfOne;
        ImportRun run(options, "30", job);
        // Set directly, so the rule is tested without reading a file.
        run.fileNumber = c.fileNumber;
        EXPECT_EQ(run.fallbackCompanyIdent(), c.ident) << c.multipleFiles << c.partsOfOne << c.fileNumber;
    }
}

TEST_F(SplitSet, AParseErrorInPartTwoKeepsPartOneAndStopsTheRun)
{
    // A malformed tag well into the second chunk of part 2.
    m_files[1] = m_import.writeInput("adm_2.xaf", xaf3Part("2", std::string(300, ' ') + "<bad<tag/>"));
    // Small enough for the data at the start of part 2 to be handled before the bad tag is
    // reached.
    m_options.chunkSize = 512;
    const Status read = m_import.read({ m_files[0] }, "30", m_options);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().kind, ErrorKind::Parse);
    EXPECT_EQ(fs::path(read.error().file).filename(), "adm_2.xaf");
    // T2 stands before the fault in its file, so its absence proves that part 2 was rolled back.
    // T1 is still there because each file has its own transaction, and T3 is missing because no
    // part is read after a failure.
    EXPECT_EQ(m_import.rows("SELECT nr FROM Transacties ORDER BY rowid"), (std::vector<std::string> { "*", "T1" }));
    // The integrity checks did not run: no placeholders.
    EXPECT_EQ(
        m_import.rows("SELECT count(*) FROM Grootboek WHERE accDesc LIKE '****%'"), (std::vector<std::string> { "0" }));
    // Asserted because the rows up to index 3 are read next.
    ASSERT_GE(m_import.report().size(), 4u);
    EXPECT_EQ(m_import.report()[0], "READ, ADFTYPE : 30");
    EXPECT_EQ(m_import.report()[1], "Software pakket. : Pakket");
    EXPECT_EQ(m_import.report()[3], "Foutcode / naam        : 4  --->  not well-formed (invalid token)");
    EXPECT_EQ(m_import.report().back(), std::string(78, '-'));
}

// A file that fails, and what is left of it: nothing.
struct FailureCase {
    // Names the case in the test output, through PrintTo.
    const char* what;
    std::string content;
    // Decides whether the fault is met in the first chunk or after earlier chunks have been
    // handled.
    std::size_t chunkSize;
    ErrorKind kind;
    std::string reportRow; // a row the error report must hold; empty for none
};

// The test framework finds this function through the namespace of its argument, so it has to stay
// in the same namespace as the type. Without it a failing case would be shown as the raw bytes of
// the struct.
void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.what;
}

class Failures : public ::testing::TestWithParam<FailureCase> { };

TEST_P(Failures, RollTheFileBackAndReport)
{
    const FailureCase& c = GetParam();
    FinancialImport import;
    const std::string file = import.writeInput("fout.xaf", c.content);
    XmlImportOptions options;
    options.chunkSize = c.chunkSize;
    const Status read = import.read({ file }, "30", options);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().kind, c.kind);
    // The error carries the path exactly as it was passed in, not just the name of the file.
    EXPECT_EQ(read.error().file, file);
    for (const char* table : { "Algemeen", "Relaties", "Grootboek", "Dagboek", "Transacties", "Transactieregels" })
        EXPECT_EQ(import.rows(std::string("SELECT count(*) FROM ") + table), (std::vector<std::string> { "0" }))
            << table;
    if (!c.reportRow.empty()) {
        std::string report;
        for (const std::string& row : import.report())
            report += row + "\n";
        // The row has to be present as a whole; a row that merely contains the text does not
        // count. The complete report is printed when it is absent.
        EXPECT_NE(std::find(import.report().begin(), import.report().end(), c.reportRow), import.report().end())
            << report;
    }
}

// Keeps the first bytes of a text; a count beyond the end leaves the text whole.
std::string cut(const std::string& text, std::size_t keep)
{
    return text.substr(0, keep);
}

// The bad tag at 700 lies past the first chunk of 512. The two cuts differ in kind: inside a tag
// the parser is left with an unclosed token, between elements it runs out of input while elements
// are still open. "</kompany>" is as long as the tag it replaces, so only the name is wrong. A
// form feed is a character XML 1.0 does not allow. The empty file fails as well, for want of a
// root element.
INSTANTIATE_TEST_SUITE_P(Files, Failures,
    ::testing::Values(
        FailureCase { "a bad tag in the second chunk",
            cut(xaf3Part("1"), 700) + "<bad tag>" + xaf3Part("1").substr(700), 512, ErrorKind::Parse,
            "Er is een fout opgetreden doordat een niet toegestaan teken is gebruikt in de auditfile of XML "
            "tags zijn misvormd. Probeer de optie om speciale tekens te verwijderen bij import! De import is "
            "afgebroken." },
        FailureCase { "a file cut inside a tag", cut(xaf3Part("1"), 600), 5'000'000, ErrorKind::Parse,
            "Foutcode / naam        : 5  --->  unclosed token" },
        FailureCase { "a file cut between elements", cut(xaf3Part("1"), xaf3Part("1").find("</openingBalance>")), 100,
            ErrorKind::Parse, "Foutcode / naam        : 3  --->  no element found" },
        FailureCase { "an end tag that does not match",
            std::string(xaf3Part("1")).replace(xaf3Part("1").find("</company>"), 10, "</kompany>"), 64,
            ErrorKind::Parse, "Bronbestand is corrupt en kan daarom niet worden ingelezen! De import is afgebroken." },
        FailureCase { "a form feed in a text", std::string(xaf3Part("1")).replace(xaf3Part("1").find("Deel"), 1, "\f"),
            5'000'000, ErrorKind::Parse, "Regel met fout leesbaar en als base64:" },
        FailureCase { "an empty file", "", 5'000'000, ErrorKind::Parse, "READ, ADFTYPE : 30" }));

TEST(FinancialXmlReader, AFailingInsertRollsTheFileBack)
{
    // The braces close this connection before the import starts, so it cannot hold the database
    // while the reader writes.
    FinancialImport import;
    {
        auto db = tallyrin::testing::openWritable(import.database());
        ASSERT_TRUE(db.ok());
        // The trigger refuses only the line of entry T1. The line of the opening balance, entry
        // "*", comes earlier in the file and is accepted, so the count of zero below needs a real
        // rollback.
        ASSERT_TRUE(db->exec("CREATE TRIGGER refuse BEFORE INSERT ON Transactieregels WHEN NEW.Trnr = 'T1' "
                             "BEGIN SELECT RAISE(ABORT, 'geweigerd'); END")
                        .ok());
    }
    const std::string file = import.writeInput("a.xaf", xaf3Part("1"));
    const Status read = import.read({ file }, "30", {});
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().kind, ErrorKind::Database);
    // The text raised by the trigger has to reach the caller inside the reader's error.
    EXPECT_NE(read.error().message.find("geweigerd"), std::string::npos) << read.error().message;
    EXPECT_EQ(import.rows("SELECT (SELECT count(*) FROM Algemeen), (SELECT count(*) FROM Transactieregels)"),
        (std::vector<std::string> { "0|0" }));
}

TEST(FinancialXmlReader, AFailingCommitRollsTheFileBack)
{
    FinancialImport import;
    const std::string file = import.writeInput("a.xaf", xaf3Part("1"));
    // Another connection in the middle of a read keeps the commit from writing.
    auto reader = tallyrin::testing::openWritable(import.database());
    ASSERT_TRUE(reader.ok());
    // In SQLite a plain BEGIN takes no lock yet; the SELECT after it takes the read lock, which is
    // then held until the COMMIT. Both statements are needed to make the import's commit fail.
    ASSERT_TRUE(reader->exec("BEGIN").ok());
    ASSERT_TRUE(reader->scalar("SELECT count(*) FROM Algemeen").ok());
    const Status read = import.read({ file }, "30", {});
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().kind, ErrorKind::Database);
    // Ends the read, and with it the lock, before the tables are inspected.
    ASSERT_TRUE(reader->exec("COMMIT").ok());
    EXPECT_EQ(import.rows("SELECT (SELECT count(*) FROM Algemeen), (SELECT count(*) FROM Transactieregels)"),
        (std::vector<std::string> { "0|0" }));
}

TEST(FinancialXmlReader, ACancelledImportStopsBeforeItWrites)
{
    FinancialImport import;
    const std::string file = import.writeInput("a.xaf", xaf3Part("1"));
    import.job().requestCancel();
    const Status read = import.read({ file }, "30", {});
    ASSERT_FALSE(read.ok());
    // A kind of its own, so that a caller can tell a cancelled import from one that went wrong.
    EXPECT_EQ(read.error().kind, ErrorKind::Cancelled);
    EXPECT_EQ(import.rows("SELECT count(*) FROM Transactieregels"), (std::vector<std::string> { "0" }));
}

TEST(FinancialXmlReader, AMissingFileIsAnError)
{
    FinancialImport import;
    // The path lies in the test's own directory, where no file of that name was written.
    const Status read = import.read({ import.dir().file("weg.xaf") }, "30", {});
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().kind, ErrorKind::Io);
}

TEST(FinancialXmlReader, AWrongRootStoresNothingAndReportsTheMissingEndTag)
{
    FinancialImport import;
    std::string content = xaf3Part("1");
    // The counts 10 and 12 are the lengths of the two tags replaced. Both get the prefix, so the
    // document stays well-formed and only the name of the root is different.
    content.replace(content.find("<auditfile"), 10, "<xaf:auditfile");
    content.replace(content.find("</auditfile>"), 12, "</xaf:auditfile>");
    const std::string file = import.writeInput("wortel.xaf", content);
    const Status read = import.read({ file }, "30", {});
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(import.rows("SELECT (SELECT count(*) FROM Algemeen), (SELECT count(*) FROM Transactieregels)"),
        (std::vector<std::string> { "0|0" }));
    // The software name is empty because the header under the unknown root is not read. The
    // comparison covers the whole report, so the order of the rows and the empty ones between them
    // count too.
    EXPECT_EQ(import.report(),
        (std::vector<std::string> { "READ, ADFTYPE : 30", "Software pakket. : ", "",
            "Auditfile mist de afsluitende </auditfile> tag. Dus auditfile is mogelijk niet "
            "goed afgesloten en zou",
            "transacties kunnen missen!!!", "", "Bestand               : wortel.xaf", std::string(78, '-') }));
    // The error flag is set although the read returned success, so the status alone does not tell
    // a caller that something was reported.
    EXPECT_TRUE(ErrorModule::bIsError.load());
}

TEST(FinancialXmlReader, DataOutOfOrderDoesNoHarm)
{
    FinancialImport import;
    // The company before any header, and an account's field inside a VAT code.
    const std::string file = import.writeInput("orde.xaf",
        "<?xml version=\"1.0\"?><auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.2\"><company>"
        "<companyIdent>C9</companyIdent><companyName>Eerst</companyName><vatCodes><vatCode><vatID>H</vatID>"
        "<accID>0100</accID></vatCode></vatCodes></company><header><fiscalYear>2023</fiscalYear></header>"
        "</auditfile>");
    const Status read = import.read({ file }, "30", {});
    ASSERT_TRUE(read.ok()) << read.error().message;
    // The general row has no type and no year: the header comes after the company and does not
    // change it any more. The VAT code below likewise has an empty year.
    EXPECT_EQ(import.rows("SELECT ADFtype, companyIdent, companyName, fiscalYear FROM Algemeen"),
        (std::vector<std::string> { "NULL|C9|Eerst|NULL" }));
    EXPECT_EQ(
        import.rows("SELECT vatID, companyIdent, fiscalYear FROM BTWcodes"), (std::vector<std::string> { "H|C9|" }));
    // An "accID" inside a VAT code must not start a ledger account.
    EXPECT_EQ(import.rows("SELECT count(*) FROM Grootboek"), (std::vector<std::string> { "0" }));
}

TEST(FinancialXmlReader, ParseErrorReportShowsTheFaultyPieceOfTheChunk)
{
    FinancialImport import;
    std::string content = xaf3Part("1");
    const std::size_t at = content.find("<transactions>");
    content.insert(at, "<a b>");
    const std::string file = import.writeInput("a.xaf", content);
    XmlImportOptions options;
    // The chunk is kept small because the report shows a piece of the current chunk, whose
    // positions differ from those in the file once the first chunk is past.
    options.chunkSize = 400; // the fault lies in the second chunk
    // Puts the tag more than 30 bytes into the second chunk, which starts at 400, so the 30 bytes
    // before the fault lie in that same chunk.
    ASSERT_GT(at, 430u);
    const Status read = import.read({ file }, "30", options);
    ASSERT_FALSE(read.ok());
    // Counted from the start of the file. Subtracting the 400 bytes of the first chunk gives the
    // offset that the excerpt function expects.
    const std::int64_t errorAt = read.error().byteIndex;
    const std::string chunk = content.substr(400, 400);
    const std::string excerpt = std::string(errorExcerpt(chunk, errorAt - 400));
    std::string readable = excerpt; // a report row holds no line ends
    // Only the readable row loses its line feeds. The base64 row is made from the untouched
    // excerpt and so keeps the exact bytes.
    std::erase(readable, '\n');
    ASSERT_GE(import.report().size(), 12u);
    EXPECT_EQ(import.report()[4],
        "Regel / kolom              : " + std::to_string(read.error().line) + "    /   "
            + std::to_string(read.error().column));
    EXPECT_EQ(import.report()[5], "Bestand               : a.xaf");
    EXPECT_EQ(import.report()[8], readable);
    EXPECT_EQ(import.report()[10], encodeBase64(excerpt));
    // The rows above are compared with the result of the same function the test calls itself; this
    // line checks independently that the excerpt really shows the fault.
    EXPECT_NE(excerpt.find("<a b>"), std::string::npos) << excerpt;
}

TEST(ErrorExcerpt, TakesThirtyBytesEitherSideWithinTheChunk)
{
    std::string chunk;
    // The letters repeat after 26 places, so a window that is off by a few bytes gives a different
    // text.
    for (int i = 0; i < 200; ++i)
        chunk.push_back(static_cast<char>('A' + i % 26));
    struct Case {
        std::int64_t offset;
        std::size_t start;
        std::size_t length;
    };
    // At offset 100 the excerpt is bytes 70 up to 130. The 30 bytes before are taken only from
    // offset 31 on; at 10 and at 30 it starts at the offset itself. At 190 the end of the chunk
    // leaves 40 bytes, at -5 the end falls at 25, and at 250, beyond the chunk, nothing is left.
    for (const Case& c : { Case { 10, 10, 30 }, Case { 30, 30, 30 }, Case { 31, 1, 60 }, Case { 100, 70, 60 },
             Case { 190, 160, 40 }, Case { 0, 0, 30 }, Case { -5, 0, 25 }, Case { 250, 200, 0 } }) {
        SCOPED_TRACE(c.offset);
        // For the last case the start is 200, equal to the size: substr allows that and gives an
        // empty text, but would throw for a larger start.
        EXPECT_EQ(errorExcerpt(chunk, c.offset), std::string_view(chunk).substr(c.start, c.length));
    }
}

TEST(Base64, EncodesInOneLine)
{
    // Three bytes make four characters, and "=" fills up a last group that is short: one byte left
    // gives two of them, two bytes give one, and the six bytes of "foobar" give none.
    EXPECT_EQ(encodeBase64(""), "");
    EXPECT_EQ(encodeBase64("f"), "Zg==");
    EXPECT_EQ(encodeBase64("fo"), "Zm8=");
    EXPECT_EQ(encodeBase64("foobar"), "Zm9vYmFy");
    // 60 bytes are 20 groups of three and so 80 characters. That is more than the 76 at which MIME
    // encoders break a line, so an inserted line end would show in the size.
    EXPECT_EQ(encodeBase64(std::string(60, '\xff')).size(), 80u);
}

} // namespace
