#pragma once

#include "platform/result.h"
#include "platform/sqlite.h"

#include <string>
#include <string_view>

namespace tallyrin::testing {

// A connection that may write, for the fixtures of the tests, benchmarks and
// tools. The program's own sources cannot open one: they read, or get their
// read-write connection to the working database from database::openWorking.
Result<sqlite::Database> openWritable(
    const std::string& path, sqlite::OpenMode mode = sqlite::OpenMode::ReadWriteCreate, std::string_view key = {});

} // namespace tallyrin::testing
