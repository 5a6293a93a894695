/*
 * Checks the analyses that add up ledger lines against one grouped SQL query each, run on the same
 * database. The tests fill or import a ledger, build the query with a marker where the company and
 * year filter goes, and run both ways. Headings and rows must then agree, row order included,
 * because the rows are compared as lists. The ledgers range from a small one of odd values to one
 * of some 40,000 lines with gaps in its rowids. Two further tests cover the numbering of byte keys
 * and transactions whose lines lie apart.
 */
#include "ledger_fixture.h"

#include "analysis/line_groups.h"
#include "analysis/sql_values.h"

#include "core/amount_rule.h"
#include "support/financial_import.h"

#include <functional>
#include <random>

namespace tallyrin::testing {
namespace {

// A ledger drawn from pools of awkward values: NULL, blank, blob and odd codes
// in every key column, amounts that are NULL, zero, negative zero, text or
// blob, sides other than D and C, periods that are no plain numbers. Some
// transactions have their lines in one run, others spread over the table.
// Descriptions, dates and texts follow from their code, so that a column SQL
// takes from any row of a group has one value per group.
std::string awkwardLedgerSql()
{
    // The seed is fixed, so a failure comes back on the next run of the same build. Adding,
    // dropping or moving a draw changes everything drawn after it.
    std::mt19937 random(20261217);
    // The pool must not be empty: size() - 1 would wrap round to the largest size_t and the index
    // would run past the end.
    const auto pick = [&random](const std::vector<std::string>& pool) {
        return pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(random)];
    };
    // Pool entries are SQL literals, quotes included, and go into the statements as they stand. An
    // entry listed twice is drawn twice as often. x'4331' holds the same bytes as 'C1', but SQLite
    // keeps a blob and a text apart, so the two are different companies.
    const std::vector<std::string> companies { "'C1'", "'C1'", "'C2'", "x'4331'", "NULL" };
    const std::vector<std::string> years { "'2023'", "'2024'", "'2024'", "NULL" };
    const std::vector<std::string> accounts { "'100'", "'101'", "'102'", "'103'", "'104'", "x'313030'", "'999'",
        "NULL" };
    const std::vector<std::string> kinds { "'P'", "'B'", "'B'", "NULL", "'X'", "x'50'" };
    const std::vector<std::string> leads { "'BLimKas1'", "'BLimBan2'", "'WOmz3'", "NULL", "x'424c696d4b6173'" };
    const std::vector<std::string> journals { "'J1'", "'J2'", "'j1'", "''", "x'4a31'", "NULL" };
    // One transaction around all inserts; without it SQLite would commit each statement on its
    // own, which is far slower.
    std::string sql = "BEGIN;";
    // The loops walk the pools with their repeats, so C1 with 2024 comes up four times. OR IGNORE
    // lets a repeated key pass where the table refuses it.
    for (const std::string& company : companies) {
        for (const std::string& year : years) {
            for (const std::string& account : accounts) {
                // About one draw in four adds no account, so some lines can find no account row
                // and must drop out of the inner joins.
                if (random() % 4 != 0)
                    sql += "INSERT OR IGNORE INTO Grootboek (accID, accDesc, accTp, leadReference, companyIdent, "
                           "fiscalYear) VALUES ("
                        + account + ", 'Rekening ' || " + account + ", " + pick(kinds) + ", " + pick(leads) + ", "
                        + company + ", " + year + ");";
            }
            // Journals are left out in the same way, about one draw in three. Overview 2 still has
            // to list the lines of such a journal, while analysis 19 has to drop them.
            for (const std::string& journal : journals) {
                if (random() % 3 != 0)
                    sql += "INSERT OR IGNORE INTO Dagboek (jrnID, desc, companyIdent, fiscalYear) VALUES (" + journal
                        + ", 'Dagboek ' || " + journal + ", " + company + ", " + year + ");";
            }
        }
    }
    // 1e15 next to 0.1 can make a sum of floating-point numbers depend on the order of adding.
    // 0.004 and 0.005 lie just below and at the half cent where rounding to two decimals turns.
    const std::vector<std::string> amounts { "NULL", "0", "-0.0", "'abc'", "'12abc'", "x'3132'", "1e15", "0.1", "0.2",
        "-0.3", "100", "-100", "25.5", "0.004", "0.005", "7" };
    const std::vector<std::string> sides { "'D'", "'C'", "'D'", "'C'", "'d'", "NULL", "'X'", "x'44'" };
    // Cast to an integer, '1', '01' and x'31' all become 1, ' 3' and '3.7' become 3, 'abc' and the
    // blank become 0, and NULL stays NULL. Analysis 12 must merge such periods.
    const std::vector<std::string> periods { "'1'", "'01'", "'2'", "' 3'", "'10'", "'3.7'", "'abc'", "''", "NULL",
        "x'31'" };
    const std::vector<std::string> documents { "'D1'", "'D2'", "NULL", "''" };
    // NULL, blank and the empty blob act differently in the test custSupID <>'' of analysis 17:
    // NULL and blank count 0, but x'' counts 1, since a blob is not equal to any text.
    const std::vector<std::string> relations { "'R1'", "NULL", "''", "x''" };
    const std::vector<std::string> vat { "'V21'", "NULL", "''" };
    // Appends one line to sql. The caller fixes the key of the transaction; account, period,
    // amount, side and the references are drawn anew for each line.
    auto line = [&](const std::string& company, const std::string& year, const std::string& journal, int number) {
        const std::string trnr = number % 7 == 0 ? "NULL" : "'T" + std::to_string(number) + "'";
        // The remainder lies between 0 and 18, so the day runs from 10 to 28: two digits and valid
        // in January. Number 25 gives 25 % 19 = 6 and so 2023-01-16.
        const std::string date = "'2023-01-" + std::to_string(10 + number % 19) + "'";
        const std::string insert
            = "INSERT INTO Transactieregels (companyIdent, fiscalYear, jrnID, Trnr, trDt, Trdesc, accID, "
              "periodNumber, amnt, amntTp, docRef, custSupID, vatID) VALUES ("
            + company + ", " + year + ", " + journal + ", " + trnr + ", " + date + ", 'Boeking "
            + std::to_string(number) + "', " + pick(accounts) + ", " + pick(periods) + ", " + pick(amounts) + ", "
            + pick(sides) + ", " + pick(documents) + ", " + pick(relations) + ", " + pick(vat) + ");";
        // The statement text is built once, so the second line is an exact copy. Such copies are
        // what analysis 19 counts as doubles.
        sql += random() % 8 == 0 ? insert + insert : insert; // some lines twice
    };
    for (int i = 0; i < 900; ++i) {
        const std::string company = pick(companies);
        const std::string year = pick(years);
        const std::string journal = pick(journals);
        // With only 60 numbers for 900 rounds, the same transaction turns up again in later
        // rounds, which spreads its lines over the table.
        const int number = static_cast<int>(random() % 60);
        // Half of the rounds write a run of one to four lines of one transaction, the other half a
        // single line.
        if (random() % 2 == 0) {
            for (int n = static_cast<int>(random() % 4) + 1; n > 0; --n)
                line(company, year, journal, number);
        } else {
            line(company, year, journal, number);
        }
    }
    return sql + "COMMIT";
}

// The analyses as one grouped query each.
std::string groupedQuery(std::int64_t type)
{
    // This text is put straight behind SUM, and in analysis 17 behind a minus sign, so it has to
    // bring its own parentheses.
    const std::string signedAmount = core::signedAmountSql("Transactieregels");
    // A NULL in account, company or year equals nothing, so such a line joins no account. In
    // analyses 12 and 17 the filter follows this ON directly and extends it with AND.
    const std::string accountJoin = " FROM Transactieregels INNER JOIN Grootboek "
                                    "ON (Transactieregels.accID=Grootboek.accID) "
                                    "AND (Transactieregels.companyIdent=Grootboek.companyIdent) "
                                    "AND (Transactieregels.fiscalYear=Grootboek.fiscalYear)";
    switch (type) {
    case 12: {
        // Sums one side for one kind of account. An account whose kind is NULL, X or a blob meets
        // neither P nor B and adds 0 to both sets of columns, though it still counts in Debet,
        // Credit and Saldo.
        auto sideOf = [](std::string side, std::string kind) {
            return "SUM(CASE WHEN Grootboek.accTp='" + kind + "' THEN "
                + (side == "D" ? core::debitAmountSql("Transactieregels") : core::creditAmountSql("Transactieregels"))
                + " ELSE 0 END)";
        };
        auto saldoOf = [&](std::string kind) {
            return "SUM(CASE WHEN Grootboek.accTp='" + kind + "' THEN " + signedAmount + " ELSE 0 END)";
        };
        // No ORDER BY fixes the rows; their order is the one SQLite gives for this GROUP BY, where
        // the account comes before the year, unlike in the column list. COUNT of the amount skips
        // lines whose amount is NULL.
        return "SELECT Transactieregels.companyIdent, Transactieregels.fiscalYear, "
               "CAST(Transactieregels.periodNumber AS INT) AS Period, Transactieregels.accID, Grootboek.accDesc, "
               "Grootboek.accTp, COUNT(Transactieregels.amnt) AS LinesCount, "
               "SUM"
            + core::debitAmountSql("Transactieregels") + " AS Debet, SUM" + core::creditAmountSql("Transactieregels")
            + " AS Credit, SUM" + signedAmount + " AS Saldo, " + sideOf("D", "P") + " AS WVdebet, " + sideOf("C", "P")
            + " AS WVcredit, " + saldoOf("P") + " AS WVsaldo, " + sideOf("D", "B") + " AS BALdebet, " + sideOf("C", "B")
            + " AS BALcredit, " + saldoOf("B") + " AS BALsaldo" + accountJoin + " %FILTER% GROUP BY "
            + "Transactieregels.companyIdent, Transactieregels.accID, Transactieregels.fiscalYear, Period";
    }
    case 17: {
        // The lowest, highest and average amounts are taken with the sign turned: a line with
        // signed amount 100 counts as -100, so its group's MIN and MAX change places.
        const std::string flipped = "-" + signedAmount;
        // Each line is either debit or credit here. A side that is NULL, X or the blob x'44' is
        // not in the list of D and d, so it falls to the ELSE and counts as credit.
        return "SELECT Transactieregels.companyIdent, Transactieregels.accID, Grootboek.accDesc, "
               "COUNT(Transactieregels.amnt) AS LinesCount, "
               "SUM(CASE WHEN Transactieregels.amntTp IN ('D','d') THEN 1 ELSE 0 END) AS DebetCount, "
               "SUM(CASE WHEN Transactieregels.amntTp IN ('D','d') THEN 0 ELSE 1 END) AS CreditCount, MIN("
            + flipped + ") AS MINamt, MAX(" + flipped + ") AS MAXamt, AVG(" + flipped
            + ") AS AVGamt, SUM(CASE WHEN Transactieregels.custSupID <>'' THEN 1 ELSE 0 END) AS custSupIDCount, "
              "SUM(CASE WHEN Transactieregels.vatID <>'' THEN 1 ELSE 0 END) AS vatIDCount"
            + accountJoin + " %FILTER% GROUP BY Transactieregels.companyIdent, Transactieregels.accID";
    }
    case 18:
        // HAVING tests the rounded sum, so a difference of 0.004 becomes 0 and the transaction is
        // left out. A NULL sum is left out too, as NULL <> 0 is not true. WHERE 1 gives the
        // filter's AND a condition to follow.
        return "SELECT companyIdent, fiscalYear, jrnID, trNr, trDt, Trdesc, round(SUM" + signedAmount
            + ",2) AS Saldo FROM Transactieregels WHERE 1 %FILTER% GROUP BY companyIdent, fiscalYear, jrnID, trNr "
              "HAVING Saldo <> 0";
    case 19:
        // GROUP BY takes NULLs as equal, so two lines that both lack a document can be doubles.
        // The join drops lines whose journal is NULL or has no matching row.
        return "SELECT Transactieregels.companyIdent, Transactieregels.fiscalYear, Transactieregels.jrnID, "
               "D.desc AS JrnDesc, Transactieregels.trDt, Transactieregels.amnt, Transactieregels.amntTp, "
               "Transactieregels.docRef, Transactieregels.custSupID, COUNT(*) AS aantal FROM Transactieregels "
               "JOIN Dagboek D ON Transactieregels.jrnID = D.jrnID "
               "AND Transactieregels.companyIdent = D.companyIdent AND Transactieregels.fiscalYear = D.fiscalYear "
               "WHERE 1 %FILTER% GROUP BY Transactieregels.companyIdent, Transactieregels.fiscalYear, "
               "Transactieregels.jrnID, JrnDesc, Transactieregels.trDt, Transactieregels.amnt, "
               "Transactieregels.amntTp, Transactieregels.docRef, Transactieregels.custSupID HAVING COUNT(*) > 1";
    default:
        // An empty text has no marker: find would give npos and replace would throw. A type below
        // 30 added to the caller's loop therefore needs a case here.
        return {};
    }
}

// Cash (30) or bank (31) balances up to each period, as one grouped query.
AnalysisQuery groupedCourse(bool cash, const std::vector<std::string>& periods)
{
    AnalysisQuery q;
    q.sql = "SELECT Transactieregels.accID, Grootboek.accDesc";
    // Each period gives a running balance, not the sum of that period alone: with periods 1 and 2,
    // a line of period 1 counts in both P1 and P2.
    for (const std::string& p : periods) {
        // Both sides are cast, because as text '10' would come before '2'. A line whose period is
        // NULL meets no condition and adds 0.
        q.sql += ", SUM(CASE WHEN CAST(Transactieregels.periodNumber AS INTEGER) <= CAST(? AS INTEGER) THEN "
            + core::signedAmountSql("Transactieregels") + " ELSE 0 END) AS " + sqlite::quoteIdentifier("P" + p);
        // Placeholders are bound by position, so the values go in the order of the columns. The
        // filter stands later in the text, and its values must be added after these.
        q.params.emplace_back(p);
    }
    q.sql += " FROM Transactieregels INNER JOIN Grootboek ON (Transactieregels.accID=Grootboek.accID) "
             "AND (Transactieregels.companyIdent=Grootboek.companyIdent) "
             "AND (Transactieregels.fiscalYear=Grootboek.fiscalYear) AND Grootboek.leadReference GLOB ";
    q.sql += cash ? "'BLimKas*'" : "'BLimBan*'";
    q.sql += " %FILTER% GROUP BY Transactieregels.accID";
    return q;
}

// Runs each grouped analysis on the fixture's database under each filter and
// expects, row for row and in the same order, what its grouped query gives;
// returns how many were compared. With `expectRows` every query must give rows.
using Engines = std::function<std::unique_ptr<ADFanalyse>(EntityYearFilter)>;

// Works with EXPECT, as the ASSERT macros cannot be used in a function that returns a value. An
// early return or a skipped query lowers the count, so callers compare it with six analyses times
// the number of filters.
int expectGroupedAnalysesMatch(const Engines& engine, const std::vector<EntityYearFilter>& filters, bool expectRows)
{
    int compared = 0;
    for (const EntityYearFilter& filter : filters) {
        auto e = engine(filter);
        auto db = e->connect();
        EXPECT_TRUE(db.ok());
        if (!db.ok())
            return compared;
        AnalysisOutput out;
        analysis::QueryInput in { *e, *db, out };
        auto periods = analysis::periodList(in);
        EXPECT_TRUE(periods.ok());
        if (!periods.ok())
            return compared;
        // The distinct periods with and without an index on them.
        for (const char* index : { "CREATE INDEX Periods ON Transactieregels (periodNumber)", "DROP INDEX Periods" }) {
            // The second statement drops the index again. The next filter could not create it
            // otherwise, and the analyses below run without it.
            EXPECT_TRUE(db->exec(index).ok());
            // The lists are compared in order, not as sets. SQLite may give distinct values in
            // another order when it reads them from an index, so the values read from the lines
            // must follow it both ways.
            auto distinct = e->readList(*db, "SELECT DISTINCT periodNumber FROM Transactieregels");
            EXPECT_TRUE(distinct.ok());
            if (distinct.ok()) {
                EXPECT_EQ(analysis::distinctLineValues(in, "periodNumber").value(), *distinct) << index;
            }
        }
        for (std::int64_t type : { 12, 17, 18, 19, 30, 31 }) {
            AnalysisQuery q;
            // Only the balances of 30 and 31 need the list of periods, since they have one column
            // for each; the other four have fixed columns.
            if (type >= 30)
                q = groupedCourse(type == 30, *periods);
            else
                q.sql = groupedQuery(type);
            const SqlFilter where = filter.clause(EntityYearFilter::Clause::And, "Transactieregels");
            // 8 is the length of the marker. The filter names the table Transactieregels, because
            // its columns also occur in the joined tables.
            q.sql.replace(q.sql.find("%FILTER%"), 8, where.sql);
            q.params.insert(q.params.end(), where.values.begin(), where.values.end());
            auto expected = e->execute(*db, q);
            EXPECT_TRUE(expected.ok()) << expected.error().message;
            // The analysis runs on a new engine of its own, so settings made on the engine that
            // ran the expected query cannot reach it.
            auto result = engine(filter)->DSanalyse(type);
            EXPECT_TRUE(result.ok()) << result.error().message;
            if (!expected.ok() || !result.ok())
                continue;
            EXPECT_EQ(result->table->sHead(), (*expected)->sHead()) << type;
            EXPECT_EQ(rowsOf(*result->table), rowsOf(**expected)) << type;
            if (expectRows) {
                // Two empty tables would also be equal; this shows that the ledger really gave the
                // analysis something to group.
                EXPECT_GT((*expected)->rowcount(), 0) << type;
            }
            ++compared;
        }
    }
    return compared;
}

// The grouped analyses read the lines once or twice and give, row for row and
// in the same order, what their grouped query gives; with and without a filter.
TEST_F(LedgerFixture, GroupedAnalysesMatchTheirGroupedQuery)
{
    exec(awkwardLedgerSql());
    // C1 comes from the pools above and E1 does not, so this filter spans both the added lines and
    // others.
    EntityYearFilter companies;
    companies.companies = { "C1", "E1" };
    EntityYearFilter years;
    years.years = { "2024" };
    // The helper stands outside the fixture class, so it gets the fixture's engine method wrapped
    // in a function, which it calls anew for each engine it needs.
    const Engines engines = [this](EntityYearFilter filter) { return engine(std::move(filter)); };
    // Three filters times six analyses makes 18; a lower count means that a query failed or was
    // not reached.
    EXPECT_EQ(expectGroupedAnalysesMatch(engines, { EntityYearFilter {}, companies, years }, true), 18);
}

// Over some 40,000 more lines, of which one in forty repeats the key of
// another: the candidates of the second read come from a smaller table than
// the first read marks, and the groups are still exactly the grouped query's.
TEST_F(LedgerFixture, GroupedAnalysesMatchTheirGroupedQueryOnALargerLedger)
{
    exec(awkwardLedgerSql());
    // The lines added next use journals J1 and J2 of C1 and C2 in 2024. These rows make sure that
    // analysis 19 can join them, whatever the random ledger left out.
    exec("INSERT OR IGNORE INTO Dagboek (jrnID, desc, companyIdent, fiscalYear) VALUES "
         "('J1', 'Dagboek J1', 'C1', '2024'), ('J2', 'Dagboek J2', 'C1', '2024'), "
         "('J1', 'Dagboek J1', 'C2', '2024'), ('J2', 'Dagboek J2', 'C2', '2024')");
    exec("INSERT INTO Transactieregels (companyIdent, fiscalYear, jrnID, Trnr, trDt, accID, amnt, amntTp, docRef, "
         "custSupID) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000), "
         "s(i, k) AS (SELECT i, CASE WHEN i % 40 = 0 THEN i - 20 - i % 3 ELSE i END FROM n) "
         "SELECT CASE k % 3 WHEN 0 THEN 'C1' ELSE 'C2' END, '2024', 'J' || (1 + k % 2), 'T' || i, "
         "'2024-03-' || (10 + k % 19), '10' || (i % 5), (k % 997) * 1.25, CASE k % 4 WHEN 0 THEN 'C' ELSE 'D' END, "
         "'B' || k, CASE WHEN k % 5 = 0 THEN NULL ELSE 'R' || (k % 7) END FROM s");
    const Engines engines = [this](EntityYearFilter filter) { return engine(std::move(filter)); };
    EXPECT_EQ(expectGroupedAnalysesMatch(engines, { EntityYearFilter {} }, true), 6);
    auto doubles = engine()->DSanalyse(19);
    ASSERT_TRUE(doubles.ok()) << doubles.error().message;
    // Of the 40,000 lines, 1000 repeat another, and B with k keeps the pairs apart. The lower
    // bound shows that the doubles were found, while the comparison above settles which ones.
    EXPECT_GT(doubles->table->rowcount(), 900);
    // Lines deleted here and there and at both ends, and lines added with
    // rowids far past the others: the rowids jump, a double's lines among them.
    exec("DELETE FROM Transactieregels WHERE rowid % 53 = 0 OR rowid BETWEEN 20000 AND 20500 OR rowid < 40 "
         "OR rowid > (SELECT MAX(rowid) - 30 FROM Transactieregels)");
    // 5,000,000,000 is more than 32 bits can hold, so a rowid cut to that width would lead to the
    // wrong line. Each copy keeps all the other columns and is thus a double of the line it came
    // from.
    exec("INSERT INTO Transactieregels (rowid, companyIdent, fiscalYear, jrnID, Trnr, trDt, accID, amnt, amntTp, "
         "docRef, custSupID) SELECT rowid + 5000000000, companyIdent, fiscalYear, jrnID, Trnr, trDt, accID, amnt, "
         "amntTp, docRef, custSupID FROM Transactieregels WHERE rowid % 401 = 7");
    EntityYearFilter second;
    second.companies = { "C2" };
    EXPECT_EQ(expectGroupedAnalysesMatch(engines, { EntityYearFilter {}, second }, true), 12);
}

// The same on auditfiles read by the reader: a ledger with negative amounts on
// both sides and the XAF 3.2 and 4.0 samples.
TEST_F(LedgerFixture, GroupedAnalysesMatchTheirGroupedQueryOnImportedFiles)
{
    for (const LedgerFile& file : kReadLedgers) {
        SCOPED_TRACE(file.file);
        FinancialImport import;
        const Status read = readLedger(import, file);
        ASSERT_TRUE(read.ok()) << read.error().message;
        // The comparison below does not ask for rows, as a file need not give some in each
        // analysis. This check keeps a file without lines from passing unnoticed.
        ASSERT_FALSE(import.rows("SELECT 1 FROM Transactieregels LIMIT 1").empty());
        path = import.database();
        const Engines engines = [this](EntityYearFilter filter) { return engine(std::move(filter)); };
        EXPECT_EQ(expectGroupedAnalysesMatch(engines, { EntityYearFilter {} }, false), 6);
    }
}

// The overviews grouped by one key (account, journal, relation) as one
// grouped query each: `columns` the per-value columns of the spread overviews
// (4, 7, 10, 11), `keep` false for the columns SQL takes from any row of a group.
struct Overview {
    std::int64_t type = 0;
    // Still holds the filter marker, and only the values of the spread columns. The test fills the
    // marker and adds the filter's values behind them.
    AnalysisQuery grouped;
    // One flag for each result column, in order of the columns. A column past the end of the list
    // is compared.
    std::vector<bool> keep;
};

// Types 1, 2 and 3 have fixed columns, return early and ignore the list. The others share the code
// after the switch, which adds one sum for each entry of the list.
Overview overviewQuery(std::int64_t type, const std::vector<std::string>& columns)
{
    const std::string signedAmount = core::signedAmountSql("Transactieregels");
    const std::string sums = "COUNT(Transactieregels.amnt) AS LinesCount, SUM"
        + core::debitAmountSql("Transactieregels") + " AS Debet, SUM" + core::creditAmountSql("Transactieregels")
        + " AS Credit, SUM" + signedAmount + " AS Saldo";
    // Joins on the key together with company and year, as the same code may stand in several of
    // them. It ends with the filter marker, so only GROUP BY may follow.
    auto join = [](const char* table, const char* key) {
        return std::string(" FROM Transactieregels INNER JOIN ") + table + " ON (Transactieregels." + key + "=" + table
            + "." + key + ") AND (Transactieregels.companyIdent=" + table
            + ".companyIdent) AND (Transactieregels.fiscalYear=" + table + ".fiscalYear) WHERE 1 %FILTER%";
    };
    Overview o;
    o.type = type;
    AnalysisQuery& q = o.grouped;
    switch (type) {
    case 1:
        q.sql = "SELECT Transactieregels.accID, Grootboek.accDesc, Grootboek.accTp, Grootboek.leadReference AS "
                "RGScode, "
            + sums + join("Grootboek", "accID") + " GROUP BY Transactieregels.accID";
        // The group is the account alone, over all companies and years, and its kind and RGS code
        // were drawn separately for each. The description follows from the account code, so it is
        // the same in each row and can be compared.
        o.keep = { true, true, false, false, true, true, true, true };
        return o;
    case 2:
        // The LEFT JOIN keeps lines without a journal row, and lines whose journal is NULL gather
        // under '[LEEG]'. The grouping repeats the COALESCE expression so that it uses the same
        // key as the first column.
        q.sql = "SELECT COALESCE(Transactieregels.jrnID, '[LEEG]') AS jrnID, COALESCE(Dagboek.desc, 'Geen dagboek "
                "gekoppeld') AS desc, COALESCE(Dagboek.jrnTp, '') AS jrnTp, "
            + sums
            + ", COALESCE(Dagboek.bankAccNr, '') AS bankAccNr FROM Transactieregels LEFT JOIN Dagboek ON "
              "Transactieregels.jrnID = Dagboek.jrnID AND Transactieregels.companyIdent = Dagboek.companyIdent AND "
              "Transactieregels.fiscalYear = Dagboek.fiscalYear WHERE 1 %FILTER% GROUP BY "
              "COALESCE(Transactieregels.jrnID, '[LEEG]')";
        // One journal can have a row in one year and none in another, so even its description may
        // be the real one or the fallback text, depending on the row taken.
        o.keep = { true, false, false, true, true, true, true, false };
        return o;
    case 3:
        q.sql = "SELECT Transactieregels.custSupID, Relaties.custSupName, Relaties.custSupTp, " + sums
            + join("Relaties", "custSupID") + " GROUP BY Transactieregels.custSupID";
        o.keep = { true, true, false, true, true, true, true };
        return o;
    default:
        break;
    }
    const char* spread = type == 4 ? "jrnID" : type == 7 ? "periodNumber" : type == 10 ? "fiscalYear" : "companyIdent";
    q.sql = "SELECT Transactieregels.accID, Grootboek.accDesc, Grootboek.accTp";
    o.keep = { true, true, false };
    for (const std::string& c : columns) {
        std::string name = type == 7 ? "P" + c : c;
        // Only the heading loses its asterisks; the value bound below stays as it is, or it would
        // no longer match the lines.
        if (type == 4)
            std::erase(name, '*');
        // The value is compared without the cast that the running balances use, and each line
        // counts in its own column only. A line whose spread value is NULL is in no column but
        // still in Saldo.
        q.sql += ", SUM(CASE WHEN Transactieregels." + std::string(spread) + " = ? THEN " + signedAmount
            + " ELSE 0 END) AS " + sqlite::quoteIdentifier(name);
        q.params.emplace_back(c);
        o.keep.push_back(true);
    }
    q.sql += ", SUM" + signedAmount + " AS Saldo" + join("Grootboek", "accID") + " GROUP BY Transactieregels.accID";
    o.keep.push_back(true);
    return o;
}

// The rows of `table` with the columns `keep` leaves out emptied.
Rows keptRowsOf(const Dataset& table, const std::vector<bool>& keep)
{
    Rows rows = rowsOf(table);
    for (auto& row : rows) {
        // Cells are emptied and not removed, so the others keep their places and a row of the
        // wrong length still shows as a difference.
        for (std::size_t c = 0; c < row.size() && c < keep.size(); ++c) {
            if (!keep[c])
                row[c].clear();
        }
    }
    return rows;
}

// The overviews summed in one read of the lines give, row for row and in the
// order of their keys, what their grouped query gives: a blob key and a text
// key of the same bytes stay apart, as do a blob and a text spread value.
TEST_F(LedgerFixture, OverviewsMatchTheirGroupedQuery)
{
    exec(awkwardLedgerSql());
    // Takes the relations from the lines themselves but passes over every third rowid, so that
    // some may be left without a row. The name follows from the code and can be compared.
    exec("INSERT OR IGNORE INTO Relaties (custSupID, custSupName, custSupTp, companyIdent, fiscalYear) "
         "SELECT DISTINCT custSupID, 'Relatie ' || custSupID, 'C', companyIdent, fiscalYear FROM Transactieregels "
         "WHERE rowid % 3 <> 0");
    EntityYearFilter companies;
    companies.companies = { "C1", "E1" };
    EntityYearFilter years;
    years.years = { "2024" };
    // Unfiltered, type 7 takes its periods from its own read of the lines, or
    // from an index on the periods where there is one.
    const struct {
        EntityYearFilter filter;
        bool periodIndex;
    } cases[] = { { {}, false }, { companies, false }, { years, false }, { {}, true } };
    for (const auto& [filter, periodIndex] : cases) {
        SCOPED_TRACE(periodIndex ? "period index" : filter.displayText());
        auto e = engine(filter);
        auto db = e->connect();
        ASSERT_TRUE(db.ok());
        // The index is not dropped afterwards, so this case has to stay the last; a later one
        // would run with the index too.
        if (periodIndex) {
            ASSERT_TRUE(db->exec("CREATE INDEX Periods ON Transactieregels (periodNumber)").ok());
        }
        AnalysisOutput out;
        analysis::QueryInput in { *e, *db, out };
        const SqlFilter where = filter.clause(EntityYearFilter::Clause::And, "Transactieregels");
        // Gives the values that the filter leaves, in sorted order, as the columns of overviews 10
        // and 11. It uses EXPECT and an empty list on failure, because it returns a value.
        auto distinct = [&](const char* column) {
            auto values = e->readList(*db,
                std::string("SELECT DISTINCT ") + column + " FROM Transactieregels WHERE 1" + where.sql + " ORDER BY "
                    + column + " ASC",
                std::vector<sqlite::Value>(where.values.begin(), where.values.end()));
            EXPECT_TRUE(values.ok());
            return values.ok() ? *values : std::vector<std::string> {};
        };
        auto periods = analysis::periodList(in);
        ASSERT_TRUE(periods.ok());
        // Taken from the journal table without the filter, so a journal without lines also has a
        // column, filled with zeros.
        auto journals = e->readList(*db, "SELECT DISTINCT jrnID FROM Dagboek");
        ASSERT_TRUE(journals.ok());
        const std::vector<Overview> overviews { overviewQuery(1, {}), overviewQuery(2, {}), overviewQuery(3, {}),
            overviewQuery(4, *journals), overviewQuery(7, *periods), overviewQuery(10, distinct("fiscalYear")),
            overviewQuery(11, distinct("companyIdent")) };
        for (const Overview& o : overviews) {
            SCOPED_TRACE(o.type);
            // A copy, as the list is const. The filter's values go behind those of the spread
            // columns, in the order of the placeholders.
            AnalysisQuery q = o.grouped;
            q.sql.replace(q.sql.find("%FILTER%"), 8, where.sql);
            q.params.insert(q.params.end(), where.values.begin(), where.values.end());
            auto expected = e->execute(*db, q);
            ASSERT_TRUE(expected.ok()) << expected.error().message;
            auto result = engine(filter)->DSanalyse(o.type);
            ASSERT_TRUE(result.ok()) << result.error().message;
            EXPECT_EQ(result->table->sHead(), (*expected)->sHead());
            // Both sides are emptied in the same columns, so the sums and the row order still have
            // to match exactly.
            EXPECT_EQ(keptRowsOf(*result->table, o.keep), keptRowsOf(**expected, o.keep));
            EXPECT_GT((*expected)->rowcount(), 0);
        }
    }
}

// Keys numbered in the order first added, found again by their bytes, across
// the blocks that hold them and with one key longer than a block.
TEST(KeyNumbers, NumbersKeysInTheOrderAdded)
{
    analysis::KeyNumbers numbers;
    std::vector<std::string> keys;
    for (int i = 0; i < 150'000; ++i) {
        // The number behind the letters makes each key unique, and the zero byte shows that keys
        // are taken by length and not cut as C strings. For 38 the key is one m, then 38, then the
        // zero byte.
        std::string key(static_cast<std::size_t>(i % 37), static_cast<char>('a' + i % 26));
        key += std::to_string(i);
        key += '\0';
        keys.push_back(std::move(key));
        // The key of 3 MiB comes in the middle, so that ordinary keys follow it. From there on a
        // key's number is one more than i, which is why the checks below go by position in the
        // list.
        if (i == 70'000)
            keys.push_back(std::string(3 << 20, 'x'));
    }
    keys.push_back("");
    // All keys go in before the first lookup, so the next loop also shows that the early ones
    // survived the growth.
    for (std::size_t i = 0; i < keys.size(); ++i)
        ASSERT_EQ(numbers.add(keys[i]), (std::pair<std::uint32_t, bool>(static_cast<std::uint32_t>(i), true))) << i;
    ASSERT_EQ(numbers.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(numbers.key(static_cast<std::uint32_t>(i)), keys[i]) << i;
        ASSERT_EQ(numbers.find(keys[i]), i) << i;
        ASSERT_EQ(numbers.add(keys[i]), (std::pair<std::uint32_t, bool>(static_cast<std::uint32_t>(i), false))) << i;
    }
    EXPECT_EQ(numbers.find("absent"), analysis::KeyNumbers::kNone);
    // As long as the stored long key but with other bytes, so a match on length alone would be
    // caught.
    EXPECT_EQ(numbers.find(std::string(3 << 20, 'y')), analysis::KeyNumbers::kNone);
    // Neither the repeated adds nor the failed lookups may have added a key.
    EXPECT_EQ(numbers.size(), keys.size());
}

// Lines of one transaction apart from each other are summed together.
TEST_F(LedgerFixture, UnbalancedTransactionsJoinLinesApart)
{
    // Empties the table first, since the result is compared as a whole and must hold these
    // transactions only.
    exec("DELETE FROM Transactieregels");
    // T1 and T2 take turns, so neither has its lines in one run. T1 gives 10 - 10 = 0, T2 gives 5
    // - 4.99 = 0.01, and T3 gives 1 - 0.996 = 0.004, which rounds to 0. Only T2 remains.
    exec("INSERT INTO Transactieregels (companyIdent, fiscalYear, jrnID, Trnr, trDt, amnt, amntTp) VALUES "
         "('E1', '2023', 'MEM', 'T1', '2023-01-01', 10, 'D'), ('E1', '2023', 'MEM', 'T2', '2023-01-02', 5, 'D'), "
         "('E1', '2023', 'MEM', 'T1', '2023-01-01', 10, 'C'), ('E1', '2023', 'MEM', 'T2', '2023-01-02', 4.99, 'C'), "
         "('E1', '2023', 'MEM', 'T3', '2023-01-03', 1, 'D'), ('E1', '2023', 'MEM', 'T3', '2023-01-03', 0.996, 'C')");
    auto result = engine()->DSanalyse(18);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(rowsOf(*result->table), (Rows { { "E1", "2023", "MEM", "T2", "2023-01-02", "", "0.01" } }));
}

} // namespace
} // namespace tallyrin::testing
