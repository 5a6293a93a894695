#pragma once

// Repairs master data that a financial import left dangling: a relation,
// journal or ledger account that lines use but their administration (company
// and fiscal year) lacks gets a placeholder row whose name says it is missing.

#include "platform/result.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::sqlite {
class Database;
}

namespace tallyrin::database {

struct IntegrityCheckResult {
    // Placeholders inserted by each check: relations of the lines, relations of
    // the subledger, journals of the lines, journals of the subledger, accounts.
    std::array<std::int64_t, 5> inserted {};
    // The error report's rows: empty when nothing was inserted, otherwise the
    // header ("READ, ADFTYPE : " …) and one block per check that inserted rows.
    std::vector<std::string> reportLines;
};

// The name a placeholder relation gets ("** RELATION NUMBER: <id> MISSING IN
// RELATION TABLE").
std::string missingRelationName(std::string_view id);

// Runs the five checks in one transaction on a financial working database. A
// failing query or insert rolls everything back and is returned.
Result<IntegrityCheckResult> runIntegrityChecks(
    sqlite::Database& db, std::string_view typeCode, std::string_view software);

} // namespace tallyrin::database
