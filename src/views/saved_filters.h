#pragma once

// The saved Smart Filters in table Filters (Code, Naam, JSON, Datum) of the
// settings database. The caller opens the connection; the document text is
// stored and returned unchanged.

#include "platform/result.h"
#include "platform/sqlite.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::views {

struct SavedFilterRow {
    std::string code;
    std::string naam;
    std::string datum;
};

// Every row in the order stored.
Result<std::vector<SavedFilterRow>> listSavedFilters(sqlite::Database& settings);

// Adds a row under a new code (sUniekID of the name) and returns the code.
Result<std::string> storeSavedFilter(
    sqlite::Database& settings, std::string_view naam, std::string_view document, std::string_view datum);

// The document of a code; nothing when no row has it.
Result<std::optional<std::string>> savedFilterDocumentOf(sqlite::Database& settings, std::string_view code);

// Removes every row of a code.
Status deleteSavedFilter(sqlite::Database& settings, std::string_view code);

} // namespace tallyrin::views
