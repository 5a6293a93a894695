#pragma once

// A result table's heads, types, row count and cells, hashed: two tables with
// the same sum hold the same cells.

#include <cstdint>

namespace tallyrin {
class Dataset;
}

namespace tallyrin::bench {

struct TableSum {
    std::int64_t cells = 0;
    std::uint64_t hash = 0;
    bool operator==(const TableSum&) const = default;
};

TableSum sumOf(const Dataset& table);

} // namespace tallyrin::bench
