#pragma once

// The query builders behind ADFanalyse::DSanalyse, one function per group of
// type codes. Each composes the query text, its bound values, the column-type
// letters and the switches; the engine runs it.

#include "analysis/analysis_engine.h"

#include <cstdint>
#include <string_view>

namespace tallyrin::analysis {

struct QueryInput {
    ADFanalyse& engine;
    sqlite::Database& db;
    AnalysisOutput& out; // for what a type leaves beside its table
};

// Pieces shared by the builders.
inline constexpr std::string_view kDebet
    = "SUM(CASE WHEN Transactieregels.amntTp='D' THEN Transactieregels.amnt ELSE 0 END)";
inline constexpr std::string_view kCredit
    = "SUM(CASE WHEN Transactieregels.amntTp='C' THEN Transactieregels.amnt ELSE 0 END)";
// Debit positive, any other side negative.
inline constexpr std::string_view kSigned
    = "(CASE WHEN Transactieregels.amntTp='D' THEN Transactieregels.amnt ELSE Transactieregels.amnt * -1 END)";

// Types 1 to 6: trial balance, journals, relations, accounts versus journals,
// ledger card, one entry.
Result<AnalysisQuery> ledgerOverviewQuery(std::int64_t type, QueryInput& in);

} // namespace tallyrin::analysis
