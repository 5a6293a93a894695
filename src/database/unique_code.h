#pragma once

// The code maker of the settings database's named rows (saved filters in
// Filters, parked databases in Swap): four leading characters of the name and
// the first free counter.

#include "platform/result.h"
#include "platform/sqlite.h"

#include <functional>
#include <string>
#include <string_view>

namespace tallyrin::database {

// The four leading characters of a code: the name without blanks, "&", ".",
// "'", "-" and "_" (and without "/", "\", ":" and control characters, which
// must not reach a file name), its first four characters (characters, not
// bytes) upper-cased, padded with "0".
std::string uniqueCodeStem(std::string_view name);

// A new code for a name: the stem and the first counter ("01", "02", ..., "99",
// "100", ...) that no row of `table` holds in its column Code and that
// `alsoTaken` (when given) does not refuse.
Result<std::string> sUniekID(sqlite::Database& settings, std::string_view table, std::string_view name,
    const std::function<bool(const std::string& code)>& alsoTaken = {});

} // namespace tallyrin::database
