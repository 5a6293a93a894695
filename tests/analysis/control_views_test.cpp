/*
 * Runs the ledger engine's numbered control views on a shared fixture database and compares the
 * resulting tables. A test asks for an engine with a filter, sets the search properties that the
 * view reads, and then calls DSanalyse with the view's number. Tests that need other data change
 * the ledger with exec before they ask for the result. Views that build on each other, such as a
 * balance and its lines, must agree in their numbers.
 */
#include "ledger_fixture.h"

namespace tallyrin::testing {
namespace {

using Heads = std::vector<std::string>;

// Both filters must give the same relations and accounts, so one set of expectations serves the
// two passes.
TEST_F(LedgerFixture, RelationAndBankViewsIgnoreTheFilter)
{
    for (const EntityYearFilter& filter : { EntityYearFilter {}, EntityYearFilter { { "E2" }, { "2024" } } }) {
        auto details = engine(filter)->DSanalyse(14);
        ASSERT_TRUE(details.ok()) << details.error().message;
        const Dataset& d = *details->table;
        EXPECT_EQ(typeLetters(d), "CSCSCCSSCSCCCCCCSCSCSCSCCC");
        EXPECT_EQ(d.colcount(), 26);
        EXPECT_EQ(d.rowcount(), 3); // one row per relation number
        // SearchRow gives a row that GetCell takes as it is, while SearchCol counts from 0 and
        // needs the + 1 below.
        const std::int64_t r2 = d.SearchRow("R2", 1);
        ASSERT_GT(r2, 0);
        EXPECT_EQ(d.GetCell(r2, 2), "De Vries");
        EXPECT_EQ(d.GetCell(r2, d.SearchCol("bankAccNr") + 1), "NL11BANK1");
        EXPECT_EQ(d.GetCell(r2, d.SearchCol("STREETstreetname") + 1), "Oud");
        EXPECT_EQ(d.GetCell(r2, d.SearchCol("POSTALcity") + 1), "");
        EXPECT_EQ(d.GetHead(26), "fiscalYear");

        auto shared = engine(filter)->DSanalyse(15);
        ASSERT_TRUE(shared.ok());
        EXPECT_EQ(shared->table->sHead(), (Heads { "bankAccNr", "Aantal" }));
        // The count is of links, not of distinct relations: R1 has the account twice and R2 once,
        // the three rows that view 16 lists below.
        EXPECT_EQ(rowsOf(*shared->table), (Rows { { "NL11BANK1", "3" } }));

        auto e = engine(filter);
        e->bankAccNr = "NL11BANK1";
        auto linked = e->DSanalyse(16);
        ASSERT_TRUE(linked.ok());
        EXPECT_EQ(typeLetters(*linked->table), "SCS");
        EXPECT_EQ(sortedRowsOf(*linked->table),
            (Rows {
                { "NL11BANK1", "R1", "Jansen" }, { "NL11BANK1", "R1", "Jansen" }, { "NL11BANK1", "R2", "De Vries" } }));
    }
}

// Credit counts as positive and debit as negative, so the minimum, maximum and average are taken
// over signed amounts.
TEST_F(LedgerFixture, StatisticsCountDebitAsNegative)
{
    auto result = engine()->DSanalyse(17);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result->table->sHead(),
        (Heads { "companyIdent", "accID", "accDesc", "LinesCount", "DebetCount", "CreditCount", "MINamt", "MAXamt",
            "AVGamt", "custSupIDCount", "vatIDCount" }));
    EXPECT_EQ(typeLetters(*result->table), "CCSIIIRRRII");
    const Rows rows = sortedRowsOf(*result->table);
    // This check is fatal because the rows are indexed up to 5 below.
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0],
        (std::vector<std::string> { "E1", "1000", "Kas", "4", "2", "2", "-300.0", "40.0", "-86.915", "3", "2" }));
    // Side "d" is a debit: negative, and counted as one.
    EXPECT_EQ(rows[2],
        (std::vector<std::string> { "E1", "4000", "Kosten", "1", "1", "0", "-40.0", "-40.0", "-40.0", "0", "0" }));
    EXPECT_EQ(rows[5],
        (std::vector<std::string> { "E2", "1000", "Kas", "1", "1", "0", "-70.0", "-70.0", "-70.0", "1", "0" }));

    // 100 debit and 40 credit.
    exec("DELETE FROM Transactieregels WHERE NOT (accID = '1100' AND companyIdent = 'E1')");
    exec("INSERT INTO Transactieregels (companyIdent, fiscalYear, accID, amnt, amntTp) VALUES "
         "('E1', '2023', '1100', 40, 'C')");
    // The signed amounts are now -100 and 40, so the average is (-100 + 40) / 2 = -30.
    // custSupIDCount stays 1 because the inserted line has no custSupID.
    exec("UPDATE Transactieregels SET amnt = 100 WHERE amntTp = 'D'");
    auto small = engine()->DSanalyse(17);
    ASSERT_TRUE(small.ok());
    EXPECT_EQ(
        rowsOf(*small->table), (Rows { { "E1", "1100", "Bank", "2", "1", "1", "-100.0", "40.0", "-30.0", "1", "0" } }));
}

// A transaction is listed when debit minus credit, rounded to cents, is not zero. T6 has 10.004 -
// 10 = 0.004 and drops out; T7 has 0.01 and stays. As doubles, 10.01 - 10 falls just below 0.01,
// so the rounding also gives the cell its text. Debit is positive here, unlike in the statistics
// view.
TEST_F(LedgerFixture, UnbalancedTransactionsRoundToCents)
{
    exec("INSERT INTO Transactieregels (companyIdent, fiscalYear, jrnID, Trnr, trDt, Trdesc, accID, amnt, amntTp) "
         "VALUES "
         "('E1', '2024', 'MEM', 'T6', '2024-02-01', 'Halve cent', '1000', 10.004, 'D'), "
         "('E1', '2024', 'MEM', 'T6', '2024-02-01', 'Halve cent', '8000', 10, 'C'), "
         "('E1', '2024', 'MEM', 'T7', '2024-02-02', 'Een cent', '1000', 10.01, 'D'), "
         "('E1', '2024', 'MEM', 'T7', '2024-02-02', 'Een cent', '8000', 10, 'C')");
    struct Case {
        const char* name;
        EntityYearFilter filter;
        Rows rows;
    };
    const std::vector<Case> cases {
        { "none", {},
            { // T3 balances: its side "d" line is a debit
                { "E1", "2024", "MEM", "T7", "2024-02-02", "Een cent", "0.01" },
                { "E2", "2023", "KAS", "T5", "2023-02-11", "Geen rekening", "5.0" } } },
        { "entity", { { "E2" }, {} }, { { "E2", "2023", "KAS", "T5", "2023-02-11", "Geen rekening", "5.0" } } },
    };
    for (const Case& c : cases) {
        auto result = engine(c.filter)->DSanalyse(18);
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_EQ(typeLetters(*result->table), "CCCCDSR");
        EXPECT_EQ(result->table->GetHead(7), "Saldo");
        EXPECT_EQ(sortedRowsOf(*result->table), c.rows) << c.name;
    }
}

// The first copy has another transaction number, T9, and still counts as a double, so Trnr is not
// part of the comparison. The journal is, so the second copy forms no pair.
TEST_F(LedgerFixture, PossibleDoublesNeedTheSameJournal)
{
    // A copy of line 1, and a copy of line 3 in another journal.
    exec(
        "INSERT INTO Transactieregels (companyIdent, fiscalYear, jrnID, periodNumber, trDt, Trnr, accID, amnt, amntTp, "
        "custSupID, docRef) SELECT companyIdent, fiscalYear, jrnID, periodNumber, trDt, 'T9', accID, amnt, amntTp, "
        "custSupID, docRef FROM Transactieregels WHERE rowid = 1");
    exec(
        "INSERT INTO Transactieregels (companyIdent, fiscalYear, jrnID, periodNumber, trDt, Trnr, accID, amnt, amntTp, "
        "custSupID, docRef) SELECT companyIdent, fiscalYear, 'MEM', periodNumber, trDt, Trnr, accID, amnt, amntTp, "
        "custSupID, docRef FROM Transactieregels WHERE rowid = 3");
    const Rows expected { { "E1", "2023", "MEM", "Memoriaal", "2023-01-02", "100.0", "D", "DOC1", "R1", "2" } };
    for (const auto& [filter, rows] : std::vector<std::pair<EntityYearFilter, Rows>> {
             { {}, expected }, { { { "E1" }, {} }, expected }, { { { "E2" }, {} }, {} } }) {
        auto result = engine(filter)->DSanalyse(19);
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_EQ(typeLetters(*result->table), "CCCSDRCCCI");
        EXPECT_EQ(result->table->GetHead(4), "JrnDesc");
        EXPECT_EQ(rowsOf(*result->table), rows);
    }
}

// sSHARE joins the subledger type and the scope of lines with a bar. The balance is debit minus
// credit, and for R1 the scopes add up: bb has 1 line and 500.0, year has 3 lines and 130.0,
// together the 4 lines and 630.0 of all.
TEST_F(LedgerFixture, SubledgerBalanceLinesAndOverview)
{
    struct Case {
        std::string share;
        EntityYearFilter filter;
        Rows rows;
    };
    // The scope word in CU|anders is none of the other three, yet it gives no error: E2 still
    // shows its one line of 80.0.
    const std::vector<Case> cases {
        { "CU|all", {}, { { "R1", "Jansen", "C", "4", "780.0", "150.0", "630.0" } } }, // R9 has no relation row
        { "CU|bb", {}, { { "R1", "Jansen", "C", "1", "500.0", "0", "500.0" } } },
        { "CU|year", {}, { { "R1", "Jansen", "C", "3", "280.0", "150.0", "130.0" } } },
        { "CU|anders", { { "E2" }, {} }, { { "R1", "Jansen", "C", "1", "80.0", "0", "80.0" } } },
        { "SU|all", {}, { { "R2", "De Vries", "S", "1", "0", "60.0", "-60.0" } } },
    };
    for (const Case& c : cases) {
        auto e = engine(c.filter);
        e->sSHARE = c.share;
        auto result = e->DSanalyse(50);
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_EQ(typeLetters(*result->table), "CSCIRRR");
        EXPECT_EQ(rowsOf(*result->table), c.rows) << c.share;
        EXPECT_EQ(result->sVALUE, c.share);
    }

    // The drill-down from a balance row: that relation, type and scope.
    auto e = engine();
    e->sSHARE = "CU|year";
    e->custSupID = "R1";
    auto lines = e->DSanalyse(51);
    ASSERT_TRUE(lines.ok()) << lines.error().message;
    const Dataset& l = *lines->table;
    EXPECT_EQ(typeLetters(l), "CCSCCCDDRRRCCCCSCCCCCCCCCCCCCCCC");
    EXPECT_EQ(l.GetHead(11), "Saldo");
    std::vector<std::string> saldo;
    // Column 11 is the signed balance of a line. 200.0 - 150.0 + 80.0 = 130.0, the balance of the
    // CU|year case above, so the drill-down shows the lines which that row sums. Sorting keeps the
    // order of the lines out of the check.
    for (std::int64_t r = 1; r <= l.rowcount(); ++r)
        saldo.push_back(l.GetCell(r, 13) + ":" + l.GetCell(r, 11));
    std::sort(saldo.begin(), saldo.end());
    EXPECT_EQ(saldo, (std::vector<std::string> { "2:200.0", "3:-150.0", "4:80.0" }));
    // Without custSupID the list is not narrowed to one relation; its 4 lines match the count in
    // the CU|all balance.
    auto all = engine();
    all->sSHARE = "CU|all";
    auto allLines = all->DSanalyse(51);
    ASSERT_TRUE(allLines.ok());
    EXPECT_EQ(allLines->table->rowcount(), 4);

    // The overview splits by company what the balance view adds up: 550.0 for E1 and 80.0 for E2
    // make the 630.0 of CU|all.
    auto overview = engine()->DSanalyse(52);
    ASSERT_TRUE(overview.ok());
    EXPECT_EQ(typeLetters(*overview->table), "CCSIRRRCC");
    EXPECT_EQ(sortedRowsOf(*overview->table),
        (Rows { { "CU", "D", "Debiteuren", "1", "80.0", "0.0", "80.0", "E2", "2023" },
            { "CU", "D", "Debiteuren", "3", "700.0", "150.0", "550.0", "E1", "2023" },
            { "SU", "C", "Crediteuren", "1", "0.0", "60.0", "-60.0", "E1", "2023" } }));
    auto overviewE2 = engine({ { "E2" }, {} })->DSanalyse(52);
    ASSERT_TRUE(overviewE2.ok());
    EXPECT_EQ(overviewE2->table->rowcount(), 1);
}

} // namespace
} // namespace tallyrin::testing
