#pragma once

// The identifiers the lines of an import use and the master rows it writes,
// per company and fiscal year. When every account, relation and journal a line
// names has its master row, the integrity checks have nothing to repair and
// need not scan the tables again.

#include "import/import_rows.h"
#include "import/per_administration.h"
#include "import/text_set.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::import {

class ReferenceTally {
public:
    // A row as it is written.
    void row(const Record& record);
    // True when a line names an identifier that no master row of this import
    // has, or when that cannot be told (a line without company or year).
    bool mayHaveDanglingReferences() const;

private:
    enum Kind { Account, Relation, Journal, KindCount };
    struct Administration {
        std::array<TextSet, KindCount> masters;
        std::array<TextSet, KindCount> used;
    };

    PerAdministration<Administration> m_administrations;
    bool m_uncertain = false;
};

} // namespace tallyrin::import
