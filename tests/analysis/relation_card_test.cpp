/*
 * Checks two look-ups of the engine: DSrelationDetails, which lists one relation as pairs of
 * Element and Inhoud, and DSbasics, which gives the reference list of a kind from 1 to 7. Both are
 * called with an entity filter that does not fit the expected rows, which shows that neither
 * applies it. The card is compared in its own order, the lists after sorting.
 */
#include "ledger_fixture.h"

namespace tallyrin::testing {
namespace {

TEST_F(LedgerFixture, RelationCard)
{
    struct Case {
        std::string relation;
        Rows rows;
    };
    // Element is not a unique key: R1 has two blocks of STREET rows, one for each address. A NULL
    // gives no row, but the single space in STREETnumber does. The number behind bankAccNr counts
    // the accounts including empty ones, so an empty second account leaves a gap between 01 and
    // 03, and an account number that occurs twice is listed twice. The quote in R'X must lead to
    // an empty card, not to a failing query.
    const std::vector<Case> cases {
        { "R1",
            {
                { "custSupName", "Jansen" }, { "custSupTp", "C" }, { "contact", "Piet" }, { "telephone", "010-1" },
                { "eMail", "p@j.nl" }, // fax is NULL
                { "STREETstreetname", "Dorpsstraat" }, { "STREETnumber", "1" }, { "STREETcity", "Utrecht" },
                { "STREETpostalCode", "3511AA" }, { "STREETcountry", "NL" }, { "POSTALstreetname", "Postbus" },
                { "POSTALnumber", "10" }, { "POSTALcity", "Utrecht" }, { "POSTALpostalCode", "3500AA" },
                { "POSTALcountry", "NL" }, { "STREETstreetname", "Kerkweg" }, { "STREETnumber", " " },
                { "STREETcity", "Gouda" }, // kind "s"
                { "bankAccNr01", "NL11BANK1" }, { "bankAccNr03", "NL11BANK1" }, // the second is empty
            } },
        { "R2", { { "custSupName", "De Vries" }, { "custSupTp", "S" }, { "bankAccNr01", "NL11BANK1" } } },
        // No current relation row: addresses and bank accounts only.
        { "R3", { { "STREETstreetname", "Laan" }, { "STREETnumber", "5" }, { "bankAccNr01", "NL33BANK3" } } },
        { "R'X", {} },
    };
    for (const Case& c : cases) {
        auto e = engine({ { "E2" }, { "2024" } }); // the filter changes nothing
        auto result = e->DSrelationDetails(c.relation);
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_EQ(result->table->sHead(), (std::vector<std::string> { "Element", "Inhoud" }));
        EXPECT_EQ(typeLetters(*result->table), "SS");
        EXPECT_EQ(rowsOf(*result->table), c.rows) << c.relation;
    }
    auto missing = engine();
    missing->fDatabase = dir.path() / "geen.sqlite";
    EXPECT_FALSE(missing->DSrelationDetails("R1").ok());
}

TEST_F(LedgerFixture, ReferenceLists)
{
    struct Case {
        std::int64_t kind;
        std::vector<std::string> heads;
        std::string letters;
        Rows rows;
    };
    const std::vector<std::string> basics { "basicID", "basicDesc", "companyIdent", "fiscalYear" };
    // Rows are listed in sorted order because the comparison sorts the result. P1 occurs once per
    // year and is not merged. The E1 rows come back although the filter asks for E2.
    const std::vector<Case> cases {
        { 1, basics, "CSCC", { { "P1", "Project een", "E1", "2023" }, { "P1", "Project een", "E1", "2024" } } },
        { 2, basics, "CSCC", { { "PR1", "", "E1", "2023" } } },
        { 3, basics, "CSCC", { { "K1", "Kostendrager", "E1", "2023" } } },
        { 4, basics, "CSCC", { { "S1", "Bron", "E1", "2023" } } },
        { 5, basics, "CSCC", { { "U1", "Gebruiker", "E2", "2023" } } },
        { 6, { "Period", "periodDesc", "Startdate", "Enddate", "companyIdent", "fiscalYear" }, "CSCCCC",
            { { "1", "Januari", "2023-01-01", "2023-01-31", "E1", "2023" } } },
        { 7, { "vatID", "vatDesc", "vatToPayAccID", "vatToClaimAccID", "companyIdent", "fiscalYear" }, "CSCCCC",
            { { "V21", "Hoog", "1500", "1510", "E1", "2023" } } },
    };
    for (const Case& c : cases) {
        auto result = engine({ { "E2" }, {} })->DSbasics(c.kind);
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_EQ(result->table->sHead(), c.heads) << c.kind;
        EXPECT_EQ(typeLetters(*result->table), c.letters) << c.kind;
        EXPECT_EQ(sortedRowsOf(*result->table), c.rows) << c.kind;
    }
    // A kind past the last one is an error that names the number, not an empty list.
    auto other = engine()->DSbasics(8);
    ASSERT_FALSE(other.ok());
    EXPECT_EQ(other.error().message, "Onbekende analyse: voor soort 8 is geen query");
}

} // namespace
} // namespace tallyrin::testing
