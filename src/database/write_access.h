#pragma once

// The database area's sources that open a database that the connection may
// write. Every other source above the platform gets its read-write connection
// to the working database from openWorking.

#include "core/working_connection.h"
#include "database/working_schema.h"
#include "platform/result.h"
#include "platform/sqlite.h"

#include <filesystem>
#include <span>

namespace tallyrin {
class ROZazude;
}

namespace tallyrin::database {

class DrilldownIndexBuilder;
class StagedDatabase;

class WriteAccessGrant {
private:
    static sqlite::WriteAccess grant() { return {}; }
    friend Result<sqlite::Database> openWorking(const std::filesystem::path& file, WorkingAccess access);
    friend Status createWorkingDatabase(
        const std::filesystem::path& file, std::span<const TableSchema> tables, bool dropRisk);
    // The index build's own connection beside the others.
    friend class DrilldownIndexBuilder;
    // The summary of an import and the checks on the database it builds.
    friend class tallyrin::ROZazude;
    // Rolling back a journal left beside the target before a swap.
    friend class StagedDatabase;
};

} // namespace tallyrin::database
