#pragma once

// Grouped ledger analyses made from one or two reads of the lines in rowid
// order, grouped in hash tables instead of SQL's sort of every line. The
// groups go into a temp table with the rowid of a line of each group; the
// returned query joins that line (and its master row) back and orders the
// groups as GROUP BY would. Keys compare as SQL compares them (type and bytes,
// REAL zero signless); sums follow SQL's SUM and AVG (sql_sum.h); a column that
// SQL takes from "any row" of a group comes from its first line in rowid
// order. A line whose amount is neither REAL nor NULL has its signed amount
// worked out by SQLite itself.

#include "analysis/ledger_queries.h"

#include <functional>
#include <string>
#include <vector>

namespace tallyrin::analysis {

// SELECT DISTINCT `column` FROM Transactieregels for a text column, each value
// as its text (NULL as the empty text). Without an index on the column the
// lines are read once into a hash set, each value in the order the lines first
// give it, as the distinct query gives them.
Result<std::vector<std::string>> distinctLineValues(QueryInput& in, std::string_view column);

// Whether SELECT DISTINCT `column` FROM Transactieregels reads an index.
Result<bool> distinctReadsIndex(QueryInput& in, std::string_view column);

// A value of a line column as met: its SQLite type, its text (empty for
// NULL) and, for a number, the number.
struct LineValue {
    int type = 0;
    std::string text;
    double number = 0;
};
// The texts of `met`, each kind (NULL, blob, other) and text once, in the
// order met: what distinctLineValues gives for lines that gave `met`.
std::vector<std::string> distinctTexts(const std::vector<LineValue>& met);
// The texts of `met` in SQL's ascending order (NULL, numbers, texts, blobs).
std::vector<std::string> ascendingTexts(std::vector<LineValue> met);

// The sums of the overviews grouped by one key of the lines.
struct KeySumsOf {
    std::string_view keyColumn; // in Transactieregels and the master table
    // Inner join on key, entity and year; empty: every line counts, a NULL key
    // under `nullKey`.
    std::string_view masterTable;
    std::string_view nullKey;
    // Empty: no spread. Else each account's signed sum per value of this
    // column, for the values `columns` chooses from the distinct values the
    // filtered lines gave (in the order met).
    std::string_view spreadColumn;
    std::function<Result<std::vector<std::string>>(const std::vector<LineValue>& met)> columns;
};
// One read of the filtered lines into temp.KeySums (line, master, n, debet,
// credit, saldo, c1, c2, ...), one row per key: the rowid of its first line and
// of that line's master row, COUNT(amnt), the Debet, Credit and signed sums
// (n, debet and credit only without a spread), and per chosen spread value
// what SUM(CASE WHEN spread = value THEN signed ELSE 0 END) gives. Returns the
// chosen values.
Result<std::vector<std::string>> buildKeySums(QueryInput& in, const KeySumsOf& what);
// accID, accDesc, accTp, one signed-sum column per value `columns` chooses
// for `column` (headed by `heading` of the value), Saldo: the sums of one read
// of the lines, per account.
Result<AnalysisQuery> spreadBalance(QueryInput& in, std::string_view column,
    const std::function<Result<std::vector<std::string>>(const std::vector<LineValue>& met)>& columns,
    const std::function<std::string(std::string)>& heading);

// Per entity, account, year and period: counts and sums, split into profit
// and loss and balance accounts.
Result<AnalysisQuery> periodTrialBalance(QueryInput& in);
// Per cash (`cash`) or bank account: the balance up to and including each of
// `periods` (compared as whole numbers).
Result<AnalysisQuery> cashOrBankCourse(QueryInput& in, bool cash, const std::vector<std::string>& periods);
// Per entity and account: line counts and the least, greatest and average
// amount, debit negative.
Result<AnalysisQuery> accountStatistics(QueryInput& in);
// The transactions (entity, year, journal, number) whose signed amounts do
// not add up to zero at two decimals; `grouped` (the same as one grouped
// query) where the lines of many transactions lie apart or a whole sum
// overflows.
Result<AnalysisQuery> unbalancedTransactions(QueryInput& in, const AnalysisQuery& grouped);
// One read of the filtered lines into temp.MovementGroups (line, saldo), one
// row per account key (accID, companyIdent, fiscalYear, as GROUP BY groups
// them): the rowid of its first line and what SUM of the signed
// COALESCE(amnt, 0) gives. False when a whole sum overflows: the grouped query
// is then the one to run.
Result<bool> buildMovementSums(QueryInput& in);
// Lines of a journal that agree in entity, year, journal, date, amount,
// side, document and relation with another line.
Result<AnalysisQuery> possibleDoubles(QueryInput& in);

} // namespace tallyrin::analysis
