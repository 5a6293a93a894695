#include "core/working_connection.h"
#include "core/write_access.h"

#include <atomic>

namespace tallyrin::core {

namespace {

std::atomic<WorkingOpener> g_opener { nullptr };

} // namespace

void setWorkingOpener(WorkingOpener opener)
{
    g_opener.store(opener);
}

Result<sqlite::Database> openWorking(const std::filesystem::path& file, WorkingAccess access)
{
    if (WorkingOpener opener = g_opener.load())
        return opener(file, access);
    return sqlite::Database::open(WriteAccessGrant::grant(), file.string(),
        access == WorkingAccess::Read ? sqlite::OpenMode::ReadOnly : sqlite::OpenMode::ReadWrite);
}

} // namespace tallyrin::core
