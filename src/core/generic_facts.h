#pragma once

// Facts of the import in the working database's key/value table Generiek
// (veld, info): filecount, sourcefileNN, linescount, totaldebit, totalcredit,
// werknemers, Multiple, Type, Progversion. Keys are exact, case counts.

#include "platform/result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace tallyrin::fact_keys {

// The key of an input file's path: "sourcefile" + position from 1, at least two digits.
std::string sourceFileKey(std::int64_t position);

} // namespace tallyrin::fact_keys

namespace tallyrin::DeclaratiesADF {

// The value in a given database file, or "" when the key is absent, stored
// twice, or unreadable. Never creates the file; safe from any thread (each call
// has its own connection).
std::string getFact(const std::filesystem::path& database, std::string_view veld);

using fact_keys::sourceFileKey;

} // namespace tallyrin::DeclaratiesADF
