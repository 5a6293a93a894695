/*
 * Builds a temporary payroll database and a separate explanations file for each test, and hands
 * out engines that point to both. SetUp creates the tables before run() loads the rows; exec()
 * then lets a test change the data. engine() returns a new object on each call, so selections made
 * for one analysis do not carry over to the next.
 */
#pragma once

// The payroll administration of tests/fixtures/analysis/payroll.sql in a fresh
// working database, with its explanation file in a resources folder.

#include "ledger_fixture.h"
#include "support/writable_database.h"

namespace tallyrin::testing {

class PayrollFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.path() / "data.sqlite";
        ASSERT_TRUE(database::createWorkingDatabase(path, database::payrollTables()).ok());
        run(path, "payroll.sql");
        // SQLite can create a missing file but not a missing folder, so this comes before run().
        std::filesystem::create_directories(dir.path() / "resources");
        run(dir.path() / "resources" / "XASuitleg.sqlite", "payroll_explanations.sql");
    }
    static void run(const std::filesystem::path& file, const std::string& fixture)
    {
        auto db = tallyrin::testing::openWritable(file.string());
        ASSERT_TRUE(db.ok());
        Status done = db->exec(readFile(std::string(TALLYRIN_FIXTURES_DIR) + "/analysis/" + fixture));
        ASSERT_TRUE(done.ok()) << done.error().message;
    }
    void exec(const std::string& sql) const
    {
        auto db = tallyrin::testing::openWritable(path.string());
        ASSERT_TRUE(db.ok());
        Status done = db->exec(sql);
        ASSERT_TRUE(done.ok()) << done.error().message;
    }
    std::unique_ptr<ADFanalyse> engine() const
    {
        auto e = std::make_unique<ADFanalyse>();
        e->fDatabase = path;
        e->resourcesFolder = dir.path() / "resources";
        return e;
    }

    TempDir dir;
    std::filesystem::path path;
};

} // namespace tallyrin::testing
