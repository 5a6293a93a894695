#pragma once

#include "core/dataset.h"
#include "core/entity_year_filter.h"
#include "platform/result.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tallyrin::sqlite {
class Database;
}

namespace tallyrin::analysis {

// Lines per weekday within the filter, by transaction date and by effective
// date: seven rows "0 Zondag" … "6 Zaterdag" (the first character is
// strftime's "%w"), the counts as the database sums them (empty when no line
// is selected).
// The lines are counted per distinct date text in one pass and the date
// functions read each text once; above `distinctLimit` distinct texts the
// date functions run per line instead (the same counts): texts with a time of day
// can make every line's text its own.
Result<Dataset> weekdayCounts(
    sqlite::Database& db, const EntityYearFilter& filter, std::size_t distinctLimit = 200'000);

// Lines per Dutch public holiday within the filter: for every year from 2000
// to 2039 that a transaction date holds, in order, one row per holiday of the
// calendar with its name, date and the lines whose trDt and whose effDate are
// that date. `cancel` is checked per year.
Result<Dataset> holidayCounts(sqlite::Database& db, const EntityYearFilter& filter,
    const std::atomic<bool>* cancel = nullptr, std::size_t distinctLimit = 200'000);

// The lines within the filter whose amount is at least 1 and, in whole cents,
// a multiple of `unit` × 100 cents; tagged with their rowid. `cancel` is
// checked per row.
Result<Dataset> roundAmountLines(
    sqlite::Database& db, const EntityYearFilter& filter, std::int64_t unit, const std::atomic<bool>* cancel = nullptr);

} // namespace tallyrin::analysis
