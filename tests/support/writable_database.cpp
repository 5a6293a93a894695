/*
 * Opens a SQLite connection for test code, passing the write access value that Database::open
 * takes as its first argument.
 */
#include "writable_database.h"

namespace tallyrin::testing {

class WriteAccessGrant {
public:
    static sqlite::WriteAccess grant() { return {}; }
};

Result<sqlite::Database> openWritable(const std::string& path, sqlite::OpenMode mode, std::string_view key)
{
    return sqlite::Database::open(WriteAccessGrant::grant(), path, mode, key);
}

} // namespace tallyrin::testing
