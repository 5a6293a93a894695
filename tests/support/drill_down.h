#pragma once

// A drill-down of the analysis engine on a working database, cell by cell.

#include <cstdint>
#include <string>
#include <vector>

namespace tallyrin::testing {

// The rows of drill-down `kind` (5 the ledger card of `accID`, 13 the journal
// list of `jrnID`), each as its cells followed by "|"; empty when it fails.
std::vector<std::string> drillDownRows(
    const std::string& database, std::int64_t kind, const std::string& accID, const std::string& jrnID = {});

} // namespace tallyrin::testing
