#pragma once

// The indexes on the transaction lines that drill-downs and the editors use,
// made on first use. The names are the ones the analysis engine makes.

#include "platform/sqlite.h"

namespace tallyrin::database {

enum class DrilldownIndex { Account, Journal };

// Makes the index when it is missing. Without it every query still answers,
// only slower, so a failure is not reported.
void ensureDrilldownIndex(sqlite::Database& db, DrilldownIndex index);

} // namespace tallyrin::database
