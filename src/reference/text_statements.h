#pragma once

// Statements of the reference stores whose parameters are all texts, bound in
// order.

#include "platform/result.h"
#include "platform/sqlite.h"
#include "reference/search_terms.h"

#include <initializer_list>
#include <string_view>

namespace tallyrin::reference {

// Runs one statement.
Status runWithTexts(sqlite::Database& db, std::string_view sql, std::initializer_list<std::string_view> values);

// Runs the statements in order, each with the one text `value`, in one
// immediate transaction: all of them or none.
Status runAllWithText(sqlite::Database& db, std::initializer_list<std::string_view> statements, std::string_view value);

// Whether the query returns a row.
Result<bool> returnsRow(sqlite::Database& db, std::string_view sql, std::initializer_list<std::string_view> values);

// Runs `insert` unless `present` returns a row, which is AlreadyStored.
Result<WriteOutcome> insertUnlessPresent(sqlite::Database& db, std::string_view present,
    std::initializer_list<std::string_view> presentValues, std::string_view insert,
    std::initializer_list<std::string_view> insertValues);

} // namespace tallyrin::reference
