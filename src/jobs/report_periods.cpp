#include "jobs/report_periods.h"

#include "platform/sqlite.h"

#include <system_error>

namespace tallyrin::jobs {

namespace {

// With an index on the period, each distinct value is one seek: the next
// period after the one before. A NULL period comes first, as ORDER BY puts it.
constexpr const char* kSeekPeriods
    = "SELECT NULL WHERE EXISTS (SELECT 1 FROM Transactieregels WHERE periodNumber IS NULL) "
      "UNION ALL SELECT v FROM (WITH RECURSIVE p(v) AS (SELECT MIN(periodNumber) FROM Transactieregels "
      "UNION ALL SELECT (SELECT MIN(periodNumber) FROM Transactieregels WHERE periodNumber > p.v) FROM p "
      "WHERE p.v IS NOT NULL) SELECT v FROM p WHERE v IS NOT NULL)";
constexpr const char* kScanPeriods = "SELECT DISTINCT periodNumber FROM Transactieregels ORDER BY periodNumber ASC";

void readPeriods(sqlite::Database& db, const char* sql, std::vector<std::string>& periods)
{
    auto stmt = db.prepare(sql);
    if (!stmt)
        return;
    while (stmt->step())
        periods.push_back(stmt->text(0));
}

} // namespace

std::vector<std::string> openingBalancePeriods(const std::filesystem::path& database)
{
    std::vector<std::string> periods;
    std::error_code ec;
    if (database.empty() || !std::filesystem::exists(database, ec))
        return periods;
    // The index is made once, like the indexes of the drill-downs; a database
    // that cannot take it is read with one scan.
    if (auto db = sqlite::Database::open(database.string(), sqlite::OpenMode::ReadWrite)) {
        if (db->exec("CREATE INDEX IF NOT EXISTS Transactieregels_periodNumber ON Transactieregels (periodNumber)")) {
            readPeriods(*db, kSeekPeriods, periods);
            return periods;
        }
    }
    auto db = sqlite::Database::open(database.string(), sqlite::OpenMode::ReadOnly);
    if (db)
        readPeriods(*db, kScanPeriods, periods);
    return periods;
}

} // namespace tallyrin::jobs
