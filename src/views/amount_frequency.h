#pragma once

// The amounts behind one first digit of a first-digit test, counted from the
// cells of the tested table's input (the drill-down of its "Getal" column).

#include "core/dataset.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace tallyrin::views {

// Every cell of `input`, row by row: the absolute value of the number it
// begins with (none reads as 0), counted when its first significant digit is
// `digit` (values below 0.001 have digit 0), under its key rounded to two
// decimals ("12.50"). Columns "amnt" (text) and "LinesCount" (whole number),
// one row per key: the highest count first, and of equal counts the key first
// met later first.
std::shared_ptr<Dataset> amountFrequency(const Dataset& input, std::int64_t digit);

} // namespace tallyrin::views
