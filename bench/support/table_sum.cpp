/*
 * Folds a table's heads, types, row count and cells, in that order, into one 64-bit FNV-1a hash,
 * so results compare without being kept.
 */
#include "support/table_sum.h"

#include "core/dataset.h"

#include <string>
#include <string_view>

namespace tallyrin::bench {

TableSum sumOf(const Dataset& table)
{
    // FNV-1a over each text and its length.
    std::uint64_t hash = 14695981039346656037ull;
    const auto mix = [&hash](std::string_view text) {
        for (const char c : text)
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        // The length closes each text, so "ab","c" and "a","bc" hash apart; adding 0x100 keeps it
        // above every byte value.
        hash = (hash ^ (text.size() + 0x100)) * 1099511628211ull;
    };
    for (std::int64_t c = 1; c <= table.colcount(); ++c) {
        mix(table.GetHead(c));
        mix(std::to_string(table.GetType(c)));
    }
    mix(std::to_string(table.rowcount()));
    for (std::int64_t r = 1; r <= table.rowcount(); ++r) {
        for (std::int64_t c = 1; c <= table.colcount(); ++c)
            mix(table.cellView(r, c));
    }
    return { table.rowcount() * table.colcount(), hash };
}

} // namespace tallyrin::bench
