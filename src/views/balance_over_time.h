#pragma once

// The balance of one ledger account over time: the net movement per date of
// its lines in the entity and year filter, as the two-column series ("Date",
// "Data") of the chart window.

#include "core/dataset.h"
#include "core/entity_year_filter.h"
#include "platform/result.h"
#include "platform/sqlite.h"

#include <filesystem>
#include <memory>
#include <string>

namespace tallyrin::views {

struct BalanceChartChoice {
    std::string dateColumn = "effDate"; // "trDt" or "effDate"
    bool flipSign = false; // every value times -1
    bool cumulative = true; // running total up to each date; else the date's own movement
};

// Opens the working database read-only; the error names the file.
Result<sqlite::Database> openChartDatabase(const std::filesystem::path& file);

// One row per distinct date of the account's lines, ascending: the date and
// the sum of debit minus credit (a side other than "D" or "d" counts as credit) in
// plain decimal text with two decimals; with a single date, a second row on
// 31 December of its year with the same value. An error when the date column
// is neither "trDt" nor "effDate", the query fails or a date is no
// "yyyy-mm-dd" date (lines without that date).
Result<std::shared_ptr<Dataset>> balanceOverTime(
    sqlite::Database& db, const std::string& account, const EntityYearFilter& filter, const BalanceChartChoice& choice);

} // namespace tallyrin::views
