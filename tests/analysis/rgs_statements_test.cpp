/*
 * Checks the reports that ADFanalyse builds from RGS codes: the statement of DSrgsFS, the
 * completeness check, the ratios of DSrgsRATIO and DSbeneishMscore, and the lines behind a code
 * from DSanalyse(9). RgsFixture fills a small ledger and a small reference list from SQL files;
 * its tests call load() first, because that sets the path engine() hands on. RealRgsCodes imports
 * an auditfile instead and uses the list from the build's resources folder. Amounts keep their
 * sign throughout, debit positive and credit negative, and this decides the sign of the ratios
 * too.
 */
#include "core/utilities.h"
#include "ledger_fixture.h"
#include "support/financial_import.h"
#include "support/writable_database.h"

namespace tallyrin::testing {
namespace {

// Expected in sExtraInfo of both the statement and the ratios while an account lacks a code, and
// gone once those accounts are deleted.
constexpr std::string_view kWarning
    = "Er zijn grootboekrekeningen zonder RGS-code! De uitkomst kan dus onbetrouwbaar zijn!";

// A working database of one fixture and an RGS file in a resources folder of its own.
class RgsFixture : public ::testing::Test {
protected:
    // Not a SetUp, because the tests need different ledgers. An ASSERT that fails in here or in
    // run() leaves only that function, not the test.
    void load(const std::string& ledger)
    {
        path = dir.path() / "data.sqlite";
        ASSERT_TRUE(database::createWorkingDatabase(path, database::financialTables()).ok());
        run(path, readFile(std::string(TALLYRIN_FIXTURES_DIR) + "/analysis/" + ledger));
        std::filesystem::create_directories(dir.path() / "resources");
        // The file name must match the rgsVersion "37" of engine(), since the engine builds the
        // name as RGS, version and .sqlite.
        run(dir.path() / "resources" / "RGS37.sqlite",
            readFile(std::string(TALLYRIN_FIXTURES_DIR) + "/analysis/rgs_reference.sql"));
    }
    static void run(const std::filesystem::path& file, const std::string& sql)
    {
        // The connection lasts only for this call, so it is closed again before an engine opens
        // the file.
        auto db = tallyrin::testing::openWritable(file.string());
        ASSERT_TRUE(db.ok());
        Status done = db->exec(sql);
        ASSERT_TRUE(done.ok()) << done.error().message;
    }
    std::unique_ptr<ADFanalyse> engine() const
    {
        // Every call gives a new object, so a version or code set for one run does not carry over
        // to the next.
        auto e = std::make_unique<ADFanalyse>();
        e->fDatabase = path;
        e->resourcesFolder = dir.path() / "resources";
        e->rgsVersion = "37";
        return e;
    }
    std::int64_t indexCount(const std::filesystem::path& file) const
    {
        auto db = tallyrin::testing::openWritable(file.string());
        // SQLite's automatic indexes for UNIQUE and PRIMARY KEY have a NULL sql, so this counts
        // only those made with CREATE INDEX.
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
        // un marks a code whose level-2 item is known but that has no level-3 item. none and loose
        // go together on a code that has no level-2 item either.
        const std::string un = "[Ongemapt binnen RGS versie 37]";
        const std::string none = "[Geen match in RGS versie 37]";
        const std::string loose = "[Niet gekoppeld aan RGS]";
        Rows rows = rowsOf(t);
        ASSERT_EQ(rows.size(), 10u);
        // Type B fills the Balans columns and type P the Resultaat columns, and Totaalsaldo
        // repeats the total of the pair. BLimKasHoofdX also begins with BLimKas, yet it gets
        // Hoofdkas because the longer prefix wins. In group 2 WOmz1 stands before WBedX, so the
        // place in the list comes before the alphabet. In group 3 the first differing byte
        // decides: space (0x20), [ (0x5B), b (0x62). Matching is exact there: a leading space or a
        // small b is enough to lose the item.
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
            { "WBedX", "Bedrijfskosten", un, "P", "0.0", "0.0", "0.0", "35.00", "0.0", "35.00",
                "35.00" }, // "d" is debit
            // group 3 in byte order; side D
            { "   ", loose, none, "P", "0.0", "0.0", "0.0", "4.00", "0.0", "4.00", "4.00" },
            { " BLim", loose, none, "P", "0.0", "0.0", "0.0", "3.00", "0.0", "3.00", "3.00" },
            // NULL and the empty code: one row, as its drill-down lists both
            { "[Leeg]", loose, none, "P", "0.0", "0.0", "0.0", "3.00", "0.0", "3.00", "3.00" },
            { "bLimX", loose, none, "B", "7.00", "0.0", "7.00", "0.0", "0.0", "0.0", "7.00" },
        };
        // WOmz1 and WOmz2 mark the limit: a net of 0.006 still gives a row, shown as 0.01, while
        // 0.005 gives none.
        EXPECT_EQ(rows, expected) << "run " << run; // WOmz2 nets to 0.005: no row
        EXPECT_EQ(result->sExtraInfo, kWarning);
    }
    EXPECT_EQ(indexCount(path), 3); // the three of the join and the codes
    EXPECT_EQ(indexCount(reference), 0); // the reference file is never written
}

TEST_F(RgsFixture, StatementRefusesAMissingReferenceWithoutTouchingTheDatabase)
{
    load("rgs_ledger.sql");
    // An unchanged count shows that the reference is looked for before the engine adds its own
    // indexes to the ledger.
    const std::int64_t before = indexCount(path);
    struct Case {
        std::string version;
        bool removeFile;
    };
    // The version goes into the message as it stands, so "../37" gives RGS../37.sqlite and an
    // empty version gives RGS.sqlite.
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
    // The updates build on each other in one database, so their order matters. The first removes
    // the accounts without a code and makes the check pass. The last empties the table, and a
    // ledger without accounts counts as complete.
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
    // Periods are ordered as numbers: as text, P10 would come before P2.
    EXPECT_EQ(t.sHead(), (std::vector<std::string> { "Ratio", "P1", "P2", "P3", "P10" }));
    EXPECT_EQ(typeLetters(t), "SRRRR");
    // Each column covers its own period and the ones before it. The cells without a value are
    // empty, not zero, because their denominator is zero. Rentabiliteit totaal vermogen fits a
    // denominator of -100: a result of -50 gives 0.5 and a result of 100 gives -1.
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

    // Despite its name this method returns the same ratios as DSrgsRATIO. It differs in the
    // spelling of the last two labels and in leaving sExtraInfo empty.
    auto twin = engine()->DSbeneishMscore();
    ASSERT_TRUE(twin.ok());
    Rows twinRows = rowsOf(*twin->table);
    EXPECT_EQ(twinRows[6][0], "Winst na belastingen (cummulatief)");
    EXPECT_EQ(twinRows[7][0], "EBITDA (cummulatief)");
    // Column 0 is skipped because it holds the labels, two of which differ.
    for (std::size_t r = 0; r < twinRows.size(); ++r)
        EXPECT_TRUE(std::equal(twinRows[r].begin() + 1, twinRows[r].end(), expected[r].begin() + 1));
    EXPECT_EQ(twin->sExtraInfo, "");
}

TEST_F(RgsFixture, RatioPeriodsOfEqualNumberKeepTheirOrderAndValues)
{
    load("ratio_ledger.sql");
    // The periods '1' and '01' are equal as numbers but differ as text. Each holds one half of the
    // ratio: 150 debit in the first and 100 credit in the second.
    run(path,
        "DELETE FROM Transactieregels; DELETE FROM Grootboek WHERE leadReference IS NULL;"
        "INSERT INTO Transactieregels (accID, amnt, amntTp, periodNumber, companyIdent, fiscalYear) VALUES "
        "('1000', 150, 'D', '1', 'C', '2024'), ('1600', 100, 'C', '01', 'C', '2024')");
    auto result = engine()->DSrgsRATIO();
    ASSERT_TRUE(result.ok());
    const Dataset& t = *result->table;
    // One label column and one column for each spelling of the period. Both show 150 / -100 =
    // -1.5, so each column takes in all lines with an equal period number. If only its own lines
    // counted, '1' would have no denominator.
    ASSERT_EQ(t.colcount(), 3);
    EXPECT_EQ(t.GetCell(1, 2), "-1.5");
    EXPECT_EQ(t.GetCell(1, 3), "-1.5");
    EXPECT_EQ(result->sExtraInfo, "");

    // Without lines there are no periods: the label column is left, still with all 8 ratios.
    run(path, "DELETE FROM Transactieregels");
    auto empty = engine()->DSrgsRATIO();
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty->table->colcount(), 1);
    EXPECT_EQ(empty->table->rowcount(), 8);
}

TEST_F(RgsFixture, FailingQueriesEndWithAnError)
{
    load("ratio_ledger.sql");
    // A missing table must come back as an error, unlike the empty table in the test above, which
    // gives a valid result.
    run(path, "DROP TABLE Transactieregels");
    EXPECT_FALSE(engine()->DSrgsRATIO().ok());
    EXPECT_FALSE(engine()->DSrgsFS().ok());
}

// A ledger coded with real RGS 3.7 codes of levels 3 to 5, read from an
// auditfile, against the list the build ships.
class RealRgsCodes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Goes through the real import, so the codes reach the ledger as the auditfile reader
        // stores them and not through SQL.
        const Status read = source.read({ std::string(TALLYRIN_FIXTURES_DIR) + "/analysis/rgs_real_codes.xaf" }, "30");
        ASSERT_TRUE(read.ok()) << read.error().message;
    }
    std::unique_ptr<ADFanalyse> engine() const
    {
        auto e = std::make_unique<ADFanalyse>();
        e->fDatabase = source.database();
        e->resourcesFolder = std::filesystem::path(TALLYRIN_BINARY_DIR) / "resources";
        e->rgsVersion = "37";
        return e;
    }
    FinancialImport source;
};

TEST_F(RealRgsCodes, StatementDescribesEveryCodeByItsLevelTwoAndThreeItems)
{
    auto result = engine()->DSrgsFS();
    ASSERT_TRUE(result.ok()) << result.error().message;
    // Level-2 items in list order, then the code; the side is the level-2 item's.
    const Rows expected {
        { "BIvaGooVvp", "Immateriële vaste activa", "Goodwill", "B", "15000.00", "0.0", "15000.00", "0.0", "0.0", "0.0",
            "15000.00" },
        { "BMvaBegCae", "Materiële vaste activa", "Bedrijfsgebouwen", "B", "-30000.00", "0.0", "-30000.00", "0.0",
            "0.0", "0.0", "-30000.00" },
        { "BMvaBegVvpBeg", "Materiële vaste activa", "Bedrijfsgebouwen", "B", "200000.00", "0.0", "200000.00", "0.0",
            "0.0", "0.0", "200000.00" },
        { "BMvaTev", "Materiële vaste activa", "Automobielen en overige transportmiddelen", "B", "22000.00", "0.0",
            "22000.00", "0.0", "0.0", "0.0", "22000.00" },
        { "BMvaVer", "Materiële vaste activa", "Verbouwingen", "B", "12000.00", "0.0", "12000.00", "0.0", "0.0", "0.0",
            "12000.00" },
        { "BFvaDig", "Financiële vaste activa", "Deelnemingen in groepsmaatschappijen", "B", "25000.00", "0.0",
            "25000.00", "0.0", "0.0", "0.0", "25000.00" },
        { "BVrdHanVoo", "Voorraden", "Handelsgoederen", "B", "12000.00", "0.0", "12000.00", "0.0", "0.0", "0.0",
            "12000.00" },
        { "BVorDebHad", "Vorderingen", "Vorderingen op handelsdebiteuren", "B", "50900.00", "0.0", "50900.00", "0.0",
            "0.0", "0.0", "50900.00" },
        { "BVorDebVdd", "Vorderingen", "Vorderingen op handelsdebiteuren", "B", "-500.00", "0.0", "-500.00", "0.0",
            "0.0", "0.0", "-500.00" },
        { "BVorOvrRcb", "Vorderingen", "Overige vorderingen", "B", "250.00", "0.0", "250.00", "0.0", "0.0", "0.0",
            "250.00" },
        { "BEffAanAbe", "Effecten (kortlopend)", "Aandelen", "B", "8000.00", "0.0", "8000.00", "0.0", "0.0", "0.0",
            "8000.00" },
        { "BLimBanRba", "Liquide middelen", "Tegoeden bij banken", "B", "34000.00", "0.0", "34000.00", "0.0", "0.0",
            "0.0", "34000.00" },
        { "BLimBanRbaBg10", "Liquide middelen", "Tegoeden bij banken", "B", "5000.00", "0.0", "5000.00", "0.0", "0.0",
            "0.0", "5000.00" },
        { "BLimKasKas", "Liquide middelen", "Kasmiddelen", "B", "200.00", "0.0", "200.00", "0.0", "0.0", "0.0",
            "200.00" },
        { "BEivGokGea", "Groepsvermogen - Eigen vermogen - Kapitaal", "Aandelenkapitaal", "B", "0.0", "-100000.00",
            "-100000.00", "0.0", "0.0", "0.0", "-100000.00" },
        { "BEivOvrAlrBeg", "Groepsvermogen - Eigen vermogen - Kapitaal", "Overige reserves", "B", "0.0", "-60000.00",
            "-60000.00", "0.0", "0.0", "0.0", "-60000.00" },
        { "BEivWerRlaAvh", "Groepsvermogen - Eigen vermogen - Kapitaal", "Wettelijke reserves", "B", "0.0", "-5800.00",
            "-5800.00", "0.0", "0.0", "0.0", "-5800.00" },
        { "BVrzVvp", "Voorzieningen", "Voorziening voor pensioenen", "B", "0.0", "-9000.00", "-9000.00", "0.0", "0.0",
            "0.0", "-9000.00" },
        { "BLasSakHvl", "Langlopende schulden", "Schulden aan banken", "B", "0.0", "-120000.00", "-120000.00", "0.0",
            "0.0", "0.0", "-120000.00" },
        { "BSchBepBtwOla", "Kortlopende schulden", "Belastingen en premies sociale verzekeringen", "B", "0.0",
            "-13600.00", "-13600.00", "0.0", "0.0", "0.0", "-13600.00" },
        { "BSchCreHac", "Kortlopende schulden", "Schulden aan leveranciers en handelskredieten", "B", "0.0",
            "-14000.00", "-14000.00", "0.0", "0.0", "0.0", "-14000.00" },
        { "BSchSakRba", "Kortlopende schulden", "Schulden aan banken", "B", "0.0", "-4120.25", "-4120.25", "0.0", "0.0",
            "0.0", "-4120.25" },
        { "WOmzNopOlh", "Netto-omzet", "Netto-omzet uit leveringen geproduceerde goederen", "P", "0.0", "0.0", "0.0",
            "0.0", "-50000.00", "-50000.00", "-50000.00" },
        { "WOmzNopOlv", "Netto-omzet", "Netto-omzet uit leveringen geproduceerde goederen", "P", "0.0", "0.0", "0.0",
            "0.0", "-10000.00", "-10000.00", "-10000.00" },
        { "WKprKvgKvg", "Kostprijs van de omzet", "Kosten van grond- en hulpstoffen / halffabrikaten", "P", "0.0",
            "0.0", "0.0", "8000.00", "0.0", "8000.00", "8000.00" },
        { "WPerLesSldPbb", "Lasten uit hoofde van personeelsbeloningen", "Lonen en salarissen", "P", "0.0", "0.0",
            "0.0", "13000.00", "0.0", "13000.00", "13000.00" },
        { "WPerSolPsv", "Lasten uit hoofde van personeelsbeloningen", "Sociale lasten", "P", "0.0", "0.0", "0.0",
            "2600.00", "0.0", "2600.00", "2600.00" },
        { "WAfsAivGoo", "Afschrijvingen op immateriële en materiële vaste activa",
            "Afschrijvingen op immateriële vaste activa", "P", "0.0", "0.0", "0.0", "750.00", "0.0", "750.00",
            "750.00" },
        { "WBedAlkOal", "Overige bedrijfskosten", "Andere kosten", "P", "0.0", "0.0", "0.0", "120.25", "0.0", "120.25",
            "120.25" },
        { "WBedHuiBeh", "Overige bedrijfskosten", "Huisvestingskosten", "P", "0.0", "0.0", "0.0", "2000.00", "0.0",
            "2000.00", "2000.00" },
        { "WBedKanKoa", "Overige bedrijfskosten", "Kantoorkosten", "P", "0.0", "0.0", "0.0", "750.50", "0.0", "750.50",
            "750.50" },
        { "WBedKanSof", "Overige bedrijfskosten", "Kantoorkosten", "P", "0.0", "0.0", "0.0", "249.50", "0.0", "249.50",
            "249.50" },
        { "WBedVkk", "Overige bedrijfskosten", "Verkoop gerelateerde kosten", "P", "0.0", "0.0", "0.0", "300.00", "0.0",
            "300.00", "300.00" },
        { "WBedVkkRea", "Overige bedrijfskosten", "Verkoop gerelateerde kosten", "P", "0.0", "0.0", "0.0", "1500.00",
            "0.0", "1500.00", "1500.00" },
        { "WFbeRlsRal", "Financiële baten en lasten", "Rentelasten en soortgelijke kosten", "P", "0.0", "0.0", "0.0",
            "0.0", "400.00", "400.00", "400.00" },
        { "WBelBgrBgr", "Belastingen", "Belastingen over de winst of het verlies", "P", "0.0", "0.0", "0.0", "3000.00",
            "0.0", "3000.00", "3000.00" },
    };
    EXPECT_EQ(rowsOf(*result->table), expected);
    EXPECT_EQ(result->sExtraInfo, "");

    // A row's double-click lists the lines of its code alone, also where the
    // code begins another's (BLimBanRba and BLimBanRbaBg10).
    for (std::int64_t r = 1; r <= result->table->rowcount(); ++r) {
        const std::string code = result->table->GetCell(r, 1);
        auto drill = engine();
        drill->rgsCode = code;
        auto lines = drill->DSanalyse(9);
        ASSERT_TRUE(lines.ok()) << code << ": " << lines.error().message;
        double saldo = 0;
        // Rows and columns of GetCell count from 1, while SearchCol counts from 0.
        for (std::int64_t l = 1; l <= lines->table->rowcount(); ++l)
            saldo += readNumber(lines->table->GetCell(l, lines->table->SearchCol("Saldo") + 1)).value;
        EXPECT_GT(lines->table->rowcount(), 0) << code;
        // Column 11 is Totaalsaldo. The margin of half a cent covers the rounding to two decimals
        // and the summing of doubles. If the drill-down matched on the beginning of a code,
        // BLimBanRba would add up to 34000 + 5000 = 39000 and fail here.
        EXPECT_NEAR(saldo, readNumber(result->table->GetCell(r, 11)).value, 0.005) << code;
    }
}

TEST_F(RealRgsCodes, RatiosCumulateTheRealCodesPerPeriod)
{
    auto result = engine()->DSrgsRATIO();
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result->table->sHead(), (std::vector<std::string> { "Ratio", "P01", "P02", "P03" }));
    // P03 can be traced from the statement above. The current assets from BVrd to BLim add up to
    // 109850 and the BSch rows to -31720.25, so Current Ratio is -3.463; without the 12000 of
    // BVrd, Quick Ratio is 97850 / -31720.25 = -3.085. Equity is -165800, and the W rows add up to
    // -27329.75, shown as a profit with the sign turned. Profit over equity is therefore 27329.75
    // / -165800 = -0.1648.
    const Rows expected {
        { "Current Ratio", "-4.186274509803922", "-3.867039841214973", "-3.463087459903374" },
        { "Quick Ratio", "-3.5980392156862746", "-3.33180941336515", "-3.0847802271419678" },
        { "Solvabiliteit", "0.5260152284263959", "0.522665245992335", "0.5077786140369548" },
        { "Rentabiliteit eigen vermogen", "-0.013268998793727383", "-0.008924909529553679", "-0.16483564535585044" },
        { "Rentabiliteit vreemd vermogen", "0", "0", "0.002488796526884447" },
        { "Rentabiliteit totaal vermogen", "-0.006979695431472081", "-0.0046647400347235085", "-0.08247497666683766" },
        { "Winst na belastingen (cumulatief)", "2200", "1479.75", "27329.75" },
        { "EBITDA (cumulatief)", "2200", "1479.75", "23579.75" },
    };
    // The cells are compared as text in full length, so a change in the order of the calculation
    // can already show in the last digit.
    EXPECT_EQ(rowsOf(*result->table), expected);
    EXPECT_EQ(result->sExtraInfo, "");
}

} // namespace
} // namespace tallyrin::testing
