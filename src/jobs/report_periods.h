#pragma once

// The periods offered for the opening balance of the report automation.

#include <filesystem>
#include <string>
#include <vector>

namespace tallyrin::jobs {

// The distinct period numbers of the transaction lines of every company and
// year, in ascending text order. The working database is opened read-only;
// when it is missing or cannot be read the list holds the periods read before
// the failure (none when it could not be opened).
std::vector<std::string> openingBalancePeriods(const std::filesystem::path& database);

} // namespace tallyrin::jobs
