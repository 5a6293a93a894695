#include "jobs/report_periods.h"

#include "database/drilldown_indexes.h"
#include "database/maintenance_connection.h"
#include "platform/sqlite.h"

#include <sqlite3.h>

#include <stop_token>
#include <system_error>

namespace tallyrin::jobs {

namespace {

using database::kPeriodIndexName;

// With an index on the period, each distinct value is one seek: the next
// period after the one before. A NULL period comes first, as ORDER BY puts it.
constexpr const char* kSeekPeriods
    = "SELECT NULL WHERE EXISTS (SELECT 1 FROM Transactieregels WHERE periodNumber IS NULL) "
      "UNION ALL SELECT v FROM (WITH RECURSIVE p(v) AS (SELECT MIN(periodNumber) FROM Transactieregels "
      "UNION ALL SELECT (SELECT MIN(periodNumber) FROM Transactieregels WHERE periodNumber > p.v) FROM p "
      "WHERE p.v IS NOT NULL) SELECT v FROM p WHERE v IS NOT NULL)";
constexpr const char* kScanPeriods = "SELECT DISTINCT periodNumber FROM Transactieregels ORDER BY periodNumber ASC";

// Once a stop is asked for, the running statement is interrupted and every
// later one stops at its first progress check (an interrupt that comes between
// statements would be dropped).
class StopCheck {
public:
    StopCheck(sqlite::Database& db, const std::stop_token& stop)
        : m_db(db)
        , m_stop(stop)
        , m_interrupt(stop, Interrupt { &db })
    {
        if (m_stop.stop_possible())
            sqlite3_progress_handler(m_db.handle(), 10'000, &StopCheck::stopped, this);
    }
    ~StopCheck()
    {
        if (m_stop.stop_possible())
            sqlite3_progress_handler(m_db.handle(), 0, nullptr, nullptr);
    }
    StopCheck(const StopCheck&) = delete;
    StopCheck& operator=(const StopCheck&) = delete;

private:
    struct Interrupt {
        sqlite::Database* db;
        void operator()() const { db->interrupt(); }
    };
    static int stopped(void* self) { return static_cast<StopCheck*>(self)->m_stop.stop_requested() ? 1 : 0; }
    sqlite::Database& m_db;
    std::stop_token m_stop;
    std::stop_callback<Interrupt> m_interrupt;
};

void readPeriods(sqlite::Database& db, const char* sql, std::vector<std::string>& periods)
{
    auto stmt = db.prepare(sql);
    if (!stmt)
        return;
    while (stmt->step())
        periods.push_back(stmt->text(0));
}

} // namespace

std::vector<std::string> openingBalancePeriods(const std::filesystem::path& database, std::stop_token stop)
{
    std::vector<std::string> periods;
    std::error_code ec;
    if (database.empty() || !std::filesystem::exists(database, ec))
        return periods;
    // The index is made once, like the indexes of the drill-downs; a database
    // that cannot take it is read with one scan.
    if (auto db = database::openWorking(database, database::Access::Index)) {
        StopCheck check(*db, stop);
        const bool indexed = db->exec(std::string("CREATE INDEX IF NOT EXISTS ") + kPeriodIndexName
                                   + " ON Transactieregels (periodNumber)")
                                 .ok();
        if (indexed)
            readPeriods(*db, kSeekPeriods, periods);
        if (stop.stop_requested())
            return {};
        if (indexed)
            return periods;
    }
    auto db = database::openWorking(database, database::Access::Read);
    if (db) {
        StopCheck check(*db, stop);
        readPeriods(*db, kScanPeriods, periods);
    }
    if (stop.stop_requested())
        periods.clear();
    return periods;
}

bool openingBalancePeriodsAtOnce(const std::filesystem::path& database, std::int64_t fewLines)
{
    std::error_code ec;
    if (database.empty() || !std::filesystem::exists(database, ec))
        return true;
    auto db = database::openWorking(database, database::Access::Read);
    if (!db)
        return true;
    auto indexed = db->scalar("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ? COLLATE NOCASE",
        { std::string(kPeriodIndexName) });
    if (!indexed || indexed->has_value())
        return true;
    // The highest rowid is one seek and no fewer than the lines.
    auto last = db->scalar("SELECT max(rowid) FROM Transactieregels");
    if (!last || !last->has_value())
        return true;
    const auto* lines = std::get_if<std::int64_t>(&**last);
    return lines == nullptr || *lines <= fewLines;
}

} // namespace tallyrin::jobs
