// The XAF 4.0 sample file (prefixed element names, other capitals, a double
// prefix) read into a working database and compared table by table.

#include "support/financial_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// This file's names, apart from those of the files built with it.
namespace xaf4_import_test {

using namespace tallyrin;
using tallyrin::testing::FinancialImport;
using tallyrin::testing::TableCase;

namespace {

// Built once and shared by the runs for all chunk sizes. Commercenr keeps its blanks as read while
// companyIdent, taken from it, is trimmed, and that trimmed ident recurs in the other tables. The
// opening line stays -20.0 on C, and amntOriginalSign is NULL for each line.
const std::vector<TableCase>& sampleTables()
{
    // The cases for tables that must stay empty select two counts side by side, so that they give
    // the one row 0|0. A plain select would give no row, which says less in a failure message.
    static const std::vector<TableCase> cases = {
        { "header and company: ident from Commercenr, trimmed",
            "SELECT ADFtype, sourceFileName, fiscalYear, startDate, endDate, curCode, dateCreated, softwareDesc, "
            "softwareVersion, RGSVersion, Commercenr, companyIdent, companyName, taxRegistrationCountry, taxRegIdent "
            "FROM Algemeen",
            { "40|sample.xaf|2024|2024-01-01|2024-12-31|EUR|2025-01-15|Grootboek Pro|4.2|3.7|  87654321 |87654321|"
              "Bakkerij Ôost|NULL|NL009999999B01" } },
        { "street addresses only; a relation's country as code",
            "SELECT custSupID, ADRESsoort, ADRESstatus, streetname, number, city, country, companyIdent, fiscalYear "
            "FROM Adressen ORDER BY rowid",
            { "****|S|C|Dorpsstraat|1|Assen|Nederland|87654321|NULL",
                "R1|S|C|Grote Markt|NULL|NULL|BE|87654321|2024" } },
        { "relations with their balances",
            "SELECT custSupID, CUSTstatus, custSupName, commerceNr, custSupTp, opBalDesc, clBalTp, companyIdent, "
            "fiscalYear FROM Relaties ORDER BY rowid",
            { "R1|C|Brouwerij Noël|11112222|B|12.5|D|87654321|2024",
                "R2|C|Zonder voorvoegsel|NULL|S|NULL|NULL|87654321|2024" } },
        { "no bank accounts or change log in XAF 4",
            "SELECT (SELECT count(*) FROM Bankrekeningen), (SELECT count(*) FROM Logboek)", { "0|0" } },
        { "ledger accounts: RGS code as lead reference; a double prefix names nothing",
            "SELECT accID, accDesc, accTp, leadReference, companyIdent, fiscalYear FROM Grootboek ORDER BY accID",
            { "1000|Kas|B|BLimKas|87654321|2024", "4000|Kosten|NULL|NULL|87654321|2024" } },
        { "VAT codes", "SELECT vatID, vatDesc, vatToPayAccID, vatToClaimAccID, companyIdent, fiscalYear FROM BTWcodes",
            { "L|Laag|NULL|1510|87654321|2024" } },
        { "periods",
            "SELECT periodNumber, periodDesc, startDatePeriod, endDatePeriod, companyIdent, fiscalYear FROM Perioden",
            { "01|Januari|2024-01-01|2024-01-31|87654321|2024" } },
        { "journals", "SELECT jrnID, desc, jrnTp, offsetAccID, companyIdent, fiscalYear FROM Dagboek ORDER BY rowid",
            { "*BB*|*Beginbalans*|O|NULL|87654321|2024", "K|Kasboek|C|1000|87654321|2024" } },
        { "transactions: source and user only from Source and User",
            "SELECT nr, jrnID, desc, periodNumber, trDt, amnt, amntTp, sourceID, userID, companyIdent, fiscalYear "
            "FROM Transacties ORDER BY rowid",
            { "*|*BB*||00|2024-01-01|NULL|NULL|NULL|NULL|87654321|2024",
                "K-1|K|Inkoop brood|01|2024-01-10|NULL|NULL|KAS|jan|87654321|2024",
                "K-2|K|NULL|NULL|NULL|NULL|NULL|NULL|NULL|87654321|2024" } },
        { "lines: the sign rule without an original sign; cost, product, project and settDate",
            "SELECT Trnr, jrnID, periodNumber, trDt, Trdesc, sourceID, userID, nr, accID, docRef, effDate, Settdate, "
            "desc, amnt, amntTp, amntOriginalSign, custSupID, costID, prodID, projID, offsetBankAccNr, curCode, "
            "curAmnt, vatID, vatPerc, vatAmnt, vatAmntTp FROM Transactieregels ORDER BY rowid",
            { "*|*BB*|0|2024-01-01|Beginbalans|NULL|NULL|1|1000|NULL|2024-01-01|NULL|Beginbalans|-20.0|C|NULL|NULL|"
              "NULL|"
              "NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL",
                "K-1|K|01|2024-01-10|Inkoop "
                "brood|KAS|jan|1|4000|BON-9|2024-01-10|2024-02-10|Meel|30.0|D|NULL|R2|KP7|BROOD|"
                "PRJ1|NL01|EUR|30.0|L|9.0|2.7|D",
                "K-1|K|01|2024-01-10|Inkoop "
                "brood|KAS|jan|2|1000|NULL|NULL|NULL|NULL|30.0|C|NULL|NULL|NULL|NULL|NULL|NULL|"
                "NULL|NULL|NULL|NULL|NULL|NULL",
                "K-2|K||||||1|4000|NULL|NULL|NULL|NULL|1.0|D|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|"
                "NULL" } },
        { "VAT details",
            "SELECT Trnr, jrnID, nr, Soort, vatID, vatPerc, vatAmnt, vatAmntTp, companyIdent, fiscalYear FROM "
            "BTWdetails",
            { "K-1|K|1|T|L|9|2.7|D|87654321|2024" } },
        { "no subledgers in XAF 4",
            "SELECT (SELECT count(*) FROM Subadministratie), (SELECT count(*) FROM Subadmregel)", { "0|0" } },
    };
    return cases;
}

// The parameter is the chunk size; the test body makes its own import, so runs share only the
// constant list of expected rows.
class Xaf4Sample : public ::testing::TestWithParam<std::size_t> { };

// Writes the sample, reads it in chunks of the given size and compares the tables. The report is
// checked last and must be empty, which the XAF 2.0 and 3.2 samples do not ask for.
TEST_P(Xaf4Sample, FillsEveryTableAsWorkedOutByHand)
{
    FinancialImport import;
    // The file name is also an expected value, in sourceFileName.
    const std::string file = import.writeInput("sample.xaf", tallyrin::testing::fixtureText("xaf/xaf40_sample.xaf"));
    import::XmlImportOptions options;
    // The other options keep their defaults, so the size of the chunks is all that varies.
    options.chunkSize = GetParam();
    // Here the type passed and the expected ADFtype are both 40, unlike the older formats, where
    // the column reads 2.0 or 3.2.
    const Status read = import.read({ file }, "40", options);
    // Without a good read the tables and the report say nothing useful, so the run ends here.
    ASSERT_TRUE(read.ok()) << read.error().message;
    tallyrin::testing::expectTables(import, sampleTables());
    // front() is reached only when the check fails, and then the report has at least one row.
    // Outside such a message, front() on an empty report would be undefined. It shows the first
    // remark, which is mostly enough to find the cause.
    EXPECT_TRUE(import.report().empty()) << import.report().front();
}

// At 1 each prefix is cut off from its colon and name, and a letter such as the Ô is split between
// its two UTF-8 bytes. With 13 and 200 some tags arrive whole and others do not. The result must
// be the same as for the largest size.
INSTANTIATE_TEST_SUITE_P(ChunkSizes, Xaf4Sample, ::testing::Values(5'000'000, 1, 13, 200));

} // namespace

} // namespace xaf4_import_test
