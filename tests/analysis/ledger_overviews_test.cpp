/*
 * Checks the DSanalyse overviews, chosen by type number, against the shared ledger. The summing
 * types are compared as whole tables of text, while the types that list single lines are
 * recognised by their row tags. Most tests walk through a table of cases, with a new request for
 * each case, so that no key or filter carries over. The last test adds difficult rows and holds
 * the sums against GROUP BY queries on the same database, which means its inserts must come before
 * both sides are read.
 */
#include "ledger_fixture.h"

#include "core/amount_rule.h"

namespace tallyrin::testing {
namespace {

// The first list holds entities and the second years. An empty list leaves that side unrestricted.
const EntityYearFilter kNone {};
const EntityYearFilter kEntityE2 { { "E2" }, {} };
const EntityYearFilter kYear2024 { {}, { "2024" } };
const EntityYearFilter kE1In2023 { { "E1" }, { "2023" } };

TEST_F(LedgerFixture, TrialBalancePerFilter)
{
    struct Case {
        const char* name;
        EntityYearFilter filter;
        Rows rows; // sorted by account
    };
    // Account 1000 shows how the filters divide the ledger: its 5 lines and 470.0 debit consist of
    // 3 lines with 100.0 in E1 for 2023, 1 with 300.0 in 2024 and 1 with 70.0 in E2. Saldo is
    // debit minus credit, 470.0 - 52.34 = 417.66.
    const std::vector<Case> cases {
        { "none", kNone,
            { { "1000", "Kas", "B", "BLimKasKas", "5", "470.0", "52.34", "417.66" },
                { "1100", "Bank", "B", "BLimBanRba", "1", "250.5", "0", "250.5" }, // E2's line has no account
                { "4000", "Kosten", "P", "", "1", "40.0", "0", "40.0" }, // side "d": a debit
                { "8000", "Omzet", "P", "WOmzNop", "4", "0", "720.5", "-720.5" },
                { "9'9", "Tussenrekening", "B", "", "1", "12.34", "0", "12.34" } } },
        { "entity", kEntityE2,
            { { "1000", "Kas", "B", "BLimKasKas", "1", "70.0", "0", "70.0" },
                { "8000", "Omzet", "P", "WOmzNop", "1", "0", "70.0", "-70.0" } } },
        { "year", kYear2024,
            { { "1000", "Kas", "B", "BLimKasKas", "1", "300.0", "0", "300.0" },
                { "8000", "Omzet", "P", "WOmzNop", "1", "0", "300.0", "-300.0" } } },
        { "both", kE1In2023,
            { { "1000", "Kas", "B", "BLimKasKas", "3", "100.0", "52.34", "47.66" },
                { "1100", "Bank", "B", "BLimBanRba", "1", "250.5", "0", "250.5" },
                { "4000", "Kosten", "P", "", "1", "40.0", "0", "40.0" },
                { "8000", "Omzet", "P", "WOmzNop", "2", "0", "350.5", "-350.5" },
                { "9'9", "Tussenrekening", "B", "", "1", "12.34", "0", "12.34" } } },
    };
    for (const Case& c : cases) {
        auto result = engine(c.filter)->DSanalyse(1);
        ASSERT_TRUE(result.ok()) << c.name << ": " << result.error().message;
        const Dataset& t = *result->table;
        EXPECT_EQ(t.sHead(),
            (std::vector<std::string> {
                "accID", "accDesc", "accTp", "RGScode", "LinesCount", "Debet", "Credit", "Saldo" }));
        EXPECT_EQ(typeLetters(t), "CSCCIRRR");
        EXPECT_EQ(sortedRowsOf(t), c.rows) << c.name;
    }
}

TEST_F(LedgerFixture, JournalsCountEveryLineAndNameTheMissingOnes)
{
    struct Case {
        const char* name;
        EntityYearFilter filter;
        Rows rows;
    };
    // The counts add up to 2 + 2 + 1 + 6 + 2 = 13, one more than in the trial balance, because a
    // line stays in even when nothing matches it. KAS keeps its key though it has no journal row;
    // lines without a key share "[LEEG]". A side without lines reads "0", while amounts that
    // cancel out read "0.0".
    const std::vector<Case> cases {
        { "none", kNone,
            { { "BNK", "Bank", "B", "2", "250.5", "250.5", "0.0", "NL01BANK0123456789" },
                { "J'Q", "Quote", "M", "2", "12.34", "12.34", "0.0", "" },
                { "KAS", "Geen dagboek gekoppeld", "", "1", "5.0", "0", "5.0", "" },
                { "MEM", "Memoriaal", "M", "6", "470.0", "470.0", "0.0", "" },
                { "[LEEG]", "Geen dagboek gekoppeld", "", "2", "40.0", "40.0", "0.0", "" } } },
        { "year", kYear2024, { { "MEM", "Memoriaal", "M", "2", "300.0", "300.0", "0.0", "" } } },
        { "entity", kEntityE2,
            { { "KAS", "Geen dagboek gekoppeld", "", "1", "5.0", "0", "5.0", "" },
                { "MEM", "Memoriaal", "M", "2", "70.0", "70.0", "0.0", "" } } },
    };
    for (const Case& c : cases) {
        auto result = engine(c.filter)->DSanalyse(2);
        ASSERT_TRUE(result.ok()) << c.name << ": " << result.error().message;
        EXPECT_EQ(result->table->sHead(),
            (std::vector<std::string> {
                "jrnID", "desc", "jrnTp", "LinesCount", "Debet", "Credit", "Saldo", "bankAccNr" }));
        EXPECT_EQ(typeLetters(*result->table), "CSCIRRRS");
        EXPECT_EQ(sortedRowsOf(*result->table), c.rows) << c.name;
    }
}

// Unlike the journals, lines without a matching relation drop out: 8 + 2 is 10 of the 13 lines.
TEST_F(LedgerFixture, RelationsNeedARelationOfTheSameEntityAndYear)
{
    auto result = engine()->DSanalyse(3);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(typeLetters(*result->table), "CSCIRRR");
    // R2's line in E2 has no relation row there.
    EXPECT_EQ(sortedRowsOf(*result->table),
        (Rows { { "R1", "Jansen", "C", "8", "482.34", "482.34", "0.0" },
            { "R2", "De Vries", "S", "2", "250.5", "250.5", "0.0" } }));
}

TEST_F(LedgerFixture, AccountsVersusJournalsHasAColumnPerJournal)
{
    auto result = engine()->DSanalyse(4);
    ASSERT_TRUE(result.ok()) << result.error().message;
    const Dataset& t = *result->table;
    ASSERT_EQ(t.colcount(), 9);
    EXPECT_EQ(typeLetters(t), "CSCRRRRRR");
    EXPECT_EQ(t.GetHead(9), "Saldo");
    // SearchCol counts from 0, so the journals start at index 3, behind the three account columns.
    // GetCell counts from 1, hence the + 1 in cell below; the result of SearchRow is used as it
    // is.
    for (const char* journal : { "MEM", "BNK", "J'Q", "BB", "X\"Y" })
        EXPECT_GE(t.SearchCol(journal), 3) << journal;
    const std::int64_t kas = t.SearchRow("1000", 1);
    ASSERT_GT(kas, 0);
    auto cell = [&](const char* column) { return t.GetCell(kas, t.SearchCol(column) + 1); };
    // The journal cells add up to 470.0 - 12.34 = 457.66. Saldo is 40.00 lower through the credit
    // line that has no journal.
    EXPECT_EQ(cell("MEM"), "470.0");
    EXPECT_EQ(cell("BNK"), "0");
    EXPECT_EQ(cell("J'Q"), "-12.34");
    EXPECT_EQ(cell("BB"), "0"); // a journal without lines still has its column
    EXPECT_EQ(cell("Saldo"), "417.66"); // the line without journal counts here only
    EXPECT_EQ(t.rowcount(), 5);

    // The journal columns follow the rows of Dagboek, not the keys on the lines. Without those
    // rows only the account columns and Saldo are left, although the lines still carry their
    // journal keys.
    exec("DELETE FROM Dagboek");
    auto bare = engine()->DSanalyse(4);
    ASSERT_TRUE(bare.ok());
    EXPECT_EQ(bare->table->sHead(), (std::vector<std::string> { "accID", "accDesc", "accTp", "Saldo" }));
    EXPECT_EQ(typeLetters(*bare->table), "CSCR");
}

TEST_F(LedgerFixture, LedgerCardSelectsByAccountAndOneOptionalKey)
{
    struct Case {
        const char* name;
        std::string period, journal, year;
        EntityYearFilter filter;
        std::vector<std::string> tags;
    };
    const std::vector<Case> cases {
        { "account only", "", "", "", kNone, { "1", "6", "8", "9", "11" } },
        { "period 1, not 01", "1", "", "", kNone, { "1", "11" } },
        { "period 01", "01", "", "", kNone, { "9" } },
        { "journal", "", "MEM", "", kNone, { "1", "9", "11" } },
        { "year", "", "", "2024", kNone, { "9" } },
        { "entity filter", "", "", "", kEntityE2, { "11" } },
        { "year key and filter disagree", "", "", "2024", kEntityE2, {} },
    };
    for (const Case& c : cases) {
        auto e = engine(c.filter);
        e->accID = "1000";
        e->period = c.period;
        e->jrnID = c.journal;
        e->FiscalYear = c.year;
        auto result = e->DSanalyse(5);
        ASSERT_TRUE(result.ok()) << c.name << ": " << result.error().message;
        EXPECT_EQ(sortedTagsOf(*result->table), c.tags) << c.name;
        EXPECT_EQ(typeLetters(*result->table), "CCDCRRRCSDCCSCCCC");
        EXPECT_TRUE(result->table->bRowtag);
    }
    // These are the two credit lines of account 1000; 40.0 + 12.34 is its 52.34 credit in the
    // trial balance.
    auto e = engine();
    e->accID = "1000";
    e->period = "10";
    auto line = e->DSanalyse(5);
    ASSERT_TRUE(line.ok());
    EXPECT_EQ(rowsOf(*line->table),
        (Rows { { "", "10", "2023-10-01", "T3", "0", "40.0", "-40.0", "", "Kosten", "", "", "DOC3", "kas uit", "S2",
                    "U1", "E1", "2023" },
            { "J'Q", "10", "2023-10-05", "T4", "0", "12.34", "-12.34", "", "Tussen", "2023-10-05", "R1", "DOC4",
                "kas uit", "S2", "U2", "E1", "2023" } }));
}

TEST_F(LedgerFixture, OneEntryListsEachLineOnce)
{
    struct Case {
        const char* name;
        std::string number, document;
        EntityYearFilter filter;
        std::vector<std::string> tags;
        std::string thirteenth; // heading after custSupID
    };
    const std::vector<Case> cases {
        // T1 exists in both entities and years; its accounts have three rows each.
        { "number", "T1", "", kNone, { "1", "2", "9", "10", "11", "12" }, "docRef" },
        { "number in a year", "T1", "", kYear2024, { "9", "10" }, "docRef" },
        { "document", "", "DOC1", kNone, { "1", "2", "11", "12" }, "Trnr" },
        { "document wins", "T2", "DOC1", kE1In2023, { "1", "2" }, "Trnr" },
        { "line without account row", "T5", "", kNone, { "13" }, "docRef" },
    };
    for (const Case& c : cases) {
        auto e = engine(c.filter);
        e->Trnr = c.number;
        e->docRef = c.document;
        auto result = e->DSanalyse(6);
        ASSERT_TRUE(result.ok()) << c.name << ": " << result.error().message;
        EXPECT_EQ(sortedTagsOf(*result->table), c.tags) << c.name;
        EXPECT_EQ(result->table->GetHead(13), c.thirteenth) << c.name;
        EXPECT_EQ(typeLetters(*result->table), "CCDCSRRRCSDCCSCCCC");
    }
    // No account row in its own entity and year: listed with an empty account text.
    auto lone = engine();
    lone->Trnr = "T5";
    auto listed = lone->DSanalyse(6);
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed->table->rowcount(), 1);
    EXPECT_EQ(listed->table->GetHead(5), "accDesc");
    EXPECT_EQ(listed->table->GetCell(1, 4), "1100");
    EXPECT_EQ(listed->table->GetCell(1, 5), "");
    // With neither a number nor a document the call succeeds with a table that has no columns at
    // all.
    auto none = engine()->DSanalyse(6);
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none->table->colcount(), 0);
}

TEST_F(LedgerFixture, EmptyDatabaseGivesColumnsWithoutRows)
{
    // Only the lines go; accounts, journals and relations stay, and must not produce rows by
    // themselves. Type 6 is left out because without a key it gives no columns.
    exec("DELETE FROM Transactieregels");
    for (std::int64_t type : { 1, 2, 3, 4, 5 }) {
        auto result = engine()->DSanalyse(type);
        ASSERT_TRUE(result.ok()) << type;
        EXPECT_GT(result->table->colcount(), 0) << type;
        EXPECT_EQ(result->table->rowcount(), 0) << type;
    }
}

} // namespace
} // namespace tallyrin::testing

namespace tallyrin::testing {
namespace {

// The one-pass sums give what grouping the lines in SQL gives, NULL amounts,
// keys and sides included.
TEST_F(LedgerFixture, OnePassSumsMatchTheGroupedQuery)
{
    // These lines have no journal, so type 2 gathers them under "[LEEG]", including the one with a
    // NULL company that the joins of types 1 and 3 drop. 1e15 and 1e-3 meet on account 1000, where
    // neighbouring doubles lie 0.125 apart, so a different way of adding could show up in the
    // text.
    exec("INSERT INTO Transactieregels (companyIdent, fiscalYear, accID, custSupID, amnt, amntTp) VALUES "
         "('E1', '2023', '1000', 'R1', NULL, 'D'), ('E1', '2023', '1100', 'R2', NULL, 'C'), "
         "('E1', '2023', NULL, NULL, 7, 'D'), (NULL, '2023', '1000', 'R1', 7, 'D'), ('E1', '2023', '1000', 'R1', 0.1, "
         "NULL), "
         "('E1', '2023', '1000', 'R1', 0.2, 'D'), ('E1', '2024', '1000', 'R1', 1e15, 'D'), ('E1', '2024', '1000', "
         "'R1', 1e-3, 'C'), "
         "('E1', '2023', '1000', 'R1', -150, 'C'), ('E1', '2023', '1100', 'R2', -25.5, 'D'), ('E1', '2023', '1000', "
         "'R1', 12, 'd')");
    // The only line of this account has a NULL amount. COUNT(t.amnt) is then 0, but the account
    // must still get its row.
    exec("INSERT INTO Grootboek (accID, accDesc, companyIdent, fiscalYear) VALUES ('7000', 'Alleen NULL', 'E1', "
         "'2023')");
    exec("INSERT INTO Transactieregels (companyIdent, fiscalYear, accID, amnt, amntTp) VALUES ('E1', '2023', '7000', "
         "NULL, 'D')");
    // SUM is followed directly by the text from core, so that text has to bring its own
    // parentheses.
    const std::string sums = "COUNT(t.amnt) AS LinesCount, SUM" + core::debitAmountSql("t") + " AS Debet, SUM"
        + core::creditAmountSql("t") + " AS Credit, SUM" + core::signedAmountSql("t") + " AS Saldo ";
    struct Case {
        std::int64_t type = 0;
        std::string grouped;
        std::vector<sqlite::Value> params;
    };
    std::vector<Case> cases {
        { 1,
            "SELECT t.accID, g.accDesc, g.accTp, g.leadReference AS RGScode, " + sums
                + "FROM Transactieregels t JOIN Grootboek g ON t.accID = g.accID AND t.companyIdent = g.companyIdent "
                  "AND t.fiscalYear = g.fiscalYear GROUP BY t.accID" },
        { 3,
            "SELECT t.custSupID, r.custSupName, r.custSupTp, " + sums
                + "FROM Transactieregels t JOIN Relaties r ON t.custSupID = r.custSupID AND t.companyIdent = "
                  "r.companyIdent "
                  "AND t.fiscalYear = r.fiscalYear GROUP BY t.custSupID" },
        { 2,
            "SELECT COALESCE(t.jrnID, '[LEEG]') AS jrnID, COALESCE(d.desc, 'Geen dagboek gekoppeld') AS desc, "
            "COALESCE(d.jrnTp, '') AS jrnTp, "
                + sums
                + ", COALESCE(d.bankAccNr, '') AS bankAccNr "
                  "FROM Transactieregels t LEFT JOIN Dagboek d ON t.jrnID = d.jrnID AND t.companyIdent = "
                  "d.companyIdent "
                  "AND t.fiscalYear = d.fiscalYear GROUP BY COALESCE(t.jrnID, '[LEEG]')" },
    };
    // Spread over periods (a NULL and an empty period among them) and entities.
    exec("INSERT INTO Transactieregels (companyIdent, fiscalYear, accID, periodNumber, amnt, amntTp) VALUES "
         "('E1', '2023', '1000', NULL, 3, 'D'), ('E1', '2023', '1000', '', 4, 'C'), ('E1', '2023', '4000', '', NULL, "
         "'C')");
    const std::string signedSum = core::signedAmountSql("t");
    // Builds the expected query with one summed column per value; params must follow the order of
    // the question marks. A NULL key equals no value, so its line counts in Saldo only. Periods
    // contain "" twice, and both columns compare with the empty text: for account 1000 each gives
    // -4 from the credit line, while the 3 with a NULL period appears in neither.
    auto spread = [&](const std::string& column, const std::vector<std::string>& values, const std::string& prefix) {
        Case c;
        c.grouped = "SELECT t.accID, g.accDesc, g.accTp";
        for (const std::string& v : values) {
            c.grouped += ", SUM(CASE WHEN t." + column + " = ? THEN " + signedSum + " ELSE 0 END) AS "
                + sqlite::quoteIdentifier(prefix + v);
            c.params.emplace_back(v);
        }
        c.grouped += ", SUM" + signedSum
            + " AS Saldo FROM Transactieregels t JOIN Grootboek g ON t.accID = g.accID "
              "AND t.companyIdent = g.companyIdent AND t.fiscalYear = g.fiscalYear GROUP BY t.accID";
        return c;
    };
    auto e = engine();
    auto db = e->connect();
    ASSERT_TRUE(db.ok());
    AnalysisOutput out;
    analysis::QueryInput in { *e, *db, out };
    auto periods = analysis::periodList(in);
    ASSERT_TRUE(periods.ok());
    EXPECT_EQ(std::count(periods->begin(), periods->end(), ""), 2); // NULL and the empty text
    cases.push_back(spread("periodNumber", *periods, "P"));
    cases.back().type = 7;
    cases.push_back(spread("companyIdent", { "", "E1", "E2" }, "")); // NULL company first
    cases.back().type = 11;
    // Cells are compared by position, so this list must give the journals in the same order as the
    // analysis does.
    auto journals = e->readList(*db, "SELECT DISTINCT jrnID FROM Dagboek");
    ASSERT_TRUE(journals.ok());
    cases.push_back(spread("jrnID", *journals, ""));
    cases.back().type = 4;
    for (const Case& c : cases) {
        auto request = engine();
        auto result = request->DSanalyse(c.type);
        ASSERT_TRUE(result.ok()) << result.error().message;
        AnalysisQuery q;
        q.sql = c.grouped;
        q.params = c.params;
        auto expected = e->execute(*db, q);
        if (c.type == 4) { // the journal columns drop their "*"
            EXPECT_GE(result->table->SearchCol("BB"), 3);
        }
        ASSERT_TRUE(expected.ok()) << expected.error().message;
        // Only the text of the cells is compared, not the headings or column types. Sorting
        // removes differences in row order, but amounts must agree to the last printed digit.
        EXPECT_EQ(sortedRowsOf(*result->table), sortedRowsOf(**expected)) << c.type;
    }
}

} // namespace
} // namespace tallyrin::testing
