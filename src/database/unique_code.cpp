/*
 * Makes short codes from names: a four-character stem plus a counter, tried against a table's Code
 * column and an optional caller check until one is free. The code is found, not reserved, so two
 * calls without a store between them can return the same one.
 */
#include "database/unique_code.h"

#include "core/string_helpers.h"

#include <cstdio>

namespace tallyrin::database {

std::string uniqueCodeStem(std::string_view name)
{
    std::string kept;
    kept.reserve(name.size());
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        const bool removed = c == ' ' || c == '&' || c == '.' || c == '\'' || c == '-' || c == '_' || c == '/'
            || c == '\\' || c == ':' || byte < 0x20 || byte == 0x7f;
        if (!removed)
            kept.push_back(c);
    }
    const std::string_view first = firstCharacters(kept, 4);
    std::string stem = toUpperUtf8(first);
    // "A.B" keeps "AB" and becomes "AB00"; a name with nothing left gives "0000".
    if (const std::size_t characters = characterCount(first); characters < 4)
        stem += tallyrin::Repeat("0", static_cast<std::int64_t>(4 - characters));
    return stem;
}

Result<std::string> sUniekID(sqlite::Database& settings, std::string_view table, std::string_view name,
    const std::function<bool(const std::string& code)>& alsoTaken)
{
    const std::string stem = uniqueCodeStem(name);
    auto count = settings.prepare("SELECT COUNT(*) FROM " + sqlite::quoteIdentifier(table) + " WHERE Code = ?");
    if (!count)
        return count.error();
    for (long n = 1;; ++n) {
        char digits[24];
        std::snprintf(digits, sizeof digits, "%02ld", n);
        std::string candidate = stem + digits;
        // The one prepared statement serves all candidates, and SQLite accepts a new binding only
        // after a reset.
        count->reset();
        count->bind(1, candidate);
        if (!count->step())
            return count->error();
        if (count->int64(0) == 0 && !(alsoTaken && alsoTaken(candidate)))
            return candidate;
    }
}

} // namespace tallyrin::database
