#pragma once

// Brings a working database written by an older version up to the current
// columns, in place. Each step tests for the column it adds; a current file is
// read and never written.

#include "platform/result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace tallyrin::database {

// True when `table` of the database file has `column` (names compared ignoring
// case); false when the file cannot be opened or the table does not exist.
bool bBestaatKOLOM(const std::filesystem::path& file, std::string_view table, std::string_view column);

// What one upgrade changed, for tests and the log.
struct UpgradeReport {
    bool changed = false;
    int tablesCreated = 0;
    int columnsAdded = 0;
    int columnsRenamed = 0;
};

// Upgrades the working database `file` of the family ("FIN" or "SAL"; any
// other family is left alone). Missing tables of the financial schema are
// created, then the guarded steps add their missing columns and fill the key
// columns from the first row of Algemeen; all in one transaction, rolled back
// as a whole on any failure.
Result<UpgradeReport> UPDATEadfDB(const std::filesystem::path& file, std::string_view family);

} // namespace tallyrin::database
