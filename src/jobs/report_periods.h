#pragma once

// The periods offered for the opening balance of the report automation.

#include <filesystem>
#include <string>
#include <vector>

namespace tallyrin::jobs {

// The distinct period numbers of the transaction lines of every company and
// year, in ascending text order (a NULL period as the empty text, first).
// The lines get an index on the period when they lack one, so that each
// period is found by one seek; a database that cannot take the index is read
// with one scan. When the database is missing or cannot be read the list holds
// the periods read before the failure (none when it could not be opened).
std::vector<std::string> openingBalancePeriods(const std::filesystem::path& database);

} // namespace tallyrin::jobs
