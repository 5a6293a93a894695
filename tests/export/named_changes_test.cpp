// What the writers change or leave out of files users made, each named in the
// report: read through a reader, then written.

#include "core/error_report.h"
#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "export/csv_writer.h"
#include "export/export_run.h"
#include "export/fec_flat_writer.h"
#include "export/flat_writer.h"
#include "export/gdpdu_export.h"
#include "export/gdpdu_tables.h"
#include "export/ods_export.h"
#include "export/xlsx_export.h"
#include "support/financial_import.h"
#include "support/temp_dir.h"
#include "support/writer_fixture.h"
#include "support/xaf_targets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

// This file's names, apart from those of the files built with it.
namespace named_changes_test {

using namespace tallyrin;
using namespace tallyrin::testing;

namespace {

using Rows = std::vector<std::string>;

// The fields of a "|"-separated line.
Rows barFields(const std::string& line)
{
    // Empty fields are kept, so an index stays a column position: a||b gives three fields, and an
    // empty line gives one empty field. The loop stops at the last bar, and what follows that bar
    // is added after it, even when it is empty.
    Rows fields;
    std::size_t start = 0;
    for (std::size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1)
        fields.push_back(line.substr(start, bar - start));
    fields.push_back(line.substr(start));
    return fields;
}

// A line without a text of its own gets the text of its entry, Trdesc, in the column EcritureLib.
// The sample is read into a database and written back as FEC, and the output is compared line by
// line with the same fallback worked out in SQL.
TEST(NamedChangesTest, FecToFecWritesTheEntryTextAsEcritureLibOfLinesWithoutTheirOwn)
{
    auto source = importedFixture("fec/fec_sample.xml", "fecxml");
    // Two lines with an entry text and no text of their own have to be present, otherwise the
    // comparison below would pass without the fallback being used.
    ASSERT_EQ(source->rows("SELECT count(*) FROM Transactieregels WHERE coalesce(\"desc\", '') = '' AND "
                           "coalesce(Trdesc, '') <> ''"),
        Rows { "2" });
    ROZazude engine;
    engine.fDatabase = source->database();
    engine.fAuditfileOUT = source->dir().path() / "uit.FEC";
    JobContext job;
    ASSERT_TRUE(exports::WriteFECflat(engine, job).ok());
    const Rows lines = crlfLines(readFile(engine.fAuditfileOUT.string()));
    // nullif turns an empty desc into NULL, so coalesce goes on to Trdesc, and to an empty string
    // when both are missing. The two lists are paired by position, so the writer has to put out
    // its lines in rowid order.
    const Rows stored = source->rows("SELECT coalesce(nullif(\"desc\", ''), Trdesc, '') FROM Transactieregels ORDER "
                                     "BY rowid");
    // The extra line is the header. This check is fatal because the loop reads lines[i + 1] for
    // each stored row.
    ASSERT_EQ(lines.size(), stored.size() + 1);
    for (std::size_t i = 0; i < stored.size(); ++i)
        EXPECT_EQ(barFields(lines[i + 1])[10], stored[i]) << lines[i + 1];
    // A fixed text beside the computed ones: it still fails if the query and the writer go wrong
    // in the same way, and it shows that accented letters come through unchanged.
    EXPECT_EQ(barFields(lines[1])[10], "Vente crème brûlée");
    // The entry text has reached the file, so no report row may list Trdesc as left out.
    for (const std::string& row : engine.errorRows)
        EXPECT_EQ(row.find("Trdesc"), std::string::npos) << row;
}

// With no currency and no creation date in Algemeen, the XAF writer fills in its own values, and
// each value filled in must have exactly one report row saying so.
TEST(NamedChangesTest, XafFromAFecSourceIsCreatedTodayInEurosAndSaysSo)
{
    // The lone bar in the expected row means that both columns are empty or NULL.
    auto source = importedFixture("fec/fec_sample.xml", "fecxml");
    ASSERT_EQ(
        source->rows("SELECT coalesce(curCode, '') || '|' || coalesce(dateCreated, '') FROM Algemeen"), Rows { "|" });
    for (const XafTarget& format : xaf3And4Targets()) {
        SCOPED_TRACE(format.code);
        const XafWritten out = writeXafTarget(*source, format, "fec");
        EXPECT_NE(out.text.find("<dateCreated>" + todayText() + "</dateCreated>"), std::string::npos) << out.text;
        EXPECT_EQ(out.reports({ "Algemeen / 2023 / dateCreated", "leeg; de datum van de export geschreven" }), 1u)
            << out.reportText();
        // Code 40 is the exception: an empty currency is neither written as EUR nor reported
        // there, while the other targets need both the element and the report row.
        const bool required = std::string(format.code) != "40";
        // Compares whether the element is present with whether it should be, so this one check
        // demands it for the other targets and forbids it for 40.
        EXPECT_EQ(out.text.find("<curCode>EUR</curCode>") != std::string::npos, required) << out.text;
        EXPECT_EQ(out.reports({ "Algemeen / 2023 / curCode", "leeg; EUR geschreven" }), required ? 1u : 0u)
            << out.reportText();
        // The sample's entry dated "20231121" has no trDt, which is reported;
        // the header is whole.
        EXPECT_EQ(refusedElements(out.verdict.output), std::set<std::string> { "trLine" }) << out.verdict.output;
    }
}

// `count` copies of `text`.
std::string repeated(const std::string& text, std::size_t count)
{
    // The text is appended as a whole, so a letter of two bytes stays intact. A count of 0 gives
    // an empty string.
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += text;
    return out;
}

// Descriptive texts that are too long are cut to the length of their element, with the whole value
// in the report. A code such as a tax number is written whole although the schema refuses it,
// since a shortened code would be a different one.
TEST(NamedChangesTest, Xaf3And4CutOverLongTextsWithTheirWholeValueInTheReportAndKeepIdsWhole)
{
    // A name of 60 characters (66 bytes), a city of 56, an account name of
    // 306 and a tax number of 38 characters.
    const std::string name = repeated("Müller ", 6) + repeated("x", 18);
    // Fourteen times 4 characters is 56, but 70 bytes, as the ö takes two. A limit counted in
    // bytes would cut somewhere else than the 50 characters expected below.
    const std::string city = repeated("Köln", 14);
    // 33 times 9 characters plus 9 makes 306, which is over the 255 that code 40 is cut to; the
    // other targets write it whole.
    const std::string account = repeated("Gebouwen ", 33) + "aan de Ma";
    const std::string taxNumber = "NL" + repeated("1234567890", 3) + "B01002";
    std::string file = readFile(std::string(TALLYRIN_FIXTURES_DIR) + "/xaf/xaf32_sample.xaf");
    // The name is matched together with the eMail after it, so that the tax number can be put
    // behind that element within the same relation.
    file = replaced(file, "<custSupName>Müller GmbH</custSupName>\n\t\t\t\t<eMail>info@example.de</eMail>",
        "<custSupName>" + name + "</custSupName>\n\t\t\t\t<eMail>info@example.de</eMail><taxRegIdent>" + taxNumber
            + "</taxRegIdent>");
    file = replaced(file, "<city>Köln</city>", "<city>" + city + "</city>");
    file = replaced(file, "<accDesc>Gebouwen</accDesc>", "<accDesc>" + account + "</accDesc>");
    FinancialImport source;
    ASSERT_TRUE(source.read({ source.writeInput("lang.xaf", file) }, "30").ok());
    // SQLite's length counts characters, not bytes. The numbers show that reading the file cut
    // nothing, so what is shortened later is the work of the writers.
    ASSERT_EQ(source.rows("SELECT length(custSupName), length(taxRegIdent) FROM Relaties WHERE custSupID = 'D100'"),
        Rows { "60|38" });
    // The targets share one source, and each turn expects the whole texts in the report again. A
    // writer that shortened the stored rows themselves would fail at the next format.
    for (const XafTarget& format : xaf3And4Targets()) {
        SCOPED_TRACE(format.code);
        const bool xaf4 = std::string(format.code) == "40";
        const XafWritten out = writeXafTarget(source, format, "lang");
        // Only the tax number, a code, is longer than the schema allows.
        EXPECT_EQ(refusedElements(out.verdict.output), std::set<std::string> { "taxRegIdent" }) << out.verdict.output;
        // The last ten characters are x's of one byte, so taking 10 bytes off the 66 leaves 50
        // characters: 42 from the repeated name and 8 x's.
        EXPECT_EQ(out.again->rows("SELECT custSupName, taxRegIdent FROM Relaties WHERE custSupID = 'D100'"),
            Rows { name.substr(0, name.size() - 10) + "|" + taxNumber });
        // Twelve times 4 plus 2 is 50 characters. The cut falls just behind an ö, which has to
        // survive as a whole letter.
        EXPECT_EQ(out.again->rows("SELECT city FROM Adressen WHERE custSupID = 'D100' AND city LIKE 'K%'"),
            Rows { repeated("Köln", 12) + "Kö" });
        EXPECT_EQ(out.again->rows("SELECT length(accDesc) FROM Grootboek WHERE accDesc LIKE 'Gebouwen%'"),
            Rows { xaf4 ? "255" : "306" });
        // The cut texts whole, in their own block; the code as a warning.
        EXPECT_EQ(out.reports({ "teksten langer dan hun element in XAF" }), 1u) << out.reportText();
        EXPECT_EQ(out.reports({ "Relaties / D100 / custSupName  --->  \"" + name + "\": ingekort tot 50 tekens" }), 1u)
            << out.reportText();
        EXPECT_EQ(out.reports({ "Adressen / D100 / city  --->  \"" + city + "\": ingekort tot 50 tekens" }), 1u)
            << out.reportText();
        EXPECT_EQ(out.reports({ "/ accDesc  --->  \"" + account + "\": ingekort tot 255 tekens" }), xaf4 ? 1u : 0u)
            << out.reportText();
        EXPECT_EQ(out.reports({ "Relaties / D100 / taxRegIdent", "langer dan 30 tekens" }), 1u) << out.reportText();
        // The name and the city are shortened for all targets and the account name for code 40 as
        // well, which makes 2 or 3. The tax number was written whole and does not count.
        EXPECT_EQ(out.reports({ "Ingekorte teksten: " + std::string(xaf4 ? "3" : "2") }), 1u) << out.reportText();
    }
}

// The count and totals of a subledger are worked out from its lines when it is written. A stored
// figure that disagrees is replaced, and the report gives both the old and the new one.
TEST(NamedChangesTest, XafSubledgersCarryTheCountAndTotalsOfTheirLinesAndNameStoredOnesThatDiffer)
{
    // The customers' subledger says two lines and 120.00 debit; it holds one
    // line of 121.00.
    const std::string file
        = replaced(readFile(std::string(TALLYRIN_FIXTURES_DIR) + "/conversion/xaf321_subledgers.xaf"),
            "<linesCount>1</linesCount>\n\t\t\t\t\t<totalDebit>121.00</totalDebit>",
            "<linesCount>2</linesCount>\n\t\t\t\t\t<totalDebit>120.00</totalDebit>");
    FinancialImport source;
    ASSERT_TRUE(source.read({ source.writeInput("sub.xaf", file) }, "30").ok());
    // The last column counts the lines really present, so the row shows the contradiction: 2 lines
    // stated against 1 held.
    ASSERT_EQ(source.rows("SELECT linesCount, totalDebit, totalCredit, (SELECT count(*) FROM Subadmregel WHERE "
                          "subledgerRowID = Subadministratie.rowid) FROM Subadministratie WHERE sbType = 'CU'"),
        Rows { "2|120.0|0.0|1" });
    // Takes the first two targets by position, so the test depends on the order of that list.
    for (const XafTarget& format : { xaf3And4Targets()[0], xaf3And4Targets()[1] }) {
        SCOPED_TRACE(format.code);
        const XafWritten out = writeXafTarget(source, format, "sub");
        EXPECT_EQ(out.verdict.exitCode, 0) << out.verdict.output;
        EXPECT_EQ(out.again->rows("SELECT linesCount, totalDebit, totalCredit FROM Subadministratie WHERE sbType = "
                                  "'CU'"),
            Rows { "1|121.0|0.0" });
        EXPECT_EQ(out.reports({ "Subadministratie / CU / linesCount  --->  \"2\": wijkt af van het aantal van de "
                                "regels; 1 geschreven" }),
            1u)
            << out.reportText();
        // The stored total is quoted as SQLite shows a real number, 120.0, while the written one
        // has two decimals.
        EXPECT_EQ(out.reports({ "Subadministratie / CU / totalDebit  --->  \"120.0\": wijkt af van het totaal van de "
                                "regels; 121.00 geschreven" }),
            1u)
            << out.reportText();
        // There is no third row: the stored totalCredit of 0.0 agrees with the lines, so it is
        // written without a remark.
        EXPECT_EQ(out.reports({ "wijkt af van het" }), 2u) << out.reportText();
    }
}

// The error report's rows after `write` has written the working database of
// `source` to `name` in its folder.
Rows writtenReport(
    const FinancialImport& source, const std::string& name, const std::function<Status(ROZazude&, JobContext&)>& write)
{
    ROZazude engine;
    engine.fDatabase = source.database();
    engine.fAuditfileOUT = source.dir().path() / name;
    JobContext job;
    // The error module keeps its rows from one call to the next. Without the reset, rows of an
    // earlier writer would be counted with those of this one.
    ErrorModule::ResetERROR();
    const Status written = write(engine, job);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used
    // in a function that returns rows.
    EXPECT_TRUE(written.ok()) << written.error().message;
    // The writer leaves its remarks in the engine. They have to be added to the module before its
    // data is read, otherwise they would be missing from the result.
    ErrorModule::AddERRORblock(engine.errorRows);
    return ErrorModule::sErrorData();
}

// A side that is neither D nor C is read as credit by all six line exports, and each has to say so
// in one row, ending in its own words for the place where the amount went.
TEST(NamedChangesTest, EveryLineExportNamesASideOtherThanDOrC)
{
    // A line of the file has side X, read as credit.
    auto source = importedFixture("xaf/awkward_e1_2023.xaf", "30");
    ASSERT_EQ(source->rows("SELECT count(*) FROM Transactieregels WHERE amntTp = 'X'"), Rows { "1" });
    // The lambdas below hold this by reference, so it has to live as long as the table of writers.
    const ROZazude::WriteOptions options;
    // A writer with the name for the trace, the file to write, the call, and the end of the
    // message expected from it.
    const struct {
        const char* what;
        const char* file;
        std::function<Status(ROZazude&, JobContext&)> write;
        const char* written;
    } writers[] = {
        { "flat", "x.adf", exports::WriteADF, "in het creditveld geschreven" },
        { "CSV", "x.csv", [&](ROZazude& e, JobContext& j) { return exports::WriteCSV(e, options, j); },
            "onder Credit geschreven" },
        { "GDPdU", "x.zip",
            [](ROZazude& e, JobContext& j) { return exports::WriteGDPdU(e, j, std::chrono::milliseconds(0)); },
            "onder Credit geschreven" },
        { "ODS", "x.ods", [&](ROZazude& e, JobContext& j) { return exports::WriteODS(e, options, j); },
            "onder Credit geschreven" },
        { "XLSX", "x.xlsx",
            [&](ROZazude& e, JobContext& j) { return exports::WriteXLSX(e, options, j, std::chrono::milliseconds(0)); },
            "onder Credit geschreven" },
        { "FEC", "x.FEC", exports::WriteFECflat, "als Sens C geschreven" },
    };
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.what);
        const Rows report = writtenReport(*source, writer.file, writer.write);
        const std::string expected
            = "Tabel / sleutel / kolom : Transactieregels / 1 regels / amntTp  --->  \"X\": geen "
              "D of C; als credit gelezen en "
            + std::string(writer.written);
        // Compares the start of the row, so anything the writer adds after the message does not
        // matter, but the message itself must appear exactly once.
        EXPECT_EQ(std::count_if(
                      report.begin(), report.end(), [&](const std::string& row) { return row.starts_with(expected); }),
            1)
            << ::testing::PrintToString(report);
    }
}

// A flat file holds lines and nothing else, so accounts, journals and relations that no line uses
// are lost in it. The report gives one row for each kind, with the number left out.
TEST(NamedChangesTest, TheFlatFileNamesTheAccountsJournalsAndRelationsNoLineCarries)
{
    // A whole chart of accounts of which two are booked on, and a journal
    // without entries, as packages export them.
    const std::string journals
        = "<journal><jrnID>V</jrnID><desc>Verkoop</desc><jrnTp>S</jrnTp><transaction><nr>1</nr><desc>F1</desc>"
          "<periodNumber>3</periodNumber><trDt>2023-03-04</trDt><trLine><nr>1</nr><accID>1300</accID><docRef>F1"
          "</docRef><effDate>2023-03-04</effDate><desc>F1</desc><amnt>10.00</amnt><amntTp>D</amntTp></trLine>"
          "<trLine><nr>2</nr><accID>8000</accID><docRef>F1</docRef><effDate>2023-03-04</effDate><desc>F1</desc>"
          "<amnt>10.00</amnt><amntTp>C</amntTp></trLine></transaction></journal>"
          "<journal><jrnID>M</jrnID><desc>Memoriaal</desc><jrnTp>G</jrnTp></journal>";
    FinancialImport source;
    ASSERT_TRUE(source
                    .read({ source.writeInput("rekeningschema.xaf",
                              smallXaf32({ "0100|Gebouwen|B", "1000|Kas|B", "1300|Debiteuren|B", "4000|Inkoop|P",
                                             "8000|Omzet|P" },
                                  "<linesCount>2</linesCount><totalDebit>10.00</totalDebit><totalCredit>10.00"
                                  "</totalCredit>"
                                      + journals)) },
                        "30")
                    .ok());
    // Five accounts are stored and the lines use 1300 and 8000, which leaves the 3 that the report
    // has to name.
    ASSERT_EQ(source.rows("SELECT count(*) FROM Grootboek"), Rows { "5" });
    // A relation no line names.
    auto related = importedFixture("xaf/awkward_e1_2023.xaf", "30");
    // Starts with the closing quote of the value: named() puts the opening quote before it, so
    // together they form an empty quoted value.
    const std::string reason = "\": geen geschreven regel draagt ze; het bestand heeft alleen regels, niet geschreven";
    // Compares whole rows, so the count in the key has to be right too: 3 rekeningen does not
    // match a row for 2 or 4.
    const auto named = [&](const Rows& report, const std::string& row) {
        return std::count(report.begin(), report.end(), "Tabel / sleutel / kolom : " + row + "  --->  \"" + reason);
    };
    const Rows report = writtenReport(source, "x.adf", exports::WriteADF);
    EXPECT_EQ(named(report, "Grootboek / 3 rekeningen / accID"), 1) << ::testing::PrintToString(report);
    EXPECT_EQ(named(report, "Dagboek / 1 dagboeken / jrnID"), 1) << ::testing::PrintToString(report);
    const Rows relations = writtenReport(*related, "x.adf", exports::WriteADF);
    EXPECT_EQ(named(relations, "Relaties / 1 relaties / custSupID"), 1) << ::testing::PrintToString(relations);
}

// The same description goes through two writers. CSV quotes it and keeps it as it is, while GDPdU
// replaces the characters that would disturb its records and reports the line break.
TEST(NamedChangesTest, CsvKeepsAndGdpduBlanksTheLineBreakOfADescriptionAndBothReadBack)
{
    // A description of two lines with quotes and a semicolon, as typed in a package.
    const std::string journal
        = "<journal><jrnID>V</jrnID><desc>Verkoop</desc><jrnTp>S</jrnTp><transaction><nr>1</nr><desc>F1</desc>"
          "<periodNumber>3</periodNumber><trDt>2023-03-04</trDt><trLine><nr>1</nr><accID>1300</accID><docRef>F1"
          "</docRef><effDate>2023-03-04</effDate><desc>regel een&#13;&#10;regel twee &quot;q&quot;; klaar</desc>"
          "<amnt>10.00</amnt><amntTp>D</amntTp></trLine><trLine><nr>2</nr><accID>8000</accID><docRef>F1</docRef>"
          "<effDate>2023-03-04</effDate><desc>Omzet</desc><amnt>10.00</amnt><amntTp>C</amntTp></trLine>"
          "</transaction></journal>";
    FinancialImport source;
    ASSERT_TRUE(source
                    .read({ source.writeInput("regels.xaf",
                              smallXaf32({ "1300|Debiteuren|B", "8000|Omzet|P" },
                                  "<linesCount>2</linesCount><totalDebit>10.00</totalDebit><totalCredit>10.00"
                                  "</totalCredit>"
                                      + journal)) },
                        "30")
                    .ok());
    const std::string stored = "regel een\r\nregel twee \"q\"; klaar";
    ASSERT_EQ(source.rows("SELECT \"desc\" FROM Transactieregels WHERE nr = '1'"), Rows { stored });

    const ROZazude::WriteOptions options;
    const Rows csvReport = writtenReport(source, "regels.csv",
        [&](ROZazude& engine, JobContext& job) { return exports::WriteCSV(engine, options, job); });
    // The header line of names, then one record a line.
    const std::string written = readFile((source.dir().path() / "regels.csv").string());
    // The first CR LF ends the header, as the names hold no line break. The records after it may
    // hold one inside quotes, so they are read by quotedRecords and not split by line.
    const std::size_t header = written.find("\r\n");
    ASSERT_NE(header, std::string::npos);
    const std::string names = written.substr(0, header);
    // The commas on both sides keep the search from stopping at a longer name that contains this
    // one.
    const std::size_t regel = names.find(",RegelOM,");
    ASSERT_NE(regel, std::string::npos);
    // Counts the commas up to and including the one before RegelOM. Twenty-one commas put the
    // column at index 21, which is used on the records below.
    EXPECT_EQ(std::count(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(regel) + 1, ','), 21);
    const auto csv = quotedRecords(written.substr(header + 2), ',');
    ASSERT_EQ(csv.size(), 2u);
    EXPECT_EQ(csv[0][21], stored);
    EXPECT_EQ(csv[1][21], "Omzet");
    // Nothing was changed in this column, so the report may not mention it.
    for (const std::string& row : csvReport)
        EXPECT_EQ(row.find("RegelOM"), std::string::npos) << row;

    ROZazude engine;
    engine.fDatabase = source.database();
    engine.fAuditfileOUT = source.dir().path() / "regels.zip";
    TempDir folder;
    JobContext job;
    ErrorModule::ResetERROR();
    {
        // The tables are written straight into a folder, so transactions.csv can be read without
        // unpacking. The database has to be opened before the tables are written, and finish
        // receives the outcome, including an error. The run ends with this block, before its
        // results are checked.
        exports::ExportRun run(engine, "98", job);
        ASSERT_TRUE(run.openDatabase().ok());
        auto tables = exports::writeGdpduTables(run, folder.path(), std::chrono::milliseconds(0));
        ASSERT_TRUE(run.finish(tables ? Status::success() : Status(tables.error())).ok());
    }
    const std::string text = readFile((folder.path() / "transactions.csv").string());
    const auto gdpdu = quotedRecords(text, ';');
    // One physical line a record.
    ASSERT_EQ(gdpdu.size(), 3u);
    // As many physical lines as records, the header and two lines, so no field contains a line
    // break any more.
    EXPECT_EQ(crlfLines(text).size(), 3u);
    // CR and LF each become a space, hence the two spaces; the quotes are dropped and the
    // semicolon, the separator here, becomes a comma.
    EXPECT_EQ(gdpdu[1][21], "regel een  regel twee q, klaar");
    // Compares the start and the end of the row and leaves the middle free, where the old value
    // stands.
    EXPECT_EQ(std::count_if(engine.errorRows.begin(), engine.errorRows.end(),
                  [](const std::string& row) {
                      return row.starts_with("Tabel / sleutel / kolom : Transactieregels / 1 regels / TRANOMSCHR")
                          && row.ends_with("een spatie voor CR en LF geschreven");
                  }),
        1)
        << ::testing::PrintToString(engine.errorRows);
}

} // namespace

} // namespace named_changes_test
