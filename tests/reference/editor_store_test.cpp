/*
 * Checks the loading and saving of account kinds, RGS links and journal descriptions against a
 * real SQLite file. Each database test starts from a fresh EditorDatabase, calls the store
 * functions with its path and reads the tables back with plain SQL. The tests keep watching two
 * things besides the edited cells: rows of other companies and years must not move, and the
 * DatasetCacheJSON table must vanish after a save that changes data but survive one that fails or
 * matches nothing.
 */
#include "reference/editor_store.h"

#include "reference/editor_fixture.h"

#include <gtest/gtest.h>

using namespace tallyrin;
using namespace tallyrin::reference;
using namespace tallyrin::testing;
using Rows = std::vector<std::string>;

namespace {

TEST(EditorStore, AdministrationChoicesAreIndependentSortedLists)
{
    EditorDatabase w;
    const auto ledger = administrationChoices(w.file, EditedTable::Grootboek);
    EXPECT_EQ(ledger.companies, (Rows { "A", "B" }));
    EXPECT_EQ(ledger.years, (Rows { "2024", "2025" }));
    // A missing table gives empty choices instead of an error, unlike loadJournals, which fails on
    // it.
    w.exec("DROP TABLE Dagboek");
    const auto journals = administrationChoices(w.file, EditedTable::Dagboek);
    EXPECT_TRUE(journals.companies.empty());
    EXPECT_TRUE(journals.years.empty());
    const auto missing = administrationChoices(w.dir.path() / "absent.sqlite", EditedTable::Grootboek);
    EXPECT_TRUE(missing.companies.empty());
    // Asking for choices must not create the file as a side effect of opening it.
    EXPECT_FALSE(std::filesystem::exists(w.dir.path() / "absent.sqlite"));
}

TEST(EditorStore, KindListsByShowChoice)
{
    EditorDatabase w;
    auto accounts = loadLedgerAccounts(w.file, { "A", "2024" });
    ASSERT_TRUE(accounts.ok()) << accounts.error().message;
    auto ids = [](const std::vector<LedgerAccount>& list) {
        Rows out;
        for (const auto& a : list)
            out.push_back(a.accID + ":" + a.accTp);
        return out;
    };
    struct Case {
        bool showAll;
        Rows balance;
        Rows result;
    };
    // Kinds match in either letter case: 4000 with 'b' is balance and O'Brien with 'p' is result.
    // Whatever is neither B nor P (empty, NULL, M) lands in the balance list. With showAll false
    // only those unsettled accounts remain, so the result list is empty.
    const Case cases[] = {
        { true, { "1000:B", "9000:", "9100:", "7000:M", "4000:b" }, { "8000:P", "O'Brien:p" } },
        { false, { "9000:", "9100:", "7000:M" }, {} },
    };
    for (const auto& c : cases) {
        const AccountKindLists lists = splitByKind(*accounts, c.showAll);
        EXPECT_EQ(ids(lists.balance), c.balance) << c.showAll;
        EXPECT_EQ(ids(lists.result), c.result) << c.showAll;
    }
    // Company B exists only in 2025, so this pair matches no row, which is an empty list and not
    // an error.
    auto other = loadLedgerAccounts(w.file, { "B", "2024" });
    ASSERT_TRUE(other.ok());
    EXPECT_TRUE(other->empty());
}

TEST(EditorStore, KindsSavedForTheAdministrationOnly)
{
    EditorDatabase w;
    // The first list becomes B and the second P: O'Brien goes from p to B, 1000 from B to P.
    // Accounts in neither list, 8000 and 4000, keep their kind, including the lower-case b.
    ASSERT_TRUE(UpdateACCtp(w.file, { "A", "2024" }, { "9000", "9100", "O'Brien" }, { "1000", "7000" }).ok());
    EXPECT_EQ(w.q("SELECT accID || ':' || IFNULL(accTp, '<null>') FROM Grootboek WHERE companyIdent = 'A' AND "
                  "fiscalYear = '2024' ORDER BY rowid"),
        (Rows { "1000:P", "8000:P", "O'Brien:B", "9000:B", "9100:B", "7000:P", "4000:b" }));
    // The three rows are A 2024, A 2025 and B 2025; only the first may change.
    EXPECT_EQ(w.q("SELECT accTp FROM Grootboek WHERE accID = '1000' ORDER BY rowid"), (Rows { "P", "B", "B" }));
    EXPECT_FALSE(w.cached());
    // Both lists empty: an empty transaction.
    EXPECT_TRUE(UpdateACCtp(w.file, { "A", "2024" }, {}, {}).ok());
}

TEST(EditorStore, FailingSavesLeaveEverythingAsItWas)
{
    EditorDatabase w;
    const Rows before = w.q("SELECT * FROM Grootboek ORDER BY rowid");
    const Rows header = w.q("SELECT * FROM Algemeen ORDER BY rowid");
    // Account 7000 is the sixth of the seven rows, so a save that writes in stored order has
    // already updated others when the trigger fires, and these must be rolled back.
    w.failOn("Grootboek", "accID", "7000");
    EXPECT_FALSE(UpdateACCtp(w.file, { "A", "2024" }, { "1000", "7000" }, { "8000" }).ok());
    auto accounts = LoadGrootboek(w.file, { "A", "2024" });
    ASSERT_TRUE(accounts.ok());
    accounts->AddCell("WOmz", 1, 4);
    // Only row 1 was edited, yet the trigger on 7000 stops the save: unedited accounts are written
    // too. The new RGSVersion must not survive either.
    EXPECT_FALSE(UpdateRGSADF(w.file, { "A", "2024" }, "RGS 3.7", *accounts).ok());
    EXPECT_EQ(w.q("SELECT * FROM Grootboek ORDER BY rowid"), before);
    EXPECT_EQ(w.q("SELECT * FROM Algemeen ORDER BY rowid"), header);
    EXPECT_TRUE(w.cached());

    const auto absent = w.dir.path() / "absent.sqlite";
    EXPECT_FALSE(UpdateACCtp(absent, { "A", "2024" }, { "1000" }, {}).ok());
    EXPECT_FALSE(UpdateRGSADF(absent, { "A", "2024" }, "RGS 3.7", *accounts).ok());
    EXPECT_FALSE(std::filesystem::exists(absent));
}

TEST(EditorStore, JournalsInStoredOrderWithTheirDescriptionsChanged)
{
    EditorDatabase w;
    auto journals = loadJournals(w.file, { "A", "2024" });
    ASSERT_TRUE(journals.ok());
    Rows listed;
    for (const auto& j : *journals)
        listed.push_back(j.jrnID + "|" + j.desc + "|" + j.jrnTp);
    // Stored order, not sorted by id. The trailing blank of '40 ' is kept and its NULL type reads
    // as an empty string.
    EXPECT_EQ(listed, (Rows { "20|Bank|B", "10|Memo|m", "30|Kas|O", "40 |Spatie|" }));

    struct Case {
        const char* jrnID;
        const char* company;
        const char* desc;
        bool changed;
    };
    // The id is compared exactly, so "40" does not find the stored "40 ". A miss is a successful
    // call that returns false and leaves the cache table in place.
    const Case cases[] = {
        { "20", "A", "Bank 'ING'", true },
        { "20", "C", "Nergens", false },
        { "40", "A", "Zonder spatie", false },
        { "40 ", "A", "Met spatie", true },
    };
    for (const auto& c : cases) {
        // An earlier case that changed a row has dropped the cache table, so it is put back to let
        // each case show its own effect.
        w.cache();
        auto changed = UpdateJOURNALname(w.file, { c.company, "2024" }, c.jrnID, c.desc);
        ASSERT_TRUE(changed.ok()) << changed.error().message;
        EXPECT_EQ(changed.value(), c.changed) << c.jrnID;
        EXPECT_EQ(w.cached(), !c.changed) << c.jrnID;
    }
    EXPECT_EQ(w.q("SELECT desc FROM Dagboek ORDER BY rowid"),
        (Rows { "Bank 'ING'", "Memo", "Kas", "Met spatie", "Bank", "Bank B" }));
    w.exec("DROP TABLE Dagboek");
    EXPECT_FALSE(loadJournals(w.file, { "A", "2024" }).ok());
}

TEST(EditorStore, JournalTypeTooltips)
{
    // Known letters work in both cases. Z has a text of its own, while O, an empty code and a code
    // longer than one letter give none.
    const std::pair<const char*, const char*> cases[] = {
        { "M", "Memoriaal" },
        { "p", "Inkoopboek" },
        { "B", "Bankboek" },
        { "c", "Kasboek" },
        { "S", "Verkoopboek" },
        { "Z", "Ongedefineerd" },
        { "O", "" },
        { "", "" },
        { "MM", "" },
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(journalTypeTooltip(code), text) << code;
}

TEST(EditorStore, RgsLinksLoadedAndSavedWithTheVersion)
{
    EditorDatabase w;
    auto accounts = LoadGrootboek(w.file, { "A", "2024" });
    ASSERT_TRUE(accounts.ok());
    ASSERT_EQ(accounts->colcount(), 5);
    EXPECT_EQ(accounts->rowcount(), 7);
    // Cells count from 1 in both directions: row 2 is account 8000, column 4 its leadReference.
    EXPECT_EQ(accounts->GetCell(2, 4), ""); // NULL
    EXPECT_EQ(accounts->GetCell(3, 1), "O'Brien");
    EXPECT_EQ(accounts->GetCell(3, 4), "  WOmzNop  ");
    EXPECT_EQ(accounts->GetCell(3, 5), "");

    accounts->AddCell("WOmz", 2, 4);
    accounts->AddCell("", 1, 4);
    ASSERT_TRUE(UpdateRGSADF(w.file, { "A", "2024" }, "RGS 3.6", *accounts).ok());
    // All seven accounts of A 2024 are written back from the table, so the NULL of 4000 comes back
    // as an empty string although nobody edited it. The blanks around WOmzNop stay. The NULLs of
    // company B show that its rows were not touched.
    EXPECT_EQ(w.q("SELECT accID || ':' || IFNULL(leadReference, '<null>') FROM Grootboek ORDER BY rowid"),
        (Rows { "1000:", "8000:WOmz", "O'Brien:  WOmzNop  ", "9000:BIvaKouVvpXYZ", "9100:", "7000:ZZZ",
            "4000:", "1000:BLimKas", "8000:WOmz", "1000:<null>", "2000:<null>" }));
    // Only the header row of A 2024 moves, from 3.5 to 3.6; the last value was 3.6 already.
    EXPECT_EQ(w.q("SELECT RGSVersion FROM Algemeen ORDER BY rowid"), (Rows { "RGS 3.6", "RGS 3.5", "RGS 3.6" }));
    EXPECT_FALSE(w.cached());

    // An administration without accounts or header row writes nothing.
    auto none = LoadGrootboek(w.file, { "B", "2024" });
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none->rowcount(), 0);
    EXPECT_TRUE(UpdateRGSADF(w.file, { "B", "2024" }, "RGS 3.7", *none).ok());
    EXPECT_EQ(w.q("SELECT COUNT(*) FROM Algemeen"), Rows { "3" });
}

} // namespace
