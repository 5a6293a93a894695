#include "ledger_fixture.h"

namespace tallyrin::testing {
namespace {

constexpr std::string_view kWarning
    = "Er zijn grootboekrekeningen zonder RGS-code! De uitkomst kan dus onbetrouwbaar zijn!";

// A working database of one fixture and an RGS file in a resources folder of its own.
class RgsFixture : public ::testing::Test {
protected:
    void load(const std::string& ledger)
    {
        path = dir.path() / "data.sqlite";
        ASSERT_TRUE(database::createWorkingDatabase(path, database::financialTables()).ok());
        run(path, readFile(std::string(TALLYRIN_FIXTURES_DIR) + "/analysis/" + ledger));
        std::filesystem::create_directories(dir.path() / "resources");
        run(dir.path() / "resources" / "RGS37.sqlite",
            readFile(std::string(TALLYRIN_FIXTURES_DIR) + "/analysis/rgs_reference.sql"));
    }
    static void run(const std::filesystem::path& file, const std::string& sql)
    {
        auto db = sqlite::Database::open(file.string());
        ASSERT_TRUE(db.ok());
        Status done = db->exec(sql);
        ASSERT_TRUE(done.ok()) << done.error().message;
    }
    std::unique_ptr<ADFanalyse> engine() const
    {
        auto e = std::make_unique<ADFanalyse>();
        e->fDatabase = path;
        e->resourcesFolder = dir.path() / "resources";
        e->rgsVersion = "37";
        return e;
    }
    std::int64_t indexCount(const std::filesystem::path& file) const
    {
        auto db = sqlite::Database::open(file.string());
        auto n = db->scalar("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL");
        return std::get<std::int64_t>(**n);
    }

    TempDir dir;
    std::filesystem::path path;
};

TEST_F(RgsFixture, StatementPlacesEveryCodeByGroupSideAndType)
{
    load("rgs_ledger.sql");
    const auto reference = dir.path() / "resources" / "RGS37.sqlite";
    for (int run = 1; run <= 2; ++run) { // the second run finds its indexes
        auto result = engine()->DSrgsFS();
        ASSERT_TRUE(result.ok()) << result.error().message;
        const Dataset& t = *result->table;
        EXPECT_EQ(t.sHead(),
            (std::vector<std::string> { "RGScode", "Hoofdpost", "Subpost", "accTp", "BalansDT", "BalansCR", "BalansTOT",
                "ResultaatDT", "ResultaatCR", "ResultaatTOT", "Totaalsaldo" }));
        EXPECT_EQ(typeLetters(t), "CSSCRRRRRRR");
        const std::string un = "[Ongemapt binnen RGS versie 37]";
        const std::string none = "[Geen match in RGS versie 37]";
        const std::string loose = "[Niet gekoppeld aan RGS]";
        Rows rows = rowsOf(t);
        ASSERT_EQ(rows.size(), 11u);
        // The two empty codes have no order of their own.
        std::sort(rows.begin() + 8, rows.begin() + 10);
        const Rows expected {
            // group 1 by the level-2 item's place, then the code; the longest level-3 prefix
            { "BLimKas", "Liquide middelen", "Kas", "B", "50.50", "0.0", "50.50", "0.0", "0.0", "0.0", "50.50" },
            { "BLimKasHoofdX", "Liquide middelen", "Hoofdkas", "B", "120.00", "0.0", "120.00", "0.0", "0.0", "0.0",
                "120.00" }, // both years, not the line of entity X
            { "BSchCre01", "Kortlopende schulden", "Crediteuren", "B", "0.0", "-200.00", "-200.00", "0.0", "0.0", "0.0",
                "-200.00" },
            // group 2
            { "BSch", "Kortlopende schulden", un, "B", "0.0", "-10.00", "-10.00", "0.0", "0.0", "0.0", "-10.00" },
            { "WOmz1", "Omzet", un, "P", "0.0", "0.0", "0.0", "0.0", "-0.01", "-0.01", "-0.01" }, // nets to 0.006
            { "WBedX", "Bedrijfskosten", un, "P", "0.0", "0.0", "0.0", "25.00", "0.0", "25.00", "25.00" }, // "d" line
            // group 3 in byte order; side D
            { "   ", loose, none, "P", "0.0", "0.0", "0.0", "4.00", "0.0", "4.00", "4.00" },
            { " BLim", loose, none, "P", "0.0", "0.0", "0.0", "3.00", "0.0", "3.00", "3.00" },
            { "[Leeg]", loose, none, "P", "0.0", "0.0", "0.0", "1.00", "0.0", "1.00", "1.00" },
            { "[Leeg]", loose, none, "P", "0.0", "0.0", "0.0", "2.00", "0.0", "2.00", "2.00" },
            { "bLimX", loose, none, "B", "7.00", "0.0", "7.00", "0.0", "0.0", "0.0", "7.00" },
        };
        EXPECT_EQ(rows, expected) << "run " << run; // WOmz2 nets to 0.005: no row
        EXPECT_EQ(result->sExtraInfo, kWarning);
    }
    EXPECT_EQ(indexCount(path), 3); // the three of the join and the codes
    EXPECT_EQ(indexCount(reference), 0); // the reference file is never written
}

TEST_F(RgsFixture, StatementRefusesAMissingReferenceWithoutTouchingTheDatabase)
{
    load("rgs_ledger.sql");
    const std::int64_t before = indexCount(path);
    struct Case {
        std::string version;
        bool removeFile;
    };
    for (const Case& c : { Case { "37", true }, Case { "../37", false }, Case { "", false } }) {
        if (c.removeFile)
            std::filesystem::remove(dir.path() / "resources" / "RGS37.sqlite");
        auto e = engine();
        e->rgsVersion = c.version;
        auto result = e->DSrgsFS();
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, "RGS database niet gevonden: RGS" + c.version + ".sqlite");
    }
    EXPECT_EQ(indexCount(path), before);
}

TEST_F(RgsFixture, CompletenessCheckCountsNullEmptyAndSpacesOnly)
{
    load("rgs_ledger.sql");
    struct Case {
        std::string update;
        bool complete;
    };
    const std::vector<Case> cases {
        { "DELETE FROM Grootboek WHERE accID IN ('A10', 'A11', 'A12')", true },
        { "UPDATE Grootboek SET leadReference = char(9) WHERE accID = 'A1'", true }, // a tab is a code
        { "UPDATE Grootboek SET leadReference = '  ' WHERE accID = 'A1'", false },
        { "UPDATE Grootboek SET leadReference = NULL WHERE accID = 'A2'", false },
        { "DELETE FROM Grootboek", true },
    };
    for (const Case& c : cases) {
        run(path, c.update);
        auto result = engine()->bRGScompleetCHECK();
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(*result, c.complete) << c.update;
    }
}

TEST_F(RgsFixture, RatiosCumulatePerPeriodWithEmptyCellsForZeroDenominators)
{
    load("ratio_ledger.sql");
    auto result = engine()->DSrgsRATIO();
    ASSERT_TRUE(result.ok()) << result.error().message;
    const Dataset& t = *result->table;
    EXPECT_EQ(t.sHead(), (std::vector<std::string> { "Ratio", "P1", "P2", "P3", "P10" }));
    EXPECT_EQ(typeLetters(t), "SRRRR");
    const Rows expected {
        { "Current Ratio", "-1.5", "-1.5", "-2", "-2" },
        { "Quick Ratio", "-1.5", "-1.5", "-2", "-2" },
        { "Solvabiliteit", "0", "0", "0", "0" },
        { "Rentabiliteit eigen vermogen", "", "", "", "" }, // no equity
        { "Rentabiliteit vreemd vermogen", "0", "0", "0", "0" },
        { "Rentabiliteit totaal vermogen", "0", "0.5", "0.5", "-1" },
        { "Winst na belastingen (cumulatief)", "0", "-50", "-50", "100" },
        { "EBITDA (cumulatief)", "0", "-100", "-100", "50" },
    };
    EXPECT_EQ(rowsOf(t), expected);
    EXPECT_EQ(result->sExtraInfo, kWarning);

    auto twin = engine()->DSbeneishMscore();
    ASSERT_TRUE(twin.ok());
    Rows twinRows = rowsOf(*twin->table);
    EXPECT_EQ(twinRows[6][0], "Winst na belastingen (cummulatief)");
    EXPECT_EQ(twinRows[7][0], "EBITDA (cummulatief)");
    for (std::size_t r = 0; r < twinRows.size(); ++r)
        EXPECT_TRUE(std::equal(twinRows[r].begin() + 1, twinRows[r].end(), expected[r].begin() + 1));
    EXPECT_EQ(twin->sExtraInfo, "");
}

TEST_F(RgsFixture, RatioPeriodsOfEqualNumberKeepTheirOrderAndValues)
{
    load("ratio_ledger.sql");
    run(path, "DELETE FROM Transactieregels; DELETE FROM Grootboek WHERE leadReference IS NULL;"
              "INSERT INTO Transactieregels (accID, amnt, amntTp, periodNumber, companyIdent, fiscalYear) VALUES "
              "('1000', 150, 'D', '1', 'C', '2024'), ('1600', 100, 'C', '01', 'C', '2024')");
    auto result = engine()->DSrgsRATIO();
    ASSERT_TRUE(result.ok());
    const Dataset& t = *result->table;
    ASSERT_EQ(t.colcount(), 3);
    EXPECT_EQ(t.GetCell(1, 2), "-1.5");
    EXPECT_EQ(t.GetCell(1, 3), "-1.5");
    EXPECT_EQ(result->sExtraInfo, "");

    run(path, "DELETE FROM Transactieregels");
    auto empty = engine()->DSrgsRATIO();
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty->table->colcount(), 1);
    EXPECT_EQ(empty->table->rowcount(), 8);
}

TEST_F(RgsFixture, FailingQueriesEndWithAnError)
{
    load("ratio_ledger.sql");
    run(path, "DROP TABLE Transactieregels");
    EXPECT_FALSE(engine()->DSrgsRATIO().ok());
    EXPECT_FALSE(engine()->DSrgsFS().ok());
}

} // namespace
} // namespace tallyrin::testing
