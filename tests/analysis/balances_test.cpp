/*
 * Compares the balance analyses with amounts worked out from the fixture's ledger lines: per
 * period (7), year (10) and entity (11), the extended trial balance (12) and the course of cash
 * (30) and bank (31). A test asks for an engine, with or without an entity and year filter, runs
 * one analysis number and checks headings, column types and rows. Rows are sorted first where
 * their order is not what is being tested. Some tests change the ledger through exec() and then
 * take a new engine to see the effect.
 */
#include "ledger_fixture.h"

namespace tallyrin::testing {
namespace {

using Heads = std::vector<std::string>;

TEST_F(LedgerFixture, PeriodBalanceOrdersPeriodsByNumberAndKeepsTheirText)
{
    struct Case {
        const char* name;
        EntityYearFilter filter;
        Rows rows;
    };
    // Saldo adds up the period cells: for 1000, 170 + 300 + 0 - 52.34 = 417.66. Under 2024 the
    // accounts 1100, 4000 and 9'9 drop out altogether instead of showing a row of zeros.
    const std::vector<Case> cases {
        { "none", {},
            { { "1000", "Kas", "B", "170.0", "300.0", "0", "-52.34", "417.66" },
                { "1100", "Bank", "B", "0", "0", "250.5", "0", "250.5" },
                { "4000", "Kosten", "P", "0", "0", "0", "40.0", "40.0" },
                { "8000", "Omzet", "P", "-170.0", "-300.0", "-250.5", "0", "-720.5" },
                { "9'9", "Tussenrekening", "B", "0", "0", "0", "12.34", "12.34" } } },
        // The period list is read unfiltered: every column stays.
        { "year", { {}, { "2024" } },
            { { "1000", "Kas", "B", "0", "300.0", "0", "0", "300.0" },
                { "8000", "Omzet", "P", "0", "-300.0", "0", "0", "-300.0" } } },
    };
    for (const Case& c : cases) {
        auto result = engine(c.filter)->DSanalyse(7);
        ASSERT_TRUE(result.ok()) << result.error().message;
        // "1" and "01" are the same number but stay two columns, each under the text stored in the
        // lines.
        EXPECT_EQ(result->table->sHead(), (Heads { "accID", "accDesc", "accTp", "P1", "P01", "P2", "P10", "Saldo" }));
        EXPECT_EQ(typeLetters(*result->table), "CSCRRRRR");
        EXPECT_EQ(sortedRowsOf(*result->table), c.rows) << c.name;
    }
}

TEST_F(LedgerFixture, PeriodListSortsPaddedNumbers)
{
    struct Case {
        std::vector<std::string> stored;
        std::vector<std::string> expected;
    };
    // As plain text "10" would come before "2". "1" and "01" compare as equal, so their order is
    // that of insertion, which makes the order of the stored values part of the case.
    const std::vector<Case> cases {
        { { "10", "2", "1" }, { "1", "2", "10" } }, { { "10", "02", "01" }, { "01", "02", "10" } },
        { { "1", "01", "10", "2" }, { "1", "01", "2", "10" } }, // equal keys keep their order
        { { "b", "A", "a" }, { "A", "a", "b" } }, // case ignored
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the list holds the periods of that case and none of the
        // fixture's own.
        exec("DELETE FROM Transactieregels");
        for (const std::string& p : c.stored)
            exec("INSERT INTO Transactieregels (periodNumber) VALUES ('" + p + "')");
        auto e = engine();
        auto db = e->connect();
        ASSERT_TRUE(db.ok());
        AnalysisOutput out;
        // periodList() is called here without an analysis around it, so the test supplies the
        // engine, the open connection and the output itself.
        analysis::QueryInput in { *e, *db, out };
        auto periods = analysis::periodList(in);
        ASSERT_TRUE(periods.ok());
        EXPECT_EQ(*periods, c.expected);
    }
}

TEST_F(LedgerFixture, YearAndEntityBalancesSpreadOverTheFilteredValues)
{
    auto years = engine()->DSanalyse(10);
    ASSERT_TRUE(years.ok());
    EXPECT_EQ(years->table->sHead(), (Heads { "accID", "accDesc", "accTp", "2023", "2024", "Saldo" }));
    EXPECT_EQ(typeLetters(*years->table), "CSCRRR");
    // SearchRow counts rows from 1 and the vector from 0, hence the - 1. The two years add up to
    // the balance: 117.66 + 300 = 417.66.
    EXPECT_EQ(rowsOf(*years->table)[static_cast<std::size_t>(years->table->SearchRow("1000", 1) - 1)],
        (std::vector<std::string> { "1000", "Kas", "B", "117.66", "300.0", "417.66" }));

    auto yearsOfE2 = engine({ { "E2" }, {} })->DSanalyse(10);
    ASSERT_TRUE(yearsOfE2.ok());
    // Unlike the periods of analysis 7, the years follow the filter: E2 has nothing in 2024, so
    // that column is gone.
    EXPECT_EQ(yearsOfE2->table->sHead(), (Heads { "accID", "accDesc", "accTp", "2023", "Saldo" }));
    EXPECT_EQ(sortedRowsOf(*yearsOfE2->table),
        (Rows { { "1000", "Kas", "B", "70.0", "70.0" }, { "8000", "Omzet", "P", "-70.0", "-70.0" } }));

    auto entities = engine()->DSanalyse(11);
    ASSERT_TRUE(entities.ok());
    EXPECT_EQ(entities->table->sHead(), (Heads { "accID", "accDesc", "accTp", "E1", "E2", "Saldo" }));
    // Account 1000 sorts first as text. Its entities add up to the same balance as its years:
    // 347.66 + 70 = 417.66.
    EXPECT_EQ(sortedRowsOf(*entities->table)[0],
        (std::vector<std::string> { "1000", "Kas", "B", "347.66", "70.0", "417.66" }));

    exec("DELETE FROM Transactieregels");
    auto empty = engine()->DSanalyse(11);
    ASSERT_TRUE(empty.ok());
    // Without lines there are no values to spread over: the fixed columns and Saldo remain, and
    // accounts in the ledger give no rows by themselves.
    EXPECT_EQ(empty->table->sHead(), (Heads { "accID", "accDesc", "accTp", "Saldo" }));
    EXPECT_EQ(empty->table->rowcount(), 0);
}

TEST_F(LedgerFixture, ExtendedTrialBalanceSplitsProfitAndLossFromBalanceSheet)
{
    auto result = engine()->DSanalyse(12);
    ASSERT_TRUE(result.ok()) << result.error().message;
    const Dataset& t = *result->table;
    EXPECT_EQ(t.sHead(),
        (Heads { "companyIdent", "fiscalYear", "Period", "accID", "accDesc", "accTp", "LinesCount", "Debet", "Credit",
            "Saldo", "WVdebet", "WVcredit", "WVsaldo", "BALdebet", "BALcredit", "BALsaldo" }));
    EXPECT_EQ(typeLetters(t), "CCCCSCIRRRRRRRRR");
    EXPECT_EQ(t.rowcount(), 11);
    const Rows rows = sortedRowsOf(t);
    // Finds the first row whose leading cells equal the key, so a key may stop at any column but
    // must not be longer than a row. No match gives an empty vector, which fails the comparisons
    // below.
    auto find = [&](const std::vector<std::string>& key) {
        for (const auto& row : rows)
            if (std::equal(key.begin(), key.end(), row.begin()))
                return row;
        return std::vector<std::string> {};
    };
    // Type B puts debit, credit and balance under the BAL columns and zeros under WV; type P, as
    // for 4000 below, does the reverse. Credit is positive in its own column and negative in
    // Saldo: 0 - 52.34 = -52.34.
    EXPECT_EQ(find({ "E1", "2023", "10", "1000" }),
        (std::vector<std::string> { "E1", "2023", "10", "1000", "Kas", "B", "2", "0", "52.34", "-52.34", "0", "0", "0",
            "0", "52.34", "-52.34" }));
    // Side "d" is a debit, in Debet as in Saldo.
    EXPECT_EQ(find({ "E1", "2023", "10", "4000" }),
        (std::vector<std::string> {
            "E1", "2023", "10", "4000", "Kosten", "P", "1", "40.0", "0", "40.0", "40.0", "0", "40.0", "0", "0", "0" }));
    // "01" is period 1 as a number.
    EXPECT_EQ(find({ "E1", "2024", "1", "1000" }).size(), 16u);
}

TEST_F(LedgerFixture, CashAndBankCourseAccumulatePeriodsOncePerLine)
{
    auto cash = engine()->DSanalyse(30);
    ASSERT_TRUE(cash.ok()) << cash.error().message;
    EXPECT_EQ(cash->table->sHead(), (Heads { "accID", "accDesc", "P1", "P01", "P2", "P10" }));
    EXPECT_EQ(typeLetters(*cash->table), "CSRRRR");
    // 1000 exists in two entities of 2023: each line still counts once.
    EXPECT_EQ(rowsOf(*cash->table), (Rows { { "1000", "Kas", "470.0", "470.0", "470.0", "417.66" } }));
    EXPECT_EQ(cash->sExtraInfo, "Er zijn grootboekrekeningen zonder RGS-code! De uitkomst kan dus onbetrouwbaar zijn!");

    auto bank = engine({ { "E1" }, {} })->DSanalyse(31);
    ASSERT_TRUE(bank.ok());
    // Periods before the first movement show 0, and later ones carry the balance on: 250.5 from
    // period 2 stays in P10.
    EXPECT_EQ(rowsOf(*bank->table), (Rows { { "1100", "Bank", "0", "0", "250.5", "250.5" } }));

    // A NULL code and an empty one both count as missing, so both are filled before the warning
    // can disappear.
    exec("UPDATE Grootboek SET leadReference = 'WBedOvr' WHERE leadReference IS NULL OR leadReference = ''");
    auto complete = engine()->DSanalyse(30);
    ASSERT_TRUE(complete.ok());
    EXPECT_EQ(complete->sExtraInfo, "");
    EXPECT_TRUE(engine()->bRGScompleetCHECK().value());
}

} // namespace
} // namespace tallyrin::testing
