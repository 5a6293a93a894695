/*
 * Runs the GDPdU export against a small working database and inspects the zip it leaves with the
 * unzip and xmllint programs, so both must be on the path. A package test fills the database
 * through the fixture, calls WriteGDPdU with a fresh JobContext and then looks at the returned
 * Status, the target file and the names left in the folder. Where an export must fail over an
 * existing package, an older file is put at the target first, so that an untouched target can be
 * told from a replaced one. Two tests leave the package out and check the text builders for the
 * DTD and the general information directly.
 */
#include "export/gdpdu_export.h"
#include "export/gdpdu_package.h"

#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "platform/sqlite.h"
#include "support/file_size_limit.h"
#include "support/financial_import.h"
#include "support/flat_lines.h"
#include "support/folder_watch.h"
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

using namespace tallyrin;
using tallyrin::testing::readFile;
using tallyrin::testing::runCommand;
using tallyrin::testing::shellQuote;
namespace fs = std::filesystem;

namespace {

using tallyrin::testing::FileSizeLimit;

// The recursive query counts i from 1 to 6000 and gives one line per number, with i as both
// transaction number and amount. In the 33 quoted columns of transactions.csv a line takes at
// least 100 bytes (66 quotes, 32 semicolons, CR LF), so the table passes 600,000 bytes, far above
// the limits of the full-disk test.
constexpr const char* kManyLines
    = "INSERT INTO Dagboek (jrnID, \"desc\", companyIdent, fiscalYear) VALUES ('M', 'Memo', 'C1', '2023'); "
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) INSERT INTO "
      "Transactieregels (jrnID, Trnr, nr, accID, \"desc\", amnt, amntTp, companyIdent, fiscalYear) SELECT 'M', i, "
      "'1', '8000', 'Omschrijving van regel ' || i, i, 'D', 'C1', '2023' FROM n;";

// The name of C1 holds an ampersand, quotes, a semicolon, angle brackets and a line feed, so one
// value exercises both the XML escaping of the index and the cleaning of the table files. C2 is
// there to show that a second row of Algemeen does not reach generalinfo.csv.
constexpr const char* kFixture = R"SQL(
INSERT INTO Algemeen (companyIdent, fiscalYear, companyName, startDate, endDate, curCode, softwareDesc,
  softwareVersion, taxRegIdent) VALUES
  ('C1', '2023', 'Bakker & "Zn"; <BV>' || char(10) || 'twee', '2023-01-01', '2023-12-31', 'EUR', 'Boek;houd', NULL,
  'NL1'),
  ('C2', '2024', 'Tweede', NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO Dagboek (jrnID, "desc", jrnTp, companyIdent, fiscalYear) VALUES ('V', 'Verkoop', 'S', 'C1', '2023');
INSERT INTO Grootboek (accID, accDesc, accTp, companyIdent, fiscalYear) VALUES ('8000', 'Omzet', 'P', 'C1', '2023');
INSERT INTO Transactieregels (jrnID, Trnr, nr, accID, trDt, "desc", amnt, amntTp, companyIdent, fiscalYear) VALUES
  ('V', '1', '1', '8000', '2023-03-07', 'Ümlaut "q"; x', 12.5, 'D', 'C1', '2023'),
  ('V', '1', '2', '8000', '2023-03-07', 'twee', 12.5, 'C', 'C1', '2023');
)SQL";

class GdpduPackageTest : public tallyrin::testing::WriterFixture {
public:
    GdpduPackageTest()
        : WriterFixture("GDPdU.zip")
    {
    }

    // Gives the bytes of one packed file: "unzip -p" writes the entry to standard output without
    // the usual messages. The exit code is not kept, so a caller notices a failed unzip by the
    // text being different from what it expects.
    std::string entry(const std::string& name) const
    {
        return runCommand("unzip -p " + shellQuote(m_engine.fAuditfileOUT.string()) + " " + shellQuote(name)).output;
    }
};

TEST(GdpduTextTest, KeepsTheDtdLayout)
{
    const std::string dtd = exports::GDPDUmaakDTDfile();
    // rfind with position 0 can match at the very start only, so a result of 0 means that the text
    // begins with these lines.
    EXPECT_EQ(dtd.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!--Versions available:\r\n", 0), 0U);
    EXPECT_TRUE(dtd.ends_with("<!-- End Complex Types -->\r\n"));
    std::size_t declarations = 0;
    // The blank after ELEMENT is part of the search text, and the search goes on one character
    // after the last hit, so each declaration is counted once.
    for (std::size_t at = dtd.find("<!ELEMENT "); at != std::string::npos; at = dtd.find("<!ELEMENT ", at + 1))
        ++declarations;
    EXPECT_EQ(declarations, 46U);
    // Three line ends in a row would be two blank lines; a single blank line between blocks is
    // allowed. The next check forbids a blank at the start of a line after the first.
    EXPECT_EQ(dtd.find("\r\n\r\n\r\n"), std::string::npos);
    EXPECT_EQ(dtd.find("\r\n "), std::string::npos);
    // The loop variable is unsigned because plain char may be signed: a byte such as 0xC3 would
    // then be negative and pass the comparison with 0x80.
    for (unsigned char c : dtd)
        EXPECT_LT(c, 0x80);
}

TEST_F(GdpduPackageTest, PackageHoldsNineEntriesInOrderAndAValidIndex)
{
    sql(kFixture);
    // Made before the export runs, which is why "unpacked" is among the expected folder entries
    // further down.
    fs::create_directory(m_dir.path() / "unpacked");
    tallyrin::testing::writeFile(m_engine.fAuditfileOUT.string(), "an older file");
    JobContext job;
    const Status status = exports::WriteGDPdU(m_engine, job, std::chrono::milliseconds(0));
    ASSERT_TRUE(status.ok()) << status.error().message;

    const std::string zip = shellQuote(m_engine.fAuditfileOUT.string());
    // The -t option unpacks in memory and compares checksums, so this covers the contents of the
    // entries and not just the directory of the zip.
    EXPECT_EQ(runCommand("unzip -tq " + zip).exitCode, 0);
    // -Z1 prints bare names in the order of the zip's directory. The general information comes
    // second here, while its table comes last in the index, so the two orders have to be kept
    // apart.
    EXPECT_EQ(runCommand("unzip -Z1 " + zip).output,
        "gdpdu-01-08-2002.dtd\ngeneralinfo.csv\nchartsofaccounts.csv\nrelationstable.csv\npostaladres.csv\n"
        "streetadres.csv\njournal.csv\ntransactions.csv\nindex.xml\n");
    // The table files went with their folder; nothing else is left beside the target.
    EXPECT_EQ(folderEntries(), (std::vector<std::string> { "GDPdU.zip", "data.sqlite", "unpacked" }));

    // The index validates against the packed DTD.
    const fs::path unpacked = m_dir.path() / "unpacked";
    ASSERT_EQ(runCommand("unzip -q " + zip + " -d " + shellQuote(unpacked.string())).exitCode, 0);
    // The DTD is given by its bare name, so the command first changes to the unpacked folder. With
    // --noout, xmllint prints nothing but its complaints, which become the failure message.
    const auto lint = runCommand(
        "cd " + shellQuote(unpacked.string()) + " && xmllint --noout --dtdvalid gdpdu-01-08-2002.dtd index.xml");
    EXPECT_EQ(lint.exitCode, 0) << lint.output;

    const std::string index = readFile((unpacked / "index.xml").string());
    // The index keeps the line feed of the name as the character reference &#xA;, whereas
    // generalinfo.csv has a blank in its place. The escaping also keeps the quotes that the table
    // file drops.
    EXPECT_NE(index.find("    <Name>Bakker &amp; &quot;Zn&quot;; &lt;BV&gt;&#xA;twee</Name>\r\n"), std::string::npos);
    // This and the next two checks tie the index to the table files: a reader of the package
    // splits fields on ";", strips the double quotes and reads "12,5" as a decimal number, as the
    // files are written.
    EXPECT_NE(index.find("<ColumnDelimiter>;</ColumnDelimiter>"), std::string::npos);
    EXPECT_NE(index.find("<TextEncapsulator>\"</TextEncapsulator>"), std::string::npos);
    EXPECT_NE(index.find("<DecimalSymbol>,</DecimalSymbol>"), std::string::npos);
    EXPECT_NE(index.find("          <Date>\r\n                <Format>YYYY-MM-DD</Format>\r\n"), std::string::npos);
    EXPECT_TRUE(index.ends_with("</DataSet>\r\n"));
    // Seven tables, the general information last; a column without description has none.
    std::vector<std::string> urls;
    // The 5 is the length of "<URL>": the name starts at at + 5 and its length is the position of
    // the closing tag minus at minus 5.
    for (std::size_t at = index.find("<URL>"); at != std::string::npos; at = index.find("<URL>", at + 1))
        urls.push_back(index.substr(at + 5, index.find("</URL>", at) - at - 5));
    EXPECT_EQ(urls,
        (std::vector<std::string> { "chartsofaccounts.csv", "relationstable.csv", "postaladres.csv", "streetadres.csv",
            "journal.csv", "transactions.csv", "generalinfo.csv" }));
    EXPECT_NE(index.find("<Name>accTp</Name>\r\n          <Description>B = Bilanzkonto / P = Erfolgskonto"),
        std::string::npos);
    // The type element follows the name directly, so a column without a description gets no empty
    // Description element.
    EXPECT_NE(index.find("<Name>leadCode</Name>\r\n          <AlphaNumeric/>"), std::string::npos);

    // The first row of Algemeen, cleaned, without a line end after the data line.
    EXPECT_EQ(entry("generalinfo.csv"),
        "\"fiscalYear\";\"startDate\";\"endDate\";\"curCode\";\"dateCreated\";\"softwareDesc\";\"softwareVersion\";"
        "\"companyIdent\";\"companyName\";\"taxRegistrationCountry\";\"taxRegIdent\"\r\n"
        "\"2023\";\"2023-01-01\";\"2023-12-31\";\"EUR\";\"\";\"Boek,houd\";\"\";\"C1\";\"Bakker & Zn, "
        "<BV> twee\";\"\";"
        "\"NL1\"");
    // Nine characters are the quoted name, the semicolon and the quote that opens the next field,
    // which shows that jrnID is the whole first column name.
    EXPECT_EQ(entry("transactions.csv").substr(0, 9), "\"jrnID\";\"");
    // These are description, debit, credit and signed amount of the first line: 12.5 on side D
    // fills the debit, the other side reads "0,00" and the sign stays positive. The Ü passes
    // through as UTF-8.
    EXPECT_NE(entry("transactions.csv").find("\"Ümlaut q, x\";\"12,5\";\"0,00\";\"12,5\""), std::string::npos);
}

TEST_F(GdpduPackageTest, FailuresLeaveTheTargetAsItWas)
{
    sql(kFixture);
    tallyrin::testing::writeFile(m_engine.fAuditfileOUT.string(), "an older file");
    // A working database without Algemeen cannot give the general information.
    sql("DROP TABLE Algemeen;");
    JobContext job;
    // The table is dropped after the fixture was loaded, so the other six tables still have rows
    // and the failure comes from the general information alone.
    const Status status = exports::WriteGDPdU(m_engine, job, std::chrono::milliseconds(0));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().kind, ErrorKind::Database);
    EXPECT_EQ(readFile(m_engine.fAuditfileOUT.string()), "an older file");
    // Neither table files nor a staged package may stay behind after the failure.
    EXPECT_EQ(folderEntries(), (std::vector<std::string> { "GDPdU.zip", "data.sqlite" }));

    // A working database that is not there.
    m_engine.fDatabase = m_dir.path() / "missing.sqlite";
    JobContext second;
    EXPECT_FALSE(exports::WriteGDPdU(m_engine, second, std::chrono::milliseconds(0)).ok());
    EXPECT_EQ(readFile(m_engine.fAuditfileOUT.string()), "an older file");
}

TEST_F(GdpduPackageTest, GeneralInformationWithoutRowsGivesEmptyFields)
{
    // Six empty descriptions take the place of those the table writer returns. The function
    // appends its own as the seventh, which is how the general information ends up last in the
    // index.
    std::vector<exports::GdpduTable> tables(6);
    auto text = exports::GDPDUmaalGeneralTable(m_engine.fDatabase, tables);
    ASSERT_TRUE(text.ok());
    // Without a row the header line is still followed by a data line of eleven empty fields, and
    // that line has no line end.
    EXPECT_TRUE(text->ends_with("\r\n\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\""));
    ASSERT_EQ(tables.size(), 7U);
    EXPECT_EQ(tables.back().Columns.size(), 11U);
    // Column 1 is startDate; columns count from 0, after fiscalYear.
    EXPECT_EQ(tables.back().Columns[1].ColumnType, "D");
}

// A company name with control characters, as a flat auditfile stores it: the
// index leaves them out and stays readable XML.
TEST_F(GdpduPackageTest, ControlCharactersOfTheCompanyNameAreLeftOutOfTheIndex)
{
    using namespace tallyrin::testing;
    FlatHeader header;
    header.software = "Boekhoud 5.2";
    header.company = "ACME";
    header.year = "2023";
    // XML 1.0 allows no character below 0x20 except tab, LF and CR, not even as a reference, so
    // these have to be dropped rather than escaped. A hex escape in C++ takes in as many hex
    // digits as follow; here a backslash, a blank or the Z ends each one, and a letter from A to F
    // in that place would change the character.
    header.name = "Bakker\x01\x08 & \x1FZn\x0B\x0C\x1A BV";
    header.count = "1";
    FlatTransaction line;
    line.jrnID = "MEM";
    line.jrnDesc = "Memoriaal";
    line.trnr = "1";
    line.nr = "1";
    line.trDt = "15-03-2023";
    line.accID = "8000";
    line.accDesc = "Omzet";
    line.desc = "Verkoop";
    line.debit = "100,00";
    const fs::path adf = m_dir.path() / "acme.adf";
    writeFile(adf.string(), flatHeader(header) + "\r\n" + flatTransaction(line) + "\r\n");
    const Status imported = tallyrin::testing::readFlatInto(adf, m_engine.fDatabase);
    ASSERT_TRUE(imported.ok()) << imported.error().message;
    {
        // Checks that the reader did not remove the characters already, since the export would
        // then have nothing to leave out. The block ends the connection before the export opens
        // the same database.
        auto db = tallyrin::testing::openWritable(m_engine.fDatabase.string());
        ASSERT_TRUE(db.ok());
        auto name = db->scalar("SELECT companyName FROM Algemeen");
        ASSERT_TRUE(name.ok() && name->has_value());
        // "Bakker" takes positions 0 to 5, so the first control character is found at 6.
        ASSERT_EQ(std::get<std::string>(**name).find('\x01'), 6U) << "the stored name keeps its control characters";
    }

    JobContext job;
    const Status status = exports::WriteGDPdU(m_engine, job, std::chrono::milliseconds(0));
    ASSERT_TRUE(status.ok()) << status.error().message;
    const fs::path unpacked = m_dir.path() / "unpacked";
    fs::create_directory(unpacked);
    ASSERT_EQ(
        runCommand("unzip -q " + shellQuote(m_engine.fAuditfileOUT.string()) + " -d " + shellQuote(unpacked.string()))
            .exitCode,
        0);
    const auto lint = runCommand(
        "cd " + shellQuote(unpacked.string()) + " && xmllint --noout --dtdvalid gdpdu-01-08-2002.dtd index.xml");
    EXPECT_EQ(lint.exitCode, 0) << lint.output;
    EXPECT_NE(
        readFile((unpacked / "index.xml").string()).find("    <Name>Bakker &amp; Zn BV</Name>\r\n"), std::string::npos);
}

// The table files are written in the data folder: beside the target only the
// package appears, staged and then renamed.
TEST_F(GdpduPackageTest, OnlyThePackageAppearsBesideTheTarget)
{
    sql(kFixture);
    const fs::path folder = m_dir.path() / "doel";
    fs::create_directory(folder);
    m_engine.fAuditfileOUT = folder / "GDPdU.zip";
    // The watch has to exist before the export starts, because the staged name is gone again once
    // the package has been renamed.
    tallyrin::testing::FolderWatch watch(folder);
    ASSERT_TRUE(watch.ok());
    JobContext job;
    const Status status = exports::WriteGDPdU(m_engine, job, std::chrono::milliseconds(0));
    ASSERT_TRUE(status.ok()) << status.error().message;
    const std::vector<std::string> appeared = watch.appeared();
    // Without this check an empty list of names would pass the loop below unnoticed.
    EXPECT_NE(std::find(appeared.begin(), appeared.end(), "GDPdU.zip"), appeared.end());
    for (const std::string& name : appeared)
        EXPECT_TRUE(name == "GDPdU.zip" || name.starts_with(".GDPdU.zip.part")) << name;
    // The data folder is checked too: the table files written there must be gone after a
    // successful run.
    EXPECT_EQ(folderEntries(), (std::vector<std::string> { "data.sqlite", "doel" }));
    EXPECT_EQ(runCommand("unzip -tq " + shellQuote(m_engine.fAuditfileOUT.string())).exitCode, 0);

    // A target folder that is not there fails before any table is written.
    m_engine.fAuditfileOUT = m_dir.path() / "weg" / "GDPdU.zip";
    JobContext second;
    const Status missing = exports::WriteGDPdU(m_engine, second, std::chrono::milliseconds(0));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind, ErrorKind::Io);
    // The status text left in the job shows how far the run came before it gave up on the folder.
    EXPECT_EQ(second.status.get(), "HEAD");
    EXPECT_EQ(folderEntries(), (std::vector<std::string> { "data.sqlite", "doel" }));
}

} // namespace

// A disk that fills while the tables or the package are written: the message
// says so and names the target, and the older file stays.
TEST_F(GdpduPackageTest, AFullDiskIsToldWithTheTargetsName)
{
    sql(kFixture);
    sql(kManyLines);
    tallyrin::testing::writeFile(m_engine.fAuditfileOUT.string(), "an older file");
    // Two limits, 16,384 and 98,304 bytes, let the write break off at different points. The second
    // round uses the same database and the same older file, so it also depends on the first
    // failure having left both intact.
    for (const rlim_t bytes : { rlim_t { 16 * 1024 }, rlim_t { 96 * 1024 } }) {
        SCOPED_TRACE(bytes);
        JobContext job;
        Status status = Status::success();
        {
            // The limit lives in a block of its own, apart from the checks, and the status is
            // declared outside so that it outlasts the block.
            const FileSizeLimit limit(bytes);
            status = exports::WriteGDPdU(m_engine, job, std::chrono::milliseconds(0));
        }
        ASSERT_FALSE(status.ok());
        // The user is told the name of the package he asked for, whichever file could not grow.
        // The text in parentheses is the system's message for a file above the size limit.
        EXPECT_EQ(status.error().message,
            "Kan \"" + m_engine.fAuditfileOUT.string()
                + "\" niet opslaan: de schijf is vol of het bestand wordt groter dan toegestaan (File too large)");
        EXPECT_EQ(readFile(m_engine.fAuditfileOUT.string()), "an older file");
        EXPECT_EQ(folderEntries(), (std::vector<std::string> { "GDPdU.zip", "data.sqlite" }));
    }
}
