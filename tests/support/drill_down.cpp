/*
 * Runs an analysis and flattens its result table into strings that compare easily, and holds an
 * index build between its first write and its commit. The second relies on SQLite's locking: an
 * open read transaction lets a writer fill its rollback journal but not commit.
 */
#include "support/drill_down.h"

#include "analysis/analysis_engine.h"
#include "core/dataset.h"
#include "database/drilldown_indexes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tallyrin::testing {

std::vector<std::string> drillDownRows(
    const std::string& database, std::int64_t kind, const std::string& accID, const std::string& jrnID)
{
    ADFanalyse engine;
    engine.fDatabase = database;
    engine.accID = accID;
    engine.jrnID = jrnID;
    auto result = engine.DSanalyse(kind);
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message);
    std::vector<std::string> rows;
    if (!result.ok())
        return rows;
    const Dataset& table = *result->table;
    // Rows and columns count from 1. A row with the cells "a" and "" becomes "a||", so empty cells
    // still show.
    for (std::int64_t r = 1; r <= table.rowcount(); ++r) {
        std::string row;
        for (std::int64_t c = 1; c <= table.colcount(); ++c)
            row += table.GetCell(r, c) + "|";
        rows.push_back(std::move(row));
    }
    return rows;
}

Result<sqlite::Database> startBuildKeptFromCommitting(
    database::DrilldownIndexBuilder& builder, const std::filesystem::path& database)
{
    auto reader = sqlite::Database::openReadOnly(database.string());
    if (!reader)
        return reader.error();
    if (Status begun = reader->exec("BEGIN"); !begun)
        return begun.error();
    // BEGIN alone takes no lock in SQLite; this first read takes the shared lock, which lasts as
    // long as the transaction. It has to be held before the builder starts.
    if (auto read = reader->scalar("SELECT COUNT(*) FROM Transactieregels"); !read)
        return read.error();
    builder.start(database);
    const std::filesystem::path journal = database.string() + "-journal";
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!std::filesystem::exists(journal) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!std::filesystem::exists(journal))
        return Error::make(ErrorKind::Io, "the build wrote nothing", database.string());
    return reader;
}

} // namespace tallyrin::testing
