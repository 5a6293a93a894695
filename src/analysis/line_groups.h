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

#include <string>
#include <vector>

namespace tallyrin::analysis {

// SELECT DISTINCT `column` FROM Transactieregels for a text column, each value
// as its text (NULL as the empty text). Without an index on the column the
// lines are read once into a hash set, each value in the order the lines first
// give it, as the distinct query gives them.
Result<std::vector<std::string>> distinctLineValues(QueryInput& in, std::string_view column);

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
// Lines of a journal that agree in entity, year, journal, date, amount,
// side, document and relation with another line.
Result<AnalysisQuery> possibleDoubles(QueryInput& in);

} // namespace tallyrin::analysis
