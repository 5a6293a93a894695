#pragma once

// An empty table made with the layout of another, and the rename of one value
// in a column across every table that has it.

#include "platform/result.h"
#include "platform/sqlite.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace tallyrin::database {

// On the caller's connection (and inside its transaction, if one is open):
// drops `newTable` when it exists and creates it empty with the columns of
// `templateTable` in their order (TEXT, REAL or no declared type) and, for
// Adressen, Relaties, Grootboek and Dagboek, their unique key.
Status BUILDnewTABLE(sqlite::Database& db, std::string_view newTable, std::string_view templateTable);

// The create statement BUILDnewTABLE runs, or an error when the template has no columns.
Result<std::string> rebuildStatement(sqlite::Database& db, std::string_view newTable, std::string_view templateTable);

// Sets `column` to `newValue` in every row of every table of `file` that has the
// column and holds exactly `oldValue` there, in one transaction. Refused before
// any change when a unique key of a table would then hold the same values twice
// (the error names the table and the key). The result cache is dropped in the
// same transaction.
Status UPDATEinALLtables(
    const std::filesystem::path& file, std::string_view column, std::string_view oldValue, std::string_view newValue);

} // namespace tallyrin::database
