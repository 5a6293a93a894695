#pragma once

#include "core/settings_store.h"

#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::app {

// A built-in search-term group and its terms, in order.
struct BuiltInSearchGroup {
    std::string_view name;
    std::vector<std::string_view> terms;
};

// "StandaardNL" and "StandaardEN", in that order.
const std::vector<BuiltInSearchGroup>& builtInSearchGroups();
inline constexpr std::string_view kBuiltInSearchGroupVersion = "1";

// Brings the built-in groups, in the settings database of the shared state, into Zoekgroep and Zoektermen: adds a
// missing group switched on, replaces a group's terms once when its stored version differs, and puts back every missing
// built-in term. The on/off switch of an existing group and every other group are left alone. Returns the messages for
// the user, one per group that failed (or one when the database cannot be opened); empty when all went well.
std::vector<std::string> syncSearchTermGroups();

} // namespace tallyrin::app

namespace tallyrin::DECLenFUNCTIES {

// syncSearchTermGroups on the settings database of the shared state.
std::vector<std::string> SyncZoekgroepen();

} // namespace tallyrin::DECLenFUNCTIES
