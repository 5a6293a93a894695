/*
 * Imports small files, writes them out again and checks which values reach the output and which
 * the engine's report names as lost. A test fills a working database through FinancialImport, in
 * two cases edits it by SQL, and then runs a writer on a new ROZazude, through writeBeside or, for
 * the XAF formats, writeXafAndReadBack. The writer leaves its file at fAuditfileOUT and its
 * messages in errorRows, which carriedLines and carriedWarnings take apart. Many expected rows are
 * full Dutch texts, so a change of wording, row count or order in a writer shows up here.
 */
#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "export/csv_writer.h"
#include "export/fec_flat_writer.h"
#include "export/flat_writer.h"
#include "export/gdpdu_export.h"
#include "export/ods_export.h"
#include "export/xaf3_writer.h"
#include "export/xaf4_writer.h"
#include "export/xlsx_export.h"
#include "support/financial_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace tallyrin;
using tallyrin::testing::FinancialImport;

namespace {

// The lines of a written file without their line ends.
std::vector<std::string> carriedLines(const std::filesystem::path& file)
{
    const std::string text = tallyrin::testing::readFile(file.string());
    std::vector<std::string> lines;
    std::size_t start = 0;
    // `start` moves to just after each line feed, so "a\r\nb\n" gives "a" and "b", and an empty
    // line in the middle stays as an empty string.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = text.substr(start, end - start);
        if (line.ends_with('\r'))
            line.pop_back();
        lines.push_back(std::move(line));
    }
    // Text after the last line feed is a line too; a file that ends in a line feed gets no empty
    // last entry.
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// The report rows that name a value.
std::vector<std::string> carriedWarnings(const ROZazude& engine)
{
    // errorRows also holds rows of another shape, such as the closing "En nog ... waarde(n)"
    // count, so rows are picked by their opening words and keep the order of the report.
    std::vector<std::string> rows;
    for (const std::string& row : engine.errorRows) {
        if (row.starts_with("Tabel / sleutel / kolom"))
            rows.push_back(row);
    }
    return rows;
}

using Write = std::function<Status(ROZazude&, JobContext&)>;

// `write` run on the source's working database, into `file` beside it.
Status writeBeside(
    ROZazude& engine, const FinancialImport& source, const std::filesystem::path& file, const Write& write)
{
    // The engine belongs to the caller because the results stay in it: after the call the tests
    // read errorRows and the file at fAuditfileOUT.
    engine.fDatabase = source.database();
    engine.fAuditfileOUT = source.dir().path() / file;
    JobContext job;
    return write(engine, job);
}

// An XAF 3.2 file of one memorial journal of `transactions` transactions,
// each of a debit line on 1300 and a credit line on 8000: the elements of
// line i between its account and its side are `beforeSide(i)`, after its side
// `afterSide(i)`.
std::string memorialFile(int transactions, const std::string& totals, const std::function<std::string(int)>& beforeSide,
    const std::function<std::string(int)>& afterSide)
{
    std::string journal = "<journal><jrnID>M</jrnID><desc>Memoriaal</desc><jrnTp>G</jrnTp>\n";
    for (int i = 1; i <= transactions; ++i) {
        const std::string number = std::to_string(i);
        journal += "<transaction><nr>" + number + "</nr><desc>Boeking " + number
            + "</desc><periodNumber>3</periodNumber><trDt>2023-03-04</trDt>";
        // Both lines get the same `i`, so a value that depends on it stands in the debit and in
        // the credit line. Both also carry line number 1, so the number does not tell them apart.
        for (const std::string side : { "D", "C" })
            journal += "<trLine><nr>1</nr><accID>" + std::string(side == "D" ? "1300" : "8000") + "</accID>"
                + beforeSide(i) + "<amntTp>" + side + "</amntTp>" + afterSide(i) + "</trLine>";
        journal += "</transaction>\n";
    }
    // Two lines per transaction: 60 transactions declare 120 lines. The debit and credit totals
    // come from the caller and have to be worked out to fit the amounts that `beforeSide` gives.
    return tallyrin::testing::smallXaf32({ "1300|Debiteuren|B", "8000|Omzet|P" },
        "<linesCount>" + std::to_string(2 * transactions) + "</linesCount>" + totals + "\n" + journal + "</journal>\n");
}

// The SAF-T sample with its selection given by periods, as Norwegian files give it.
std::string saftWithPeriods()
{
    // The text sought runs over a line break and the indentation after it, so it depends on the
    // layout of the fixture as well as on its elements.
    return tallyrin::testing::replaced(tallyrin::testing::fixtureText("conversion/saft.xml"),
        "<n1:SelectionStartDate>2023-01-01</n1:SelectionStartDate>\n"
        "      <n1:SelectionEndDate>2023-12-31</n1:SelectionEndDate>",
        "<n1:PeriodStart>3</n1:PeriodStart><n1:PeriodStartYear>2024</n1:PeriodStartYear>"
        "<n1:PeriodEnd>2</n1:PeriodEnd><n1:PeriodEndYear>2025</n1:PeriodEndYear>");
}

TEST(CarriedValuesTest, TheSaftSelectionByPeriodsGivesTheHeaderDatesOfEveryOutput)
{
    FinancialImport source;
    const Status read = source.read({ source.writeInput("perioden.xml", saftWithPeriods()) }, "saft");
    ASSERT_TRUE(read.ok()) << read.error().message;
    const std::string header = "SELECT fiscalYear, startDate, endDate FROM Algemeen";
    // Period 3 of 2024 starts on 1 March 2024, and period 2 of 2025 ends on the last day of
    // February, the 28th because 2025 is no leap year. The selection crosses a year end, so dates
    // built from one year for both ends would fail.
    ASSERT_EQ(source.rows(header), std::vector<std::string> { "2024|2024-03-01|2025-02-28" });

    for (const char* code : { "31", "32", "40" }) {
        SCOPED_TRACE(code);
        // A new import for every code, so that dates read back from one format cannot stand in for
        // those of the next.
        FinancialImport again;
        const Status readBack = writeXafAndReadBack(source, code, again);
        ASSERT_TRUE(readBack.ok()) << readBack.error().message;
        EXPECT_EQ(again.rows("SELECT startDate, endDate FROM Algemeen"),
            std::vector<std::string> { "2024-03-01|2025-02-28" });
    }

    // A period that is no month of a year leaves the dates to the file.
    FinancialImport odd;
    // Only the start period becomes 13. The end date is still expected, which shows that the two
    // ends are worked out apart and one odd period does not discard the other.
    const Status oddRead
        = odd.read({ odd.writeInput("vreemd.xml",
                       tallyrin::testing::replaced(saftWithPeriods(), "<n1:PeriodStart>3<", "<n1:PeriodStart>13<")) },
            "saft");
    ASSERT_TRUE(oddRead.ok()) << oddRead.error().message;
    EXPECT_EQ(odd.rows(header), std::vector<std::string> { "2024|NULL|2025-02-28" });
}

TEST(CarriedValuesTest, AFlatExportOfAnotherCurrencyWarnsThatTheFormatHoldsNone)
{
    // EUR is the control case: the replacement puts back the same code, and the report must then
    // hold no currency row.
    for (const std::string currency : { "NOK", "EUR" }) {
        SCOPED_TRACE(currency);
        FinancialImport source;
        const Status read
            = source.read({ source.writeInput("valuta.xml",
                              tallyrin::testing::replaced(tallyrin::testing::fixtureText("conversion/saft.xml"),
                                  "<n1:DefaultCurrencyCode>EUR<", "<n1:DefaultCurrencyCode>" + currency + "<")) },
                "saft");
        ASSERT_TRUE(read.ok()) << read.error().message;
        ROZazude engine;
        const Status written = writeBeside(engine, source, "plat.adf", exports::WriteADF);
        ASSERT_TRUE(written.ok()) << written.error().message;
        const std::vector<std::string> expected = currency == "EUR"
            ? std::vector<std::string> {}
            : std::vector<std::string> { "Tabel / sleutel / kolom : Algemeen / 2023 / curCode  --->  \"NOK\": het "
                                         "formaat kent geen valuta; de bedragen worden als EUR gelezen" };
        // The report names other columns the format lacks too.
        std::vector<std::string> currencyRows;
        // The spaces and slash around curCode match it as the column part of a row. Comparing the
        // whole list afterwards also fails when the warning comes twice.
        for (const std::string& row : carriedWarnings(engine)) {
            if (row.find(" / curCode ") != std::string::npos)
                currencyRows.push_back(row);
        }
        EXPECT_EQ(currencyRows, expected);
    }
}

// Each line export names in its report what the SAF-T sample holds that it
// does not write (the VAT blocks of the lines), and nothing that it writes.
TEST(CarriedValuesTest, EveryLineExportNamesWhatItLeavesOut)
{
    FinancialImport source;
    const Status read
        = source.read({ source.writeInput("saft.xml", tallyrin::testing::fixtureText("conversion/saft.xml")) }, "saft");
    ASSERT_TRUE(read.ok()) << read.error().message;
    // `place` is the word the format's messages use for what it lacks, "veld" or "kolom". Writers
    // that take more arguments than an engine and a job are wrapped in lambdas, so that all of
    // them fit `Write`.
    const struct {
        const char* format;
        const char* place;
        const char* file;
        Write write;
        std::vector<std::string> written; // columns the file holds
    } exportsOfLines[] = {
        { "CLAIR", "veld", "plat.adf", exports::WriteADF, { "desc", "costID", "vatID" } },
        { "CSV", "veld", "regels.csv", [](ROZazude& e, JobContext& j) { return exports::WriteCSV(e, {}, j); },
            { "desc", "Trdesc", "vatID", "qntity" } },
        { "FEC", "veld", "regels.FEC", exports::WriteFECflat, { "desc", "docRef", "curCode" } },
        { "GDPdU", "kolom", "regels.zip",
            [](ROZazude& e, JobContext& j) { return exports::WriteGDPdU(e, j, std::chrono::milliseconds(0)); },
            { "desc", "Trdesc", "vatID" } },
        { "ODS", "kolom", "regels.ods", [](ROZazude& e, JobContext& j) { return exports::WriteODS(e, {}, j); },
            { "desc", "Trdesc", "vatID" } },
        { "XLSX", "kolom", "regels.xlsx",
            [](ROZazude& e, JobContext& j) { return exports::WriteXLSX(e, {}, j, std::chrono::milliseconds(0)); },
            { "desc", "Trdesc", "vatID" } },
    };
    for (const auto& e : exportsOfLines) {
        SCOPED_TRACE(e.format);
        // The source is read once and shared, but every export gets its own engine, so the
        // warnings of one format are not counted for another.
        ROZazude engine;
        const Status written = writeBeside(engine, source, e.file, e.write);
        ASSERT_TRUE(written.ok()) << written.error().message;
        const std::vector<std::string> warnings = carriedWarnings(engine);
        const std::string format(e.format);
        const std::string place(e.place);
        // A table left out as a whole has both key and column empty, while a column left out has
        // an empty key and its own name. The sample gives two VAT rows and one line with a VAT
        // amount, hence "2 rijen" and "1 rijen".
        for (const std::string& row : { "Tabel / sleutel / kolom : BTWdetails /  /   --->  \"2 rijen\": " + format
                     + " heeft geen " + place + " voor deze rijen; niet geschreven",
                 "Tabel / sleutel / kolom : Transactieregels /  / vatAmnt  --->  \"1 rijen\": " + format
                     + " heeft er geen " + place + " voor; niet geschreven" })
            EXPECT_NE(std::find(warnings.begin(), warnings.end(), row), warnings.end()) << row;
        for (const std::string& column : e.written) {
            // The empty key between the slashes limits the match to rows about the whole column. A
            // warning about one line's value names that line there and does not count as the
            // column being left out.
            const std::string named = "Tabel / sleutel / kolom : Transactieregels /  / " + column + "  --->";
            EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                          [&](const std::string& row) { return row.starts_with(named); }),
                0)
                << column;
        }
    }
}

// The flat writer counts the line columns it has no field for as it writes the
// lines. They are named where the other columns it lacks are, before the lines'
// own warnings, also when those pass the hundred shown; a column that an older
// working database lacks is not named.
TEST(CarriedValuesTest, FlatFileNamesTheLineColumnsItLacksBeforeTheLinesWarnings)
{
    FinancialImport source;
    // 60 transactions of 5.00 on each side make the totals of 300.00. The description is longer
    // than thirty characters on all 120 lines, which gives more cut warnings than the hundred
    // shown.
    const std::string file = memorialFile(
        60, "<totalDebit>300.00</totalDebit><totalCredit>300.00</totalCredit>",
        [](int) {
            return "<docRef>F1</docRef><effDate>2023-03-04</effDate><desc>Een omschrijving van meer dan dertig "
                   "tekens</desc><amnt>5.00</amnt>";
        },
        [](int) { return std::string(); });
    ASSERT_TRUE(source.read({ source.writeInput("lang.xaf", file) }, "30").ok());
    ASSERT_EQ(
        source.rows("SELECT count(*) FROM Transactieregels WHERE docRef = 'F1'"), std::vector<std::string> { "120" });
    {
        // The inner block ends the life of this connection before the writer opens the same
        // database.
        auto db = tallyrin::testing::openWritable(source.database());
        ASSERT_TRUE(db);
        // Both statements fail on a database without artGrpID, so the asserts also prove that the
        // column was there to be dropped.
        ASSERT_TRUE(db->exec("UPDATE Transactieregels SET artGrpID = 'A' WHERE rowid = 1").ok());
        ASSERT_TRUE(db->exec("ALTER TABLE Transactieregels DROP COLUMN artGrpID").ok());
    }
    ROZazude engine;
    const Status written = writeBeside(engine, source, "plat.adf", exports::WriteADF);
    ASSERT_TRUE(written.ok()) << written.error().message;

    const std::vector<std::string> warnings = carriedWarnings(engine);
    ASSERT_EQ(warnings.size(), 100u);
    // Every line carries the description of its transaction, "Boeking 1" and so on, so the column
    // is counted once for each of the 120 lines.
    const auto described = std::find(warnings.begin(), warnings.end(),
        "Tabel / sleutel / kolom : Transactieregels /  / Trdesc  --->  \"120 rijen\": CLAIR heeft er geen veld voor; "
        "niet geschreven");
    ASSERT_NE(described, warnings.end());
    // The slash and space before "desc" keep this from matching the Trdesc row, which ends in the
    // same letters.
    const auto firstCut = std::find_if(warnings.begin(), warnings.end(),
        [](const std::string& row) { return row.find(" / desc  --->") != std::string::npos; });
    ASSERT_NE(firstCut, warnings.end());
    EXPECT_LT(described, firstCut);
    EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                  [](const std::string& row) { return row.find("artGrpID") != std::string::npos; }),
        0);
    // 120 cut descriptions and the columns named before them: those past the hundred are counted.
    const std::size_t before = static_cast<std::size_t>(firstCut - warnings.begin());
    // With five rows before the first cut, for example, there would be 125 in all: 100 are shown
    // and the closing row counts 25.
    EXPECT_NE(std::find(engine.errorRows.begin(), engine.errorRows.end(),
                  "En nog " + std::to_string(before + 120 - 100) + " waarde(n) die het schema niet toestaat."),
        engine.errorRows.end());
}

TEST(CarriedValuesTest, FecLinesOfARelationCarryItsName)
{
    FinancialImport source;
    const Status read = source.read({ std::string(TALLYRIN_FIXTURES_DIR) + "/conversion/fec.xml" }, "fecxml");
    ASSERT_TRUE(read.ok()) << read.error().message;
    ROZazude engine;
    const Status written = writeBeside(engine, source, "fec.txt", exports::WriteFECflat);
    ASSERT_TRUE(written.ok()) << written.error().message;
    std::vector<std::string> relations;
    for (const std::string& line : carriedLines(engine.fAuditfileOUT)) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        // Empty fields are kept, so a field's index stays its column number; the text after the
        // last bar is added below the loop.
        for (std::size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1)
            fields.push_back(line.substr(start, bar - start));
        fields.push_back(line.substr(start));
        ASSERT_GE(fields.size(), 8u) << line;
        // Field 6 is CompAuxNum and field 7 CompAuxLib. Lines without a relation are skipped, but
        // the header line passes as well, which is why the column names head the expected list.
        if (!fields[6].empty())
            relations.push_back(fields[6] + "|" + fields[7]);
    }
    const std::string id = source.rows("SELECT custSupID FROM Relaties").at(0);
    // The name is expected with its bare angle brackets: the output is plain text, so the escapes
    // of the XML source must not come back.
    EXPECT_EQ(relations,
        (std::vector<std::string> {
            "CompAuxNum|CompAuxLib", id + "|Café Étoile <Paris>", id + "|Café Étoile <Paris>" }));
}

TEST(CarriedValuesTest, CsvQuantitiesAreWrittenInPlainDecimals)
{
    FinancialImport source;
    // The two quantities are ones that a general number format tends to spoil: printf's %g turns
    // 0.00005 into 5e-05 and 1234567.5 into 1.23457e+06.
    const std::string file
        = source.writeInput("aantal.xaf", tallyrin::testing::smallXaf32({ "1300|Debiteuren|B", "8000|Omzet|P" }, R"(
<linesCount>2</linesCount><totalDebit>10.00</totalDebit><totalCredit>10.00</totalCredit>
<journal><jrnID>V</jrnID><desc>Verkoop</desc><jrnTp>S</jrnTp>
<transaction><nr>T1</nr><periodNumber>3</periodNumber><trDt>2023-03-04</trDt>
<trLine><nr>1</nr><accID>1300</accID><desc>Factuur</desc><amnt>10.00</amnt><amntTp>D</amntTp>
<qntity>0.00005</qntity></trLine>
<trLine><nr>2</nr><accID>8000</accID><desc>Omzet</desc><amnt>10.00</amnt><amntTp>C</amntTp>
<qntity>1234567.5</qntity></trLine>
</transaction></journal>)"));
    const Status read = source.read({ file }, "30");
    ASSERT_TRUE(read.ok()) << read.error().message;
    ROZazude engine;
    const Status written = writeBeside(
        engine, source, "regels.csv", [](ROZazude& e, JobContext& j) { return exports::WriteCSV(e, {}, j); });
    ASSERT_TRUE(written.ok()) << written.error().message;
    std::vector<std::string> quantities;
    for (const std::string& line : carriedLines(engine.fAuditfileOUT)) {
        // "ProductQT" is the 21st field; the fields before it hold no commas here.
        std::size_t start = 0;
        // Twenty commas are passed to reach the 21st field. On a line with fewer, find returns
        // npos, the added 1 wraps to 0 and the search starts again at the line's beginning, so the
        // comparison below would see some other field.
        for (int i = 0; i < 20; ++i)
            start = line.find(',', start) + 1;
        // The quotes around a value are part of the field and stay in; the header's name has none.
        quantities.push_back(line.substr(start, line.find(',', start) - start));
    }
    EXPECT_EQ(quantities, (std::vector<std::string> { "ProductQT", "\"0.00005\"", "\"1234567.5\"" }));
}

} // namespace

// The FEC writer counts the line columns it has no field for, and the lines'
// texts it leaves out, as it writes the lines; they are named where the other
// columns it lacks are, after the amounts stored as texts and before the
// tables it has no field for and the lines' own warnings.
TEST(CarriedValuesTest, FecFileNamesTheLineColumnsItLacksInTheirPlace)
{
    FinancialImport source;
    // Every tenth transaction has an amount that is no number, so 27 of the 30 count at 5.00 and
    // the totals are 135.00.
    const std::string file = memorialFile(
        30, "<totalDebit>135.00</totalDebit><totalCredit>135.00</totalCredit>",
        [](int i) {
            const std::string number = std::to_string(i);
            // The bar in docRef is the output's own separator and has to be replaced. Every third
            // transaction leaves its lines without text of their own: 10 transactions, so 20 of
            // the 60 lines.
            return "<docRef>F|" + number + "</docRef><effDate>2023-03-04</effDate><desc>"
                + (i % 3 == 0 ? "" : "Eigen tekst") + "</desc><amnt>" + (i % 10 == 0 ? "x" + number : "5.00")
                + "</amnt>";
        },
        [](int i) { return "<costID>K" + std::to_string(i) + "</costID>"; });
    ASSERT_TRUE(source.read({ source.writeInput("fec.xaf", file) }, "30").ok());
    {
        // One row in Perioden gives the writer a table that it has no field for and must name.
        auto db = tallyrin::testing::openWritable(source.database());
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->exec("INSERT INTO Perioden (periodNumber) VALUES ('3')").ok());
    }
    ROZazude engine;
    const Status written = writeBeside(engine, source, "regels.FEC", exports::WriteFECflat);
    ASSERT_TRUE(written.ok()) << written.error().message;

    const std::vector<std::string> warnings = carriedWarnings(engine);
    // Gives the position of the first row that holds `part`. When none does, the expectation fails
    // and the result is the number of rows, past every real position.
    const auto at = [&](const std::string& part) {
        const auto found = std::find_if(warnings.begin(), warnings.end(),
            [&](const std::string& row) { return row.find(part) != std::string::npos; });
        EXPECT_NE(found, warnings.end()) << part;
        return found - warnings.begin();
    };
    const std::string lacks = "\": FEC heeft er geen veld voor; niet geschreven";
    const auto texts = { at("M / 10, regel 1 / amnt  --->  \"x10\""), at("M / 20, regel 1 / amnt  --->  \"x20\""),
        at("M / 30, regel 1 / amnt  --->  \"x30\"") };
    const auto costs = at("Transactieregels /  / costID  --->  \"60 rijen" + lacks);
    // Only the 40 lines with a text of their own are counted here; the 20 lines without one are
    // not reported as losing the transaction's description.
    const auto descriptions = at("Transactieregels /  / Trdesc  --->  \"40 rijen" + lacks);
    const auto periods = at("Perioden /  /   --->  ");
    const auto blanked = at("bevat \"|\", CR of LF; als spatie geschreven");
    EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end()));
    // The last of the three amounts is compared, so all of them must come before the first of the
    // columns the format lacks.
    EXPECT_LT(*std::max_element(texts.begin(), texts.end()), at("Algemeen /  / fiscalYear"));
    EXPECT_LT(at("Dagboek /  / jrnTp"), costs);
    EXPECT_LT(costs, descriptions);
    EXPECT_LT(descriptions, periods);
    // Together these comparisons fix one order: amounts kept as text, header and journal columns,
    // line columns, tables without a field, and last the replaced bars of single lines.
    EXPECT_LT(periods, blanked);
}
