#pragma once

// The connection and schema helpers the maintenance routines share. Every
// routine that rewrites the working database opens one connection with a
// rollback journal and full syncs, does its work in one transaction and checks
// every statement.

#include "core/working_connection.h"
#include "platform/result.h"
#include "platform/sqlite.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin {
class JobContext;
}

namespace tallyrin::database {

// Called with every connection that holds the index build off and every one
// openReadOnly opens, before its first statement; tests use it to install
// progress handlers. Empty by default.
using MaintenanceConnectionHook = std::function<void(sqlite::Database&)>;
void setMaintenanceConnectionHook(MaintenanceConnectionHook hook);

using Access = WorkingAccess;

// Every connection to an existing working database. A missing file is an
// error; nothing is created. Write and Maintenance stop a running drill-down
// index build before the open and hold it off until the connection closes;
// Maintenance also sets a rollback journal (never OFF or MEMORY) and
// synchronous=FULL for a rewrite. Read opens read-only; Index and Build open
// read-write without holding anything: the analyses and the period list make
// indexes of the lines and wait for the build's lock (or its index) rather
// than stop it, and an import builds a new database that no build reads;
// Build gathers the page writes that follow one another into one.
Result<sqlite::Database> openWorking(const std::filesystem::path& file, Access access);
// Opens an existing database read-only (reference data, checks).
Result<sqlite::Database> openReadOnly(const std::filesystem::path& file);

// The tables of a database and their columns, read once. Names compare
// ignoring ASCII case, as SQLite compares them.
class SchemaSnapshot {
public:
    static Result<SchemaSnapshot> read(sqlite::Database& db);

    bool hasTable(std::string_view table) const;
    bool hasColumn(std::string_view table, std::string_view column) const;
    // The table's name as stored, or empty.
    std::string tableName(std::string_view table) const;
    // The column's name as stored, or empty.
    std::string columnName(std::string_view table, std::string_view column) const;
    // Table names in the order the database lists them.
    const std::vector<std::string>& tables() const { return m_order; }
    const std::vector<std::string>& columns(std::string_view table) const;

    // Keep the snapshot in step with a change just made.
    void addTable(std::string_view table, std::vector<std::string> columns);
    void addColumn(std::string_view table, std::string_view column);
    void renameColumn(std::string_view table, std::string_view from, std::string_view to);

private:
    static std::string key(std::string_view name);
    std::vector<std::string> m_order;
    std::map<std::string, std::pair<std::string, std::vector<std::string>>> m_tables;
};

// Registers the connection's interrupt as the job's cancel for its lifetime.
class CancelThroughInterrupt {
public:
    CancelThroughInterrupt(JobContext& job, sqlite::Database& db);
    ~CancelThroughInterrupt();
    CancelThroughInterrupt(const CancelThroughInterrupt&) = delete;
    CancelThroughInterrupt& operator=(const CancelThroughInterrupt&) = delete;

private:
    JobContext& m_job;
};

// A failed status, turned into a cancel when the job was asked to stop.
Status cancelledOr(const JobContext& job, Status status);
// The cancel error when the job was asked to stop, else success.
Status checkCancel(const JobContext& job);

// Deletes what names a line that is gone: the risk rows whose row id no line
// of Transactieregels has any more. Run inside the transaction that deleted
// the lines, so that they go together.
Status deleteWhatNamedDeletedLines(sqlite::Database& db);

// "VACUUM" outside any transaction. The lines keep their row ids: without an
// index they get the account index first, and when that fails the file is not
// compacted. A failure leaves the committed work in place; the error's field
// then reads "VACUUM".
Status compact(sqlite::Database& db);
// A status whose only failure is the compaction after the commit: the work is
// done and the failure is a notice for the user.
bool onlyCompactionFailed(const Status& status);
std::string compactionNotice(const Error& error);

} // namespace tallyrin::database
