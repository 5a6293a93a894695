// FEC files in XML read into a working database and compared table by table
// with the rows worked out by hand, at several chunk sizes; the amount and
// period rules as tables of cases; failing files that must leave nothing.

#include "core/error_report.h"
#include "database/conversion_engine.h"
#include "import/fec_xml_parser.h"
#include "import/financial_xml_reader.h"
#include "import/status_job.h"
#include "platform/sqlite.h"
#include "support/financial_import.h"
#include "support/previous_database.h"
#include "support/run_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <variant>

#include <string>
#include <vector>

// This file's names, apart from those of the files built with it.
namespace fec_xml_import_test {

using namespace tallyrin;
using tallyrin::testing::FinancialImport;
using tallyrin::testing::TableCase;

namespace {

// Expected rows are written with the columns joined by "|", an SQL NULL as the word NULL and an
// empty text as nothing. In the third line of "lines", "20231121|||512000" therefore means that
// label and piece are empty texts, while the NULL after 512000 is a missing auxiliary account.
const std::vector<TableCase>& sampleTables()
{
    // Built on the first call and handed out by reference, so the runs for the different chunk
    // sizes compare with the same constant list. The way the input is cut up must not show in any
    // table.
    static const std::vector<TableCase> cases = {
        { "one general row per fiscal year", "SELECT sourceFileName, endDate, fiscalYear, companyIdent FROM Algemeen",
            { "fec.xml|2023-12-31|2023|FEC01" } },
        { "two journals", "SELECT jrnID, desc, companyIdent, fiscalYear FROM Dagboek ORDER BY rowid",
            { "VT|Journal des ventes|FEC01|2023", "BQ|Banque|FEC01|2023" } },
        { "entries", "SELECT nr, jrnID, desc, trDt, companyIdent, fiscalYear FROM Transacties ORDER BY rowid",
            { "VT1|VT|Vente crème brûlée|2023-03-05|FEC01|2023", "BQ1|BQ|NULL|2023-11-20|FEC01|2023" } },
        { "lines: names in capitals read, a prefixed line left out, the month as period, nothing carried into an "
          "entry without piece or label, amounts with a comma stored as numbers",
            "SELECT Trnr, jrnID, periodNumber, trDt, Trdesc, docRef, accID, custSupID, amnt, typeof(amnt), amntTp, "
            "companyIdent, fiscalYear FROM Transactieregels ORDER BY rowid",
            { "VT1|VT|03|2023-03-06|Vente crème brûlée|F-001|411000|C001|120.5|real|D|FEC01|2023",
                "VT1|VT|03|2023-03-06|Vente crème brûlée|F-001|706000|NULL|120.5|real|C|FEC01|2023",
                "BQ1|BQ|11|20231121|||512000|NULL|0.5|real|C|FEC01|2023",
                "BQ1|BQ|11|20231121|||411000|NULL|0.5|real|D|FEC01|2023" } },
        { "accounts: the first label wins, the kind by the first digit",
            "SELECT accID, accDesc, accTp, companyIdent, fiscalYear FROM Grootboek ORDER BY accID",
            { "411000|Clients|B|FEC01|2023", "512000|Banque|B|FEC01|2023", "706000|Ventes de produits|P|FEC01|2023" } },
        { "auxiliary accounts",
            "SELECT custSupID, CUSTstatus, custSupName, custSupTp, companyIdent, fiscalYear FROM Relaties",
            { "C001|C|Café Étoile|B|FEC01|2023" } },
    };
    return cases;
}

// The parameter is the chunk size at which the same sample is read.
class FecSample : public ::testing::TestWithParam<std::size_t> { };

TEST_P(FecSample, FillsEveryTableAsWorkedOutByHand)
{
    FinancialImport import;
    const std::string file = import.writeInput("fec.xml", tallyrin::testing::fixtureText("fec/fec_sample.xml"));
    import::XmlImportOptions options;
    options.chunkSize = GetParam();
    // The status is asserted before the tables are compared: after a failed read every table would
    // differ, and the reader's own message would be lost among those differences.
    const Status read = import.read({ file }, "fecxml", options);
    ASSERT_TRUE(read.ok()) << read.error().message;
    tallyrin::testing::expectTables(import, sampleTables());
    // The counter ends at the number of rows expected in Transactieregels, four, and not at the
    // two entries or the two journals.
    EXPECT_EQ(import.job().current.load(), 4);
    EXPECT_EQ(import.job().status.get(), "TRAN");
    // A complete file is not reported as missing its end tag; its one date
    // written without dashes is listed, amounts with a comma are not.
    EXPECT_EQ(std::find(import.report().begin(), import.report().end(), "transacties kunnen missen!!!"),
        import.report().end());
    // Asserted and not merely expected, because the next lines call front() on the lists of
    // warnings, which is undefined on an empty list.
    ASSERT_EQ(import.warnings().count(), 1);
    EXPECT_EQ(import.warnings().files().front().kept.front().field, "ValidDate");
    // The listed text is the date as the file has it. The same text is stored unchanged in trDt,
    // and it still gives period 11, so the warning does not reject the value.
    EXPECT_EQ(import.warnings().files().front().kept.front().excerpt, "20231121");
}

// A size of 1 cuts every tag and text that is longer than one byte, so a value must be put
// together from pieces before it is used. The sizes 7, 64 and 500 move the cuts to other places,
// and 5'000'000 stands for a file read in large pieces.
INSTANTIATE_TEST_SUITE_P(ChunkSizes, FecSample, ::testing::Values(5'000'000, 1, 7, 64, 500));

// The amount of one line from its "Debit" and "Credit" elements, in file order.
struct AmountCase {
    // Placed as it stands inside one "ligne", so the order in the text is the order in which the
    // reader meets the elements. One case uses this to put "Sens" before "Montant".
    std::string elements;
    std::string row; // amnt, amntTp
    std::int64_t listed = 0; // values listed as no number
};

class FecAmounts : public ::testing::TestWithParam<AmountCase> { };

// Each case is a document with one line in it. The comparison with a list of one row also proves
// that the line itself is stored when it has no usable amount: without any amount element the row
// is NULL|NULL, not absent.
TEST_P(FecAmounts, ComeFromTheNonZeroSide)
{
    FinancialImport import;
    const std::string file = import.writeInput("bedrag.xml",
        "<comptabilite><exercice><journal><JournalCode>J</JournalCode><ecriture><ligne>" + GetParam().elements
            + "</ligne></ecriture></journal></exercice></comptabilite>");
    ASSERT_TRUE(import.read({ file }, "fecxml", {}).ok());
    EXPECT_EQ(import.rows("SELECT amnt, amntTp FROM Transactieregels"), (std::vector<std::string> { GetParam().row }));
    // None of the cases sets a number of its own, so even a text such as 1.234,56 and an empty
    // "Debit" have to be stored without a warning.
    EXPECT_EQ(import.warnings().count(), GetParam().listed);
}

// A side that is left out does not overwrite the other one: with 0,50 in "Debit" and 0,00 in
// "Credit" the row stays 0.5|D. An empty "Debit" is no zero; it gives an empty amount with side D.
// The long credits probe the range of a double: 299 zeros and a 1 make 1e-300, which can still be
// held and is stored, while 399 zeros make 1e-400, which is below the smallest double, reads as
// zero and is left out.
INSTANTIATE_TEST_SUITE_P(Cases, FecAmounts,
    ::testing::Values(AmountCase { "<Debit>0.00</Debit><Credit>150.00</Credit>", "150.0|C" },
        AmountCase { "<Debit>150.00</Debit><Credit>0.00</Credit>", "150.0|D" },
        AmountCase { "<Debit> 1234,56 </Debit>", "1234.56|D" }, AmountCase { "<Credit>0,50</Credit>", "0.5|C" },
        AmountCase { "<Debit>0,50</Debit><Credit>0,00</Credit>", "0.5|D" },
        AmountCase { "<Debit>-12,5</Debit>", "-12.5|D" }, AmountCase { "<Debit>0</Debit>", "0.0|D" },
        AmountCase { "<Debit></Debit>", "|D" }, AmountCase { "<Credit>0</Credit>", "NULL|NULL" },
        AmountCase { "<Debit>0,00</Debit>", "NULL|NULL" }, AmountCase { "", "NULL|NULL" },
        // Thousands separators and an exponent are read as the manual import reads them.
        AmountCase { "<Debit>1.234,56</Debit>", "1234.56|D" }, AmountCase { "<Credit>1,234.5</Credit>", "1234.5|C" },
        AmountCase { "<Credit>1.5E2</Credit>", "150.0|C" }, AmountCase { "<Debit>-2e-1</Debit>", "-0.2|D" },
        // Montant with Sens, in every spelling of the side.
        AmountCase { "<Montant>12.50</Montant><Sens>D</Sens>", "12.5|D" },
        AmountCase { "<Montant>12,50</Montant><Sens>d</Sens>", "12.5|D" },
        AmountCase { "<Montant>12.50</Montant><Sens>+1</Sens>", "12.5|D" },
        AmountCase { "<Montant>12.50</Montant><Sens>C</Sens>", "12.5|C" },
        AmountCase { "<Montant>12.50</Montant><Sens>c</Sens>", "12.5|C" },
        AmountCase { "<Sens>-1</Sens><Montant>1.25E1</Montant>", "12.5|C" },
        AmountCase { "<Montant>-3</Montant><Sens>D</Sens>", "-3.0|D" },
        AmountCase { "<Montant>0</Montant><Sens>C</Sens>", "0.0|C" },
        AmountCase { "<Debit>5</Debit><Montant>7</Montant><Sens>C</Sens>", "7.0|C" },
        // Only "0.00" leaves a debit out; a credit that reads as zero is left
        // out, however many decimals it has.
        AmountCase { "<Debit>0,000</Debit>", "0.0|D" }, AmountCase { "<Debit>-0,00</Debit>", "0.0|D" },
        AmountCase { "<Credit> -0,000 </Credit>", "NULL|NULL" }, AmountCase { "<Credit>+,0</Credit>", "NULL|NULL" },
        AmountCase { "<Credit>0,000000000000000000000000000000000000000000000000000000000001</Credit>", "1.0e-60|C" },
        AmountCase { "<Credit>0," + std::string(299, '0') + "1</Credit>", "1.0e-300|C" },
        AmountCase { "<Credit>0," + std::string(399, '0') + "1</Credit>", "NULL|NULL" },
        AmountCase { "<Credit>0," + std::string(399, '0') + "1</Credit><Debit>5</Debit>", "5.0|D" },
        // Each field is read from its own text, also after one of the same name.
        AmountCase { "<Debit>5,00</Debit><Debit></Debit>", "|D" },
        AmountCase { "<Debit>0,00</Debit><Credit>0,00</Credit><Debit>3</Debit>", "3.0|D" }));

// An amount that cannot be read fails the file at its line, and nothing of
// the file is stored.
TEST(FecXml, AnAmountThatCannotBeReadFailsTheFileAtItsLine)
{
    // The message has to match in full, with the element's name and the text as it was written. An
    // empty "Montant" is refused here, whereas an empty "Debit" is stored as an empty amount. INF
    // and NaN are refused too, although a conversion such as strtod would accept them. "Montant"
    // and "Sens" are each refused without the other.
    const struct {
        const char* elements;
        const char* message;
    } cases[] = {
        { "<Credit>12abc</Credit>", "Het bedrag <Credit> van een boekingsregel is geen getal: \"12abc\"." },
        { "<Debit>abc</Debit>", "Het bedrag <Debit> van een boekingsregel is geen getal: \"abc\"." },
        { "<Credit>7,5</Credit><Credit>x</Credit>", "Het bedrag <Credit> van een boekingsregel is geen getal: \"x\"." },
        { "<Debit>INF</Debit>", "Het bedrag <Debit> van een boekingsregel is geen getal: \"INF\"." },
        { "<Montant>NaN</Montant><Sens>D</Sens>",
            "Het bedrag <Montant> van een boekingsregel is geen getal: \"NaN\"." },
        { "<Montant></Montant><Sens>D</Sens>", "Het bedrag <Montant> van een boekingsregel is geen getal: \"\"." },
        { "<Montant>5</Montant><Sens>X</Sens>",
            "De <Sens> van een boekingsregel is \"X\"; een regel heeft als zijde d, D, c, C, +1 of -1." },
        { "<Montant>5</Montant>", "Een boekingsregel heeft een <Montant> zonder <Sens>." },
        { "<Sens>D</Sens>", "Een boekingsregel heeft een <Sens> zonder <Montant>." },
    };
    // A new import for each case, so that the count of zero rows at the end speaks of this file
    // alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elements);
        FinancialImport import;
        const std::string file = import.writeInput("fout.xml",
            std::string("<comptabilite><exercice><journal><JournalCode>J</JournalCode><ecriture>\n<ligne>"
                        "<Debit>1</Debit></ligne>\n\n<ligne>")
                + c.elements + "</ligne></ecriture></journal></exercice></comptabilite>");
        const Status read = import.read({ file }, "fecxml", {});
        ASSERT_FALSE(read.ok());
        // The document is well-formed XML with a wrong value in it, hence Format. The malformed
        // files in FecFailures give Parse instead.
        EXPECT_EQ(read.error().kind, ErrorKind::Format);
        EXPECT_EQ(read.error().message, c.message);
        EXPECT_EQ(read.error().line, 4);
        EXPECT_EQ(import.rows("SELECT count(*) FROM Transactieregels"), (std::vector<std::string> { "0" }));
    }
}

// A file valid against the tax administration's schema with every form it
// allows: both amount forms, every side of "Sens", both spellings of the
// auxiliary account, dates with a time of day, an amount in a currency, and an
// element the schema lets follow the amount. 240.00 on each side.
TEST(FecXml, EveryFormTheSchemaAllowsIsReadToTheCent)
{
    // The validator needs the fixture as a file on disk, so its path is used here; the import
    // below gets a copy of its text.
    const std::string fixture = std::string(TALLYRIN_FIXTURES_DIR) + "/fec/fec_every_form.xml";
    // With --noout the tool prints no copy of the document, which leaves its messages as the
    // output. Both paths are quoted because the command goes through a shell, where a space would
    // split them.
    const tallyrin::testing::CommandResult lint = tallyrin::testing::runCommand("xmllint --noout --schema "
        + tallyrin::testing::shellQuote(std::string(TALLYRIN_FIXTURES_DIR) + "/schemas/fec/formatA47A-I-VII-1.xsd")
        + " " + tallyrin::testing::shellQuote(fixture));
    // Without a valid fixture the rest would say nothing about the schema, so the test stops here
    // and shows the output. It also stops here when the tool cannot be run.
    ASSERT_EQ(lint.exitCode, 0) << lint.output;
    // Once in large pieces and once in pieces of 13, which cut through tags and amounts. Both
    // rounds must give the same tables.
    for (std::size_t chunk : { 5'000'000, 13 }) {
        SCOPED_TRACE(chunk);
        FinancialImport import;
        const std::string file = import.writeInput("fec.xml", tallyrin::testing::fixtureText("fec/fec_every_form.xml"));
        import::XmlImportOptions options;
        options.chunkSize = chunk;
        const Status read = import.read({ file }, "fecxml", options);
        ASSERT_TRUE(read.ok()) << read.error().message;
        // The dates with a time of day and the amounts in their various notations are accepted
        // forms, so none of them may be listed.
        EXPECT_EQ(import.warnings().count(), 0);
        // The printf makes one column that already holds the bars. Debits are 60 + 30 + 100.5 +
        // 49.5 = 240, and the credits the same. A line without a side would fall into the ELSE of
        // the second sum and upset the balance, so a lost "Sens" shows up here too.
        EXPECT_EQ(
            import.rows("SELECT printf('%.2f|%.2f|%d', sum(CASE WHEN amntTp IN ('D','d') THEN amnt ELSE 0 END), "
                        "sum(CASE WHEN amntTp IN ('D','d') THEN 0 ELSE amnt END), count(*)) FROM Transactieregels"),
            (std::vector<std::string> { "240.00|240.00|8" }));
        // quote() writes a text in quotes and a NULL without them, so 'C001' is seen to be text
        // and 66.0 a number. Only the first line has an amount in a currency; the NULLs after it
        // prove that neither 66.0 nor USD is carried on to later lines.
        tallyrin::testing::expectTables(import,
            {
                { "the closing date without its time", "SELECT endDate, fiscalYear FROM Algemeen",
                    { "2023-12-31|2023" } },
                { "entries dated without their time", "SELECT nr, trDt FROM Transacties ORDER BY rowid",
                    { "VT1|2023-03-05", "VT2|2023-03-10", "BQ1|2023-11-20", "BQ2|2023-12-01" } },
                { "every line, with its amount, side, auxiliary account and currency",
                    "SELECT Trnr, trDt, periodNumber, accID, quote(custSupID), amnt, typeof(amnt), amntTp, "
                    "quote(curAmnt), quote(curCode) FROM Transactieregels ORDER BY rowid",
                    { "VT1|2023-03-06|03|411000|'C001'|60.0|real|D|66.0|'USD'",
                        "VT1|2023-03-06|03|706000|NULL|60.0|real|C|NULL|NULL",
                        "VT2|2023-03-10|03|411000|'C002'|30.0|real|D|NULL|NULL",
                        "VT2|2023-03-10|03|706000|NULL|30.0|real|C|NULL|NULL",
                        "BQ1|2023-11-21|11|512000|NULL|100.5|real|D|NULL|NULL",
                        "BQ1|2023-11-21|11|411000|'C001'|100.5|real|C|NULL|NULL",
                        "BQ2|2023-12-01|12|512000|NULL|49.5|real|D|NULL|NULL",
                        "BQ2|2023-12-01|12|411000|'C002'|49.5|real|C|NULL|NULL" } },
                { "auxiliary accounts of both spellings", "SELECT custSupID, custSupName FROM Relaties ORDER BY 1",
                    { "C001|Café Étoile", "C002|Boulangerie" } },
            });
    }
}

// Through the import job: the file of every form is read whole; one amount
// that is no number fails the import and the previous working database stays.
class FecJob : public tallyrin::testing::PreviousDatabaseFixture {
protected:
    // The job is given only a file and has to find the reader by its type code, so the reader for
    // "fecxml" is registered before a test runs.
    void SetUp() override
    {
        // The job hands over its options in the request. They are converted on each call, so one
        // registration serves imports with different options.
        ROZazude::registerReader("fecxml", [](ROZazude& engine, const ROZazude::ReadRequest& request, JobContext& job) {
            return import::ReadXAF3bf(engine, request, job, import::XmlImportOptions::of(request.options));
        });
        // The test framework calls only this override, so the base class has to be set up
        // explicitly; the tests rely on it for the previous database.
        PreviousDatabaseFixture::SetUp();
    }
};

TEST_F(FecJob, AnAmountThatIsNoNumberKeepsThePreviousWorkingDatabase)
{
    // The text is kept whole in memory because the test writes it twice: first with one amount
    // spoiled, later unchanged.
    const std::string every = tallyrin::testing::fixtureText("fec/fec_every_form.xml");
    const std::filesystem::path file = m_dir.path() / "fec.xml";
    // In the fixture .4950E2 is the 49.5 of one of the lines of entry BQ2. With "EUR" behind it
    // the text is no number any more, while the XML stays well-formed, so the failure comes from
    // the amount rule and not from the parser.
    tallyrin::testing::writeFile(file.string(),
        tallyrin::testing::replaced(every, "<Montant>.4950E2</Montant>", "<Montant>49,50 EUR</Montant>"));
    import::StatusJobProgress progress;
    const import::StatusJobResult result = import::runStatusJob(importOf({ file }), progress);
    // The type is recognised from the file even though the import then fails; the outcome is kept
    // separately, in the progress object.
    EXPECT_EQ(result.typeCode, "fecxml");
    EXPECT_EQ(progress.context.outcome(), JobOutcome::Failed);
    EXPECT_EQ(result.databaseReplaced, false);
    EXPECT_EQ(oldDatabaseUntouched(), true);
    // The job returns its report as rows. They are added to the shared error report and read back
    // from there, so the text is checked in the form in which the report gives it out.
    ErrorModule::AddERRORblock(result.errorRows);
    std::string report;
    for (const std::string& row : ErrorModule::sErrorData())
        report += row + "\n";
    EXPECT_NE(
        report.find("Het bedrag <Montant> van een boekingsregel is geen getal: \"49,50 EUR\"."), std::string::npos)
        << report;
    EXPECT_NE(report.find("Regel / kolom              : 98 "), std::string::npos) << report;

    tallyrin::testing::writeFile(file.string(), every);
    import::StatusJobProgress again;
    // The same path is imported again with the original text and a new progress object. That this
    // succeeds shows that the failed attempt left nothing behind that stands in the way of the
    // next one.
    const import::StatusJobResult read = import::runStatusJob(importOf({ file }), again);
    ASSERT_EQ(again.context.outcome(), JobOutcome::Done) << again.context.reason().message;
    EXPECT_EQ(read.databaseReplaced, true);
    // Opened for reading only, as this check must not change the database the job has just put in
    // place.
    auto db = sqlite::Database::openReadOnly(database().string());
    ASSERT_TRUE(db.ok());
    auto lines = db->scalar("SELECT count(*) FROM Transactieregels");
    // Two things can be absent: the query can fail, and it can give no value. Both are ruled out
    // before the double dereference below.
    ASSERT_TRUE(lines.ok() && lines->has_value());
    EXPECT_EQ(std::get<std::int64_t>(**lines), 8);
}

TEST(FecXml, DecimalAmountsAndPeriods)
{
    // Surrounding spaces are dropped and a comma becomes a point, but the digits stay as written:
    // " -0.50 " gives "-0.50", not "-0.5". This function is stricter than the amounts of a line:
    // it refuses 1.234,56 and 12e3, whereas FecAmounts expects 1.234,56 and 1.5E2 to be read.
    const struct {
        const char* text;
        bool number;
        const char* value;
    } amounts[] = { { "1,5", true, "1.5" }, { " -0.50 ", true, "-0.50" }, { "+3", true, "+3" }, { ",5", true, ".5" },
        { "1.234,56", false, "" }, { "1,2,3", false, "" }, { "", false, "" }, { "-", false, "" },
        { "1 000", false, "" }, { "12e3", false, "" } };
    for (const auto& a : amounts) {
        // Starts empty for each case, so a refused text is seen to leave no partial result in it.
        std::string out;
        EXPECT_EQ(import::fec::decimalAmount(a.text, out), a.number) << a.text;
        EXPECT_EQ(out, a.value) << a.text;
    }
    // The month is taken from its fixed place after a year of four digits, with a dash, a slash or
    // nothing between them, and a time behind the date does not matter. Month 13, a month of one
    // digit, a year of two digits and a text that is too short give an empty period. The flag
    // decides whether March is "03" or "3".
    const struct {
        const char* date;
        const char* prefixed;
        const char* plain;
    } periods[] = { { "2024-03-15", "03", "3" }, { "20241105", "11", "11" }, { "2024/01/31T10:00", "01", "1" },
        { "2024-13-01", "", "" }, { "2024-3-15", "", "" }, { "24-03-15", "", "" }, { "20", "", "" }, { "", "", "" } };
    for (const auto& p : periods) {
        EXPECT_EQ(import::fec::periodOfDate(p.date, true), p.prefixed) << p.date;
        EXPECT_EQ(import::fec::periodOfDate(p.date, false), p.plain) << p.date;
    }
}

TEST(FecXml, EveryFiscalYearHasItsOwnRowAndYear)
{
    FinancialImport import;
    // Only the first year has a closing date. The second has the same journal code and a line with
    // labels but no account number.
    const std::string file = import.writeInput("twee.xml",
        "<comptabilite><exercice><DateCloture>2022-12-31</DateCloture><journal><JournalCode>J</JournalCode>"
        "</journal></exercice><exercice><journal><JournalCode>J</JournalCode><ecriture><ligne><CompteLib>Sans"
        "</CompteLib><CompteAuxLib>Sans</CompteAuxLib></ligne></ecriture></journal></exercice></comptabilite>");
    ASSERT_TRUE(import.read({ file }, "fecxml", {}).ok());
    EXPECT_EQ(import.rows("SELECT endDate, fiscalYear FROM Algemeen ORDER BY rowid"),
        (std::vector<std::string> { "2022-12-31|2022", "NULL|NULL" }));
    // The code J is stored once for each year. The second row has an empty year, so 2022 is not
    // carried over from the year before it; the general row of that same year holds NULL instead.
    EXPECT_EQ(import.rows("SELECT jrnID, fiscalYear FROM Dagboek ORDER BY rowid"),
        (std::vector<std::string> { "J|2022", "J|" }));
    // A label before any account of the file names nothing.
    EXPECT_EQ(
        import.rows("SELECT (SELECT count(*) FROM Relaties), (SELECT count(*) FROM Grootboek WHERE accDesc = 'Sans')"),
        (std::vector<std::string> { "0|0" }));
}

// A line takes the entry's number, piece, date and label, the journal's code
// and the company and year as they stand when the line starts: fields read
// between the lines of an entry reach only the lines after them.
TEST(FecXml, ALineTakesWhatItsEntryJournalAndYearHoldWhenItStarts)
{
    FinancialImport import;
    const std::string file = import.writeInput("volgorde.xml",
        "<comptabilite><exercice><journal><JournalCode>J1</JournalCode><ecriture>"
        "<ligne><CompteNum>1</CompteNum></ligne><EcritureNum>E1</EcritureNum><PieceRef>P1</PieceRef>"
        "<ligne><CompteNum>2</CompteNum></ligne><ValidDate>2023-03-04</ValidDate><EcritureLib>L1</EcritureLib>"
        "<ligne><CompteNum>3</CompteNum></ligne><ligne><CompteNum>4</CompteNum></ligne></ecriture>"
        "<ecriture><EcritureNum>E2</EcritureNum><ligne><CompteNum>5</CompteNum></ligne>"
        "<ligne><CompteNum>6</CompteNum></ligne></ecriture></journal>"
        "<journal><JournalCode>J2</JournalCode><ecriture><ligne><CompteNum>7</CompteNum></ligne></ecriture>"
        "</journal><DateCloture>2023-12-31</DateCloture><journal><JournalCode>J3</JournalCode><ecriture>"
        "<ligne><CompteNum>8</CompteNum></ligne><ligne><CompteNum>9</CompteNum></ligne></ecriture></journal>"
        "</exercice><exercice><journal><JournalCode>J4</JournalCode><ecriture><ligne><CompteNum>10</CompteNum>"
        "</ligne></ecriture></journal></exercice></comptabilite>");
    ASSERT_TRUE(import.read({ file }, "fecxml", {}).ok());
    // quote() shows that a field not yet given is an empty text here and not NULL. No element in
    // this file names a company, yet every line has FEC01, in the second year as well.
    EXPECT_EQ(import.rows("SELECT accID, jrnID, quote(Trnr), quote(docRef), quote(trDt), quote(periodNumber), "
                          "quote(Trdesc), quote(fiscalYear), companyIdent FROM Transactieregels ORDER BY rowid"),
        (std::vector<std::string> {
            "1|J1|''|''|''|''|''|''|FEC01",
            "2|J1|'E1'|'P1'|''|''|''|''|FEC01",
            "3|J1|'E1'|'P1'|'2023-03-04'|'03'|'L1'|''|FEC01",
            "4|J1|'E1'|'P1'|'2023-03-04'|'03'|'L1'|''|FEC01",
            "5|J1|'E2'|''|''|''|''|''|FEC01",
            "6|J1|'E2'|''|''|''|''|''|FEC01",
            "7|J2|''|''|''|''|''|''|FEC01",
            "8|J3|''|''|''|''|''|'2023'|FEC01",
            "9|J3|''|''|''|''|''|'2023'|FEC01",
            "10|J4|''|''|''|''|''|''|FEC01",
        }));
}

// A ledger row takes the company and year as they stand at its account number,
// also when its label comes in a later line after the year changed; an account
// is offered once per company and year.
TEST(FecXml, ALedgerTakesTheYearOfItsAccountNumber)
{
    FinancialImport import;
    // Account 2 has no label in its own line and takes "Twee" from the next one. "Twee later"
    // comes after 2023 was set but belongs to account 2 without a year, which already has its
    // label, so it is dropped. "Drie weer" meets account 3 of 2023 in the same way. The last
    // account 1 has an empty year, as the first one had, and is not stored again.
    const std::string file = import.writeInput("rekeningen.xml",
        "<comptabilite><exercice><journal><JournalCode>J1</JournalCode><ecriture>"
        "<ligne><CompteNum>1</CompteNum><CompteLib>Een</CompteLib></ligne><ligne><CompteNum>2</CompteNum></ligne>"
        "<ligne><CompteLib>Twee</CompteLib></ligne></ecriture></journal><DateCloture>2023-12-31</DateCloture>"
        "<journal><JournalCode>J3</JournalCode><ecriture><ligne><CompteLib>Twee later</CompteLib></ligne>"
        "<ligne><CompteNum>1</CompteNum><CompteLib>Een</CompteLib></ligne>"
        "<ligne><CompteNum>3</CompteNum><CompteLib>Drie</CompteLib></ligne></ecriture></journal></exercice>"
        "<exercice><journal><JournalCode>J4</JournalCode><ecriture><ligne><CompteLib>Drie weer</CompteLib></ligne>"
        "<ligne><CompteNum>1</CompteNum><CompteLib>Een</CompteLib></ligne></ecriture></journal></exercice>"
        "</comptabilite>");
    ASSERT_TRUE(import.read({ file }, "fecxml", {}).ok());
    // Sorted by rowid, the rows appear in the order in which they were stored. Account 1 comes
    // twice because its years differ.
    EXPECT_EQ(
        import.rows("SELECT accID, accDesc, accTp, companyIdent, quote(fiscalYear) FROM Grootboek ORDER BY rowid"),
        (std::vector<std::string> {
            "1|Een|B|FEC01|''", "2|Twee|B|FEC01|''", "1|Een|B|FEC01|'2023'", "3|Drie|B|FEC01|'2023'" }));
}

TEST(FecXml, AnEntryPassesNothingOnToTheNext)
{
    FinancialImport import;
    // An empty "ligne" element is still a line. The first takes the four fields of its entry; the
    // second entry has none, so whatever its line shows would be left over from the first.
    const std::string file = import.writeInput("door.xml",
        "<comptabilite><exercice><journal><JournalCode>J</JournalCode><ecriture><EcritureNum>1</EcritureNum>"
        "<EcritureLib>Een</EcritureLib><PieceRef>P1</PieceRef><ValidDate>2023-05-02</ValidDate><ligne/></ecriture>"
        "<ecriture><ligne/></ecriture></journal></exercice></comptabilite>");
    ASSERT_TRUE(import.read({ file }, "fecxml", {}).ok());
    // Four bars stand between five empty columns. The period is among them: it follows from the
    // date and has to be cleared along with it.
    EXPECT_EQ(import.rows("SELECT Trnr, trDt, periodNumber, Trdesc, docRef FROM Transactieregels ORDER BY rowid"),
        (std::vector<std::string> { "1|2023-05-02|05|Een|P1", "||||" }));
}

TEST(FecXml, TextsKeepTheirSpecialCharactersWithOrWithoutTheOption)
{
    // The expected row is the same for both values of the option, so the entry number, the label
    // and the auxiliary account must come through unchanged in either case.
    for (bool deleteSpecial : { false, true }) {
        SCOPED_TRACE(deleteSpecial ? "option on" : "option off");
        FinancialImport import;
        const std::string file = import.writeInput("teken.xml",
            "<comptabilite><exercice><journal><JournalCode>J</JournalCode><ecriture><EcritureNum>T/1</EcritureNum>"
            "<EcritureLib>A?B#C\\D*E</EcritureLib><ligne><CompteNum>411</CompteNum><CompteAuxNum>K/1</CompteAuxNum>"
            "</ligne></ecriture></journal></exercice></comptabilite>");
        import::XmlImportOptions options;
        options.deleteSpecial = deleteSpecial;
        ASSERT_TRUE(import.read({ file }, "fecxml", options).ok());
        EXPECT_EQ(import.rows("SELECT Trnr, Trdesc, custSupID FROM Transactieregels"),
            (std::vector<std::string> { "T/1|A?B#C\\D*E|K/1" }));
    }
}

TEST(FecXml, AWrongRootStoresNothingAndIsReported)
{
    FinancialImport import;
    // Only the root has a prefix; the elements inside have their usual names. Nothing is stored
    // all the same, so the root decides whether its content is read.
    const std::string file = import.writeInput("wortel.xml",
        "<x:comptabilite xmlns:x=\"urn:x\"><exercice><journal><JournalCode>J</JournalCode></journal></exercice>"
        "</x:comptabilite>");
    // An unknown root is no failure: the read succeeds with nothing stored, and only the report
    // tells of it.
    ASSERT_TRUE(import.read({ file }, "fecxml", {}).ok());
    EXPECT_EQ(import.rows("SELECT (SELECT count(*) FROM Algemeen), (SELECT count(*) FROM Dagboek)"),
        (std::vector<std::string> { "0|0" }));
    ASSERT_FALSE(import.report().empty());
    EXPECT_EQ(import.report().front(), "READ, ADFTYPE : fecxml");
}

// The parameter picks the fault: 0 puts a malformed tag in the sample, 1 cuts the sample off.
class FecFailures : public ::testing::TestWithParam<int> { };

TEST_P(FecFailures, RollTheFileBackAndReport)
{
    const std::string sample = tallyrin::testing::fixtureText("fec/fec_sample.xml");
    // Position 1200 lies between 1024 and 2048, so the first chunk has been handled when the tag
    // is met; "tag" is an attribute without a value, which XML does not allow. The other text
    // stops before the first end tag of "exercice", so elements are still open when the input
    // ends.
    const std::string content = GetParam() == 0
        ? sample.substr(0, 1200) + "<bad tag>" + sample.substr(1200) // the fault lies in the second chunk
        : sample.substr(0, sample.find("</exercice>")); // cut off
    FinancialImport import;
    const std::string file = import.writeInput("fout.xml", content);
    import::XmlImportOptions options;
    options.chunkSize = 1024;
    const Status read = import.read({ file }, "fecxml", options);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().kind, ErrorKind::Parse);
    EXPECT_FALSE(import.report().empty());
    // The data before the fault was read first, so an empty table means that the file was undone
    // as a whole.
    for (const char* table : { "Algemeen", "Relaties", "Grootboek", "Dagboek", "Transacties", "Transactieregels" })
        EXPECT_EQ(import.rows(std::string("SELECT count(*) FROM ") + table), (std::vector<std::string> { "0" }))
            << table;
}

INSTANTIATE_TEST_SUITE_P(BadTagAndTruncated, FecFailures, ::testing::Values(0, 1));

} // namespace

} // namespace fec_xml_import_test
