#pragma once

// The Smart Filter window's logic: the tables it offers per family, the table
// behind a caption, the result title of a run, and the reads of the working
// database behind its field lists and its value picker.

#include "platform/result.h"
#include "views/smart_filter_document.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::views {

inline constexpr std::array<std::string_view, 6> kSmartFilterOperators { "gelijk aan", "ongelijk aan", "groter dan",
    "kleiner dan", "bevat", "bevat niet" };
inline constexpr std::array<std::string_view, 5> kPivotOperations { "Som", "Aantal", "Gemiddeld", "Laagste",
    "Hoogste" };
// The value picker lists at most this many values.
inline constexpr std::size_t kPickerValueLimit = 30'000;

// The rows of the table popup for a family (case ignored): the empty row, then
// the family's captions; only the empty row for another family.
std::vector<std::string> smartFilterTableCaptions(std::string_view family);

// The table behind a caption: "Mutaties" Transactieregels, "Subadm. details"
// Subadmregel, "BTW details" BTWdetails (case ignored); any other caption itself.
std::string smartFilterTableName(std::string_view caption);

// The index of the first entry equal to `text`, case ignored; -1 when none.
std::int64_t indexOfText(const std::vector<std::string>& entries, std::string_view text);

// The result title of a run: "Filter op tabel: <caption> " and "[field|operator|{value}] "
// per criterion, or "Draaitabel op tabel: <caption>|column|row|value|operation".
std::string smartFilterTitle(const SmartFilterForm& form);

// The columns of a table of the working database, in the table's order; none
// for a table it does not hold. An error when the file is missing or unreadable.
Result<std::vector<std::string>> tableColumns(const std::filesystem::path& database, std::string_view table);

// The distinct values of a field, ascending as the database orders them, at
// most `limit`; NULL gives the empty text. The table must be one of the working
// database's (case ignored) and the field one of its columns; the names then go
// into the query in the schema's spelling, quoted. An error otherwise, or when
// the database cannot be read.
Result<std::vector<std::string>> distinctFieldValues(const std::filesystem::path& database, std::string_view table,
    std::string_view field, std::size_t limit = kPickerValueLimit);

} // namespace tallyrin::views
