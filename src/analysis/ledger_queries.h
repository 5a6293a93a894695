#pragma once

// The query builders behind ADFanalyse::DSanalyse, one function per group of
// type codes. Each composes the query text, its bound values, the column-type
// letters and the switches; the engine runs it.

#include "analysis/analysis_engine.h"
#include "core/amount_rule.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::analysis {

struct QueryInput {
    ADFanalyse& engine;
    sqlite::Database& db;
    AnalysisOutput& out; // for what a type leaves beside its table
};

// Pieces shared by the builders.
// Debit positive, any other side negative.
inline const std::string kSigned = core::signedAmountSql("Transactieregels");

// Types 1 to 6: trial balance, journals, relations, accounts versus journals,
// ledger card, one entry.
Result<AnalysisQuery> ledgerOverviewQuery(std::int64_t type, QueryInput& in);
// Types 7, 10, 11, 12, 30, 31: balances by period, year and entity.
Result<AnalysisQuery> balanceQuery(std::int64_t type, QueryInput& in);
// Types 8, 9, 13, 20, 25: line lists and amount frequency.
Result<AnalysisQuery> lineListQuery(std::int64_t type, QueryInput& in);
// Types 14 to 19 and 50 to 52: relation, bank, statistics, control and subledger views.
Result<AnalysisQuery> controlViewQuery(std::int64_t type, QueryInput& in);
// Types 60, 61, 70 to 73: trial-balance reconciliation and risk views.
Result<AnalysisQuery> reconciliationQuery(std::int64_t type, QueryInput& in);

// A failed query of an analysis on `db`, as a database error: `what`, then
// the cause's message; the query is kept for the report.
Error queryError(const Error& cause, const sqlite::Database& db, std::string_view sql,
    std::string_view what = "Analysequery mislukt");

// The line's Debet, Credit and Saldo as three columns of one line.
std::string lineAmountColumns();
// The period numbers of all lines, in the order of their numbers ("1", "2",
// "10"; "01" beside "1"), case ignored, equal keys in reading order.
Result<std::vector<std::string>> periodList(QueryInput& in);

} // namespace tallyrin::analysis
