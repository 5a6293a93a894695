#pragma once

#include "platform/result.h"

#include <filesystem>
#include <span>
#include <string_view>

namespace tallyrin::database {

// One table of a working database and the statement that creates it.
struct TableSchema {
    std::string_view name;
    std::string_view createSql;
};

// The tables of one family, in the order of creation.
std::span<const TableSchema> financialTables(); // "FIN"
std::span<const TableSchema> payrollTables(); // "SAL"
std::span<const TableSchema> cashRegisterTables(); // "POS"
std::span<const TableSchema> tripTables(); // "RIT"

// The tables of a family code; empty for an unknown code.
std::span<const TableSchema> tablesOfFamily(std::string_view family);

// Algemeen's ADFtype of a database read from a FEC file.
inline constexpr std::string_view kFecSourceType = "FEC";

inline constexpr std::string_view kRiskTable = "RisicoclassificatieTR";
inline constexpr std::string_view kCreateFailedMessage = "Fout met aanmaken database. Fout : ";

// Creates the folder (one level) and the database file when missing, then every
// table of `tables` that the file lacks (names compared ignoring case), in one
// transaction. Existing tables are never altered. With `dropRisk` the risk table
// is dropped first. Any failure, including a CREATE TABLE that fails, rolls the
// transaction back and is returned; nothing is created then.
Status createWorkingDatabase(
    const std::filesystem::path& file, std::span<const TableSchema> tables, bool dropRisk = false);

} // namespace tallyrin::database
