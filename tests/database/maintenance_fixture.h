#pragma once

// Small working databases and a whole-file snapshot for the maintenance tests.

#include "database/maintenance_connection.h"
#include "database/working_schema.h"
#include "platform/sqlite.h"
#include "support/writable_database.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::testing {

inline sqlite::Database openFile(const std::filesystem::path& file)
{
    auto db = tallyrin::testing::openWritable(file.string(), sqlite::OpenMode::ReadWrite);
    EXPECT_TRUE(db.ok()) << (db.ok() ? "" : db.error().message);
    return std::move(db.value());
}

inline void run(const std::filesystem::path& file, const std::vector<std::string>& statements)
{
    sqlite::Database db = openFile(file);
    for (const std::string& sql : statements) {
        Status s = db.exec(sql);
        ASSERT_TRUE(s.ok()) << sql << ": " << s.error().message;
    }
}

// A current financial working database with the given statements run on it.
inline void makeFinancial(const std::filesystem::path& file, const std::vector<std::string>& statements = {})
{
    Status created = database::createWorkingDatabase(file, database::financialTables());
    ASSERT_TRUE(created.ok()) << created.error().message;
    run(file, statements);
}

// Rows of one query as "a|b|c" lines (NULL shown as "<null>").
inline std::vector<std::string> rows(sqlite::Database& db, const std::string& sql)
{
    auto statement = db.prepare(sql);
    EXPECT_TRUE(statement.ok()) << sql << ": " << (statement.ok() ? "" : statement.error().message);
    std::vector<std::string> out;
    if (!statement.ok())
        return out;
    while (statement->step()) {
        std::string line;
        for (int c = 0; c < statement->columnCount(); ++c)
            line += (c ? "|" : "") + (statement->isNull(c) ? std::string("<null>") : statement->text(c));
        out.push_back(line);
    }
    EXPECT_TRUE(statement->ok());
    return out;
}

inline std::vector<std::string> rows(const std::filesystem::path& file, const std::string& sql)
{
    sqlite::Database db = openFile(file);
    return rows(db, sql);
}

// Every table's definition and every row with its row id: what must stay the
// same when an operation fails. One connection for all of it: each open reads
// the whole schema.
inline std::string snapshot(const std::filesystem::path& file)
{
    std::string out;
    sqlite::Database db = openFile(file);
    for (const std::string& table : rows(db, "SELECT name || '|' || sql FROM sqlite_master ORDER BY name")) {
        out += table + "\n";
        const std::string name = table.substr(0, table.find('|'));
        auto type = db.scalar("SELECT type FROM sqlite_master WHERE name = ?", { name });
        if (!type.ok() || !type->has_value() || std::get<std::string>(**type) != "table")
            continue;
        bool hasRowid = rows(db, "SELECT 1 FROM pragma_table_info('" + name + "') WHERE pk > 0").empty();
        for (const std::string& row : rows(db,
                 "SELECT " + std::string(hasRowid ? "rowid, " : "") + "* FROM " + sqlite::quoteIdentifier(name)
                     + (hasRowid ? " ORDER BY rowid" : "")))
            out += "  " + row + "\n";
    }
    return out;
}

// Makes every maintenance connection fail: after `steps` virtual machine steps
// (progress handler), at once by being read-only, in its compaction, or when
// it makes an index on the lines.
// Removed on destruction.
class ConnectionFault {
public:
    static std::unique_ptr<ConnectionFault> afterSteps(int steps)
    {
        auto fault = std::unique_ptr<ConnectionFault>(new ConnectionFault);
        fault->m_left = std::make_shared<int>(steps);
        auto left = fault->m_left;
        database::setMaintenanceConnectionHook([left](sqlite::Database& db) {
            sqlite3_progress_handler(
                db.handle(), 1, [](void* counter) -> int { return --*static_cast<int*>(counter) < 0 ? 1 : 0; },
                left.get());
        });
        return fault;
    }
    static std::unique_ptr<ConnectionFault> readOnly()
    {
        auto fault = std::unique_ptr<ConnectionFault>(new ConnectionFault);
        database::setMaintenanceConnectionHook([](sqlite::Database& db) { (void)db.exec("PRAGMA query_only = ON"); });
        return fault;
    }
    // Interrupts every "VACUUM", as a cancel or a full disk during the
    // compaction would; all other statements run.
    static std::unique_ptr<ConnectionFault> duringCompaction()
    {
        auto fault = std::unique_ptr<ConnectionFault>(new ConnectionFault);
        fault->m_left = std::make_shared<int>(0);
        auto compacting = fault->m_left;
        database::setMaintenanceConnectionHook([compacting](sqlite::Database& db) {
            *compacting = 0;
            sqlite3_trace_v2(
                db.handle(), SQLITE_TRACE_STMT,
                [](unsigned, void* flag, void*, void* sql) -> int {
                    if (std::string_view(static_cast<const char*>(sql)).starts_with("VACUUM"))
                        *static_cast<int*>(flag) = -1;
                    return 0;
                },
                compacting.get());
            sqlite3_progress_handler(
                db.handle(), 1, [](void* flag) -> int { return *static_cast<int*>(flag) < 0 ? 1 : 0; },
                compacting.get());
        });
        return fault;
    }
    // Refuses every new index on the transaction lines.
    static std::unique_ptr<ConnectionFault> lineIndexRefused()
    {
        auto fault = std::unique_ptr<ConnectionFault>(new ConnectionFault);
        database::setMaintenanceConnectionHook([](sqlite::Database& db) {
            sqlite3_set_authorizer(
                db.handle(),
                [](void*, int action, const char*, const char* table, const char*, const char*) {
                    return action == SQLITE_CREATE_INDEX && table && std::string_view(table) == "Transactieregels"
                        ? SQLITE_DENY
                        : SQLITE_OK;
                },
                nullptr);
        });
        return fault;
    }
    ~ConnectionFault() { database::setMaintenanceConnectionHook({}); }
    // Whether the fault fired (the operation ran past the step count).
    bool fired() const { return m_left && *m_left < 0; }

private:
    ConnectionFault() = default;
    std::shared_ptr<int> m_left;
};

} // namespace tallyrin::testing
