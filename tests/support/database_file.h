#pragma once

#include <string>
#include <vector>

namespace tallyrin::testing {

// Creates (or opens) a plain SQLite file and runs the statements on it in
// order; a failing statement fails the current test.
void createDatabaseFile(const std::string& file, const std::vector<std::string>& statements);

} // namespace tallyrin::testing
