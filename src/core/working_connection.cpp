/*
 * Keeps one process-wide opener and sends the core's working-database connections through it.
 * Until one is installed, Read falls back to a plain read-only open and every other access mode
 * returns an error.
 */
#include "core/working_connection.h"

#include <atomic>

namespace tallyrin::core {

namespace {

std::atomic<WorkingOpener> g_opener { nullptr };

} // namespace

void setWorkingOpener(WorkingOpener opener)
{
    g_opener.store(opener);
}

Result<sqlite::Database> WorkingConnection::open(const std::filesystem::path& file, WorkingAccess access)
{
    // Loaded once, so the test and the call use the same pointer.
    if (WorkingOpener opener = g_opener.load())
        return opener(file, access);
    if (access == WorkingAccess::Read)
        return sqlite::Database::openReadOnly(file.string());
    return Error::make(ErrorKind::Database,
        "De werkdatabase kan niet worden beschreven: er is nog geen verbinding met de database-opener.", file.string());
}

} // namespace tallyrin::core
