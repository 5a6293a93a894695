#pragma once

// The analyses sum as SQLite's SUM and AVG do.

#include "database/sql_sum.h"

namespace tallyrin::analysis {

using database::SqlSum;

} // namespace tallyrin::analysis
