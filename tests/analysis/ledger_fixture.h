/*
 * Gives each test its own SQLite file and requests that point at it. SetUp creates the tables
 * first and then loads the SQL, and a fatal failure there keeps the test body from running. Rows
 * that a test adds through exec go into the same file, so they must be added before the request
 * that should see them runs. The helpers turn a Dataset, whose rows and columns count from 1, into
 * vectors that count from 0.
 */
#pragma once

// The small administration of tests/fixtures/analysis/ledger.sql in a fresh
// working database, and helpers to read result tables as rows of text.

#include "analysis/analysis_engine.h"
#include "analysis/ledger_queries.h"
#include "database/working_schema.h"
#include "platform/sqlite.h"
#include "support/database_file.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace tallyrin::testing {

using Rows = std::vector<std::vector<std::string>>;

class LedgerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.path() / "data.sqlite";
        ASSERT_TRUE(database::createWorkingDatabase(path, database::financialTables()).ok());
        auto db = tallyrin::testing::openWritable(path.string());
        ASSERT_TRUE(db.ok());
        const std::string sql = readFile(std::string(TALLYRIN_FIXTURES_DIR) + "/analysis/ledger.sql");
        Status loaded = db->exec(sql);
        ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    }

    // A request on the fixture with the given filter.
    std::unique_ptr<ADFanalyse> engine(EntityYearFilter filter = {}) const
    {
        auto e = std::make_unique<ADFanalyse>();
        e->fDatabase = path;
        e->filter = std::move(filter);
        return e;
    }

    // Opens its own connection for each call. A failed ASSERT returns from this function only: the
    // test is marked as failed, but its body goes on.
    void exec(const std::string& sql) const
    {
        auto db = tallyrin::testing::openWritable(path.string());
        ASSERT_TRUE(db.ok());
        Status done = db->exec(sql);
        ASSERT_TRUE(done.ok()) << done.error().message;
    }

    TempDir dir;
    std::filesystem::path path;
};

inline Rows rowsOf(const Dataset& table)
{
    Rows rows;
    for (std::int64_t r = 1; r <= table.rowcount(); ++r) {
        std::vector<std::string> row;
        for (std::int64_t c = 1; c <= table.colcount(); ++c)
            row.push_back(table.GetCell(r, c));
        rows.push_back(std::move(row));
    }
    return rows;
}

// For results whose row order is not under test. The order is that of text, so expected rows must
// be written that way: "9'9" after "8000", and "[LEEG]" after "MEM".
inline Rows sortedRowsOf(const Dataset& table)
{
    Rows rows = rowsOf(table);
    std::sort(rows.begin(), rows.end());
    return rows;
}

inline std::vector<std::string> tagsOf(const Dataset& table)
{
    std::vector<std::string> tags;
    for (std::int64_t r = 1; r <= table.rowcount(); ++r)
        tags.emplace_back(table.sRowtag(r));
    return tags;
}

// Sorts by number, since text order would put "10" before "9". Each tag must start with a number,
// otherwise std::stoll throws.
inline std::vector<std::string> sortedTagsOf(const Dataset& table)
{
    auto tags = tagsOf(table);
    std::sort(tags.begin(), tags.end(),
        [](const std::string& a, const std::string& b) { return std::stoll(a) < std::stoll(b); });
    return tags;
}

// Column types as letters, for comparing with the letters of a query.
inline std::string typeLetters(const Dataset& table)
{
    std::string letters;
    for (std::int64_t t : table.stype()) {
        switch (t) {
        case Dataset::Amount:
            letters += 'R';
            break;
        case Dataset::Whole:
            letters += 'I';
            break;
        case Dataset::Date:
            letters += 'D';
            break;
        case Dataset::Code:
            letters += 'C';
            break;
        default:
            letters += 'S';
            break;
        }
    }
    return letters;
}

} // namespace tallyrin::testing
