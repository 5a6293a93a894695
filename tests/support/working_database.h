#pragma once

#include <filesystem>
#include <string>

namespace tallyrin::testing {

// A fresh working database at `file` (the full schema, no risk tables dropped)
// with `statements` run on it; a failure fails the current test.
void createWorkingDatabase(const std::filesystem::path& file, const std::string& statements);

// One administration "Bakkerij" of 2023 with journal M, account 1000 and one
// balanced transaction of two lines.
extern const char* const kOneTransaction;

} // namespace tallyrin::testing
