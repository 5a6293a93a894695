// The XAF 2.0 sample file (ISO-8859-1, other capitals, the alternative
// element names) read into a working database and compared table by table.

#include "core/code_lookups.h"
#include "core/shared_state.h"
#include "support/financial_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// This file's names, apart from those of the files built with it.
namespace xaf2_import_test {

using namespace tallyrin;
using tallyrin::testing::FinancialImport;
using tallyrin::testing::TableCase;

namespace {

std::vector<TableCase> sampleTables()
{
    // The journal without an id has the placeholder as its description, and its expected type is
    // looked up from that same text. If the lookup's answer changes, this row changes with it,
    // unlike the types of the other two journals, which are fixed as S and O.
    const std::string emptyJournalType = DeclaratiesADF::sDagboektype("**** MISSING LEDGER NAME ****");
    return {
        { "header: the later company name stands, texts made UTF-8",
            "SELECT ADFtype, sourceFileName, companyIdent, taxRegIdent, companyName, fiscalYear, startDate, endDate, "
            "curCode, dateCreated, softwareDesc, softwareVersion FROM Algemeen",
            { "2.0|sample.xaf|ABC|NL123|Café Français|2020|2020-01-01|2020-12-31|EUR|2021-03-01|Oude Boekhouding|9" } },
        { "own address from the header, relation addresses with country codes",
            "SELECT custSupID, ADRESsoort, ADRESstatus, streetname, number, city, postalCode, country, companyIdent, "
            "fiscalYear FROM Adressen ORDER BY rowid",
            { "****|S|C|Kerkplein 3|NULL|Gouda|2801 AA|NULL|ABC|NULL", "K1|S|C|Laan 1|NULL|Algiers|NULL|DZ|ABC|2020",
                "K1|P|C|Postbus 9|NULL|NULL|NULL|nl|ABC|2020" } },
        { "ledger accounts with their kinds as codes",
            "SELECT accID, accDesc, accTp, leadCode, companyIdent, fiscalYear FROM Grootboek ORDER BY accID",
            { "0100|Inventaris|B|A|ABC|2020", "1000|**** MISSING ACCOUNT NAME ****|B|NULL|ABC|2020",
                "8000|Omzet|P|NULL|ABC|2020", "9000|NULL|M|NULL|ABC|2020", "9100|NULL|Anders|NULL|ABC|2020" } },
        { "relations with their kinds as codes",
            "SELECT custSupID, CUSTstatus, custSupTp, custSupName, eMail, fax, companyIdent, fiscalYear FROM Relaties "
            "ORDER BY rowid",
            { "K1|C|C|Klant Een|k1@example.nl|NULL|ABC|2020", "L1|C|S|Leverancier|NULL|NULL|ABC|2020",
                "X1|C|B|NULL|NULL||ABC|2020" } },
        { "journals: types from codes and descriptions, an empty id as placeholder, a repeated id once",
            "SELECT jrnID, desc, jrnTp, companyIdent, fiscalYear FROM Dagboek ORDER BY rowid",
            { "V|Verkoopboek|S|ABC|2020", "*EMPTY*|**** MISSING LEDGER NAME ****|" + emptyJournalType + "|ABC|2020",
                "M|Beginbalans 2020|O|ABC|2020" } },
        { "transactions",
            "SELECT nr, jrnID, desc, periodNumber, trDt, sourceID, amnt, userID, companyIdent, fiscalYear FROM "
            "Transacties "
            "ORDER BY rowid",
            { "1|V|Factuur 1|03|2020-03-05|bob|NULL|NULL|ABC|2020", "2|V|NULL|NULL|NULL|NULL|NULL|NULL|ABC|2020",
                "3|*EMPTY*|NULL|NULL|NULL|NULL|NULL|NULL|ABC|2020" } },
        { "lines: debit and credit rules, signs, dates of ten characters, VAT",
            "SELECT Trnr, jrnID, periodNumber, trDt, Trdesc, sourceID, userID, nr, accID, custSupID, docRef, effDate, "
            "desc, amnt, amntTp, amntOriginalSign, costID, curCode, curAmnt, vatID, vatPerc, vatAmnt, vatAmntTp "
            "FROM Transactieregels ORDER BY rowid",
            { "1|V|03|2020-03-05|Factuur "
              "1|bob|bob|1|8000|K1|F1|2020-03-05|Verkoop|100.0|D|P|NULL|NULL|NULL|H|21.0|21.0|C",
                "1|V|03|2020-03-05|Factuur 1|bob|bob|2|0100|NULL|NULL||NULL|25.0|C|P|NULL|NULL|NULL|H|NULL|NULL|NULL",
                "1|V|03|2020-03-05|Factuur 1|bob|bob|3|0100|NULL|NULL|NULL|NULL|8.0|D|P|KP|USD|9.0|NULL|NULL|NULL|NULL",
                "1|V|03|2020-03-05|Factuur "
                "1|bob|bob|4|0100|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|"
                "NULL|NULL",
                "2|V||||||1|9000|NULL|NULL|NULL|NULL|50.0|C|P|NULL|NULL|NULL|NULL|NULL|NULL|NULL",
                "2|V||||||2|9000|NULL|NULL|NULL|NULL|50.0|D|P|NULL|NULL|NULL|NULL|NULL|NULL|NULL",
                "3|*EMPTY*||||||1|1000|NULL|NULL|NULL|NULL|1.0|D|P|NULL|NULL|NULL|NULL|NULL|NULL|NULL" } },
        { "one VAT code per import", "SELECT vatID, vatDesc, companyIdent, fiscalYear FROM BTWcodes",
            { "H|NULL|ABC|2020" } },
        { "a VAT detail per VAT amount, unsigned, a negative one on the other side than its line's",
            "SELECT Trnr, jrnID, nr, Soort, vatID, vatPerc, vatAmnt, vatAmntTp, companyIdent, fiscalYear FROM "
            "BTWdetails",
            { "1|V|1|NULL|H|NULL|21.0|C|ABC|2020" } },
    };
}

// The parameter is the chunk size. The fixture keeps no state of its own, so what a run needs is
// made inside the test body.
class Xaf2Sample : public ::testing::TestWithParam<std::size_t> { };

TEST_P(Xaf2Sample, FillsEveryTableAsWorkedOutByHand)
{
    // A local object, so each chunk size fills its own database and the rowid order starts afresh.
    FinancialImport import;
    // The name given here comes back as sourceFileName in the expected row of Algemeen, so the two
    // must be changed together.
    const std::string file = import.writeInput("sample.xaf", tallyrin::testing::fixtureText("xaf/xaf20_sample.xaf"));
    import::XmlImportOptions options;
    // Must be set before the read, which takes the options as an argument.
    options.chunkSize = GetParam();
    const Status read = import.read({ file }, "20", options);
    // Stops the test here, as comparing tables after a failed read would bury the cause under
    // differences. The message is built only when the check fails, so error() is not asked for
    // after a good read.
    ASSERT_TRUE(read.ok()) << read.error().message;
    tallyrin::testing::expectTables(import, sampleTables());
    // The same text is expected in the softwareDesc column, so the accessor and the table must
    // agree.
    EXPECT_EQ(import.software(), "Oude Boekhouding");
    // These progress counts are fixed numbers for all chunk sizes: reading in more pieces may not
    // raise them.
    EXPECT_EQ(import.job().total.load(), 12);
    // Seven is also the number of rows expected in Transactieregels, lines of all three
    // transactions together.
    EXPECT_EQ(import.job().current.load(), 7);
}

// Size 1 puts a border between any two bytes, so each tag and text is split; 17 makes the borders
// fall at shifting places within them. The expected rows are the same for all three sizes.
INSTANTIATE_TEST_SUITE_P(ChunkSizes, Xaf2Sample, ::testing::Values(5'000'000, 1, 17));

} // namespace

} // namespace xaf2_import_test
