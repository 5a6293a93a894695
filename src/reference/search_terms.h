#pragma once

// The user's search-term groups (table Zoekgroep) and their terms (table
// Zoektermen) in the settings database. Every function works on a connection
// the caller opened; values are always bound. Lists come in byte order.

#include "platform/result.h"
#include "platform/sqlite.h"

#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::reference {

// "StandaardNL" and "StandaardEN", compared ignoring letter case.
bool isBuiltInSearchGroup(std::string_view name);

struct SearchGroup {
    std::string name;
    bool active = false; // GroepAanUit is "aan", any case
};

// The outcome of a write that refuses a name or text already stored.
enum class WriteOutcome { Written, AlreadyStored };

Result<std::vector<SearchGroup>> listSearchGroups(sqlite::Database& db);
Status setSearchGroupActive(sqlite::Database& db, std::string_view group, bool active);
// A new group, switched on, without terms; the name is compared exactly.
Result<WriteOutcome> addSearchGroup(sqlite::Database& db, std::string_view name);
// Renames the group and moves its terms in one transaction. A new name that
// another group already bears is refused; one that differs from the old name
// only in letter case is taken like any other.
Result<WriteOutcome> renameSearchGroup(sqlite::Database& db, std::string_view oldName, std::string_view newName);
// Deletes the group with its terms in one transaction.
Status deleteSearchGroup(sqlite::Database& db, std::string_view name);

Result<std::vector<std::string>> listSearchTerms(sqlite::Database& db, std::string_view group);
// The term is stored as given; the caller trims it.
Result<WriteOutcome> addSearchTerm(sqlite::Database& db, std::string_view group, std::string_view term);
// Every row of the group with exactly the old text gets the new text, unless
// the new text is already in the group.
Result<WriteOutcome> changeSearchTerm(
    sqlite::Database& db, std::string_view group, std::string_view oldTerm, std::string_view newTerm);
// Every row of the group with exactly that text.
Status deleteSearchTerm(sqlite::Database& db, std::string_view group, std::string_view term);

} // namespace tallyrin::reference
