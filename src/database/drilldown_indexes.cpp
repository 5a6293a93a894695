#include "database/drilldown_indexes.h"

namespace tallyrin::database {

void ensureDrilldownIndex(sqlite::Database& db, DrilldownIndex index)
{
    (void)db.exec(index == DrilldownIndex::Account
            ? "CREATE INDEX IF NOT EXISTS Transactieregels_accID ON Transactieregels (accID)"
            : "CREATE INDEX IF NOT EXISTS Transactieregels_jrnID ON Transactieregels (jrnID)");
}

} // namespace tallyrin::database
