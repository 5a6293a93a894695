#include "jobs/report_periods.h"

#include "platform/sqlite.h"

#include <system_error>

namespace tallyrin::jobs {

std::vector<std::string> openingBalancePeriods(const std::filesystem::path& database)
{
    std::vector<std::string> periods;
    std::error_code ec;
    if (database.empty() || !std::filesystem::exists(database, ec))
        return periods;
    auto db = sqlite::Database::open(database.string(), sqlite::OpenMode::ReadOnly);
    if (!db)
        return periods;
    auto stmt = db->prepare("SELECT DISTINCT periodNumber FROM Transactieregels ORDER BY periodNumber ASC");
    if (!stmt)
        return periods;
    while (stmt->step())
        periods.push_back(stmt->text(0));
    return periods;
}

} // namespace tallyrin::jobs
