#pragma once

// A drill-down of the analysis engine on a working database, cell by cell,
// and a build of the drill-down indexes caught under way.

#include "platform/result.h"
#include "platform/sqlite.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tallyrin::database {
class DrilldownIndexBuilder;
}

namespace tallyrin::testing {

// The rows of drill-down `kind` (5 the ledger card of `accID`, 13 the journal
// list of `jrnID`), each as its cells followed by "|"; empty when it fails.
std::vector<std::string> drillDownRows(
    const std::string& database, std::int64_t kind, const std::string& accID, const std::string& jrnID = {});

// Starts `builder` on `database` behind a reader that keeps the build from
// committing, as a long build holds its lock, and returns that reader once the
// build writes (its journal is there, within two minutes). Closing the reader
// lets the build commit.
Result<sqlite::Database> startBuildKeptFromCommitting(
    database::DrilldownIndexBuilder& builder, const std::filesystem::path& database);

} // namespace tallyrin::testing
