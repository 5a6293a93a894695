/*
 * Checks the edits that reach across several tables: renaming an account, changing its
 * description, and counting or deleting a journal with its transactions and lines. Each test
 * builds its own Working database, runs an edit on the file and compares the tables afterwards by
 * SQL. The ids repeat across companies and years, so an edit that forgets part of its filter shows
 * up as a wrong count. Failures are provoked with triggers or a dropped table, after which the
 * data must be as before.
 */
#include "reference/master_data_edits.h"

#include "database/maintenance_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace tallyrin;
using namespace tallyrin::reference;
using namespace tallyrin::testing;

namespace {

// Two companies by two years sharing ids; journal 30 has lines only.
const std::vector<std::string> kFixture {
    "INSERT INTO Grootboek (accID, accDesc, accTp, companyIdent, fiscalYear) VALUES "
    "('1000', 'Kas', 'B', 'A', '2024'), ('1000', 'Kas', 'B', 'A', '2025'), ('1000', 'Kas', 'B', 'B', '2024'), "
    "('8000', 'Omzet', 'P', 'A', '2024'), ('O''Brien', 'Quote', 'p', 'A', '2024'), ('9000', 'Leeg', '', 'A', '2024'), "
    "('9100', 'Null', NULL, 'A', '2024'), ('7000', 'Memo', 'M', 'A', '2024')",
    "INSERT INTO Dagboek (jrnID, desc, jrnTp, offsetAccID, companyIdent, fiscalYear) VALUES "
    "('20', 'Bank', 'B', '1000', 'A', '2024'), ('10', 'Memo', 'M', '', 'A', '2024'), "
    "('20', 'Bank', 'B', '1000', 'A', '2025'), ('20', 'Bank', 'B', '1000', 'B', '2024')",
    "INSERT INTO Transacties (nr, jrnID, companyIdent, fiscalYear) VALUES "
    "('1', '20', 'A', '2024'), ('2', '20', 'A', '2024'), ('1', '10', 'A', '2024'), ('1', '20', 'A', '2025'), "
    "('1', '20', 'B', '2024')",
    "INSERT INTO Transactieregels (jrnID, Trnr, accID, amnt, companyIdent, fiscalYear) VALUES "
    "('20', '1', '1000', 5, 'A', '2024'), ('20', '1', '8000', -5, 'A', '2024'), ('20', '2', '1000', 1, 'A', '2024'), "
    "('10', '1', 'O''Brien', 2, 'A', '2024'), ('30', '9', '1000', 3, 'A', '2024'), ('30', '9', '1000', 4, 'A', "
    "'2024'), "
    "('20', '1', '1000', 7, 'A', '2025'), ('20', '1', '1000', 8, 'B', '2024')",
    "CREATE TABLE DatasetCacheJSON (name TEXT, json TEXT)",
};

// Members initialise in declared order, so `dir` has to come before `file`, which is built from
// it; the constructor body then fills the database at that path.
struct Working {
    TempDir dir;
    std::filesystem::path file = dir.path() / "data.sqlite";
    Working() { makeFinancial(file, kFixture); }
    std::vector<std::string> q(const std::string& sql) { return rows(file, sql); }
    // The fixture creates the table, so this is true at the start and turns false once a
    // successful edit has dropped it.
    bool cached() { return !q("SELECT name FROM sqlite_master WHERE name = 'DatasetCacheJSON'").empty(); }
};

TEST(MasterDataEdits, AccountDescription)
{
    struct Case {
        const char* id;
        const char* company;
        const char* desc;
        bool changed;
    };
    // Ids are matched with letter case, so "o'brien" finds nothing although "O'Brien" exists. No
    // match is reported as false, not as an error. The quotes in ids and descriptions must arrive
    // in the table unaltered.
    const Case cases[] = {
        { "1000", "A", "Kas 'centraal'", true },
        { "1000", "C", "Nergens", false },
        { "o'brien", "A", "Hoofdletters tellen", false },
        { "O'Brien", "A", "Met quote", true },
    };
    Working w;
    for (const auto& c : cases) {
        auto changed = UpdateACCname(w.file, { c.company, "2024" }, c.id, c.desc);
        ASSERT_TRUE(changed.ok()) << changed.error().message;
        EXPECT_EQ(*changed, c.changed) << c.id;
    }
    // Three accounts share id 1000; only the one of A 2024 may carry the new description.
    EXPECT_EQ(w.q("SELECT accID, accDesc, companyIdent, fiscalYear FROM Grootboek WHERE accID IN ('1000', 'O''Brien') "
                  "ORDER BY rowid"),
        (std::vector<std::string> {
            "1000|Kas 'centraal'|A|2024", "1000|Kas|A|2025", "1000|Kas|B|2024", "O'Brien|Met quote|A|2024" }));
    // One cache check for the whole loop: at least one of the cases that changed a row has to have
    // dropped the table.
    EXPECT_FALSE(w.cached());
}

TEST(MasterDataEdits, AccountIdRenamesWithinTheAdministrationOnly)
{
    Working w;
    // The braces hold company first, then year. countJournal and deleteJournal below take the year
    // before the company, and since both are strings a swap would compile.
    auto renamed = UpdateACCid(w.file, { "A", "2024" }, "1000", "1001");
    ASSERT_TRUE(renamed.ok()) << renamed.error().message;
    EXPECT_EQ(*renamed, AccountIdChange::Renamed);
    EXPECT_EQ(w.q("SELECT accID FROM Grootboek WHERE accDesc = 'Kas' ORDER BY rowid"),
        (std::vector<std::string> { "1001", "1000", "1000" }));
    // The rename follows the id into the journals that use it as offset account, again for A 2024
    // only.
    EXPECT_EQ(w.q("SELECT offsetAccID FROM Dagboek WHERE jrnID = '20' ORDER BY rowid"),
        (std::vector<std::string> { "1001", "1000", "1000" }));
    // A 2024 has four lines on account 1000: two in journal 20 and two in journal 30, which has no
    // Dagboek row. The two that keep 1000 belong to A 2025 and B 2024.
    EXPECT_EQ(w.q("SELECT COUNT(*) FROM Transactieregels WHERE accID = '1001'"), std::vector<std::string> { "4" });
    EXPECT_EQ(w.q("SELECT COUNT(*) FROM Transactieregels WHERE accID = '1000'"), std::vector<std::string> { "2" });
    EXPECT_FALSE(w.cached());
    EXPECT_EQ(w.q("SELECT name FROM sqlite_master WHERE name = 'Transactieregels_accID'"),
        std::vector<std::string> { "Transactieregels_accID" });

    // Letter case alone is a new identifier; a quote is bound as it is.
    EXPECT_EQ(*UpdateACCid(w.file, { "A", "2024" }, "O'Brien", "o'brien"), AccountIdChange::Renamed);
    EXPECT_EQ(w.q("SELECT accID FROM Transactieregels WHERE jrnID = '10'"), std::vector<std::string> { "o'brien" });
    // Renaming to the same id is answered with Unchanged, not with Taken, although the id is then
    // held by an account: the one being renamed.
    EXPECT_EQ(*UpdateACCid(w.file, { "A", "2024" }, "8000", "8000"), AccountIdChange::Unchanged);
}

TEST(MasterDataEdits, AccountIdHeldByAnotherAccountIsRefusedWithNothingWritten)
{
    Working w;
    const auto before = w.q("SELECT * FROM Transactieregels ORDER BY rowid");
    // Account 1000 already exists in A 2024, so accepting this would merge the lines of two
    // accounts, and afterwards nothing could tell them apart.
    auto taken = UpdateACCid(w.file, { "A", "2024" }, "8000", "1000");
    ASSERT_TRUE(taken.ok());
    EXPECT_EQ(*taken, AccountIdChange::Taken);
    EXPECT_EQ(w.q("SELECT * FROM Transactieregels ORDER BY rowid"), before);
    EXPECT_EQ(w.q("SELECT COUNT(*) FROM Grootboek WHERE accID = '8000'"), std::vector<std::string> { "1" });
    // A refused rename changes no data, so the cache still matches and must stay.
    EXPECT_TRUE(w.cached());

    // A failing statement rolls back the ones before it.
    run(w.file,
        { "CREATE TRIGGER refuse BEFORE UPDATE ON Transactieregels BEGIN SELECT RAISE(ABORT, 'geweigerd'); END" });
    // 1002 is free, so the call gets past the Taken check and reaches the lines of account 1000,
    // where the trigger aborts it. The message of the trigger has to come through in the error.
    auto failed = UpdateACCid(w.file, { "A", "2024" }, "1000", "1002");
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().message.find("geweigerd"), std::string::npos);
    // Neither the account nor the offset account may hold the new id, whichever of them was
    // updated before the lines.
    EXPECT_EQ(w.q("SELECT COUNT(*) FROM Grootboek WHERE accID = '1002'"), std::vector<std::string> { "0" });
    EXPECT_EQ(w.q("SELECT COUNT(*) FROM Dagboek WHERE offsetAccID = '1002'"), std::vector<std::string> { "0" });
    EXPECT_TRUE(w.cached());
}

TEST(MasterDataEdits, JournalCountsAndDeletion)
{
    struct Case {
        const char* jrn;
        const char* company;
        std::int64_t journals, transactions, lines;
    };
    // Journal 20 of A 2024 has one Dagboek row, transactions 1 and 2, and three lines. Journal 30
    // shows that lines are counted by their own journal id, without needing a journal or
    // transaction row. An unknown journal or company counts zero and is no error.
    const Case cases[] = {
        { "20", "A", 1, 2, 3 },
        { "10", "A", 1, 1, 1 },
        { "30", "A", 0, 0, 2 },
        { "99", "A", 0, 0, 0 },
        { "20", "C", 0, 0, 0 },
    };
    Working w;
    for (const auto& c : cases) {
        auto counts = countJournal(w.file, c.jrn, "2024", c.company);
        ASSERT_TRUE(counts.ok()) << counts.error().message;
        EXPECT_EQ(counts->journals, c.journals) << c.jrn;
        EXPECT_EQ(counts->transactions, c.transactions) << c.jrn;
        EXPECT_EQ(counts->lines, c.lines) << c.jrn;
    }
    EXPECT_TRUE(countJournal(w.file, "99", "2024", "A")->empty());
    EXPECT_EQ(journalDeletionQuestion("30", "2024", "A", *countJournal(w.file, "30", "2024", "A")),
        "Weet u zeker dat u dit dagboek en de gerelateerde transacties wilt verwijderen?\n\njrnID: 30\n"
        "fiscalYear: 2024\ncompanyIdent: A\n\nTe verwijderen records:\n- Dagboek: 0\n- Transacties: 0\n"
        "- Transactieregels: 2");

    // A risk row on every line: those of the deleted lines go with them.
    run(w.file, { "INSERT INTO RisicoclassificatieTR (trRowID, amnt) SELECT rowid, amnt FROM Transactieregels" });
    // The fixture has eight lines and so eight risk rows. Three lines belong to this journal, so
    // five rowids must remain, the same five on both sides. Left-over risk rows would point at
    // lines that no longer exist.
    ASSERT_TRUE(deleteJournal(w.file, "20", "2024", "A").ok());
    EXPECT_EQ(w.q("SELECT group_concat(trRowID) FROM (SELECT trRowID FROM RisicoclassificatieTR ORDER BY 1)"),
        w.q("SELECT group_concat(rowid) FROM (SELECT rowid FROM Transactieregels ORDER BY 1)"));
    EXPECT_TRUE(countJournal(w.file, "20", "2024", "A")->empty());
    // The same journal id in another year or company, and another journal in the same
    // administration, keep their lines.
    EXPECT_EQ(countJournal(w.file, "20", "2025", "A")->lines, 1);
    EXPECT_EQ(countJournal(w.file, "20", "2024", "B")->lines, 1);
    EXPECT_EQ(countJournal(w.file, "10", "2024", "A")->lines, 1);
    EXPECT_FALSE(w.cached());
    // Deletion works for a journal that exists only in its lines; a missing Dagboek row must not
    // stop it.
    ASSERT_TRUE(deleteJournal(w.file, "30", "2024", "A").ok());
    EXPECT_EQ(countJournal(w.file, "30", "2024", "A")->lines, 0);
}

TEST(MasterDataEdits, JournalDeletionFailuresLeaveTheTablesAsTheyWere)
{
    Working w;
    const auto before = w.q("SELECT COUNT(*) FROM Transactieregels");
    // The trigger refuses the Dagboek row. Lines or transactions deleted before it in the same
    // call have to come back, which the next checks establish by count.
    run(w.file, { "CREATE TRIGGER refuse BEFORE DELETE ON Dagboek BEGIN SELECT RAISE(ABORT, 'geweigerd'); END" });
    EXPECT_FALSE(deleteJournal(w.file, "20", "2024", "A").ok());
    EXPECT_EQ(w.q("SELECT COUNT(*) FROM Transactieregels"), before);
    EXPECT_EQ(countJournal(w.file, "20", "2024", "A")->transactions, 2);

    run(w.file, { "DROP TABLE Transacties" });
    // A missing table makes the count fail. Reporting zero instead would make the confirmation
    // question understate what is about to be deleted.
    EXPECT_FALSE(countJournal(w.file, "20", "2024", "A").ok());
    EXPECT_FALSE(deleteJournal(w.file, "20", "2024", "A").ok());
    EXPECT_EQ(w.q("SELECT COUNT(*) FROM Transactieregels"), before);
    EXPECT_FALSE(countJournal(w.dir.path() / "absent.sqlite", "20", "2024", "A").ok());
}

} // namespace
