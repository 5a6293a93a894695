#pragma once

// Tables built from a shown result table: column sums, search, quick filter,
// range filter, top and bottom N, pivot, cancelling pairs, and the input
// tables of the chart and the first-digit test. Each reads the shown table and
// never changes it. List columns count from 0, Dataset columns from 1.

#include "platform/result.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallyrin {

class Dataset;

namespace views {

// A new table and the title of the window that shows it.
struct DerivedTable {
    std::shared_ptr<Dataset> table;
    std::string title;
};

// The amount of a cell: sign, digits and a point, read up to the first
// character that cannot continue it; 0 for a text that is no number.
double cellAmount(std::string_view text);

// "Som velden": "Veld" and "Som" for every column whose type in `types` (the
// window's column types) is 2 or 5.
DerivedTable sumCols(const Dataset& shown, std::span<const std::int64_t> types);
// "Zoek op <term>": rows with a cell that holds the term, case ignored.
DerivedTable SearchINdataSet(const Dataset& shown, std::string_view term);
// Rows whose trimmed cell in `listColumn` equals the trimmed value, case ignored.
DerivedTable QuickFilterdataSet(const Dataset& shown, std::string_view value, std::int64_t listColumn);
// Rows whose amount in `listColumn` is below ("<"), above (">") or between
// ("tussen", bounds included) the bounds; `negate` inverts the test.
DerivedTable FilterOpBereik(const Dataset& shown, std::int64_t listColumn, std::string_view op, double low, double high,
    bool negate, std::string_view heading);

// One value of the top/bottom list: an amount and its row counted from 0.
using ValueRow = std::pair<double, std::int64_t>;
// -1 when the second value is greater, 1 when the first is, else 0.
int SorteerPairsOpWaarde(const ValueRow& first, const ValueRow& second);
// The rows of the `count` lowest values (when `lowest`), then those of the
// `count` highest (when `highest`), each block in ascending order; equal
// values keep their table order.
DerivedTable ZoekTopBottom(const Dataset& shown, std::int64_t listColumn, std::int64_t count, bool highest, bool lowest,
    std::string_view heading);

// One row per distinct text of `listColumn` (in order of appearance) with the
// sum of every column of type 2 or 5.
DerivedTable MaakDraaitabel(const Dataset& shown, std::int64_t listColumn);

// Pairs of rows whose amounts cancel (|a + b| < 0.01), taken greedily in row
// order: each unmatched row takes the first later unmatched row that cancels
// it. Rows pair only within one group; `groups` is empty (one group) or holds
// a group number per row. True for every row in a pair.
std::vector<bool> cancellingPairs(std::span<const double> amounts, std::span<const std::int32_t> groups);
// The table with a last column "Match" (type 7) that is "true" on the rows of
// cancelling pairs of `listColumn`; with `keyColumn` above 0 (counted from 1)
// rows pair only when their texts there are equal apart from letter case.
DerivedTable ZoekWegvallers(const Dataset& shown, std::int64_t listColumn, std::int64_t keyColumn);

// The chart of amounts per date: the sums per date text, in order of the
// text, as "Date" (type 3) and "Data" (type 2). The amount is "Saldo", or
// "Debet" less "Credit" when the table has no "Saldo".
struct ChartInputOptions {
    std::string dateColumn = "effDate"; // "trDt" or "effDate"
    bool flipSign = false;
    bool cumulative = false;
};
Result<std::shared_ptr<Dataset>> chartInput(const Dataset& shown, const ChartInputOptions& options);
// The amounts of the first-digit test, one "Data" (type 2) row per row: the
// "Saldo" texts as they stand, or "Debet" less "Credit" with two decimals.
Result<std::shared_ptr<Dataset>> firstDigitInput(const Dataset& shown);

// Position from 0 of the first column named `name`, case ignored; -1 for none.
std::int64_t findColumn(const Dataset& table, std::string_view name);

} // namespace views
} // namespace tallyrin
