#pragma once

// How a connection uses the working database, and the opener the core's own
// connections to it go through. Every other area opens the working database
// with database::openWorking; the core sits below the database area, which
// installs that opener here before it makes or opens a working database.
// Before then the core opens a file only to read it.

#include "platform/result.h"
#include "platform/sqlite.h"

#include <filesystem>

namespace tallyrin {

enum class WorkingAccess {
    Read, // read-only
    Write, // read-write; holds the drill-down index build off while open
    Index, // read-write beside a running build, to make indexes: waits for its lock instead of stopping it
    Maintenance, // a rewrite: as Write, with a rollback journal and full syncs
    Build, // read-write on a new database an import builds, which no index build reads
};

} // namespace tallyrin

namespace tallyrin::core {

using WorkingOpener = Result<sqlite::Database> (*)(const std::filesystem::path& file, WorkingAccess access);
void setWorkingOpener(WorkingOpener opener);

// An existing working database, opened through the installed opener, for the
// core's dataset cache alone (the core's readers open it read-only).
class WorkingConnection {
private:
    static Result<sqlite::Database> open(const std::filesystem::path& file, WorkingAccess access);
    friend class CachedDatasetFile;
};

} // namespace tallyrin::core
