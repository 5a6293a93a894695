// XAA cash-register files read into a cash-register working database and
// compared table by table with the rows worked out by hand, at several chunk
// sizes; several files as parts of one administration; failing files that
// must leave nothing.

#include "support/financial_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// This file's names, apart from those of the files built with it.
namespace xaa_import_test {

using namespace tallyrin;
using tallyrin::testing::FinancialImport;
using tallyrin::testing::TableCase;

namespace {

// Each case is a description, a query and its expected rows, in which a null reads NULL and empty
// text reads as nothing. The static list is built on the first call and then shared by the runs at
// every chunk size. Where several rows are expected the query orders by rowid, so the order of
// insertion is part of the expectation.
const std::vector<TableCase>& sampleTables()
{
    // The first line of T1 shows how repeated VAT blocks are kept: L at 9 with 0.41, then H at 21
    // with 0.1. BTWdetails gets a row for each, while the line itself holds H|21|0.1, the later
    // block. The line of T2 has empty text for the five values its transaction lacks, from transID
    // to empID, though that transaction's own row has NULL there.
    static const std::vector<TableCase> cases = {
        { "one general row, the year trimmed, the type from the namespace",
            "SELECT ADFtype, sourceFileName, fiscalYear, startDate, curCode, softwareDesc, softwareVersion, "
            "companyIdent, companyName, taxRegistrationCountry FROM Algemeen",
            { "1.0|kassa.xaa|2023|2023-01-01|EUR|Kassa Plus|4.2|12345678|Bakkerij Één|NL" } },
        { "both company addresses without year, a relation's address with its id, year and converted country",
            "SELECT custSupID, ADRESsoort, ADRESstatus, streetname, number, city, country, companyIdent, fiscalYear "
            "FROM Adressen ORDER BY rowid",
            { "****|S|C|Dorpsstraat|1|Utrecht|Nederland|12345678|NULL",
                "****|P|C|Postbus|99|Utrecht|NULL|12345678|NULL", "K001|P|C|NULL|NULL|Zwolle|NL|12345678|2023" } },
        { "relations: the id trimmed, a missing custSupTp becomes B, the relationship id dropped",
            "SELECT custSupID, CUSTstatus, custSupName, custSupTp, companyIdent, fiscalYear FROM Relaties ORDER BY "
            "rowid",
            { "K001|C|Café Noord|C|12345678|2023", "L002|C|Molen & Zn|B|12345678|2023" } },
        { "ledger accounts, a change record's elements passed over, accDesct as accDesc",
            "SELECT accID, accDesc, accTp, taxoRef, companyIdent, fiscalYear FROM Grootboek ORDER BY rowid",
            { "8000|Omzet|P|WOmz|12345678|2023", "1000|Kas|B|NULL|12345678|2023" } },
        { "a VAT code and a VAT code detail whose vatCode element is its id",
            "SELECT vatID, vatDesc, standardVatCode, companyIdent, fiscalYear FROM BTWcodes ORDER BY rowid",
            { "H|Hoog|NULL|12345678|2023", "L|NULL|2|12345678|2023" } },
        { "a period with the period rule", "SELECT periodNumber, periodDesc FROM Perioden", { "03|Maart" } },
        { "an employee", "SELECT empID, firstName, surname, companyIdent FROM Medewerkers",
            { "E1|Jan|Jansen|12345678" } },
        { "an article", "SELECT artID, artDesc, fiscalYear FROM Artikelen", { "A1|Brood|2023" } },
        { "a location", "SELECT name, city, companyIdent, fiscalYear FROM Locaties",
            { "Winkel|Utrecht|12345678|2023" } },
        { "a register with its location", "SELECT registerID, regDesc, locationName FROM Kassaregisters",
            { "K1|Toonbank|Winkel" } },
        { "an event with its location and register",
            "SELECT eventID, eventType, empID, locationName, registerID FROM Events", { "EV1|open|E1|Winkel|K1" } },
        { "transactions, inserted after their lines; the second carries nothing of the first",
            "SELECT nr, transID, desc, periodNumber, transDate, jrnID, empID, transAmntIn, locationName, registerID "
            "FROM Kassatransacties ORDER BY rowid",
            { "T1|X1|Verkoop|3|2023-03-02|KAS|E1|12.5|Winkel|K1", "T2|NULL|NULL|NULL|NULL|BNK|NULL|NULL|Winkel|K1" } },
        { "lines with their transaction's values, a line's own empID, the second VAT block's values, the currency "
          "dropped, a negative amount kept",
            "SELECT Trnr, nr, transID, desc, periodNumber, transDate, empID, artID, qnt, lineAmntIn, vatID, vatPerc, "
            "vatAmnt, locationName, registerID, companyIdent, fiscalYear FROM Kassatransactieregels ORDER BY rowid",
            { "T1|1|X1|Verkoop|3|2023-03-02|E1|A1|2.0|5.0|H|21|0.1|Winkel|K1|12345678|2023",
                "T1|2|X1|Verkoop|3|2023-03-02|E2|NULL|NULL|-7.5|NULL|NULL|NULL|Winkel|K1|12345678|2023",
                "T2|1||||||NULL|NULL|3.0|H|NULL|0.52|Winkel|K1|12345678|2023" } },
        { "VAT details with the line's number and the transaction's journal, tied to their line",
            "SELECT Trnr, jrnID, nr, Soort, vatID, vatPerc, vatAmnt, vatAmntTp, companyIdent, fiscalYear, "
            "(SELECT l.Trnr || '/' || l.nr FROM Kassatransactieregels AS l WHERE l.rowid = BTWdetails.lineRowID) "
            "FROM BTWdetails ORDER BY rowid",
            { "T1|KAS|1|T|L|9|0.41|C|12345678|2023|T1/1", "T1|KAS|1|T|H|21|0.1|C|12345678|2023|T1/1",
                "T2|BNK|1|T|H|NULL|0.52|NULL|12345678|2023|T2/1" } },
    };
    return cases;
}

std::string sample()
{
    return tallyrin::testing::fixtureText("xaa/xaa_sample.xaa");
}

// The sample with its company ident and customers replaced.
std::string sampleOf(const std::string& companyIdent, const std::string& relation)
{
    std::string text = sample();
    // Replaces the first match only and leaves the text as it is when there is none.
    const auto replace = [&](const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
    };
    replace("<companyIdent>12345678</companyIdent>", "<companyIdent>" + companyIdent + "</companyIdent>");
    // Only the relation L002 changes; K001 stays in each variant, which is why it turns up under
    // every company in the parts test.
    replace("<custSupID>L002</custSupID>", "<custSupID>" + relation + "</custSupID>");
    return text;
}

// The parameter is the chunk size. The expected rows are the same for each, so where a chunk
// happens to end must not show in any table.
class XaaSample : public ::testing::TestWithParam<std::size_t> { };

TEST_P(XaaSample, FillsEveryTableAsWorkedOutByHand)
{
    FinancialImport import("POS");
    const std::string file = import.writeInput("kassa.xaa", sample());
    import::XmlImportOptions options;
    options.chunkSize = GetParam();
    const Status read = import.read({ file }, "XAA", options);
    ASSERT_TRUE(read.ok()) << read.error().message;
    tallyrin::testing::expectTables(import, sampleTables());
    // Two relations, then two ledger accounts and three lines: the file has no "transactions" to count anew.
    EXPECT_EQ(import.job().current.load(), 5);
    EXPECT_EQ(import.software(), "Kassa Plus 4.2");
    // GoogleTest evaluates the streamed part only when the check fails, so front() is not called
    // on an empty report.
    EXPECT_TRUE(import.report().empty()) << import.report().front();
}

// Sizes 1 and 7 are shorter than the 14 characters of the companyIdent start tag, so chunks end
// inside names and values and the reader has to carry the unfinished piece over.
INSTANTIATE_TEST_SUITE_P(ChunkSizes, XaaSample, ::testing::Values(5'000'000, 1, 7, 500));

TEST(XaaImport, PartsOfOneAdministrationAreEachReadWithTheirOwnCompany)
{
    struct Case {
        const char* what;
        bool checkRelations;
        std::vector<std::string> relations;
    };
    // sampleOf() gives the three parts the companies 111, 222 and 333 and a second relation each.
    // With checkRelations off only the first part's two relations are stored; with it on, 3 parts
    // with 2 relations each give the 6 rows.
    const std::vector<Case> cases = {
        { "later parts pass their relations over", false, { "K001|111", "L002|111" } },
        { "later parts read their relations too", true,
            { "K001|111", "L002|111", "K001|222", "M002|222", "K001|333", "N002|333" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new FinancialImport for each case, because the queries below read whole tables and
        // rows of the case before would count too.
        FinancialImport import("POS");
        const std::vector<std::string> files = { import.writeInput("deel_1.xaa", sampleOf("111", "L002")),
            import.writeInput("deel_2.xaa", sampleOf("222", "M002")),
            import.writeInput("deel_3.xaa", sampleOf("333", "N002")) };
        import::XmlImportOptions options;
        options.multipleFiles = true;
        options.partsOfOne = true;
        options.checkRelations = c.checkRelations;
        const Status read = import.read(files, "XAA", options);
        ASSERT_TRUE(read.ok()) << read.error().message;
        // One Algemeen row per part with its own company, but sourceFileName is the first file's
        // name in all three.
        EXPECT_EQ(import.rows("SELECT companyIdent, sourceFileName FROM Algemeen ORDER BY rowid"),
            (std::vector<std::string> { "111|deel_1.xaa", "222|deel_1.xaa", "333|deel_1.xaa" }));
        EXPECT_EQ(import.rows("SELECT custSupID, companyIdent FROM Relaties ORDER BY rowid"), c.relations);
        // Companies sharing an account id each keep their account.
        EXPECT_EQ(import.rows("SELECT accID, companyIdent FROM Grootboek WHERE accID = '8000' ORDER BY rowid"),
            (std::vector<std::string> { "8000|111", "8000|222", "8000|333" }));
        EXPECT_EQ(import.rows("SELECT count(*) FROM Kassatransactieregels"), (std::vector<std::string> { "9" }));
        EXPECT_EQ(import.job().fileCurrent.load(), 3);
    }
}

TEST(XaaImport, CompanyIdentRules)
{
    // The element text replaces the sample's whole companyIdent element, unique is passed on as
    // uniqueCompanyIdent, and ident is the value then expected in Algemeen.
    struct Case {
        const char* what;
        std::string element;
        bool unique;
        std::string ident;
    };
    // A blank element and a missing one differ: three blanks are stored as ONB, while without the
    // element the column stays NULL. With unique set, 0001 is stored in place of 12345678.
    const std::vector<Case> cases = {
        { "blanks give the fallback", "<companyIdent>   </companyIdent>", false, "ONB" },
        { "own numbers replace the file's", "<companyIdent>12345678</companyIdent>", true, "0001" },
        { "no element leaves it empty", "", false, "NULL" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FinancialImport import("POS");
        std::string text = sample();
        const std::string from = "<companyIdent>12345678</companyIdent>";
        // The sample must hold this exact element: without a match find gives npos, and replace
        // throws std::out_of_range.
        text.replace(text.find(from), from.size(), c.element);
        import::XmlImportOptions options;
        options.uniqueCompanyIdent = c.unique;
        ASSERT_TRUE(import.read({ import.writeInput("k.xaa", text) }, "XAA", options).ok());
        EXPECT_EQ(import.rows("SELECT companyIdent FROM Algemeen"), (std::vector<std::string> { c.ident }));
    }
}

// A file valid against the 3.2 schema whose lines and transactions hold blocks
// ("discount", "savings", "raise", "vat", "payment", "logistics") with fields
// of the same names as their own, an employee among them.
TEST(XaaImport, BlocksInsideALineOrTransactionKeepTheirFieldsToThemselves)
{
    // The second pass reads 13 at a time, so a block's start and end reach the reader in different
    // chunks and it has to remember between them which block it is in.
    for (const std::size_t chunk : { std::size_t { 5'000'000 }, std::size_t { 13 } }) {
        SCOPED_TRACE(chunk);
        FinancialImport import("POS");
        const std::string file = import.writeInput("blokken.xaa", tallyrin::testing::fixtureText("xaa/xaa_blocks.xaa"));
        import::XmlImportOptions options;
        options.chunkSize = chunk;
        const Status read = import.read({ file }, "XAA", options);
        ASSERT_TRUE(read.ok()) << read.error().message;
        EXPECT_TRUE(import.report().empty()) << import.report().front();
        // The discounted line is the seller's, the line without an employee of
        // its own the transaction's; the payment's employee is no one's.
        EXPECT_EQ(import.rows("SELECT Trnr, nr, empID, lineID, totLineDscAmnt, totLineRaiseAmnt, costID, vatID, "
                              "vatAmnt, vatBasAmnt, qnt FROM Kassatransactieregels ORDER BY rowid"),
            (std::vector<std::string> { "T1|1|E1|L-1|1.0|0.5|K7|H|1.26|6.00|2.0",
                "T1|2|E1|L-2|NULL|NULL|NULL|NULL|NULL|NULL|NULL", "T2|1||L-3|NULL|NULL|NULL|NULL|NULL|NULL|NULL" }));
        // The totDscAmnt of T1 stays NULL beside the 1.0 that its first line holds as
        // totLineDscAmnt: a line's discount is not carried up into its transaction.
        EXPECT_EQ(import.rows("SELECT nr, empID, transAmntIn, totDscAmnt FROM Kassatransacties ORDER BY rowid"),
            (std::vector<std::string> { "T1|E1|12.1|NULL", "T2|NULL|3.0|NULL" }));
        // One row for three lines, since only the first has VAT values. vatBasAmnt keeps both
        // zeros of 6.00, which SQLite would shorten to 6.0 in a REAL value.
        EXPECT_EQ(import.rows("SELECT Trnr, nr, vatID, vatAmnt, vatBasAmnt FROM BTWdetails"),
            (std::vector<std::string> { "T1|1|H|1.26|6.00" }));
        // A location's own basics, beside its address.
        EXPECT_EQ(import.rows("SELECT basicType, basicID, basicDesc, companyIdent, fiscalYear FROM Basics"),
            (std::vector<std::string> { "02|VERK|Verkoop|C1|2024" }));
        EXPECT_EQ(import.rows("SELECT name, streetname, city FROM Locaties"),
            (std::vector<std::string> { "Winkel|Markt|Gouda" }));
        EXPECT_EQ(import.rows("SELECT registerID, locationName FROM Kassaregisters"),
            (std::vector<std::string> { "R1|Winkel" }));
    }
}

// A line takes its transaction's values, location, register, company and year
// as they stand when it starts; a line's own employee is its own only, and a
// transaction's field read between its lines reaches the lines after it.
TEST(XaaImport, ALineTakesWhatItsTransactionHoldsWhenItStarts)
{
    FinancialImport import("POS");
    // T1 has its desc and transDate after the second line, T2 nothing but its number and two
    // lines, and T3 sits in a second register with a periodNumber ahead of its lines.
    const std::string file = import.writeInput("volgorde.xaa",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<auditfile xmlns=\"http://www.auditfiles.nl/XAA/3.2\">"
        "<header><fiscalYear>2024</fiscalYear></header><company><companyIdent>C1</companyIdent>"
        "<location><name>Winkel</name><cashregister><registerID>R1</registerID>"
        "<cashtransaction><nr>T1</nr><transID>X1</transID><empID>E1</empID>"
        "<ctLine><nr>1</nr><empID>E9</empID><vat><vatID>H</vatID><vatAmnt>1.00</vatAmnt></vat></ctLine>"
        "<ctLine><nr>2</nr></ctLine><desc>Na de tweede</desc><transDate>2024-02-03</transDate>"
        "<ctLine><nr>3</nr><vat><vatID>L</vatID></vat></ctLine><ctLine><nr>4</nr></ctLine></cashtransaction>"
        "<cashtransaction><nr>T2</nr><ctLine><nr>1</nr></ctLine><ctLine><nr>2</nr></ctLine></cashtransaction>"
        "</cashregister><cashregister><registerID>R2</registerID><cashtransaction><nr>T3</nr>"
        "<periodNumber>4</periodNumber><ctLine><nr>1</nr></ctLine><ctLine><nr>2</nr><empID>E2</empID></ctLine>"
        "<ctLine><nr>3</nr></ctLine></cashtransaction></cashregister></location></company></auditfile>");
    const Status read = import.read({ file }, "XAA", {});
    ASSERT_TRUE(read.ok()) << read.error().message;
    // quote() tells apart what plain text would blur: '' is empty text, NULL a null, 'X1' text and
    // a bare 4 a number. A transaction field not yet read gives ''; a VAT value the line lacks
    // gives NULL.
    EXPECT_EQ(import.rows("SELECT Trnr, nr, quote(transID), quote(empID), quote(desc), quote(transDate), "
                          "quote(periodNumber), quote(vatID), quote(vatAmnt), locationName, registerID, "
                          "companyIdent, fiscalYear FROM Kassatransactieregels ORDER BY rowid"),
        (std::vector<std::string> {
            "T1|1|'X1'|'E9'|''|''|''|'H'|1.0|Winkel|R1|C1|2024",
            "T1|2|'X1'|'E1'|''|''|''|NULL|NULL|Winkel|R1|C1|2024",
            "T1|3|'X1'|'E1'|'Na de tweede'|'2024-02-03'|''|'L'|NULL|Winkel|R1|C1|2024",
            "T1|4|'X1'|'E1'|'Na de tweede'|'2024-02-03'|''|NULL|NULL|Winkel|R1|C1|2024",
            "T2|1|''|''|''|''|''|NULL|NULL|Winkel|R1|C1|2024",
            "T2|2|''|''|''|''|''|NULL|NULL|Winkel|R1|C1|2024",
            "T3|1|''|''|''|''|4|NULL|NULL|Winkel|R2|C1|2024",
            "T3|2|''|'E2'|''|''|4|NULL|NULL|Winkel|R2|C1|2024",
            "T3|3|''|''|''|''|4|NULL|NULL|Winkel|R2|C1|2024",
        }));
}

TEST(XaaImport, AFailingFileLeavesNothingOfItself)
{
    const std::string whole = sample();
    std::string badTag = whole;
    const std::string closing = "</cashregister>";
    // Swapping the first register end tag for another name leaves an end tag that does not match
    // its start tag, so the XML is no longer well formed from that point.
    badTag.replace(badTag.find(closing), closing.size(), "</kassa>");
    // Each entry is a description, the file's text and the chunk size. The second file lacks only
    // the root's end tag and what follows it, so the damage shows only when the input ends. The
    // third is read 1000 at a time, so that earlier chunks have been handled before the wrong tag
    // is met.
    const std::vector<tallyrin::testing::DamagedFile> files = {
        { "a file cut off halfway", whole.substr(0, whole.size() / 2), 5'000'000 },
        { "a file cut off just before its last end tag", whole.substr(0, whole.rfind("</auditfile>")), 5'000'000 },
        { "a wrong end tag in a later chunk", badTag, 1000 },
    };
    // Counts cannot be negative, so the sum is zero only when all four tables are empty; Algemeen
    // is among them, so a general row left behind counts as well.
    tallyrin::testing::expectDamagedFilesLeaveNothing("POS", "XAA", "kapot.xaa", files,
        "SELECT (SELECT count(*) FROM Relaties) + (SELECT count(*) FROM Grootboek) + "
        "(SELECT count(*) FROM Kassatransactieregels) + (SELECT count(*) FROM Algemeen)");
}

} // namespace

} // namespace xaa_import_test
