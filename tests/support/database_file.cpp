/*
 * Opens the file writable and runs the statements one by one; a failed open or statement ends only
 * this function, so the calling test runs on unless it checks.
 */
#include "support/database_file.h"

#include "platform/sqlite.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

namespace tallyrin::testing {

void createDatabaseFile(const std::string& file, const std::vector<std::string>& statements)
{
    auto db = tallyrin::testing::openWritable(file);
    ASSERT_TRUE(db.ok()) << db.error().message;
    for (const std::string& statement : statements) {
        const Status status = db->exec(statement);
        ASSERT_TRUE(status.ok()) << statement << ": " << status.error().message;
    }
}

} // namespace tallyrin::testing
