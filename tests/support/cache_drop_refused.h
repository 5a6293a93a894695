#pragma once

// While alive, every new SQLite connection is refused the dropping of the
// result cache table, as a locked or read-only file would refuse it; all other
// statements run.

#include <sqlite3.h>

#include <cstring>

namespace tallyrin::testing {

class CacheDropRefused {
public:
    CacheDropRefused() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&install)); }
    ~CacheDropRefused() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&install)); }
    CacheDropRefused(const CacheDropRefused&) = delete;
    CacheDropRefused& operator=(const CacheDropRefused&) = delete;

private:
    static int install(sqlite3* db, const char**, const sqlite3_api_routines*)
    {
        sqlite3_set_authorizer(db, &refuse, nullptr);
        return SQLITE_OK;
    }
    static int refuse(void*, int action, const char* table, const char*, const char*, const char*)
    {
        return action == SQLITE_DROP_TABLE && table && std::strcmp(table, "DatasetCacheJSON") == 0 ? SQLITE_DENY
                                                                                                   : SQLITE_OK;
    }
};

} // namespace tallyrin::testing
