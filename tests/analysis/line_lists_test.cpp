/*
 * Checks the analyses that list single ledger lines or count lines per amount. Each test goes
 * through a table of cases: it makes an engine with the case's filter, sets a selector on it, runs
 * the analysis by number and compares the tags or rows with those expected. Column types are
 * checked as a string of letters, one for each column. Results are sorted before they are
 * compared, so the order of rows has checks of its own. A list asked for without a selector has to
 * come back without columns and without an error.
 */
#include "ledger_fixture.h"

#include "platform/sqlite.h"

namespace tallyrin::testing {
namespace {

// Analysis 8 groups lines by amount and keeps the amounts whose first digit other than a leading
// zero is the one asked for.
TEST_F(LedgerFixture, AmountsByFirstDigitCountFromTheCent)
{
    // 0.01 and 1.5 both count under digit 1. 0.001 also has a 1 as its first digit but is less
    // than a cent, so it has to stay out.
    exec("INSERT INTO Transactieregels (companyIdent, fiscalYear, accID, amnt, amntTp) VALUES "
         "('E1', '2023', '1000', 0.01, 'D'), ('E1', '2023', '1000', 1.5, 'D'), ('E1', '2023', '1000', 0.001, 'D')");
    struct Case {
        std::int64_t digit;
        EntityYearFilter filter;
        // The expected rows stand in text order, to match the sorted result: '1.5' comes before
        // '100.0', as a point sorts before a digit.
        Rows rows;
    };
    const std::vector<Case> cases {
        { 1, {}, { { "0.01", "1" }, { "1.5", "1" }, { "100.0", "2" }, { "12.34", "2" } } }, // not 0.001
        { 4, {}, { { "40.0", "2" } } },
        { 7, { { "E2" }, {} }, { { "70.0", "2" } } },
        { 7, { { "E1" }, {} }, {} },
    };
    for (const Case& c : cases) {
        auto e = engine(c.filter);
        e->getal = c.digit;
        auto result = e->DSanalyse(8);
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_EQ(result->table->sHead(), (std::vector<std::string> { "amnt", "LinesCount" }));
        EXPECT_EQ(typeLetters(*result->table), "SI");
        EXPECT_EQ(sortedRowsOf(*result->table), c.rows) << c.digit;
        if (c.rows.size() > 1) {
            // The sorting above hides the order of the result, so the first row is looked at here.
            // Columns count from 1, so 2 is LinesCount.
            EXPECT_EQ(result->table->GetCell(1, 2), "2"); // most lines first
        }
    }
}

TEST_F(LedgerFixture, LinesBySelector)
{
    // Plain settings file with the built-in mapping group.
    const auto settings = dir.path() / "main.sqlite";
    // The mapping numbers 1.20 and 1.2.5 both begin with the text 1.2, and 9.9 belongs to another
    // group than the rest.
    createDatabaseFile(settings.string(),
        { "CREATE TABLE Mappings (Mappinggroep TEXT, Mappingnr TEXT)",
            "INSERT INTO Mappings VALUES ('CasewareWP', '1.2'), ('CasewareWP', '1.20'), ('CasewareWP', '1.2.5'), "
            "('Ander', '9.9')" });
    struct Case {
        const char* name;
        // Puts one selector on a new engine, so no selector of an earlier case is left over.
        std::function<void(ADFanalyse&)> set;
        EntityYearFilter filter;
        // Listed in order of number, not of text: 13 comes after 4.
        std::vector<std::string> tags;
    };
    const std::vector<Case> cases {
        { "amount", [](ADFanalyse& e) { e.amnt = "100.00"; }, {}, { "1", "2" } },
        { "amount with a quoted account", [](ADFanalyse& e) { e.amnt = "12.34"; }, {}, { "7", "8" } },
        // R2's line in E2 has no account row there and is listed all the same.
        { "relation", [](ADFanalyse& e) { e.custSupID = "R2"; }, {}, { "3", "4", "13" } },
        { "amount without an account row", [](ADFanalyse& e) { e.amnt = "5"; }, {}, { "13" } },
        { "relation in an entity", [](ADFanalyse& e) { e.custSupID = "R1"; }, { { "E2" }, {} }, { "11", "12" } },
        { "weekday of trDt",
            [](ADFanalyse& e) {
                e.dayofweek = { DayCondition::Column::TrDt, DayCondition::Match::Weekday, "0" };
            },
            {}, { "5", "6" } },
        { "weekday of an empty effDate",
            [](ADFanalyse& e) {
                // The same weekday as in the case before, but on a column that is empty in those
                // lines. An empty date must not pass for day 0, so no line is expected.
                e.dayofweek = { DayCondition::Column::EffDate, DayCondition::Match::Weekday, "0" };
            },
            {}, {} },
        { "date of effDate",
            [](ADFanalyse& e) {
                e.dayofweek = { DayCondition::Column::EffDate, DayCondition::Match::Date, "2023-10-05" };
            },
            {}, { "7", "8" } },
        // The lines the RGS statement sums per code: of an account of their
        // own entity and year (not 13) whose code is exactly the code.
        { "no RGS code, empty or NULL", [](ADFanalyse& e) { e.rgsCode = "E"; }, {}, { "5", "7" } },
        { "RGS code", [](ADFanalyse& e) { e.rgsCode = "BLimKasKas"; }, {}, { "1", "6", "8", "9", "11" } },
        { "RGS code is no prefix", [](ADFanalyse& e) { e.rgsCode = "BLim"; }, {}, {} },
        { "RGS code in other case", [](ADFanalyse& e) { e.rgsCode = "blimkaskas"; }, {}, {} },
        { "RGS code in an entity", [](ADFanalyse& e) { e.rgsCode = "BLimKasKas"; }, { { "E2" }, {} }, { "11" } },
        { "mapping prefix", [](ADFanalyse& e) { e.sMappingnr = "1.2"; }, {}, { "1", "2", "4", "6", "8", "9" } },
        { "mapping prefix in a year", [](ADFanalyse& e) { e.sMappingnr = "1.2"; }, { {}, { "2024" } }, { "9" } },
        { "unmapped", [](ADFanalyse& e) { e.sMappingnr = "[ONGEMAPT]"; }, {}, { "5" } },
        { "unknown mapping", [](ADFanalyse& e) { e.sMappingnr = "[ONBEKEND]"; }, {}, { "3" } },
    };
    for (const Case& c : cases) {
        auto e = engine(c.filter);
        e->settingsLocation.file = settings;
        e->settingsLocation.key.clear();
        c.set(*e);
        auto result = e->DSanalyse(9);
        ASSERT_TRUE(result.ok()) << c.name << ": " << result.error().message;
        EXPECT_EQ(sortedTagsOf(*result->table), c.tags) << c.name;
        // Holds for the cases without lines too: an empty list still has its 19 typed columns.
        EXPECT_EQ(typeLetters(*result->table), "CCCDCSRRRCSDCCSCCCC") << c.name;
        EXPECT_EQ(result->table->GetHead(6), "accDesc");
    }
    auto mapped = engine();
    mapped->sMappingnr = "1.2";
    auto ordered = mapped->DSanalyse(9);
    ASSERT_TRUE(ordered.ok());
    EXPECT_EQ(tagsOf(*ordered->table).back(), "9"); // by date
    // With no selector set, the answer is a table without columns and not the whole ledger or an
    // error.
    auto none = engine()->DSanalyse(9);
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none->table->colcount(), 0);

    // The unknown-mapping selection needs the settings file.
    auto noSettings = engine();
    // The test makes no folder of this name, so the file cannot be opened. The analysis has to
    // fail then, as an empty list would look like a ledger without unknown mappings.
    noSettings->settingsLocation.file = dir.path() / "geen" / "main.sqlite";
    noSettings->sMappingnr = "[ONBEKEND]";
    EXPECT_FALSE(noSettings->DSanalyse(9).ok());
}

TEST_F(LedgerFixture, JournalSearchTermAndAccountLines)
{
    struct Case {
        const char* name;
        std::int64_t type;
        std::function<void(ADFanalyse&)> set;
        EntityYearFilter filter;
        std::vector<std::string> tags;
        std::string letters;
    };
    // Journal lists have 17 columns, the other two 19. Search and account lists have the same
    // number but in a different order, so each has its own letters.
    const std::string journal = "CCDCRRRCSDCCSCCCC";
    const std::string search = "CCDCCSRRRCSDCCSCCCC";
    const std::string accounts = "CCCCDCRRRCSDCCSCCCC";
    const std::vector<Case> cases {
        { "journal", 13, [](ADFanalyse& e) { e.jrnID = "MEM"; }, {}, { "1", "2", "9", "10", "11", "12" }, journal },
        { "journal in a year", 13, [](ADFanalyse& e) { e.jrnID = "MEM"; }, { {}, { "2023" } }, { "1", "2", "11", "12" },
            journal },
        { "journal with a quote", 13, [](ADFanalyse& e) { e.jrnID = "J'Q"; }, {}, { "7", "8" }, journal },
        { "term in Trdesc, any case", 20, [](ADFanalyse& e) { e.Zoekterm = "storting"; }, {},
            { "1", "2", "9", "10", "11", "12" }, search },
        { "term in desc", 20, [](ADFanalyse& e) { e.Zoekterm = "kas"; }, {}, { "1", "6", "8", "9", "11" }, search },
        { "term in an entity", 20, [](ADFanalyse& e) { e.Zoekterm = "kas"; }, { { "E2" }, {} }, { "11" }, search },
        { "term in a line without an account row", 20, [](ADFanalyse& e) { e.Zoekterm = "geen rekening"; }, {},
            { "13" }, search },
        // Exactly the lines the trial balance counts: line 13 (1100 in E2, which
        // has no row for it) is in neither.
        { "accounts", 25, [](ADFanalyse& e) { e.accID = "1000|1100"; }, {}, { "1", "3", "6", "8", "9", "11" },
            accounts },
        { "one account", 25, [](ADFanalyse& e) { e.accID = "1000"; }, {}, { "1", "6", "8", "9", "11" }, accounts },
        { "quoted account", 25, [](ADFanalyse& e) { e.accID = "9'9"; }, {}, { "7" }, accounts },
    };
    for (const Case& c : cases) {
        auto e = engine(c.filter);
        // The selector has to be set before the run, because the analysis reads it from the
        // engine; the type number alone does not say which lines to list.
        c.set(*e);
        auto result = e->DSanalyse(c.type);
        ASSERT_TRUE(result.ok()) << c.name << ": " << result.error().message;
        EXPECT_EQ(sortedTagsOf(*result->table), c.tags) << c.name;
        EXPECT_EQ(typeLetters(*result->table), c.letters) << c.name;
    }
    // Without a search term the result has no columns. Taken as an empty text found in any line,
    // it would list the whole ledger.
    auto noTerm = engine()->DSanalyse(20);
    ASSERT_TRUE(noTerm.ok());
    EXPECT_EQ(noTerm->table->colcount(), 0);
}

} // namespace
} // namespace tallyrin::testing
