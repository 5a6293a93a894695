/*
 * Fills a small bookkeeping database with recognisable names and account numbers, anonymises the
 * file in place and reads the rows back. The first test covers all groups with the default
 * options, the second a part of them and a database with other tables. The last one interrupts the
 * work at many points and compares snapshots, because a run that fails must leave the data as it
 * was.
 */
#include "database/anonymise.h"

#include "maintenance_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace tallyrin;
using namespace tallyrin::database;
using namespace tallyrin::testing;

namespace {

// The rows hold the awkward cases: the address under '****' is the company's own and does not
// belong to the relations, and one relation and one transaction have no code from which to build a
// dummy text.
const std::vector<std::string> kFixture {
    "INSERT INTO Algemeen (companyName, taxRegIdent, companyIdent) VALUES ('Echte BV', 'NL123B01', 'A')",
    "INSERT INTO Adressen (custSupID, ADRESsoort, streetname, city) VALUES ('****', 'S', 'Eigenweg', 'Eigenstad'), "
    "('K1', 'S', 'Klantweg', 'Klantstad')",
    "INSERT INTO Relaties (custSupID, custSupName, eMail, companyIdent, fiscalYear) VALUES "
    "('K1', 'Jansen', 'j@jansen.nl', 'A', '2023'), (NULL, 'Zonder code', NULL, 'A', '2023')",
    // Two accounts of one relation with the same status: one dummy for both would break the key.
    "INSERT INTO Bankrekeningen (custSupID, BANKstatus, bankAccNr, bankIdCd, companyIdent, fiscalYear) VALUES "
    "('K1', 'A', 'NL91BANK0417164300', 'BANKNL2A', 'A', '2023'), "
    "('K1', 'A', 'NL20BANK0000000001', 'BANKNL2A', 'A', '2023')",
    "INSERT INTO Transactieregels (Trnr, Trdesc, desc, bankAccNr) VALUES ('7', 'Jansen huur', 'huur', "
    "'NL91BANK0417164300')",
    "INSERT INTO Transacties (nr, desc) VALUES ('7', 'Jansen'), (NULL, 'Geheim')",
    "INSERT INTO Grootboek (accID, accDesc) VALUES ('1000', 'Lening Jansen')",
    "INSERT INTO Dagboek (jrnID, bankAccNr) VALUES ('BNK', 'NL91BANK0417164300')",
    "CREATE TABLE DatasetCacheJSON (cacheName TEXT PRIMARY KEY, jsonData TEXT)",
    "INSERT INTO DatasetCacheJSON VALUES ('REL', '{\"Jansen\"}')",
};

TEST(Anonymise, EveryGroupAndTheBankKey)
{
    TempDir dir;
    const auto file = dir.path() / "data.sqlite";
    makeFinancial(file, kFixture);
    Status s = anonymiseWorkingDatabase(file, {});
    ASSERT_TRUE(s.ok()) << s.error().message;
    EXPECT_EQ(rows(file, "SELECT companyName, taxRegIdent FROM Algemeen"),
        std::vector<std::string> { "Anoniem|000000000B01" });
    EXPECT_EQ(rows(file, "SELECT streetname, city FROM Adressen ORDER BY rowid"),
        (std::vector<std::string> { "Anoniemstraat|Anoniemstad", "Anoniemstraat|Anoniemstad" }));
    // The new name is made from the code, so a NULL code gives a NULL name: the old name
    // disappears all the same. An eMail that was NULL gets the dummy address too.
    EXPECT_EQ(rows(file, "SELECT custSupName, eMail FROM Relaties ORDER BY rowid"),
        (std::vector<std::string> { "Relatie K1|anoniem@example.com", "<null>|anoniem@example.com" }));
    // The dummies are numbered, which keeps the two accounts of K1 apart.
    EXPECT_EQ(rows(file, "SELECT bankAccNr, bankIdCd FROM Bankrekeningen ORDER BY rowid"),
        (std::vector<std::string> { "NL00ANON0000000001|ANONNL2A", "NL00ANON0000000002|ANONNL2A" }));
    EXPECT_EQ(rows(file, "SELECT Trdesc, desc FROM Transactieregels"),
        std::vector<std::string> { "Transactienr 7|Transactienr 7" });
    EXPECT_EQ(rows(file, "SELECT desc FROM Transacties ORDER BY rowid"),
        (std::vector<std::string> { "Transactienr 7", "<null>" }));
    EXPECT_EQ(rows(file, "SELECT accDesc FROM Grootboek"), std::vector<std::string> { "Grootboek 1000" });
    EXPECT_EQ(rows(file, "SELECT bankAccNr FROM Dagboek"), std::vector<std::string> { "" });
    // The cache holds copies of the names, so the whole table has to go.
    EXPECT_EQ(rows(file, "SELECT count(*) FROM sqlite_master WHERE name = 'DatasetCacheJSON'"),
        std::vector<std::string> { "0" });
    // Running again changes nothing more.
    const std::string once = snapshot(file);
    ASSERT_TRUE(anonymiseWorkingDatabase(file, {}).ok());
    // The dummies depend on codes and not on the old texts, so a second run arrives at the same
    // values.
    EXPECT_EQ(snapshot(file), once);
}

TEST(Anonymise, OnlyTheChosenGroups)
{
    TempDir dir;
    const auto file = dir.path() / "data.sqlite";
    makeFinancial(file, kFixture);
    AnonymiseOptions options;
    // The company's own data is the group that stays on, so below only the street of '****'
    // changes and 'Klantweg' remains.
    options.relations = options.transactions = options.ledger = options.journalBank = false;
    ASSERT_TRUE(anonymiseWorkingDatabase(file, options).ok());
    EXPECT_EQ(rows(file, "SELECT streetname FROM Adressen ORDER BY rowid"),
        (std::vector<std::string> { "Anoniemstraat", "Klantweg" }));
    EXPECT_EQ(rows(file, "SELECT custSupName FROM Relaties ORDER BY rowid"),
        (std::vector<std::string> { "Jansen", "Zonder code" }));
    // A database of another family: the statements on what it lacks are passed over.
    TempDir other;
    const auto payroll = other.path() / "data.sqlite";
    ASSERT_TRUE(createWorkingDatabase(payroll, payrollTables()).ok());
    EXPECT_TRUE(anonymiseWorkingDatabase(payroll, {}).ok());
}

TEST(Anonymise, FailureAnywhereLeavesTheFileAsItWas)
{
    TempDir dir;
    const auto file = dir.path() / "data.sqlite";
    makeFinancial(file, kFixture);
    const std::string before = snapshot(file);
    int failures = 0;
    // Each round lets the work get 97 steps further before it is stopped: 0, 97, 194 and so on.
    // The loop ends once a run gets past its commit.
    for (int steps = 0;; steps += 97) {
        auto fault = ConnectionFault::afterSteps(steps);
        Status s = anonymiseWorkingDatabase(file, {});
        if (s.ok())
            break;
        // VACUUM cannot run inside a transaction, so it comes after the commit. The data has then
        // rightly changed and must not be compared with the snapshot.
        if (s.error().field == "VACUUM")
            break; // committed; only the compaction was stopped
        ++failures;
        // Stops at the first difference, since the next round starts from this same file.
        ASSERT_EQ(snapshot(file), before) << "after " << steps << " steps";
    }
    // Guards the loop itself: if the fault did not work, the first run would succeed and nothing
    // would have been tested.
    EXPECT_GT(failures, 5);

    TempDir second;
    const auto guarded = second.path() / "data.sqlite";
    makeFinancial(guarded, kFixture);
    // Here the database refuses a statement itself: the trigger aborts the update of Grootboek,
    // and changes already made to other tables have to be undone with it.
    run(guarded, { "CREATE TRIGGER refuse BEFORE UPDATE ON Grootboek BEGIN SELECT RAISE(ABORT, 'refused'); END" });
    const std::string guardedBefore = snapshot(guarded);
    EXPECT_FALSE(anonymiseWorkingDatabase(guarded, {}).ok());
    EXPECT_EQ(snapshot(guarded), guardedBefore);
    auto fault = ConnectionFault::readOnly();
    EXPECT_FALSE(anonymiseWorkingDatabase(guarded, {}).ok());
    EXPECT_EQ(snapshot(guarded), guardedBefore);
}

} // namespace
