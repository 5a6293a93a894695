// Shapes of stored data the XAF 3.1, 3.2 and 4.0 schemas cannot hold as they
// stand: VAT blocks without an amount, bank accounts without a number,
// relation kinds of another format, and names the import made itself. Each
// fixture is read through its reader, written, checked against the public
// schema, read back and compared with the export's report.

#include "core/error_report.h"
#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "export/xaf2_writer.h"
#include "export/xaf3_writer.h"
#include "export/xaf4_writer.h"
#include "import/flat_reader.h"
#include "platform/sqlite.h"
#include "support/financial_import.h"
#include "support/run_command.h"
#include "support/writable_database.h"
#include "support/xaf_targets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace tallyrin;
using tallyrin::testing::FinancialImport;
using namespace tallyrin::testing;

namespace {

using Rows = std::vector<std::string>;

// The text without the layout between its elements.
std::string withoutLayout(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '>') {
            std::size_t next = i + 1;
            while (next < text.size()
                && (text[next] == ' ' || text[next] == '\t' || text[next] == '\r' || text[next] == '\n'))
                ++next;
            out += '>';
            if (next < text.size() && text[next] == '<') {
                i = next - 1;
                continue;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

// The VAT blocks the writers write for the lines, without an amount: per
// code, the number of blocks ("code|count"). A line's blocks are its VAT
// rows, or else its own VAT columns.
const char* const kCodeOnlyBlocks
    = "SELECT vatID || '|' || count(*) FROM (SELECT v.vatID, v.vatAmnt FROM BTWdetails AS v JOIN Transactieregels "
      "AS t ON t.rowid = v.lineRowID UNION ALL SELECT t.vatID, t.vatAmnt FROM Transactieregels AS t WHERE "
      "coalesce(t.vatID, '') <> '' AND NOT EXISTS (SELECT 1 FROM BTWdetails AS v WHERE v.lineRowID = t.rowid)) "
      "WHERE vatAmnt IS NULL GROUP BY vatID ORDER BY vatID";

// Each VAT code of `codes` ("code|lines") named once in the report with
// `reason`; the blocks with an amount come back with it.
void expectEachCodeReportedOnce(
    const XafWritten& out, const Rows& codes, const std::string& reason, const FinancialImport& source)
{
    for (const std::string& row : codes) {
        const std::string code = row.substr(0, row.rfind('|'));
        const std::string lines = row.substr(row.rfind('|') + 1);
        EXPECT_EQ(out.reports({ "Transactieregels / " + lines + " regels / vatID", "\"" + code + "\"", reason }), 1u)
            << out.reportText();
    }
    EXPECT_EQ(out.again->rows("SELECT printf('%.2f', total(vatAmnt)) FROM BTWdetails"),
        source.rows("SELECT printf('%.2f', total(vatAmnt)) FROM Transactieregels"));
}

TEST(XafTargetShapesTest, AVatCodeWithoutAmountWritesNoBlockAndIsReportedOncePerCode)
{
    // Code-only VAT as the flat file and XAF 2.0 hold it, and an XAF 3.2 file
    // with two code-only blocks of one code. No block holds an invented 0.00
    // rate; the blocks with an amount come back with it.
    const struct {
        const char* fixture;
        const char* typeCode;
    } cases[] = {
        { "flat/round_trip.adf", "10" },
        { "xaf/xaf20_sample.xaf", "20" },
        { "conversion/xaf32_relation_shapes.xaf", "30" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        auto source = importedFixture(c.fixture, c.typeCode);
        const Rows codeOnly = source->rows(kCodeOnlyBlocks);
        ASSERT_FALSE(codeOnly.empty());
        for (const XafTarget& format : xaf3And4Targets()) {
            SCOPED_TRACE(format.code);
            const XafWritten out = writeXafTarget(*source, format, "vat");
            // The schema refuses no vat block (the XAF 2.0 sample's line
            // without an amount is another matter).
            EXPECT_EQ(out.verdict.output.find("}vat"), std::string::npos) << out.verdict.output;
            EXPECT_EQ(withoutLayout(out.text).find("<vatPerc>0.00</vatPerc></vat>"), std::string::npos);
            EXPECT_EQ(out.reports({ "zonder BTW-bedrag" }), codeOnly.size()) << out.reportText();
            expectEachCodeReportedOnce(
                out, codeOnly, "BTW-code zonder BTW-bedrag; het BTW-blok is niet geschreven", *source);
        }
    }
}

TEST(XafTargetShapesTest, AVatCodeWithoutRateOrAmountIsNoXaf2BlockAndIsReportedOncePerCode)
{
    // XAF 2.0's block holds a rate or an amount: a code with neither writes
    // no block, for 0 % is a rate. A line's block is its first VAT row (or
    // the one its own columns repeat), else its own columns.
    const char* const kWithNeither
        = "SELECT vatID || '|' || count(*) FROM (SELECT t.vatID FROM Transactieregels AS t WHERE "
          "coalesce(t.vatID, '') <> '' AND t.vatAmnt IS NULL AND coalesce(t.vatPerc, '') = '' AND NOT EXISTS "
          "(SELECT 1 FROM BTWdetails AS v WHERE v.lineRowID = t.rowid)) GROUP BY vatID ORDER BY vatID";
    for (const char* fixture : { "flat/round_trip.adf", "xaf/xaf20_sample.xaf" }) {
        SCOPED_TRACE(fixture);
        auto source = importedFixture(fixture, fixture[0] == 'f' ? "10" : "20");
        const Rows neither = source->rows(kWithNeither);
        ASSERT_FALSE(neither.empty());
        const XafWritten out = writeXafTarget(*source, xafTarget("20"), "vat");
        EXPECT_EQ(out.verdict.exitCode, 0) << out.verdict.output;
        EXPECT_EQ(withoutLayout(out.text).find("<vatPercentage>0.00</vatPercentage>"), std::string::npos);
        EXPECT_EQ(out.reports({ "zonder BTW-bedrag en zonder BTW-percentage" }), neither.size()) << out.reportText();
        expectEachCodeReportedOnce(
            out, neither, "het BTW-blok is niet geschreven (XAF 2.0 vraagt een van beide)", *source);
    }
}

TEST(XafTargetShapesTest, TheCompanysCountryKeepsItsCodeOrTakesItsAddresssAndAFilledNlIsReported)
{
    // The Norwegian SAF-T sample's company is in NO by its address; the flat
    // sample has no country at all.
    const struct {
        const char* fixture;
        const char* typeCode;
        const char* written;
        const char* reason;
    } cases[] = {
        { "conversion/saft_no.xml", "saft", "NO", "leeg; het land van het eigen adres (\"NO\") als NO geschreven" },
        { "flat/round_trip.adf", "10", "NL", "leeg, en het eigen adres heeft geen land; NL geschreven" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        auto source = importedFixture(c.fixture, c.typeCode);
        ASSERT_EQ(source->rows("SELECT coalesce(taxRegistrationCountry, '') FROM Algemeen"), Rows { "" });
        for (const XafTarget& format : xaf3And4Targets()) {
            SCOPED_TRACE(format.code);
            const XafWritten out = writeXafTarget(*source, format, "land");
            EXPECT_EQ(out.verdict.exitCode, 0) << out.verdict.output;
            EXPECT_NE(withoutLayout(out.text).find(
                          "<taxRegistrationCountry>" + std::string(c.written) + "</taxRegistrationCountry>"),
                std::string::npos);
            EXPECT_EQ(out.reports({ "/ taxRegistrationCountry  --->  \"\": " + std::string(c.reason) }), 1u)
                << out.reportText();
            EXPECT_EQ(out.again->rows("SELECT taxRegistrationCountry FROM Algemeen"), Rows { c.written });
        }
    }
}

TEST(XafTargetShapesTest, AVatAmountWithoutPercentageOrSideIsWrittenAndReported)
{
    auto source = importedFixture("conversion/xaf32_relation_shapes.xaf", "30");
    for (const XafTarget& format : xaf3And4Targets()) {
        SCOPED_TRACE(format.code);
        const XafWritten out = writeXafTarget(*source, format, "vat");
        EXPECT_NE(
            withoutLayout(out.text).find(
                "<vat><vatID>H</vatID><vatPerc>0.00</vatPerc><vatAmnt>21.00</vatAmnt><vatAmntTp>C</vatAmntTp></vat>"),
            std::string::npos);
        EXPECT_EQ(out.reports({ "Transactieregels / 1 regels / vatID", "\"H\"", "zonder BTW-percentage" }), 1u)
            << out.reportText();
        EXPECT_EQ(out.reports({ "Transactieregels / 1 regels / vatID", "\"H\"", "zonder D of C" }), 1u)
            << out.reportText();
    }
}

TEST(XafTargetShapesTest, BankAccountsWithoutNumberAreLeftOutAndReported)
{
    auto source = importedFixture("conversion/xaf32_relation_shapes.xaf", "30");
    ASSERT_EQ(source->rows("SELECT custSupID || '/' || coalesce(bankAccNr, '') || '/' || coalesce(bankIdCd, '') "
                           "FROM Bankrekeningen ORDER BY rowid"),
        (Rows { "R1//RABONL2U", "R1/NL91ABNA0417164300/ABNANL2A", "R2//" }));
    for (const XafTarget& format : xaf3And4Targets()) {
        if (std::string(format.code) == "40")
            continue; // no bank accounts of relations
        SCOPED_TRACE(format.code);
        const XafWritten out = writeXafTarget(*source, format, "bank");
        EXPECT_EQ(out.verdict.exitCode, 0) << out.verdict.output;
        EXPECT_EQ(out.again->rows("SELECT custSupID || '/' || bankAccNr || '/' || bankIdCd FROM Bankrekeningen"),
            Rows { "R1/NL91ABNA0417164300/ABNANL2A" });
        EXPECT_EQ(out.reports({ "Bankrekeningen / R1 / bankAccNr", "\"RABONL2U\"", "niet geschreven" }), 1u)
            << out.reportText();
        EXPECT_EQ(out.reports({ "Bankrekeningen / R2 / bankAccNr", "zonder rekeningnummer; niet geschreven" }), 1u)
            << out.reportText();
    }
}

TEST(XafTargetShapesTest, RelationKindsOutsideTheFormatsSetAreMappedOrLeftOutWithOneCountedWarning)
{
    auto source = importedFixture("conversion/xaf32_relation_shapes.xaf", "30");
    ASSERT_EQ(source->rows("SELECT custSupID || '=' || custSupTp FROM Relaties WHERE custSupID LIKE 'R%' ORDER BY 1"),
        (Rows { "R1=O", "R2=D", "R3=c", "R4=O" }));
    const struct {
        const char* format;
        Rows kinds;
        std::vector<std::vector<std::string>> warnings;
        std::size_t kindWarnings;
    } cases[] = {
        // "O" is one of 3.x's kinds; "D" (debiteur) is a customer.
        { "31", { "R1=O", "R2=C", "R3=C", "R4=O" },
            { { "Relaties / 1 relaties / custSupTp", "\"D\"", "geen van B, C, O, S; als C geschreven" } }, 1 },
        { "32", { "R1=O", "R2=C", "R3=C", "R4=O" },
            { { "Relaties / 1 relaties / custSupTp", "\"D\"", "geen van B, C, O, S; als C geschreven" } }, 1 },
        // XAF 4.0 has no "O": the optional kind is left out.
        { "40", { "R1=", "R2=C", "R3=C", "R4=" },
            { { "Relaties / 1 relaties / custSupTp", "\"D\"", "geen van B, C, S; als C geschreven" },
                { "Relaties / 2 relaties / custSupTp", "\"O\"", "geen van B, C, S; niet geschreven" } },
            2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const XafTarget& format = *std::find_if(std::begin(xaf3And4Targets()), std::end(xaf3And4Targets()),
            [&](const XafTarget& f) { return c.format == std::string(f.code); });
        const XafWritten out = writeXafTarget(*source, format, "kinds");
        EXPECT_EQ(out.verdict.exitCode, 0) << out.verdict.output;
        // What each relation is written with; the readers read an absent kind as B.
        Rows kinds;
        const std::string text = withoutLayout(out.text);
        for (const char* id : { "R1", "R2", "R3", "R4" }) {
            const std::size_t at = text.find(std::string("<custSupID>") + id + "</custSupID>");
            const std::size_t end = text.find("</customerSupplier>", at);
            const std::size_t kind = text.find("<custSupTp>", at);
            kinds.push_back(std::string(id) + "="
                + (kind < end ? text.substr(kind + 11, text.find('<', kind + 11) - kind - 11) : std::string()));
        }
        EXPECT_EQ(kinds, c.kinds);
        Rows readBack = c.kinds;
        for (std::string& row : readBack) {
            if (row.back() == '=')
                row += 'B';
        }
        EXPECT_EQ(out.again->rows("SELECT custSupID || '=' || coalesce(custSupTp, '') FROM Relaties WHERE custSupID "
                                  "LIKE 'R%' ORDER BY 1"),
            readBack);
        for (const auto& warning : c.warnings) {
            EXPECT_EQ(out.reports({ warning[0], warning[1], warning[2] }), 1u) << out.reportText();
        }
        EXPECT_EQ(out.reports({ "/ custSupTp" }), c.kindWarnings) << out.reportText();
    }
}

TEST(XafTargetShapesTest, ThePlaceholderNameOfAMissingRelationFitsTheNameElement)
{
    // A line names relation 12345, which the file's relation table lacks: the
    // import makes it with a name of 51 characters; custSupName holds 50.
    auto source = importedFixture("conversion/xaf32_relation_shapes.xaf", "30");
    ASSERT_EQ(source->rows("SELECT custSupName FROM Relaties WHERE custSupID = '12345'"),
        Rows { "** RELATION NUMBER: 12345 MISSING IN RELATION TABLE" });
    for (const XafTarget& format : xaf3And4Targets()) {
        SCOPED_TRACE(format.code);
        const XafWritten out = writeXafTarget(*source, format, "made");
        EXPECT_EQ(out.verdict.exitCode, 0) << out.verdict.output;
        EXPECT_EQ(out.again->rows("SELECT custSupName FROM Relaties WHERE custSupID = '12345'"),
            Rows { "** RELATION NUMBER: 12345 MISSING" });
        EXPECT_EQ(out.reports({ "12345 / custSupName" }), 0u) << out.reportText();
        EXPECT_EQ(out.reports({ "Relaties / 1 relaties / custSupName",
                      "langer dan 50 tekens; als \"** RELATION NUMBER: <custSupID> MISSING\"" }),
            1u)
            << out.reportText();
    }
}

TEST(XafTargetShapesTest, LinesOfAJournalWithoutItsRowAreWrittenInAJournalOfTheirId)
{
    // A journal's row removed after the import: its lines are kept in a
    // journal element of the id they name, and reported.
    auto source = importedFixture("xaf/xaf32_sample.xaf", "30");
    const Rows journals = source->rows("SELECT jrnID FROM Transactieregels GROUP BY jrnID ORDER BY jrnID LIMIT 1");
    ASSERT_EQ(journals.size(), 1u);
    const std::string journal = journals[0];
    const Rows lines = source->rows("SELECT count(*) FROM Transactieregels WHERE jrnID = '" + journal + "'");
    // And a line of another journal has lost its journal id.
    {
        auto db = tallyrin::testing::openWritable(source->database());
        ASSERT_TRUE(db->exec("DELETE FROM Dagboek WHERE jrnID = '" + journal
                          + "'; UPDATE Transactieregels SET jrnID = NULL WHERE rowid = (SELECT max(rowid) FROM "
                            "Transactieregels WHERE jrnID <> '"
                          + journal + "')")
                        .ok());
    }
    // Every line, with its signed amount (the writers turn a negative amount's
    // side); the readers keep a line of an empty journal id in "*EMPTY*".
    const std::string allLines
        = "SELECT CASE WHEN coalesce(jrnID, '') = '' THEN '*EMPTY*' ELSE jrnID END AS j, Trnr, accID, CASE WHEN "
          "amntTp IN ('D', 'd') THEN amnt ELSE -amnt END AS a FROM Transactieregels ORDER BY j, Trnr, accID, a";
    for (const XafTarget& format : xafTargets()) {
        SCOPED_TRACE(format.code);
        const XafWritten out = writeXafTarget(*source, format, "journal");
        EXPECT_EQ(out.verdict.exitCode, 0) << out.verdict.output;
        EXPECT_EQ(out.again->rows(allLines), source->rows(allLines));
        EXPECT_EQ(out.again->rows("SELECT count(*) FROM Dagboek WHERE jrnID = '" + journal + "'"), Rows { "1" });
        EXPECT_EQ(out.reports({ "Dagboek / ",
                      "/ jrnID  --->  \"" + journal + "\": dagboek van " + lines[0]
                          + " regels zonder rij in Dagboek; met alleen zijn code geschreven" }),
            1u)
            << out.reportText();
        EXPECT_EQ(out.reports({ "Dagboek / ",
                      "/ jrnID  --->  \"\": 1 regels zonder dagboekcode; in een dagboek zonder code geschreven" }),
            1u)
            << out.reportText();
    }
}

TEST(XafTargetShapesTest, ASubledgerWithoutItsCountAndTotalsIsWrittenWithThoseOfItsLines)
{
    // The file's subledger holds five lines and no linesCount or totals.
    auto source = importedFixture("xaf/awkward_e1_2023.xaf", "30");
    ASSERT_EQ(source->rows("SELECT coalesce(linesCount, '') || '|' || coalesce(totalDebit, '') || '|' || "
                           "coalesce(totalCredit, '') FROM Subadministratie"),
        Rows { "||" });
    // XAF 4.0 has no subledgers.
    for (const XafTarget& format : { xaf3And4Targets()[0], xaf3And4Targets()[1] }) {
        SCOPED_TRACE(format.code);
        const XafWritten out = writeXafTarget(*source, format, "counted");
        EXPECT_EQ(out.verdict.exitCode, 0) << out.verdict.output;
        const std::string text = withoutLayout(out.text);
        // Debit 121.00 + 10.00; credit -40.00 + 5.00 (side X) + 2.50, as the amount rule reads the sides.
        EXPECT_NE(text.find("<sbDesc>Debiteuren</sbDesc><linesCount>5</linesCount><totalDebit>131.00</totalDebit>"
                            "<totalCredit>-32.50</totalCredit>"),
            std::string::npos)
            << out.text;
        EXPECT_EQ(out.reports({ "Subadministratie / 1 subadministraties / linesCount",
                      "leeg; het aantal van hun regels geschreven" }),
            1u)
            << out.reportText();
        EXPECT_EQ(out.reports({ "Subadministratie / 2 totalen / totalDebit, totalCredit",
                      "leeg; het totaal van hun regels geschreven" }),
            1u)
            << out.reportText();
    }
}

} // namespace

TEST(XafTargetShapesTest, EverySampleWrittenInXaf3And4Validates)
{
    for (const auto& sample : writerSamples()) {
        SCOPED_TRACE(sample.fixture);
        auto source = importedFixture(sample.fixture, sample.typeCode);
        for (const XafTarget& format : xaf3And4Targets()) {
            SCOPED_TRACE(format.code);
            const XafWritten out = writeXafTarget(*source, format, "sample");
            for (const std::string& element : refusedElements(out.verdict.output))
                EXPECT_TRUE(sample.mayRefuseInXaf3And4.count(element)) << out.verdict.output;
            if (sample.mayRefuseInXaf3And4.empty()) {
                EXPECT_EQ(out.verdict.exitCode, 0) << out.verdict.output;
            }
        }
    }
}

TEST(XafTargetShapesTest, AmountsTheSchemaAsksForOrHoldsWithTwoDecimalsAreWrittenSoAndReported)
{
    // The XAF 2.0 sample's line 4 of transaction 1 has no amount; the XAF 3.2
    // sample's credit limit has five decimals (stored as 3.0e-05).
    auto lines = importedFixture("xaf/xaf20_sample.xaf", "20");
    auto limits = importedFixture("xaf/signed_amounts.xaf", "30");
    for (const XafTarget& format : xaf3And4Targets()) {
        SCOPED_TRACE(format.code);
        const XafWritten line = writeXafTarget(*lines, format, "amount");
        EXPECT_EQ(line.verdict.exitCode, 0) << line.verdict.output;
        EXPECT_EQ(line.reports({ "Transactieregels / 1 regels / amnt", "leeg; als 0.00 geschreven" }), 1u)
            << line.reportText();
        if (std::string(format.code) == "40")
            continue; // no limits
        const XafWritten limit = writeXafTarget(*limits, format, "limit");
        EXPECT_EQ(limit.verdict.exitCode, 0) << limit.verdict.output;
        EXPECT_NE(withoutLayout(limit.text).find("<custCreditLimit>0.00</custCreditLimit><supplierLimit>2500.75<"),
            std::string::npos);
        EXPECT_EQ(
            limit.reports({ "custCreditLimit", "\"0.00003\"", "geen bedrag met twee decimalen; als 0.00 geschreven" }),
            1u)
            << limit.reportText();
    }
}
