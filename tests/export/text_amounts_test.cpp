// An amount the import could not read as a number stays a text in its
// column; every writer on the shared export frame names it in its report.

#include "core/error_report.h"
#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "export/csv_writer.h"
#include "export/fec_flat_writer.h"
#include "export/flat_writer.h"
#include "export/gdpdu_export.h"
#include "export/ods_export.h"
#include "export/xaf2_writer.h"
#include "export/xaf3_writer.h"
#include "export/xaf4_writer.h"
#include "export/xlsx_export.h"
#include "support/financial_import.h"
#include "support/run_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace tallyrin;
using tallyrin::testing::FinancialImport;

namespace {

// One import feeds nine writers, each with its own engine and output path but the same database,
// so a difference between passes comes from the writer. The report is checked in the loop for each
// of them. The output is searched there only for writers that list strings to find; CSV, ODS and
// XLSX are opened after the loop, from the files it left behind.
TEST(TextAmounts, EveryWriterNamesAnAmountThatIsNoNumber)
{
    FinancialImport import;
    const std::string file = import.writeInput("tekst.xaf",
        "<?xml version=\"1.0\"?>\n<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.2\"><header><fiscalYear>2023"
        "</fiscalYear><startDate>2023-01-01</startDate><endDate>2023-12-31</endDate><curCode>EUR</curCode>"
        "<dateCreated>2024-01-05</dateCreated><softwareDesc>S</softwareDesc><softwareVersion>1</softwareVersion>"
        "</header><company><companyIdent>C</companyIdent><companyName>Bedrijf</companyName>"
        "<taxRegistrationCountry>NL</taxRegistrationCountry><taxRegIdent>NL1</taxRegIdent><transactions>"
        "<linesCount>2</linesCount><totalDebit>0</totalDebit><totalCredit>0</totalCredit><journal><jrnID>M"
        "</jrnID><desc>Memoriaal</desc><jrnTp>G</jrnTp><transaction><nr>T1</nr><desc>Boeking</desc>"
        "<periodNumber>1</periodNumber><trDt>2023-01-10</trDt><amnt>1</amnt><amntTp>D</amntTp>"
        "<trLine><nr>1</nr><accID>8000</accID><docRef>F</docRef><effDate>2023-01-10</effDate><desc>Omzet</desc>"
        "<amnt>1,50</amnt><amntTp>C</amntTp></trLine>"
        "<trLine><nr>2</nr><accID>1300</accID><docRef>F</docRef><effDate>2023-01-10</effDate><desc>Debiteur</desc>"
        "<amnt>12abc</amnt><amntTp>D</amntTp></trLine>"
        "<trLine><nr>3</nr><accID>1300</accID><docRef>F</docRef><effDate>2023-01-10</effDate><desc>Lang</desc>"
        "<amnt>7 onleesbaar bedrag</amnt><amntTp>D</amntTp></trLine></transaction></journal></transactions>"
        "</company></auditfile>");
    ASSERT_TRUE(import.read({ file }, "30").ok());
    // The import read the one with a decimal comma and listed the others.
    ASSERT_EQ(import.rows("SELECT quote(amnt) FROM Transactieregels ORDER BY rowid"),
        (std::vector<std::string> { "1.5", "'12abc'", "'7 onleesbaar bedrag'" }));
    // One warning for each text amount. SQLite's quote() in the check above tells the storage
    // apart: a text comes back in single quotes, a number such as 1.5 bare.
    ASSERT_EQ(import.warnings().count(), 2);

    using Writer = std::function<Status(ROZazude&, JobContext&)>;
    // Each auditfile writes the text as stored where the amount goes, never
    // the number it begins with, and leaves it out of its totals.
    const struct {
        const char* name;
        const char* file;
        Writer write;
        // Strings the output must hold. An empty list ends the writer's pass before its output is
        // read: the entries of a zipped spreadsheet cannot be counted on to show up in a plain
        // search, and the CSV file gets its own checks after the loop.
        std::vector<std::string> written;
        // The leading numbers as a formatted amount, with a point for the XAF files and a comma
        // for FEC and CLAIR. They are searched for only when `written` has entries.
        std::vector<std::string> notWritten;
    } writers[] = {
        { "XAF 2.0", "uit20.xaf", [](ROZazude& e, JobContext& j) { return exports::WriteXAF2(e, j); },
            { "<debitAmount>12abc</debitAmount>", "<debitAmount>7 onleesbaar bedrag</debitAmount>",
                "<totalDebit>0.00</totalDebit>" },
            { "12.00", "7.00" } },
        { "XAF 3.2", "uit32.xaf", [](ROZazude& e, JobContext& j) { return exports::WriteXAF3(e, "32", j); },
            { "<amnt>12abc</amnt>", "<amnt>7 onleesbaar bedrag</amnt>", "<totalDebit>0.00</totalDebit>" },
            { "12.00", "7.00" } },
        { "XAF 4.0", "uit40.xaf", [](ROZazude& e, JobContext& j) { return exports::WriteXAF4(e, j); },
            { "<amnt>12abc</amnt>", "<amnt>7 onleesbaar bedrag</amnt>" }, { "12.00", "7.00" } },
        { "CSV", "uit.csv", [](ROZazude& e, JobContext& j) { return exports::WriteCSV(e, {}, j); }, {}, {} },
        { "FEC", "uit.txt", [](ROZazude& e, JobContext& j) { return exports::WriteFECflat(e, j); },
            { "|12abc|D|", "|7 onleesbaar bedrag|D|" }, { "12,00", "7,00" } },
        { "ODS", "uit.ods", [](ROZazude& e, JobContext& j) { return exports::WriteODS(e, {}, j); }, {}, {} },
        { "XLSX", "uit.xlsx",
            [](ROZazude& e, JobContext& j) { return exports::WriteXLSX(e, {}, j, std::chrono::milliseconds(0)); }, {},
            {} },
        { "GDPdU", "gdpdu",
            [](ROZazude& e, JobContext& j) { return exports::WriteGDPdU(e, j, std::chrono::milliseconds(0)); }, {},
            {} },
        // The flat file's amount field holds 16 characters: a longer text is cut there.
        { "CLAIR", "uit.adf", [](ROZazude& e, JobContext& j) { return exports::WriteADF(e, j); },
            { "12abc           ", "7 onleesbaar bed" }, { "12,00", "7,00" } },
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        // A new engine for each pass, so errorRows cannot carry rows over from the writer before.
        ROZazude engine;
        engine.fDatabase = import.database();
        // The names differ per writer, which keeps uit.csv, uit.ods and uit.xlsx on disk for the
        // checks after the loop.
        engine.fAuditfileOUT = import.dir().path() / w.file;
        JobContext job;
        ErrorModule::ResetERROR();
        const Status written = w.write(engine, job);
        // A writer that fails ends the whole test, because ASSERT returns from the test body:
        // later writers and the checks after the loop do not run.
        ASSERT_TRUE(written.ok()) << written.error().message;
        std::string report;
        for (const std::string& row : engine.errorRows)
            report += row + "\n";
        const bool flat = std::string(w.name) == "CLAIR";
        // CLAIR joins journal and transaction in one key part, giving "M T1, regel 2" where the
        // others give "M / T1, regel 2". The rest of the row is the same for all.
        EXPECT_NE(report.find(std::string("Tabel / sleutel / kolom : Transactieregels / M")
                      + (flat ? " T1, regel 2" : " / T1, regel 2") + " / amnt  --->  \"12abc\": geen getal; als tekst "
                      + "geschreven"),
            std::string::npos)
            << report;
        EXPECT_NE(report.find("\"7 onleesbaar bedrag\": geen getal; als tekst geschreven"), std::string::npos)
            << report;
        if (flat) {
            // "7 onleesbaar bedrag" has 19 characters, so the field of 16 keeps "7 onleesbaar bed"
            // and the row must also mention the cut. "12abc" fits and is padded with 11 spaces.
            EXPECT_NE(report.find("\"7 onleesbaar bedrag\": geen getal; als tekst geschreven, langer dan het veld van "
                                  "16 tekens; afgekort geschreven"),
                std::string::npos)
                << report;
        }
        // The amount that was converted on import must not be reported; the quotes keep this
        // search to a value named in a message.
        EXPECT_EQ(report.find("\"1.5\""), std::string::npos) << report;
        if (w.written.empty())
            continue;
        const std::string file = tallyrin::testing::readFile(engine.fAuditfileOUT.string());
        for (const std::string& text : w.written)
            EXPECT_NE(file.find(text), std::string::npos) << text << "\n" << file;
        for (const std::string& text : w.notWritten)
            EXPECT_EQ(file.find(text), std::string::npos) << text << "\n" << file;
    }
    // The CSV file holds the text itself, not the number it begins with, and
    // no balance for it.
    const std::string csv = tallyrin::testing::readFile((import.dir().path() / "uit.csv").string());
    // Three fields in a row: the debit with its text, the credit as 0,00 and the balance left
    // empty.
    EXPECT_NE(csv.find("\"12abc\",\"0,00\",\"\","), std::string::npos) << csv;
    EXPECT_EQ(csv.find("\"12,00\""), std::string::npos) << csv;
    // So do the spreadsheets.
    for (const auto& [name, entry] :
        { std::pair { "uit.ods", "content.xml" }, std::pair { "uit.xlsx", "xl/worksheets/sheet1.xml" } }) {
        SCOPED_TRACE(name);
        // The semicolon runs the second unzip whatever the first returned. An .xlsx may keep cell
        // texts in the shared strings instead of the sheet, so both are printed; an .ods has no
        // such entry, which is why only the output is checked and not the exit code.
        const auto cells = tallyrin::testing::runCommand("unzip -p "
            + tallyrin::testing::shellQuote((import.dir().path() / name).string()) + " " + entry + "; unzip -p "
            + tallyrin::testing::shellQuote((import.dir().path() / name).string()) + " xl/sharedStrings.xml");
        EXPECT_NE(cells.output.find("12abc"), std::string::npos) << cells.output;
    }
}

// The writers that find a line's text amounts in their own pass over the
// lines name them in the order the lines were stored (the XAF writers read
// them in journal order; CSV and XLSX in the order stored), before the other warnings, and within the report's
// limit of 100.
TEST(TextAmounts, TheLinesAreNamedInTheOrderTheyWereStoredWithinTheReportsLimit)
{
    FinancialImport import;
    std::string xml = "<?xml version=\"1.0\"?>\n<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.2\"><header>"
                      "<fiscalYear>2023</fiscalYear><startDate>2023-01-01</startDate><endDate>2023-12-31</endDate>"
                      "<curCode>EUR</curCode><dateCreated>2024-01-05</dateCreated><softwareDesc>S</softwareDesc>"
                      "<softwareVersion>1</softwareVersion></header><company><companyIdent>C</companyIdent>"
                      "<companyName>Bedrijf</companyName><taxRegistrationCountry>NL</taxRegistrationCountry>"
                      "<taxRegIdent>NL1</taxRegIdent><transactions><linesCount>121</linesCount><totalDebit>0"
                      "</totalDebit><totalCredit>0</totalCredit>";
    // Appends a journal with one transaction of one line for each number. The amount is "x" with
    // the journal and the number, such as xAT119, so it is unique and the report row shows which
    // line it came from.
    const auto journal = [&xml](const std::string& id, const std::vector<std::string>& numbers) {
        xml += "<journal><jrnID>" + id + "</jrnID><desc>Dagboek</desc><jrnTp>G</jrnTp>";
        for (const std::string& nr : numbers)
            xml += "<transaction><nr>" + nr
                + "</nr><desc>Boeking</desc><periodNumber>1</periodNumber><trDt>"
                  "2023-01-10</trDt><trLine><nr>1</nr><accID>8000</accID><docRef>F</docRef><effDate>2023-01-10"
                  "</effDate><desc>Omzet</desc><amnt>x"
                + id + nr + "</amnt><amntTp>C</amntTp></trLine></transaction>";
        xml += "</journal>";
    };
    // Stored first, written last; journal A's transactions stored from the highest number down.
    journal("Z", { "T1" });
    std::vector<std::string> numbers;
    // Padded to three digits, 5 becomes T005 and 42 becomes T042, so sorting as text equals
    // sorting by number. Storing from T119 down to T000 makes that sorted order the reverse of the
    // stored one, and a report in sorted order would fail.
    for (int i = 119; i >= 0; --i)
        numbers.push_back("T" + std::string(i < 10 ? "00" : (i < 100 ? "0" : "")) + std::to_string(i));
    journal("A", numbers);
    xml += "</transactions></company></auditfile>";
    ASSERT_TRUE(import.read({ import.writeInput("volgorde.xaf", xml) }, "30").ok());

    // Of the 121 lines the first 100 are expected: Z's single line, then 99 of journal A, from
    // T119 down to T021. The 21 lines from T020 to T000 are left to the closing row.
    std::vector<std::string> expected { "Z / T1, regel 1 / amnt  --->  \"xZT1\"" };
    for (std::size_t i = 0; expected.size() < 100; ++i)
        expected.push_back("A / " + numbers[i] + ", regel 1 / amnt  --->  \"xA" + numbers[i] + "\"");
    using Writer = std::function<Status(ROZazude&, JobContext&)>;
    // The warnings left out: the other 21 lines, for CSV the 9 columns of
    // Algemeen it has no field for, and for XAF 2.0 two warnings of its own.
    const struct {
        const char* name;
        Writer write;
        // Part of the closing row that counts what was left out. The space at the end keeps "En
        // nog 21 " from matching a longer number such as 210.
        const char* more;
    } writers[] = {
        { "uit32.xaf", [](ROZazude& e, JobContext& j) { return exports::WriteXAF3(e, "32", j); }, "En nog 21 " },
        // And the company's identifier, which has no element without a Commercenr.
        { "uit40.xaf", [](ROZazude& e, JobContext& j) { return exports::WriteXAF4(e, j); }, "En nog 22 " },
        { "uit.csv", [](ROZazude& e, JobContext& j) { return exports::WriteCSV(e, {}, j); }, "En nog 30 " },
        { "uit20.xaf", exports::WriteXAF2, "En nog 23 " },
        { "uit.xlsx",
            [](ROZazude& e, JobContext& j) { return exports::WriteXLSX(e, {}, j, std::chrono::milliseconds(0)); },
            "En nog 21 " },
    };
    // `leftOut` is the table's `more` field under another name, since `more` below holds the row
    // found in the report.
    for (const auto& [name, write, leftOut] : writers) {
        SCOPED_TRACE(name);
        ROZazude engine;
        engine.fDatabase = import.database();
        engine.fAuditfileOUT = import.dir().path() / name;
        JobContext job;
        ErrorModule::ResetERROR();
        const Status written = write(engine, job);
        ASSERT_TRUE(written.ok()) << written.error().message;
        std::vector<std::string> named;
        std::string more;
        for (const std::string& row : engine.errorRows) {
            constexpr std::string_view kHead = "Tabel / sleutel / kolom : ";
            if (row.starts_with(kHead)) {
                const std::size_t end = row.find(": geen getal; als tekst geschreven");
                // The 19 is the length of "Transactieregels / ", dropped together with the head,
                // so a row is reduced to a form like A / T119, regel 1 / amnt  --->  "xAT119". A
                // row with the head but another message is kept whole, so any other warning among
                // the first 100 makes the comparison fail.
                named.push_back(
                    end == std::string::npos ? row : row.substr(kHead.size() + 19, end - kHead.size() - 19));
            } else if (row.find("En nog ") != std::string::npos) {
                more = row;
            }
        }
        // Comparing whole lists checks order, content and the limit at once: a missing, extra or
        // swapped row fails.
        EXPECT_EQ(named, expected);
        // Without a closing row `more` is still empty and the search fails.
        EXPECT_NE(more.find(leftOut), std::string::npos) << more;
    }
}

} // namespace
