#pragma once

// The row limit of split spreadsheet and CSV exports as the user types it.

#include <cstdint>
#include <string_view>

namespace tallyrin::app {

inline constexpr std::int64_t kMinimumRowLimit = 100000;
inline constexpr std::int64_t kMaximumRowLimit = 1048570;

// The whole number of an answer: every "." removed (thousands separators),
// then the leading number with its fraction dropped ("250.000,7" gives
// 250000); 0 when the answer starts with no number.
std::int64_t parseRowLimit(std::string_view answer);

inline bool rowLimitAccepted(std::int64_t rows)
{
    return rows >= kMinimumRowLimit && rows <= kMaximumRowLimit;
}

} // namespace tallyrin::app
