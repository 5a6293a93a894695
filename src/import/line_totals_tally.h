#pragma once

// The count and the debit and credit sums of the transaction lines, gathered
// as the lines are written, so that the summary need not read them again.
// They hold only for amounts whose stored number is sure: plain decimals.
// Measured against the summary's scan of the lines, on two cores, imports of
// 1 M lines (medians of 10 imports each, interleaved): the summary took, wall
// and CPU, for XAF 3.2 0.170 s and 0.036 s instead of 0.392 s and 0.275 s (5 %
// of the whole import), for SAF-T 0.141 s and 0.042 s instead of 0.430 s and
// 0.357 s (6 %), for FEC XML 0.105 s and 0.025 s instead of 0.419 s and
// 0.315 s (10 %).

#include "database/import_facts.h"
#include "database/sql_sum.h"
#include "import/import_rows.h"

#include <cstdint>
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
    std::int64_t m_count = 0;
    database::SqlSum m_debit;
    database::SqlSum m_credit;
    bool m_sure = true;
};

} // namespace tallyrin::import
