/*
 * Builds a database for a test in two steps: the engine creates the schema in the file, then a
 * separate writable connection runs the test's statements on it.
 */
#include "support/working_database.h"

#include "database/conversion_engine.h"
#include "platform/sqlite.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

namespace tallyrin::testing {

// The two lines carry 10 as 'D' and 10 as 'C', so transaction 1 balances.
const char* const kOneTransaction
    = "INSERT INTO Algemeen (fiscalYear, companyName) VALUES ('2023', 'Bakkerij');"
      "INSERT INTO Dagboek (jrnID, \"desc\", companyIdent, fiscalYear) VALUES ('M', 'Memo', 'A', '2023');"
      "INSERT INTO Grootboek (accID, accDesc, companyIdent, fiscalYear) VALUES ('1000', 'Kas', 'A', '2023');"
      "INSERT INTO Transactieregels (jrnID, accID, Trnr, nr, amnt, amntTp, companyIdent, fiscalYear) "
      "VALUES ('M', '1000', '1', '1', 10, 'D', 'A', '2023'), ('M', '1000', '1', '2', 10, 'C', 'A', '2023');";

void createWorkingDatabase(const std::filesystem::path& file, const std::string& statements)
{
    ROZazude engine;
    engine.fDatabase = file;
    // ASSERT_TRUE returns from this function only; the caller's code after the call still runs.
    ASSERT_TRUE(engine.CreateDatabase(false).ok());
    auto db = tallyrin::testing::openWritable(file.string());
    ASSERT_TRUE(db.ok()) << db.error().message;
    const Status status = db->exec(statements);
    ASSERT_TRUE(status.ok()) << status.error().message;
}

} // namespace tallyrin::testing
