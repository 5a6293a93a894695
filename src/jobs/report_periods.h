#pragma once

// The periods offered for the opening balance of the report automation.

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

namespace tallyrin::jobs {

// The distinct period numbers of the transaction lines of every company and
// year, in ascending text order (a NULL period as the empty text, first).
// The lines get an index on the period when they lack one, so that each
// period is found by one seek; a database that cannot take the index is read
// with one scan. When the database is missing or cannot be read the list holds
// the periods read before the failure (none when it could not be opened).
// A stop asked for through `stop` ends the index or the scan early; the list
// is then empty and the database keeps no index.
std::vector<std::string> openingBalancePeriods(const std::filesystem::path& database, std::stop_token stop = {});

// Up to this many lines the index is made while the caller waits.
inline constexpr std::int64_t kPeriodLinesIndexedAtOnce = 100'000;

// Whether openingBalancePeriods answers at once: the lines have the index on
// the period, are no more than `fewLines` (counted by their highest rowid), or
// cannot be read, which it answers at once too. Reads only the schema and the
// last rowid.
bool openingBalancePeriodsAtOnce(
    const std::filesystem::path& database, std::int64_t fewLines = kPeriodLinesIndexedAtOnce);

} // namespace tallyrin::jobs
