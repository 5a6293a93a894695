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

// On "data.sqlite" in the data folder; neither creates that file. Safe from any
// thread (each call has its own connection).
Status SetADFalgemeen(std::string_view veld, std::string_view info);
// The value, or "" when the key is absent, stored twice, or unreadable.
std::string sGetADFalgemeen(std::string_view veld);

// The same on a given database file.
Status setFact(const std::filesystem::path& database, std::string_view veld, std::string_view info);
std::string getFact(const std::filesystem::path& database, std::string_view veld);

using fact_keys::sourceFileKey;

} // namespace tallyrin::DeclaratiesADF
