#pragma once

// The identifiers the lines of an import use and the master rows it writes,
// per company and fiscal year. When every account, relation and journal a line
// names has its master row, the integrity checks have nothing to repair and
// need not scan the tables again.

#include "import/import_rows.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tallyrin::import {

class ReferenceTally {
public:
    // A row as it is written: `values[slot]` holds the value of every set slot.
    void row(Table table, std::uint64_t mask, const std::string_view* values);
    // True when a line names an identifier that no master row of this import
    // has, or when that cannot be told (a line without company or year).
    bool mayHaveDanglingReferences() const;

private:
    enum Kind { Account, Relation, Journal, KindCount };
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view> {}(text); }
    };
    // The identifiers of one kind, with the one remembered last: lines in a
    // row mostly name the same journal, so most are found without hashing.
    struct IdSet {
        std::unordered_set<std::string, Hash, std::equal_to<>> ids;
        std::string last;
        bool hasLast = false;
    };
    struct Administration {
        std::string company;
        std::string year;
        std::array<IdSet, KindCount> masters;
        std::array<IdSet, KindCount> used;
    };

    Administration* administration(std::string_view company, std::string_view year);
    static void remember(IdSet& set, std::string_view id);

    std::vector<Administration> m_administrations;
    std::size_t m_last = 0;
    bool m_uncertain = false;
};

} // namespace tallyrin::import
