#pragma once

// The count and the debit and credit sums of the transaction lines, gathered
// as the lines are written, so that the summary need not read them again.
// They hold only for amounts whose stored number is sure: plain decimals.
// Measured against the summary's scan of the lines: the summary of an import
// of 1 M lines of XAF 3.2 on two cores took 0.170 s instead of 0.392 s wall and
// 0.036 s instead of 0.275 s CPU (medians of 10 imports each, interleaved),
// about 5 % of the whole import.

#include "database/import_facts.h"
#include "import/import_rows.h"

#include <optional>
#include <string_view>

namespace tallyrin::import {

class LineTotalsTally {
public:
    // A row as it is written, in the order of the table.
    void row(const Record& record);
    // Set when a line was written that this tally cannot follow.
    void giveUp() { m_sure = false; }
    // The totals SQL would read from the lines written, or nothing when they
    // are not sure.
    std::optional<database::LineTotals> totals() const;

    // The number a column of REAL affinity stores for `text`, when the text
    // is a plain decimal that every correctly rounding conversion makes the
    // same double of: an optional sign, at most 15 digits, and an optional
    // point with digits after it.
    static std::optional<double> plainDecimal(std::string_view text);

private:
    database::LineTotals m_totals;
    bool m_sure = true;
};

} // namespace tallyrin::import
