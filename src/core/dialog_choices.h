#pragma once

// The rows that the database-backed choice dialogs list: the periods of the
// opening-balance period dialog and the kinds of the subledger kind dialog.
// Both read the working database on their own read-only connection. A missing
// database, a missing table or a failing read ends the list quietly, keeping
// the rows read before it; the dialogs open all the same.

#include "core/entity_year_filter.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tallyrin {

// Every distinct Transactieregels.periodNumber as stored, in SQLite's text order
// (NULL first, as the empty text).
std::vector<std::string> openingBalancePeriods(const std::filesystem::path& database);

// One distinct pair of sbType and sbDesc of Subadministratie.
struct SubledgerKind {
    std::string code; // sbType as text
    std::string text; // the row's text: the code, " | " and "Debiteuren", "Leveranciers" or nothing
};

// The subledger kinds within the entity and year filter, in the order the query
// returns them.
std::vector<SubledgerKind> subledgerKinds(const std::filesystem::path& database, const EntityYearFilter& filter);

// The label of a kind code: "Debiteuren" for CU, "Leveranciers" for SU (case
// ignored), otherwise empty.
std::string subledgerLabel(const std::string& code);

} // namespace tallyrin
