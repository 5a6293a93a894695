/*
 * Checks that spreadsheet exports leave out characters XML 1.0 forbids, here U+FFFE and U+FFFF,
 * and still give a sheet its header row when there are no data rows. The tests import a small
 * audit file, write a package from its database or from a Dataset, run unzip and xmllint over the
 * package, and then read it back through an office suite where one is installed. The
 * well-formedness checks come before the office check, so they still run on a machine without that
 * suite.
 */
#include "core/dataset.h"
#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "export/ods_export.h"
#include "export/spreadsheet_writer.h"
#include "export/xlsx_export.h"
#include "support/financial_import.h"
#include "support/office_convert.h"
#include "support/run_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace tallyrin;
using tallyrin::testing::FinancialImport;
using tallyrin::testing::runCommand;
using tallyrin::testing::shellQuote;
namespace fs = std::filesystem;

namespace {

// Both constants are the three-byte UTF-8 form of their code point: the bits 1111 111111 111110 of
// U+FFFE spread over EF BF BE. The bytes are sound UTF-8, so a check of the encoding alone would
// let them through.
const std::string kNonCharacterFFFE = "\xEF\xBF\xBE";
const std::string kNonCharacterFFFF = "\xEF\xBF\xBF";

// Three sales lines, two of them with a description holding a character XML
// 1.0 does not allow (U+FFFE, U+FFFF), read through the XAF 3.2 reader.
void readNonCharacters(FinancialImport& source)
{
    // The raw string is broken off around the constants because escapes such as \x are not
    // processed inside a raw literal. The totals agree with the lines: 30.00 debit against 10.00
    // plus 20.00 credit.
    const std::string file = source.writeInput("tekens.xaf",
        tallyrin::testing::smallXaf32({ "1300|Debiteuren|B", "8000|Omzet|P" },
            R"(
<linesCount>3</linesCount><totalDebit>30.00</totalDebit><totalCredit>30.00</totalCredit>
<journal><jrnID>V</jrnID><desc>Verkoop</desc><jrnTp>S</jrnTp>
<transaction><nr>T1</nr><periodNumber>3</periodNumber><trDt>2023-03-04</trDt>
<trLine><nr>1</nr><accID>1300</accID><desc>Factuur</desc><amnt>30.00</amnt><amntTp>D</amntTp></trLine>
<trLine><nr>2</nr><accID>8000</accID><desc>Omzet)"
                + kNonCharacterFFFF + R"(hoog</desc><amnt>10.00</amnt><amntTp>C</amntTp></trLine>
<trLine><nr>3</nr><accID>8000</accID><desc>Omzet)"
                + kNonCharacterFFFE + R"(laag</desc><amnt>20.00</amnt><amntTp>C</amntTp></trLine>
</transaction></journal>)"));
    const Status read = source.read({ file }, "30");
    // A fatal assertion returns from this helper only, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(read.ok()) << read.error().message;
    // Proves that the characters reached the database. If the reader had dropped them, the export
    // tests would pass without the exporters doing anything.
    ASSERT_EQ(source.rows("SELECT \"desc\" FROM Transactieregels ORDER BY rowid"),
        (std::vector<std::string> {
            "Factuur", "Omzet" + kNonCharacterFFFF + "hoog", "Omzet" + kNonCharacterFFFE + "laag" }));
}

// Every XML part of the package is well-formed to xmllint, and the package
// tests whole.
void expectWellFormed(const fs::path& package)
{
    ASSERT_EQ(runCommand("unzip -tq " + shellQuote(package.string())).exitCode, 0);
    const std::string names = runCommand("unzip -Z1 " + shellQuote(package.string())).output;
    int parts = 0;
    std::size_t start = 0;
    for (std::size_t end; (end = names.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string name = names.substr(start, end - start);
        // unzip reads "[" as the start of a pattern.
        if (!name.ends_with(".xml") || name.find('[') != std::string::npos)
            continue;
        ++parts;
        // A pipeline's exit status is by default that of its last command, so exitCode reports on
        // xmllint and not on unzip.
        const auto lint
            = runCommand("unzip -p " + shellQuote(package.string()) + " " + shellQuote(name) + " | xmllint --noout -");
        EXPECT_EQ(lint.exitCode, 0) << name << ": " << lint.output;
    }
    // Without this, a listing with no matching name would pass with nothing checked.
    EXPECT_GT(parts, 0);
}

// The descriptions the office suite reads from `column` of the sheet, the header row left out.
std::vector<std::string> officeColumn(
    const fs::path& package, const fs::path& work, const std::string& sheet, std::size_t column)
{
    auto sheets = tallyrin::testing::officeSheetsCsv(package, work);
    // EXPECT and a plain return, since a fatal ASSERT can only be used in a function returning
    // void.
    EXPECT_TRUE(sheets.has_value());
    if (!sheets)
        return {};
    std::vector<std::string> values;
    const auto& rows = (*sheets)[sheet];
    for (std::size_t r = 1; r < rows.size(); ++r)
        values.push_back(column < rows[r].size() ? rows[r][column] : std::string());
    return values;
}

// The character goes without a space or substitute in its place: "Omzet" + U+FFFF + "hoog" is to
// come back as "Omzethoog".
const std::vector<std::string> kCleanDescriptions { "Factuur", "Omzethoog", "Omzetlaag" };

TEST(SpreadsheetXmlCharacters, TheXlsxExportDropsWhatXmlForbids)
{
    FinancialImport source;
    ASSERT_NO_FATAL_FAILURE(readNonCharacters(source));
    ROZazude engine;
    engine.fDatabase = source.database();
    engine.fAuditfileOUT = source.dir().path() / "export.xlsx";
    JobContext job;
    const Status written = exports::WriteXLSX(engine, {}, job, std::chrono::milliseconds(0));
    ASSERT_TRUE(written.ok()) << written.error().message;
    expectWellFormed(engine.fAuditfileOUT);
    // Skipping ends the test here, with the package checks already done; only the comparison of
    // cell text is left out.
    if (tallyrin::testing::officeProgram().empty())
        GTEST_SKIP() << "no office suite installed";
    // "RegelOM", the line's description, is the 22nd column.
    EXPECT_EQ(officeColumn(engine.fAuditfileOUT, source.dir().path(), "Mutaties", 21), kCleanDescriptions);
}

TEST(SpreadsheetXmlCharacters, TheOpenDocumentExportDropsWhatXmlForbids)
{
    FinancialImport source;
    ASSERT_NO_FATAL_FAILURE(readNonCharacters(source));
    ROZazude engine;
    engine.fDatabase = source.database();
    engine.fAuditfileOUT = source.dir().path() / "export.ods";
    ROZazude::WriteOptions options;
    options.openDocument = true;
    JobContext job;
    const Status written = exports::WriteODS(engine, options, job);
    ASSERT_TRUE(written.ok()) << written.error().message;
    expectWellFormed(engine.fAuditfileOUT);
    if (tallyrin::testing::officeProgram().empty())
        GTEST_SKIP() << "no office suite installed";
    auto sheets = tallyrin::testing::officeSheetsCsv(engine.fAuditfileOUT, source.dir().path());
    ASSERT_TRUE(sheets.has_value());
    const auto& rows = sheets->begin()->second;
    ASSERT_FALSE(rows.empty());
    // The column is found by its heading here instead of by a fixed index. With no match the loop
    // stops at rows[0].size(), and the ASSERT_LT below ends the test.
    std::size_t column = 0;
    while (column < rows[0].size() && rows[0][column] != "RegelOM")
        ++column;
    ASSERT_LT(column, rows[0].size());
    EXPECT_EQ(
        officeColumn(engine.fAuditfileOUT, source.dir().path(), sheets->begin()->first, column), kCleanDescriptions);
}

TEST(SpreadsheetXmlCharacters, TheTableWriterDropsWhatXmlForbidsInBothFormats)
{
    FinancialImport source;
    ASSERT_NO_FATAL_FAILURE(readNonCharacters(source));
    auto table = std::make_shared<Dataset>();
    table->AddHead("Omschrijving", Dataset::Text);
    // With a single heading every appended cell is a row of its own, which gives three rows under
    // the header.
    for (const std::string& description : source.rows("SELECT \"desc\" FROM Transactieregels ORDER BY rowid"))
        table->appendCell(description);
    for (const char* name : { "tabel.ods", "tabel.xlsx" }) {
        SCOPED_TRACE(name);
        exports::ODSwrite writer;
        writer.datasetIN = table;
        writer.fODSfileOUT = source.dir().path() / name;
        const Status written = std::string(name).ends_with(".ods") ? writer.maakODSbestand() : writer.XLSXcreate();
        ASSERT_TRUE(written.ok()) << written.error().message;
        expectWellFormed(writer.fODSfileOUT);
        // GTEST_SKIP would return from the whole test and leave tabel.xlsx unwritten, so only this
        // round is cut short.
        if (tallyrin::testing::officeProgram().empty())
            continue;
        auto rows = tallyrin::testing::officeCsv(writer.fODSfileOUT, source.dir().path());
        ASSERT_TRUE(rows.has_value());
        // One header and three descriptions. The fatal check also keeps r - 1 within the three
        // entries of kCleanDescriptions.
        ASSERT_EQ(rows->size(), 4u);
        for (std::size_t r = 1; r < rows->size(); ++r)
            EXPECT_EQ((*rows)[r], (std::vector<std::string> { kCleanDescriptions[r - 1] }));
    }
}

TEST(SpreadsheetXmlCharacters, TheLinesSheetOfADatabaseWithoutLinesHasItsHeader)
{
    // An administration with its ledger and no transactions.
    FinancialImport source;
    const std::string file = source.writeInput(
        "leeg.xaf", tallyrin::testing::smallXaf32({ "1300|Debiteuren|B" }, "<linesCount>0</linesCount>"));
    const Status read = source.read({ file }, "30");
    ASSERT_TRUE(read.ok()) << read.error().message;
    ROZazude engine;
    engine.fDatabase = source.database();
    engine.fAuditfileOUT = source.dir().path() / "leeg.xlsx";
    JobContext job;
    const Status written = exports::WriteXLSX(engine, {}, job, std::chrono::milliseconds(0));
    ASSERT_TRUE(written.ok()) << written.error().message;
    expectWellFormed(engine.fAuditfileOUT);

    // The table writer's sheet of a table without rows has its header too.
    auto empty = std::make_shared<Dataset>();
    empty->AddHead("Omschrijving", Dataset::Text);
    exports::ODSwrite writer;
    writer.datasetIN = empty;
    writer.fODSfileOUT = source.dir().path() / "leeg_tabel.xlsx";
    ASSERT_TRUE(writer.XLSXcreate().ok());
    expectWellFormed(writer.fODSfileOUT);

    if (tallyrin::testing::officeProgram().empty())
        GTEST_SKIP() << "no office suite installed";
    auto sheets = tallyrin::testing::officeSheetsCsv(engine.fAuditfileOUT, source.dir().path());
    ASSERT_TRUE(sheets.has_value());
    // An absent sheet would come back here without rows, so it fails the size check of 1 before
    // lines[0] is read.
    const auto& lines = (*sheets)["Mutaties"];
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 55u);
    // Index 21 is the column the xlsx test above reads its descriptions from, so this also pins
    // that position.
    EXPECT_EQ(lines[0][21], "RegelOM");
    auto table = tallyrin::testing::officeCsv(writer.fODSfileOUT, source.dir().path());
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(*table, (std::vector<std::vector<std::string>> { { "Omschrijving" } }));
}

} // namespace
