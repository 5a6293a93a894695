#pragma once

// The entity and year filter's window logic: the filter that the ticks of the
// two option lists give, and the rename of an entity's identifier or name in
// the working database.

#include "core/entity_year_filter.h"
#include "platform/result.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace tallyrin::views {

// Per list: every row ticked (an empty list included) filters nothing; some
// rows ticked give those values in list order; no row ticked in a list that
// has rows lets no row pass.
EntityYearFilter filterFromOptions(const std::vector<FilterOption>& entities, const std::vector<FilterOption>& years);

// Sets companyName of every Algemeen row of the entity, in one transaction.
Status renameEntityName(const std::filesystem::path& database, std::string_view companyIdent, std::string_view name);

// Renames the entity's identifier in every table that has companyIdent
// (Algemeen included), in one transaction. Refused before any change when
// another entity already has the new identifier (naming Algemeen) or a
// unique key would then hold the same values twice (naming that table).
Status renameEntityIdent(const std::filesystem::path& database, std::string_view from, std::string_view to);

} // namespace tallyrin::views
