/*
 * Checks the export of a table to .ods and .xlsx, from the cleaning of a single cell text up to
 * whole packages. Small tables are built in memory, handed to the writer through its public fields
 * and written by one call; the result is then searched as text or opened with unzip, zipinfo,
 * xmllint and libzip. Where an office suite is installed, it converts the file to rows, which
 * shows the values another program reads. The last tests take their table from a cash-register
 * file that went through the reader and the analysis, to follow times of day the whole way.
 */
#include "export/spreadsheet_writer.h"

#include "analysis/analysis_engine.h"
#include "core/dataset.h"
#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "support/financial_import.h"
#include "support/office_convert.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::exports;
using tallyrin::testing::readFile;
using tallyrin::testing::runCommand;
using tallyrin::testing::shellQuote;
namespace fs = std::filesystem;

namespace {

// Counts matches that do not overlap, since the search resumes behind the last match. The searched
// text must not be empty: the position would then never move and the loop would not end.
std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// Cells are appended one after another without a mark between rows, so the table can only tell
// rows apart by the number of heads. Each row but the last therefore needs a cell for every head;
// a short last row leaves the table ending in the middle of a row, which one test below uses.
std::shared_ptr<Dataset> table(
    const std::vector<std::pair<std::string, std::int64_t>>& heads, const std::vector<std::vector<std::string>>& rows)
{
    auto t = std::make_shared<Dataset>();
    for (const auto& [name, type] : heads)
        t->AddHead(name, type);
    for (const auto& row : rows)
        for (const std::string& cell : row)
            t->appendCell(cell);
    return t;
}

// Gives the content document without building a package. A function that returns a value cannot
// use ASSERT, so a failed write is recorded by EXPECT and the text is returned all the same. Small
// limits let a test reach a second sheet with a few rows.
std::string content(const Dataset& t, char separator = '.', SheetLimits limits = {})
{
    OdsContent doc(nullptr, separator);
    TableContentOptions options;
    options.limits = limits;
    auto rows = writeTableContent(t, doc, options);
    EXPECT_TRUE(rows.ok());
    return doc.takeText();
}

// The exit code is not looked at: a missing entry shows only in the checks the caller makes on the
// returned text.
std::string zipEntry(const fs::path& archive, const std::string& entry)
{
    return runCommand("unzip -p " + shellQuote(archive.string()) + " " + shellQuote(entry)).output;
}

// ---- Cell text cleaning ----

TEST(SpreadsheetCleaning, EscapesAndRepairsCellTexts)
{
    struct Case {
        std::string in;
        std::string out;
    };
    // Invalid bytes vanish one by one and their neighbours stay: \xE9 announces a longer sequence,
    // but the B after it does not continue one, so "AB" remains. CR and LF become character
    // references, because an XML parser would otherwise turn the pair into a single LF. The
    // literal with \x80 is split since a hex escape takes in every hex digit that follows, here
    // the b.
    const Case cases[] = {
        { "a<b&c", "a&lt;b&amp;c" },
        { "\"'>", "&quot;&apos;&gt;" },
        { "&amp;", "&amp;amp;" },
        { "x\x1Ay", "xy" },
        { "r\r\nn", "r&#xD;&#xA;n" },
        { "tab\tstays", "tab\tstays" },
        { std::string("nul\x01") + "x", "nulx" },
        { "caf\xC3\xA9", "caf\xC3\xA9" },
        { "\x41\xE9\x42", "AB" },
        { "\x41\xE9\x42\x43\x44", "ABCD" },
        { "a\x80"
          "b\xFE"
          "c\xFF",
            "abc" },
        { "\xC0\x80", "" },
        { "&\xE9<", "&amp;&lt;" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(cellText(c.in), c.out) << c.in;
}

TEST(SpreadsheetCleaning, RepairsBytesAsUtf8)
{
    struct Case {
        std::string in;
        bool zeroPairs;
        std::string out;
    };
    // A sequence that is well formed in its bits but not allowed, such as an overlong form or a
    // surrogate half, is dropped as a whole. The pair C0 80 is the exception: with zeroPairs it
    // becomes one zero byte. That result is built with a length, as a literal "\0" would convert
    // to an empty string.
    const Case cases[] = {
        { "", false, "" },
        { "\xE2\x82\xAC ok", false, "\xE2\x82\xAC ok" },
        { "\x41\xE9\x42", false, "\x41\x42" },
        { "\xC0\x80", false, "" },
        { "\xC0\x80", true, std::string(1, '\0') },
        { "\xF8\x88\x80\x80\x80z", false, "z" }, // five-byte form
        { "\xE0\x80\xAF", false, "" }, // overlong
        { "\xED\xA0\x80x", false, "x" }, // surrogate half
        { "\x80\x80", false, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ODSwrite::MakeValidUTF8(c.in, c.zeroPairs), c.out) << c.in;
}

// ---- Numbers and cells ----

TEST(SpreadsheetNumbers, ReadsTheLeadingNumber)
{
    // Reading stops at the first character that does not fit and keeps what came before, so
    // "12,50" gives 12 and "  3.25x" gives 3.25. An exponent counts only with digits: "2e" is 2
    // and "3e-" is 3. Unlike strtod, the function takes "inf" and "nan" as 0.
    const std::pair<std::string, double> cases[] = { { "812.5", 812.5 }, { "-7", -7 }, { "12,50", 12 }, { "word", 0 },
        { "", 0 }, { "  3.25x", 3.25 }, { ".5", 0.5 }, { "-", 0 }, { "inf", 0 }, { "nan", 0 }, { "+4", 4 },
        { "1e3", 1000 }, { "5.0e-05", 0.00005 }, { "-1.5E+2x", -150 }, { "2e", 2 }, { "3e-", 3 } };
    for (const auto& [text, value] : cases)
        EXPECT_DOUBLE_EQ(leadingNumber(text), value) << text;
}

TEST(SpreadsheetNumbers, AmountsShowTheSeparatorAndValueAPoint)
{
    struct Case {
        std::int64_t type;
        std::string text;
        char separator;
        std::string cell;
    };
    // The value attribute has a point whatever the separator, and only the shown text follows the
    // separator. Input is read with a point too, so "12,50" becomes 12.00 even when the separator
    // is a comma. A whole number is rounded, 42.6 to 43 and -0.2 to 0 without a minus sign. A date
    // that cannot be read leaves an empty cell, while a boolean that cannot be read becomes false.
    const Case cases[] = {
        { Dataset::Amount, "812.5", ',',
            R"(<table:table-cell office:value-type="float" office:value="812.50" table:style-name="ce1"><text:p>812,50</text:p></table:table-cell>)" },
        { Dataset::Amount, "-7", '.',
            R"(<table:table-cell office:value-type="float" office:value="-7.00" table:style-name="ce1"><text:p>-7.00</text:p></table:table-cell>)" },
        { Dataset::Amount, "-7", ',',
            R"(<table:table-cell office:value-type="float" office:value="-7.00" table:style-name="ce1"><text:p>-7,00</text:p></table:table-cell>)" },
        { Dataset::Amount, "12,50", ',',
            R"(<table:table-cell office:value-type="float" office:value="12.00" table:style-name="ce1"><text:p>12,00</text:p></table:table-cell>)" },
        { Dataset::Whole, "42.6", ',',
            R"(<table:table-cell office:value-type="float" office:value="43" table:style-name="ce1"><text:p>43</text:p></table:table-cell>)" },
        { Dataset::Whole, "-0.2", ',',
            R"(<table:table-cell office:value-type="float" office:value="0" table:style-name="ce1"><text:p>0</text:p></table:table-cell>)" },
        { Dataset::Date, "2023-01-15", ',',
            R"(<table:table-cell office:value-type="date" office:date-value="2023-01-15" table:style-name="ce1"><text:p>15-01-2023</text:p></table:table-cell>)" },
        { Dataset::Date, "abc", ',', "<table:table-cell/>" },
        { Dataset::Code, "A&B", ',',
            R"(<table:table-cell office:value-type="string" table:style-name="ce1"><text:p>A&amp;B</text:p></table:table-cell>)" },
        { Dataset::Mixed, "R12", ',', "<table:table-cell/>" },
        { Dataset::Boolean, "true", ',',
            R"(<table:table-cell office:value-type="boolean" office:boolean-value="true" table:style-name="ce1"><text:p>TRUE</text:p></table:table-cell>)" },
        { Dataset::Boolean, "x", ',',
            R"(<table:table-cell office:value-type="boolean" office:boolean-value="false" table:style-name="ce1"><text:p>FALSE</text:p></table:table-cell>)" },
        { Dataset::Text, "", ',', "<table:table-cell/>" },
    };
    for (const Case& c : cases) {
        auto t = table({ { "K", c.type } }, { { c.text } });
        const std::string doc = content(*t, c.separator);
        // With a single column the cell directly follows the row's opening line, so matching both
        // together proves that no other text stands between them.
        EXPECT_NE(doc.find(R"(<table:table-row table:style-name="ro1">)"
                           "\r\n"
                      + c.cell + "\r\n"),
            std::string::npos)
            << c.text << "\n"
            << doc.substr(doc.find("<table:table-row"), 600);
    }
}

// ---- Content document ----

TEST(SpreadsheetContent, RowsFillersAndProgress)
{
    std::vector<std::vector<std::string>> rows(3, { "a", "1.5", "2023-02-03", "C", "7" });
    auto t = table({ { "R&D", 1 }, { "B", 2 }, { "C", 3 }, { "D", 4 }, { "E", 5 } }, rows);
    ODSwrite writer;
    JobContext job;
    writer.datasetIN = t;
    writer.job = &job;
    auto doc = writer.ODSmaakContent();
    ASSERT_TRUE(doc.ok());
    EXPECT_EQ(writer.iRowCount, 3);
    EXPECT_EQ(job.current.load(), 3);
    // Filler cells and the table's own columns add up to 16383: 5 columns leave 16378, in the
    // header and the three data rows. In the same way the filler row repeats 1048574 less the data
    // rows, here 1048571.
    EXPECT_EQ(count(*doc, R"(<table:table-cell table:number-columns-repeated="16378"/>)"), 4u);
    EXPECT_EQ(count(*doc, R"(<table:table-row table:number-rows-repeated="1048571" table:style-name="ro1">)"), 1u);
    EXPECT_NE(doc->find("<text:p>R&amp;D</text:p>"), std::string::npos);
    // The closing tag has 26 characters and its line end 2, hence 28; the XML declaration below
    // has 55 and is compared with its first line-end character, hence 56.
    EXPECT_EQ(doc->substr(doc->size() - 28), "</office:document-content>\r\n");
    EXPECT_EQ(doc->substr(0, 56),
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        "\r");

    // An empty table: the header row's filler only, no data row.
    auto empty = std::make_shared<Dataset>();
    writer.datasetIN = empty;
    JobContext untouched;
    // A start value other than 0 shows that an empty table leaves the progress alone: a writer
    // that stored its row count of 0 would be caught.
    untouched.current = 17;
    writer.job = &untouched;
    auto none = writer.ODSmaakContent();
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(writer.iRowCount, 0);
    EXPECT_EQ(untouched.current.load(), 17);
    EXPECT_EQ(count(*none, R"(<table:table-cell table:number-columns-repeated="16383"/>)"), 1u);
    EXPECT_EQ(count(*none, R"(table:number-rows-repeated="1048574")"), 1u);
}

TEST(SpreadsheetContent, ARowCutShortIsClosedWithEmptyCells)
{
    auto t = table({ { "A", 1 }, { "B", 1 }, { "C", 1 } }, { { "a", "b", "c" }, { "d" } });
    const std::string doc = content(*t);
    EXPECT_EQ(count(doc, "<table:table-row "), 4u); // header, two rows, filler row
    EXPECT_EQ(count(doc, "</table:table-row>"), 4u);
    // The table holds four cells for three heads, so its second row has only "d". Two empty cells
    // must follow before the row is closed, or its width would differ from that of the others.
    EXPECT_NE(doc.find("<text:p>d</text:p></table:table-cell>\r\n<table:table-cell/>\r\n<table:table-cell/>\r\n"),
        std::string::npos);
}

// Rows over sheets: data rows per sheet and filler rows, by table size.
TEST(SpreadsheetContent, SheetsDivideRowsAtTheLimit)
{
    struct Case {
        int rows;
        std::vector<int> sheetRows;
    };
    // A sheet that is exactly full is followed by another, even when no row is left for it: 3 rows
    // at a limit of 3 give sheets of 3 and 0, and 8 rows give 3, 3 and 2. No rows at all still
    // give one sheet.
    const Case cases[] = { { 0, { 0 } }, { 2, { 2 } }, { 3, { 3, 0 } }, { 4, { 3, 1 } }, { 8, { 3, 3, 2 } } };
    const SheetLimits limits { 3, 10 };
    for (const Case& c : cases) {
        std::vector<std::vector<std::string>> rows;
        for (int i = 0; i < c.rows; ++i)
            rows.push_back({ std::to_string(i), "x" });
        auto t = table({ { "N", 5 }, { "T", 1 } }, rows);
        const std::string doc = content(*t, '.', limits);
        ASSERT_EQ(count(doc, "<table:table table:name="), c.sheetRows.size()) << c.rows;
        for (std::size_t s = 0; s < c.sheetRows.size(); ++s) {
            // The closing quote belongs to the search text, so that "Blad1" cannot match a name
            // that merely begins with it.
            const std::string name = "table:name=\"Blad" + std::to_string(s + 1) + "\"";
            const std::size_t start = doc.find(name);
            ASSERT_NE(start, std::string::npos) << c.rows;
            const std::size_t end = doc.find("</table:table>", start);
            const std::string sheet = doc.substr(start, end - start);
            // Header row + data rows + filler row.
            EXPECT_EQ(count(sheet, "<table:table-row "), static_cast<std::size_t>(c.sheetRows[s]) + 2) << c.rows;
            // The second limit is shared by data rows and filler: with 10, a full sheet of 3 rows
            // repeats the filler 7 times and an empty one 10 times.
            EXPECT_NE(
                sheet.find("number-rows-repeated=\"" + std::to_string(10 - c.sheetRows[s]) + "\""), std::string::npos)
                << c.rows;
        }
    }
}

// ---- Package ----

class SpreadsheetPackage : public ::testing::Test {
protected:
    fs::path target() const { return m_dir.path() / "out.ods"; }

    // The cells cover what a package can trip over: characters to escape, a line break inside a
    // text, an unreadable date, an empty code, a control character with an invalid byte, a leap
    // day, and an amount that changes when rounded to two decimals.
    static std::shared_ptr<Dataset> sample()
    {
        return table({ { "Naam", 1 }, { "Bedrag", 2 }, { "Datum", 3 }, { "Code", 4 }, { "Aantal", 5 } },
            { { "Smit & Zn", "812.5", "2023-01-15", "C1", "42" }, { "Line\r\nbreak", "-7", "abc", "", "3.4" },
                { "caf\xC3\xA9 \x01\xE9", "0.005", "2024-02-29", "<x>", "-2" } });
    }

    // The content document's entry, as libzip reads it with its consistency checks.
    static zip_stat_t contentStat(const fs::path& file)
    {
        zip_stat_t st;
        // Initialised first, so that a package that fails to open still returns a defined result,
        // with the failure recorded by EXPECT.
        zip_stat_init(&st);
        int code = 0;
        zip_t* package = zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
        EXPECT_NE(package, nullptr) << code;
        if (package) {
            EXPECT_EQ(zip_stat(package, "content.xml", 0, &st), 0);
            // The package was opened for reading only, so it is closed by discarding it, which
            // writes nothing back.
            zip_discard(package);
        }
        return st;
    }

    // The ASSERT inside ends this method alone, not the test that calls it; the test carries on
    // with the failure recorded.
    void checkPackage(const fs::path& file)
    {
        const auto test = runCommand("unzip -t " + shellQuote(file.string()));
        EXPECT_EQ(test.exitCode, 0) << test.output;
        const auto listing = runCommand("zipinfo -v " + shellQuote(file.string()));
        // Entries in order, "mimetype" first and stored without an extra field.
        const std::string& v = listing.output;
        // zipinfo prints each name on a line of its own, indented by two spaces. The positions of
        // these lines in the listing must rise, which gives the order of the entries; the text
        // between the first two holds the details of "mimetype".
        std::vector<std::size_t> at;
        for (const char* name :
            { "mimetype", "META-INF/", "META-INF/manifest.xml", "meta.xml", "styles.xml", "content.xml" })
            at.push_back(v.find(std::string("\n  ") + name + "\n"));
        for (std::size_t i = 0; i < at.size(); ++i) {
            ASSERT_NE(at[i], std::string::npos) << i << v;
            if (i > 0) {
                EXPECT_LT(at[i - 1], at[i]);
            }
        }
        const std::string first = v.substr(at[0], at[1] - at[0]);
        EXPECT_NE(first.find("compression method:                             none (stored)"), std::string::npos)
            << first;
        EXPECT_NE(first.find("length of extra field:                          0 bytes"), std::string::npos) << first;
        // The others deflated at kODSdeflateLevel (levels 3 to 7 show as "normal").
        EXPECT_EQ(count(v, "compression sub-type (deflation):               normal"), 4u);
        EXPECT_EQ(zipEntry(file, "mimetype"), "application/vnd.oasis.opendocument.spreadsheet");
        for (const char* part : { "META-INF/manifest.xml", "meta.xml", "styles.xml", "content.xml" }) {
            // The exit code of a pipe is that of its last command, xmllint. An entry that unzip
            // cannot deliver fails as well, since empty input is no XML document.
            const auto lint = runCommand("unzip -p " + shellQuote(file.string()) + " " + part + " | xmllint --noout -");
            EXPECT_EQ(lint.exitCode, 0) << part << lint.output;
        }
    }

    tallyrin::testing::TempDir m_dir;
};

TEST_F(SpreadsheetPackage, FixedPartsHaveTheirLinesAndTheClock)
{
    ODSwrite writer;
    // The clock is replaced by a fixed moment, so the time stamps in the text can be compared
    // literally.
    writer.clock = [] { return std::chrono::system_clock::from_time_t(1704067205); }; // 2024-01-01 00:00:05 UTC
    const std::string meta = writer.ODSmaakMetaXML();
    EXPECT_EQ(count(meta, "\r\n"), 9u);
    EXPECT_EQ(count(meta, "2024-01-01T00:00:05Z"), 2u);
    EXPECT_EQ(meta.find('*'), std::string::npos);
    EXPECT_EQ(count(ODSwrite::ODSmaakStyles(), "\r\n"), 33u);
    EXPECT_EQ(count(ODSwrite::ODSmaakManifest(), "\r\n"), 8u);
    for (const std::string& part : { meta, ODSwrite::ODSmaakStyles(), ODSwrite::ODSmaakManifest() })
        EXPECT_NE(part.back(), '\n');
    // 46 is the length of the media type alone, so even one trailing line-end character would fail
    // here.
    EXPECT_EQ(ODSwrite::ODSmaakMinetype().size(), 46u);
}

TEST_F(SpreadsheetPackage, PackageOpensInRealToolsAndReplacesTheTarget)
{
    // An existing file at the target makes the first write a replacement instead of a creation.
    tallyrin::testing::writeFile(target().string(), "old");
    ODSwrite writer;
    writer.datasetIN = sample();
    writer.fODSfileOUT = target();
    writer.decimalSeparator = ',';
    ASSERT_TRUE(writer.maakODSbestand().ok());
    EXPECT_FALSE(writer.CONTENTinFILE);
    checkPackage(target());
    // Nothing but the package stays in the folder.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_dir.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string> { "out.ods" });

    // A large table goes through a file and gives the same document.
    const std::string inMemory = zipEntry(target(), "content.xml");
    const zip_stat_t deflatedInMemory = contentStat(target());
    // The sample has 3 rows of 5 cells. Its 15 cells exceed a limit of 4, so the same writer now
    // takes the way through a file.
    writer.memoryCellLimit = 4;
    ASSERT_TRUE(writer.maakODSbestand().ok());
    EXPECT_EQ(zipEntry(target(), "content.xml"), inMemory);
    checkPackage(target());
    // Deflated while written: an entry of the same CRC and size.
    const zip_stat_t deflatedInFile = contentStat(target());
    EXPECT_EQ(deflatedInFile.comp_method, ZIP_CM_DEFLATE);
    EXPECT_EQ(deflatedInFile.crc, deflatedInMemory.crc);
    EXPECT_EQ(deflatedInFile.size, inMemory.size());
    // An entry can carry the deflate method and still be hardly smaller; less than half the size
    // shows that the text was really compressed.
    EXPECT_LT(deflatedInFile.comp_size, inMemory.size() / 2);
    names.clear();
    for (const auto& entry : fs::directory_iterator(m_dir.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string> { "out.ods" });

    // A content document given in a file is stored byte for byte.
    const fs::path given = m_dir.path() / "given.xml";
    tallyrin::testing::writeFile(given.string(), inMemory);
    ODSwrite packer;
    // No table is set here: with this flag the content comes from the given file alone. The flag
    // is false again after the call, so a caller must set it anew before packing another file.
    packer.CONTENTinFILE = true;
    packer.fContentFile = given;
    packer.fODSfileOUT = target();
    ASSERT_TRUE(packer.maakODSbestand().ok());
    EXPECT_FALSE(packer.CONTENTinFILE);
    EXPECT_EQ(zipEntry(target(), "content.xml"), inMemory);
}

TEST_F(SpreadsheetPackage, AnUnwritableTargetIsReportedAndTheOldFileStays)
{
    ODSwrite writer;
    writer.datasetIN = sample();
    // The folder "missing" does not exist, so the target cannot be created; the error has to be of
    // the Io kind.
    writer.fODSfileOUT = m_dir.path() / "missing" / "out.ods";
    const Status missing = writer.maakODSbestand();
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind, ErrorKind::Io);

    // The content file cannot be read: the package fails and the old file is kept.
    tallyrin::testing::writeFile(target().string(), "old");
    ODSwrite packer;
    packer.CONTENTinFILE = true;
    packer.fContentFile = m_dir.path() / "absent.xml";
    packer.fODSfileOUT = target();
    EXPECT_FALSE(packer.maakODSbestand().ok());
    // The old text must survive a failure in the middle of packing, so the target may only be
    // replaced once the new package is complete.
    EXPECT_EQ(readFile(target().string()), "old");
}

TEST_F(SpreadsheetPackage, OfficeSuiteReadsTheValues)
{
    if (tallyrin::testing::officeProgram().empty())
        GTEST_SKIP() << "no office suite installed";
    ODSwrite writer;
    writer.datasetIN = sample();
    writer.fODSfileOUT = target();
    writer.decimalSeparator = ',';
    ASSERT_TRUE(writer.maakODSbestand().ok());
    auto rows = tallyrin::testing::officeCsv(target(), m_dir.path());
    ASSERT_TRUE(rows.has_value());
    // Only a minimum is asked, enough for the four rows indexed below.
    ASSERT_GE(rows->size(), 4u);
    // The writer shows amounts with a comma, yet 812.5 comes back with a point, because the suite
    // reads the value attribute and not the shown text. 0.005 was rounded to 0.01 on writing and
    // 3.4 to 3. The date "abc" and the empty code are empty cells, and the control character and
    // the invalid byte are gone.
    const std::vector<std::vector<std::string>> expected {
        { "Naam", "Bedrag", "Datum", "Code", "Aantal" },
        { "Smit & Zn", "812.5", "01/15/2023 00:00:00", "C1", "42" },
        { "Line\r\nbreak", "-7", "", "", "3" },
        { "caf\xC3\xA9 ", "0.01", "02/29/2024 00:00:00", "<x>", "-2" },
    };
    for (std::size_t r = 0; r < expected.size(); ++r)
        EXPECT_EQ((*rows)[r], expected[r]) << r;
}

// ---- .xlsx ----

TEST(SpreadsheetPartNames, NamesOfSplitParts)
{
    struct Case {
        std::string target;
        std::int64_t part;
        std::string extension;
        std::string name;
    };
    // The extension is found in any case and replaced by the one passed in, as "lijst.Csv" shows.
    // Of two matches the first goes: "Report.XLSX.xlsx" loses ".XLSX" and keeps ".xlsx". Another
    // extension such as ".ods" stays in the name. The part number is padded to three digits but
    // not limited to them, so 1000 is written in full.
    const Case cases[] = {
        { "Report.xlsx", 1, ".XLSX", "Report_001.XLSX" },
        { "Report.XLSX.xlsx", 2, ".XLSX", "Report.xlsx_002.XLSX" },
        { "Report", 1, ".XLSX", "Report_001.XLSX" },
        { "Report.ods", 12, ".XLSX", "Report.ods_012.XLSX" },
        { "Report.xlsx", 1000, ".XLSX", "Report_1000.XLSX" },
        { "lijst.Csv", 3, ".CSV", "lijst_003.CSV" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitPartPath(fs::path("/d") / c.target, c.part, c.extension), fs::path("/d") / c.name) << c.target;
    // A worksheet has 1,048,576 rows and the header takes one, which leaves 1,048,575 for data.
    // Zero, negative and larger settings all come down to that maximum.
    const std::pair<std::int64_t, std::int64_t> sizes[]
        = { { 0, 1'048'575 }, { -5, 1'048'575 }, { 1, 1 }, { 500, 500 }, { 2'000'000, 1'048'575 } };
    for (const auto& [setting, rows] : sizes)
        EXPECT_EQ(xlsxSplitRows(setting), rows) << setting;
}

TEST(SpreadsheetXlsx, SplitPartsByRowCount)
{
    struct Case {
        int rows;
        std::int64_t split;
        std::vector<int> partRows; // empty: the target alone
    };
    // Fewer rows than the split give one file under the target's own name. From the split on there
    // are rows / split + 1 parts, in whole numbers: 5 rows at 2 give 2, 2 and 1, and 9 at 3 give
    // three full parts and one with a header only.
    const Case cases[] = { { 0, 3, {} }, { 2, 3, {} }, { 3, 3, { 3, 0 } }, { 4, 3, { 3, 1 } }, { 9, 3, { 3, 3, 3, 0 } },
        { 5, 2, { 2, 2, 1 } } };
    for (const Case& c : cases) {
        tallyrin::testing::TempDir dir;
        std::vector<std::vector<std::string>> rows;
        for (int i = 0; i < c.rows; ++i)
            rows.push_back({ "r" + std::to_string(i), std::to_string(i) });
        ODSwrite writer;
        writer.datasetIN = table({ { "T", 1 }, { "N", 5 } }, rows);
        writer.fODSfileOUT = dir.path() / "Rapport.xlsx";
        writer.splitRows = c.split;
        ASSERT_TRUE(writer.XLSXcreate().ok()) << c.rows;
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path()))
            ++files;
        if (c.partRows.empty()) {
            EXPECT_EQ(files, 1u);
            EXPECT_TRUE(fs::exists(writer.fODSfileOUT)) << c.rows;
            continue;
        }
        // The folder holds exactly as many files as there are parts, so the unnumbered target must
        // not be written beside them.
        EXPECT_EQ(files, c.partRows.size()) << c.rows;
        for (std::size_t p = 0; p < c.partRows.size(); ++p) {
            const fs::path part = splitPartPath(writer.fODSfileOUT, static_cast<std::int64_t>(p + 1), ".XLSX");
            ASSERT_TRUE(fs::exists(part)) << part;
            EXPECT_EQ(runCommand("unzip -t " + shellQuote(part.string())).exitCode, 0);
            const std::string sheet = zipEntry(part, "xl/worksheets/sheet1.xml");
            // Header row plus the part's data rows; a part without data rows has its header too.
            const std::size_t expectedRows = static_cast<std::size_t>(c.partRows[p]) + 1;
            EXPECT_EQ(count(sheet, "<row "), expectedRows) << c.rows << " part " << p + 1;
        }
    }
}

TEST(SpreadsheetXlsx, FailuresAreReported)
{
    tallyrin::testing::TempDir dir;
    ODSwrite writer;
    writer.datasetIN = table({ { "T", 1 } }, { { "a" } });
    writer.fODSfileOUT = dir.path() / "missing" / "x.xlsx";
    EXPECT_FALSE(writer.XLSXcreate().ok());
    // A text longer than a cell may hold is cut, and the cell is recorded.
    writer.datasetIN = table({ { "T", 1 } }, { { std::string(40'000, 'x') } });
    writer.fODSfileOUT = dir.path() / "x.xlsx";
    EXPECT_TRUE(writer.XLSXcreate().ok());
    EXPECT_TRUE(fs::exists(writer.fODSfileOUT));
    ASSERT_EQ(writer.cutCells.count(), 1);
    // Rows are counted as in the sheet: the header is row 1, so the first data row is 2.
    EXPECT_EQ(writer.cutCells.listed()[0].row, 2);
}

TEST(SpreadsheetXlsx, OfficeSuiteReadsTheCells)
{
    if (tallyrin::testing::officeProgram().empty())
        GTEST_SKIP() << "no office suite installed";
    tallyrin::testing::TempDir dir;
    ODSwrite writer;
    writer.datasetIN
        = table({ { "Naam", 1 }, { "Bedrag", 2 }, { "Datum", 3 }, { "Aantal", 5 }, { "Mix", 6 }, { "Vink", 7 } },
            { { "Smit & Zn", "250.75", "2023-01-15", "12.7", "R12.5", "true" },
                { "caf\xC3\xA9\xE9", "12,50", "word", "42", "i7", "x" }, { "", "", "", "", "SABC", "" },
                { "x", "-0.5", "", "", "X12", "" } });
    writer.fODSfileOUT = dir.path() / "tabel.xlsx";
    ASSERT_TRUE(writer.XLSXcreate().ok());
    const std::string sheet = zipEntry(writer.fODSfileOUT, "xl/worksheets/sheet1.xml");
    // All six columns have the same width and share one element, from column 1 to 6.
    EXPECT_NE(sheet.find(R"(<col min="1" max="6" width="14.7109375")"), std::string::npos) << sheet.substr(0, 800);
    auto rows = tallyrin::testing::officeCsv(writer.fODSfileOUT, dir.path());
    ASSERT_TRUE(rows.has_value());
    // In the "Mix" column the first letter decides what the rest is: R12.5 and i7 become numbers,
    // SABC the text ABC, and X12 an empty cell. Unlike the .ods writer, this one keeps the
    // fraction of 12.7 in "Aantal". An empty text stays an empty cell in every column, also under
    // "Vink", where the unreadable "x" becomes FALSE.
    const std::vector<std::vector<std::string>> expected {
        { "Naam", "Bedrag", "Datum", "Aantal", "Mix", "Vink" },
        { "Smit & Zn", "250.75", "2023-01-15", "12.7", "12.5", "TRUE" },
        // Day 1 of the format's calendar, 1900-01-01; the office suite counts
        // the days before March 1900 one fewer.
        { "caf\xC3\xA9", "12", "1899-12-31", "42", "7", "FALSE" },
        { "", "", "", "", "ABC", "" },
        { "x", "-0.5", "", "", "", "" },
    };
    // The number of rows must match exactly, so an extra row after the data would fail too.
    ASSERT_EQ(rows->size(), expected.size());
    for (std::size_t r = 0; r < expected.size(); ++r)
        EXPECT_EQ((*rows)[r], expected[r]) << r;
}

// ---- Times of day ----

TEST(SpreadsheetTimes, TheTimeOfDayOfATimeText)
{
    struct Case {
        const char* text;
        bool time;
        double fraction;
    };
    // A time is a part of a day: 09:15 is 555 minutes of 1440. Hours and minutes need two digits
    // each, seconds too when present, and a point must be followed by a digit. 24:00:00 is
    // refused, so a fraction stays below 1. A zone is refused as well unless the caller asks for
    // it, as in the second table.
    const Case cases[] = { { "09:15", true, 555.0 / 1440 }, { "09:15:30", true, (555 * 60 + 30) / 86400.0 },
        { "23:59:59.5", true, 86399.5 / 86400 }, { "00:00:00", true, 0 }, { "24:00:00", false, 0 },
        { "09:60", false, 0 }, { "9:15", false, 0 }, { "09:15:3", false, 0 }, { "09:15:30.", false, 0 },
        { "09:15:30Z", false, 0 }, { "2024-03-01", false, 0 }, { "", false, 0 } };
    for (const Case& c : cases) {
        const auto time = readTimeOfDay(c.text);
        ASSERT_EQ(time.has_value(), c.time) << c.text;
        if (time) {
            EXPECT_DOUBLE_EQ(dayFraction(*time), c.fraction) << c.text;
        }
    }
    // With a time zone: the time of day as written, and its zone.
    struct ZoneCase {
        const char* text;
        bool time;
        double fraction;
        const char* zone;
    };
    // The zone is split off and not applied: 23:59:59.5-05:30 keeps the fraction of 23:59:59.5. An
    // offset needs its minutes, so "+01" fails, and "+15:00" is out of range. A time without a
    // zone is still accepted and has an empty one.
    const ZoneCase zoned[] = { { "09:15:30Z", true, (555 * 60 + 30) / 86400.0, "Z" },
        { "09:15:30+01:00", true, (555 * 60 + 30) / 86400.0, "+01:00" },
        { "23:59:59.5-05:30", true, 86399.5 / 86400, "-05:30" }, { "09:15Z", true, 555.0 / 1440, "Z" },
        { "09:15:30", true, (555 * 60 + 30) / 86400.0, "" }, { "09:15:30+15:00", false, 0, "" },
        { "09:15:30+01", false, 0, "" }, { "09:15:30ZZ", false, 0, "" }, { "Z", false, 0, "" },
        { "2024-03-01", false, 0, "" }, { "2024-03-01T09:15:30Z", false, 0, "" } };
    for (const ZoneCase& c : zoned) {
        const auto time = readTimeOfDay(c.text, /*zoneToo=*/true);
        ASSERT_EQ(time.has_value(), c.time) << c.text;
        if (!time)
            continue;
        EXPECT_DOUBLE_EQ(dayFraction(*time), c.fraction) << c.text;
        EXPECT_EQ(time->zone, c.zone) << c.text;
    }
}

// Times with a time zone, as the public cash-register example writes every
// time, read through the reader and saved as both kinds of spreadsheet: the
// cells are times of day as written, and each column names its zone in its
// heading.
TEST(SpreadsheetTimes, TimesWithATimeZoneStayTimesAndTheirColumnsNameTheZone)
{
    tallyrin::testing::FinancialImport import("POS");
    std::string text = tallyrin::testing::fixtureText("xaa/xaa_blocks.xaa");
    text = tallyrin::testing::replaced(text, "<transTime>09:15:30<", "<transTime>09:15:30+01:00<");
    text = tallyrin::testing::replaced(text, "<transTime>10:00:00<", "<transTime>10:00:00Z<");
    text = tallyrin::testing::replaced(text, "<lineTime>09:15:00<", "<lineTime>09:15:00Z<");
    const Status read = import.read({ import.writeInput("kassa.xaa", text) }, "XAA");
    ASSERT_TRUE(read.ok()) << read.error().message;
    ADFanalyse engine;
    engine.fDatabase = import.database();
    auto lines = engine.DSanalyseXAA(10);
    ASSERT_TRUE(lines.ok()) << lines.error().message;
    // SearchCol counts from 0 and GetCell from 1, hence the 1 added here; it is taken off again
    // where the office suite's rows are indexed.
    const std::int64_t lineTime = lines->table->SearchCol("lineTime") + 1;
    const std::int64_t transTime = lines->table->SearchCol("transTime") + 1;
    ASSERT_EQ(lines->table->rowcount(), 3);
    ASSERT_EQ(lines->table->GetCell(3, lineTime), "09:15:00Z");
    ASSERT_EQ(lines->table->GetCell(3, transTime), "09:15:30+01:00");

    tallyrin::testing::TempDir dir;
    ODSwrite ods;
    ods.datasetIN = lines->table;
    ods.fODSfileOUT = dir.path() / "regels.ods";
    ASSERT_TRUE(ods.maakODSbestand().ok());
    const std::string doc = zipEntry(ods.fODSfileOUT, "content.xml");
    // The zone stands only in the shown text. The value is the bare time of day, 9 hours and 15
    // minutes, so a spreadsheet can calculate with it.
    EXPECT_NE(doc.find(R"(<table:table-cell office:value-type="time" office:time-value="PT09H15M00S" )"
                       R"(table:style-name="ce4"><text:p>09:15:00Z</text:p></table:table-cell>)"),
        std::string::npos);
    EXPECT_NE(doc.find(R"(office:time-value="PT09H15M30S" table:style-name="ce4"><text:p>09:15:30+01:00<)"),
        std::string::npos);
    EXPECT_NE(doc.find("<text:p>lineTime (tijdzone Z)</text:p>"), std::string::npos);
    // The transactions have two different zones, so the heading lists both and uses the plural;
    // lineTime has one zone and the singular.
    EXPECT_NE(doc.find("<text:p>transTime (tijdzones +01:00, Z)</text:p>"), std::string::npos);
    EXPECT_EQ(
        runCommand("unzip -p " + shellQuote(ods.fODSfileOUT.string()) + " content.xml | xmllint --noout -").exitCode,
        0);

    ODSwrite xlsx;
    xlsx.datasetIN = lines->table;
    xlsx.fODSfileOUT = dir.path() / "regels.xlsx";
    ASSERT_TRUE(xlsx.XLSXcreate().ok());
    EXPECT_EQ(runCommand("unzip -tq " + shellQuote(xlsx.fODSfileOUT.string())).exitCode, 0);
    // A heading may stand in the sheet itself or in the shared strings, so both parts are searched
    // as one text.
    const std::string sheet
        = zipEntry(xlsx.fODSfileOUT, "xl/worksheets/sheet1.xml") + zipEntry(xlsx.fODSfileOUT, "xl/sharedStrings.xml");
    EXPECT_NE(sheet.find("transTime (tijdzones +01:00, Z)"), std::string::npos);

    // Skipping only at this point lets the checks on the packages run on machines without an
    // office suite.
    if (tallyrin::testing::officeProgram().empty())
        GTEST_SKIP() << "no office suite installed";
    for (const fs::path& file : { ods.fODSfileOUT, xlsx.fODSfileOUT }) {
        SCOPED_TRACE(file.filename().string());
        auto rows = tallyrin::testing::officeCsv(file, dir.path());
        ASSERT_TRUE(rows.has_value());
        ASSERT_GE(rows->size(), 4u);
        EXPECT_EQ((*rows)[0].at(static_cast<std::size_t>(lineTime - 1)), "lineTime (tijdzone Z)");
        // Element 0 is the heading, so index 3 is the third data row, the one checked with
        // GetCell(3, ...) above.
        const auto& timed = (*rows)[3];
        EXPECT_EQ(timed.at(static_cast<std::size_t>(lineTime - 1)), "09:15:00 AM");
        EXPECT_EQ(timed.at(static_cast<std::size_t>(transTime - 1)), "09:15:30 AM");
    }
}

// The cash-register lines of a file read through its reader, saved as both
// kinds of spreadsheet: their times of day (columns of dates) stay times.
TEST(SpreadsheetTimes, TimesOfDayOfCashRegisterLinesAreTimesInBothKinds)
{
    tallyrin::testing::FinancialImport import("POS");
    const Status read
        = import.read({ import.writeInput("kassa.xaa", tallyrin::testing::fixtureText("xaa/xaa_blocks.xaa")) }, "XAA");
    ASSERT_TRUE(read.ok()) << read.error().message;
    ADFanalyse engine;
    engine.fDatabase = import.database();
    auto lines = engine.DSanalyseXAA(10);
    ASSERT_TRUE(lines.ok()) << lines.error().message;
    const std::int64_t lineTime = lines->table->SearchCol("lineTime") + 1;
    const std::int64_t transTime = lines->table->SearchCol("transTime") + 1;
    // The lines by date and time: the one with a time of its own comes last.
    ASSERT_EQ(lines->table->rowcount(), 3);
    ASSERT_EQ(lines->table->GetCell(3, lineTime), "09:15:00");
    ASSERT_EQ(lines->table->GetCell(3, transTime), "09:15:30");

    tallyrin::testing::TempDir dir;
    ODSwrite ods;
    ods.datasetIN = lines->table;
    ods.fODSfileOUT = dir.path() / "regels.ods";
    ASSERT_TRUE(ods.maakODSbestand().ok());
    const std::string doc = zipEntry(ods.fODSfileOUT, "content.xml");
    EXPECT_NE(doc.find(R"(<table:table-cell office:value-type="time" office:time-value="PT09H15M00S" )"
                       R"(table:style-name="ce4"><text:p>09:15:00</text:p></table:table-cell>)"),
        std::string::npos);
    EXPECT_NE(doc.find(R"(office:time-value="PT09H15M30S")"), std::string::npos);
    EXPECT_EQ(
        runCommand("unzip -p " + shellQuote(ods.fODSfileOUT.string()) + " content.xml | xmllint --noout -").exitCode,
        0);

    ODSwrite xlsx;
    xlsx.datasetIN = lines->table;
    xlsx.fODSfileOUT = dir.path() / "regels.xlsx";
    ASSERT_TRUE(xlsx.XLSXcreate().ok());
    const std::string styles = zipEntry(xlsx.fODSfileOUT, "xl/styles.xml");
    // A time is stored in .xlsx as a plain number, and this format makes it appear as a time;
    // without it the cell would show a fraction such as 0.385 for 09:15.
    EXPECT_NE(styles.find(R"(formatCode="hh:mm:ss")"), std::string::npos);

    if (tallyrin::testing::officeProgram().empty())
        GTEST_SKIP() << "no office suite installed";
    for (const fs::path& file : { ods.fODSfileOUT, xlsx.fODSfileOUT }) {
        SCOPED_TRACE(file.filename().string());
        auto rows = tallyrin::testing::officeCsv(file, dir.path());
        ASSERT_TRUE(rows.has_value());
        ASSERT_GE(rows->size(), 4u);
        const auto& timed = (*rows)[3];
        // The office suite writes a time value in its own (English) form.
        EXPECT_EQ(timed.at(static_cast<std::size_t>(lineTime - 1)), "09:15:00 AM");
        EXPECT_EQ(timed.at(static_cast<std::size_t>(transTime - 1)), "09:15:30 AM");
    }
}

} // namespace
