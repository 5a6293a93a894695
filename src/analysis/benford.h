#pragma once

#include "core/dataset.h"
#include "core/entity_year_filter.h"
#include "platform/result.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tallyrin::sqlite {
class Database;
}

namespace tallyrin::analysis {

// Leading-digit counts of one set of amounts. digits[0] collects the input
// cells whose scaled value does not begin with 1 to 9; `total` is the number
// the proportions are taken of.
struct BenfordCounts {
    std::array<std::int64_t, 10> digits {};
    std::int64_t total = 0;
};

// The statistic over the nine digits, or none when there are no amounts.
struct BenfordStatistic {
    bool hasAmounts = false;
    double chi2 = 0;
    double pValue = 0;
    int largestDigit = 0; // the digit with the largest term; the lower one of equals
};

// A test's table and the explanation that goes with it.
struct BenfordTable {
    Dataset table;
    std::string explanation;
};

// The counter an input cell raises: -1 for none (no number, or zero), else
// the first character of its absolute value × 1000 (0 when that is no digit 1-9).
int inputCellDigit(std::string_view cell);

// The five columns "Getal", "Freq. IST", "Freq. SOLL", "% IST", "% SOLL".
void addBenfordHeadings(Dataset& table);
// Appends the nine digit rows of `counts` and returns the statistic. Without
// amounts the "% IST" cells are empty and there is no statistic.
BenfordStatistic addBenfordRows(Dataset& table, const BenfordCounts& counts);
// The explanation of a statistic; `decimalSeparator` is the user's.
std::string benfordExplanation(const BenfordStatistic& statistic, char decimalSeparator);

// The test over the cells of an input table, every cell of every row.
BenfordTable benfordFromInput(const Dataset& input, char decimalSeparator);

// The test over the lines of the working database within the filter; with
// `perJournal` a column "%DB " + journal per journal of the database (also
// journals with no line in the filter, whose cells stay empty).
Result<BenfordTable> benfordFromDatabase(
    sqlite::Database& db, const EntityYearFilter& filter, bool perJournal, char decimalSeparator);

} // namespace tallyrin::analysis
