#pragma once

// Mapping groups (table Mappinggroep) and their lines (table Mappings) in the
// settings database, on a connection the caller opened. Values are always
// bound; names and numbers are compared exactly; lists come in byte order.

#include "platform/result.h"
#include "platform/sqlite.h"
#include "reference/search_terms.h"

#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::reference {

// "CasewareWP", compared ignoring letter case.
bool isBuiltInMappingGroup(std::string_view name);

// The number of "."-separated parts of a mapping number; "1" for an empty one.
int mappingLevel(std::string_view number);

struct MappingEntry {
    std::string number; // Mappingnr
    std::string kind; // BP, "B" or "R"
    std::string description; // Omschrijving
    std::string level; // Niveau as stored
};

Result<std::vector<std::string>> listMappingGroups(sqlite::Database& db);
Result<WriteOutcome> addMappingGroup(sqlite::Database& db, std::string_view name);
// Deletes the group's lines and its row in one transaction.
Status deleteMappingGroup(sqlite::Database& db, std::string_view name);

Result<std::vector<MappingEntry>> listMappings(sqlite::Database& db, std::string_view group);
// A line with its level from the number; a number already in the group is refused.
Result<WriteOutcome> addMapping(sqlite::Database& db, std::string_view group, std::string_view number,
    std::string_view kind, std::string_view description);
// Every line of the group with exactly that number.
Status deleteMapping(sqlite::Database& db, std::string_view group, std::string_view number);

} // namespace tallyrin::reference
