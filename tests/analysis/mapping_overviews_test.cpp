/*
 * Tests the mapping overviews of ADFanalyse in two ways: against literal rows for a small ledger,
 * and against a second SQL query over awkward random data. cut() runs just the level expression,
 * on an in-memory database. For the rest the fixture builds a ledger file and a keyed settings
 * file per test, and an engine must be given both paths, the key, the level and the filter before
 * an analysis is called. joinedForm() takes such an engine too, so both sides of a comparison
 * share the same settings.
 */
#include "ledger_fixture.h"

#include "core/amount_rule.h"
#include "core/string_helpers.h"
#include "support/writable_database.h"

#include <charconv>
#include <optional>
#include <random>
#include <set>

namespace tallyrin::testing {
namespace {

using Cut = std::optional<std::string>;

// The expression run through SQLite on one value.
Cut cut(const std::optional<std::string>& value, std::int64_t level)
{
    auto db = tallyrin::testing::openWritable(":memory:");
    // The subquery gives the bound value the alias and column name that the expression is built
    // for. As a parameter the value needs no quoting, so blanks and tabs arrive unchanged.
    auto stmt = db->prepare(
        "SELECT " + ADFanalyse::BuildMapLevelExpr("k.CUSTOMmap1", ".", level) + " FROM (SELECT ? AS CUSTOMmap1) k");
    EXPECT_TRUE(stmt.ok());
    if (value)
        stmt->bind(1, *value);
    else
        stmt->bind(1, nullptr);
    EXPECT_TRUE(stmt->step());
    // NULL and empty text are different answers: ".1" cut at level 1 gives an empty first segment,
    // while a blank code gives NULL.
    if (stmt->isNull(0))
        return std::nullopt;
    return stmt->text(0);
}

// Level n keeps the text before the nth dot, or the whole code when it has fewer dots. Empty
// segments count too: "1..3" has the segments "1", "" and "3", so level 2 gives "1." and level 3
// the whole code. Levels below 1 work as level 1, surrounding blanks stay in the result, and a
// code of nothing but spaces becomes NULL.
TEST(MapLevelExpression, CutsCodesToTheirLeadingSegments)
{
    struct Case {
        Cut value;
        std::int64_t level;
        Cut expected;
    };
    const std::vector<Case> cases {
        { "1.2.3", -3, "1" },
        { "1.2.3", 0, "1" },
        { "1.2.3", 1, "1" },
        { "1.2.3", 2, "1.2" },
        { "1.2.3", 5, "1.2.3" },
        { "10.20.30.40", 3, "10.20.30" },
        { "1.2.3.4.5.6", 5, "1.2.3.4.5" },
        { "A", 2, "A" },
        { ".1", 1, "" },
        { ".1", 2, ".1" },
        { "1..3", 1, "1" },
        { "1..3", 2, "1." },
        { "1..3", 3, "1..3" },
        { "1.", 1, "1" },
        { "1.", 2, "1." },
        { " 1.2 ", 1, " 1" },
        { " 1.2 ", 2, " 1.2 " },
        { "\t", 1, "\t" }, // tabs are a code
        { std::nullopt, 1, std::nullopt },
        { "", 2, std::nullopt },
        { "   ", 5, std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(cut(c.value, c.level), c.expected) << c.value.value_or("NULL") << " at " << c.level;

    // Pins the size of the generated SQL, which grows almost fourfold per level (604 characters at
    // level 2, 2276 at level 3). Any edit to the expression's text, even a space, or to the column
    // name passed in changes these numbers.
    const std::vector<std::size_t> lengths { 182, 604, 2276, 8964, 35716 };
    for (std::int64_t level = 1; level <= 5; ++level)
        EXPECT_EQ(ADFanalyse::BuildMapLevelExpr("k.CUSTOMmap1", ".", level).size(), lengths[level - 1]);
    EXPECT_EQ(ADFanalyse::BuildMapLevelExpr("c", ".", -3), ADFanalyse::BuildMapLevelExpr("c", ".", 1));
}

// The overviews as one query that joins every line to its trial-balance row;
// the sums per mapping key must come out the same, to the last digit.
Result<std::shared_ptr<Dataset>> joinedForm(ADFanalyse& e, std::int64_t type)
{
    auto db = e.connect();
    if (!db)
        return db.error();
    // An inner join on three columns: a line without a trial-balance row drops out, and so does
    // one with NULL in any of the three, as NULL equals nothing in SQL. Two trial-balance rows
    // with the same three values would count a line twice.
    const std::string lines = " FROM Transactieregels t JOIN KB kb ON kb.accID = t.accID "
                              "AND kb.companyIdent = t.companyIdent AND kb.fiscalYear = t.fiscalYear";
    // Picks the name shown beside a key. '[ONGEMAPT]' is tested first because it would find no
    // scheme row and otherwise be named '[ONBEKEND]'. A real code missing from the scheme, such as
    // 9.9, keeps its code as key but gets '[ONBEKEND]' as name.
    const auto described = [](const std::string& key) {
        return "CASE WHEN " + key
            + " = '[ONGEMAPT]' THEN '[ONGEMAPT]' WHEN m.Mappingnr IS NULL THEN '[ONBEKEND]' "
              "ELSE m.Omschrijving END AS MappingNaam";
    };
    const auto mappings = [](const std::string& key) {
        // A scheme row stored twice (2.1 below) names its key once.
        return " LEFT JOIN (SELECT DISTINCT Mappingnr, Omschrijving FROM alg.Mappings WHERE Mappinggroep = "
               "'CasewareWP') m ON m.Mappingnr = "
            + key;
    };
    // The CASE puts the two labels after the real codes; sorted on text alone, '[' would come
    // before a code that starts with a lower-case letter.
    const auto order = [](const std::string& key) {
        return " ORDER BY CASE WHEN " + key + " IN ('[ONGEMAPT]','[ONBEKEND]') THEN 1 ELSE 0 END, " + key;
    };
    AnalysisQuery query;
    // The scheme is read from alg.Mappings, and the fixture keeps that table in the settings file,
    // so the query needs that database attached.
    query.attachSettings = true;
    // NULL and blank codes are told apart before the level expression runs, since that expression
    // returns NULL for both. TRIM strips spaces only, so a tab still counts as a code.
    query.sql = "WITH KB AS MATERIALIZED (SELECT k.accID, k.companyIdent, k.fiscalYear, CASE WHEN k.CUSTOMmap1 IS "
                "NULL THEN '[ONBEKEND]' WHEN TRIM(k.CUSTOMmap1) = '' THEN '[ONGEMAPT]' ELSE "
        + ADFanalyse::BuildMapLevelExpr("k.CUSTOMmap1", ".", e.iMappingLevel)
        + " END AS mapLevel FROM Kolommenbalans k";
    // The filter belongs inside the KB subquery, before its closing bracket. Its values also have
    // to be in the parameter list before the dimension values pushed further down, because the
    // question marks bind in order of appearance.
    query.add(e.filterClause(EntityYearFilter::Clause::Where, "k"));
    query.sql += ")";
    if (type == 1) {
        // Starts from the distinct keys and joins the sums to them, so a key without lines still
        // gets a row. COUNT(t.amnt) skips a NULL amount, though the sums take it as 0. For a key
        // without lines COALESCE yields the integer 0, shown as 0, while ROUND turns the balance
        // into 0.0.
        query.sql += ", Agg AS (SELECT kb.mapLevel AS mapLevel, COUNT(t.amnt) AS LinesCount, "
                     "ROUND(SUM"
            + core::debitAmountSql("COALESCE(t.amnt,0)", "t.amntTp") + ", 2) AS Debet, ROUND(SUM"
            + core::creditAmountSql("COALESCE(t.amnt,0)", "t.amntTp") + ", 2) AS Credit" + lines
            + " GROUP BY kb.mapLevel) SELECT ml.mapLevel AS Mapping, " + described("ml.mapLevel")
            + ", COALESCE(a.LinesCount, 0) AS LinesCount, COALESCE(a.Debet, 0) AS Debet, COALESCE(a.Credit, 0) AS "
              "Credit, ROUND(COALESCE(a.Debet,0) - COALESCE(a.Credit,0), 2) AS Saldo FROM (SELECT DISTINCT mapLevel "
              "FROM KB) ml LEFT JOIN Agg a ON a.mapLevel = ml.mapLevel"
            + mappings("ml.mapLevel") + order("ml.mapLevel");
        query.letters = "CSIRRR";
        return e.execute(*db, query);
    }
    // Type 2 gives a column per company; any other type that gets here gives one per journal.
    const std::string dimension = type == 2 ? "companyIdent" : "jrnID";
    const SqlFilter lineFilter = e.filterClause(EntityYearFilter::Clause::And, "Transactieregels");
    // The columns come from the lines without the join, so a company such as C3, which has lines
    // but no trial-balance row, still gets a column, filled with zeros.
    auto list = e.readList(*db,
        "SELECT DISTINCT " + dimension + " FROM Transactieregels WHERE " + dimension + " IS NOT NULL AND TRIM("
            + dimension + ") <> ''" + lineFilter.sql + " ORDER BY " + dimension,
        std::vector<sqlite::Value>(lineFilter.values.begin(), lineFilter.values.end()));
    if (!list)
        return list.error();
    // Base sums per key and dimension, including lines whose dimension is NULL or blank. Those
    // match no column but do count in the closing Saldo. ROUND follows after the second SUM, so
    // this step adds no rounding between the two sums.
    query.sql += ", Base AS (SELECT kb.mapLevel AS mapLevel, t." + dimension + " AS dim, SUM("
        + core::signedAmountSql("COALESCE(t.amnt,0)", "t.amntTp") + ") AS Saldo" + lines + " GROUP BY kb.mapLevel, t."
        + dimension + ") SELECT b.mapLevel AS Mapping, " + described("b.mapLevel");
    query.letters = "CS";
    std::set<std::string> seen;
    for (const std::string& stored : *list) {
        // DISTINCT compares the stored text, so 'J1' and ' J1' both arrive here; after trimming
        // they are one name and the second is skipped. The column then matches 'J1' exactly, and
        // the lines stored as ' J1' count in the total alone.
        const std::string value(trimmed(stored));
        if (value.empty() || !seen.insert(value).second)
            continue;
        // The value is used twice: as a bound parameter to compare with, and as a quoted alias,
        // because a name such as 10 or V-K 1/2.3 is no valid bare identifier.
        query.sql
            += ", ROUND(SUM(CASE WHEN b.dim = ? THEN b.Saldo ELSE 0 END), 2) AS " + sqlite::quoteIdentifier(value);
        query.params.emplace_back(value);
        query.letters += 'R';
    }
    // Two letters mean that no dimension column was added. A constant zero column then takes the
    // place, so the result has at least four columns.
    if (query.letters.size() == 2) {
        query.sql += type == 2 ? ", 0 AS GeenEntiteit" : ", 0 AS GeenDagboek";
        query.letters += 'R';
    }
    // Grouping on the name as well gives a key with two different descriptions two rows, each with
    // the full sum, just as the join does for type 1. Unlike type 1, this reads from Base, so keys
    // without lines do not appear.
    query.sql += ", ROUND(SUM(b.Saldo), 2) AS Saldo FROM Base b" + mappings("b.mapLevel")
        + " GROUP BY b.mapLevel, MappingNaam" + order("b.mapLevel");
    query.letters += 'R';
    return e.execute(*db, query);
}

// A trial balance and lines drawn from pools of awkward values: NULL, blank
// and odd codes, a blob beside the text of the same bytes in every key column,
// amounts that are NULL, zero or text, sides other than D and C, journals that
// differ only in case or blanks.
void fillAwkwardLedger(sqlite::Database& db)
{
    // The fixed seed repeats the same data on each run of one build. Another standard library may
    // draw differently: the standard fixes the output of mt19937 but not that of the
    // distributions, nor the order in which the pick() calls within one concatenation run.
    std::mt19937 random(20261217);
    // The pools hold SQL literals with their quotes included, so a pick can be pasted into the
    // statement whether it is text, a blob or NULL.
    const auto pick = [&random](const std::vector<std::string>& pool) {
        return pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(random)];
    };
    const std::vector<std::string> codes { "NULL", "''", "'  '", "'1'", "'1.2'", "'1.2.3'", "'1.2.3.4.5.6'", "'10.20'",
        "'10.20.30'", "'2.1'", "'2.1.7'", "' 1.2 '", "'.1'", "'1..3'", "x'312e32'" };
    const std::vector<std::string> accounts { "'100'", "'101'", "'102'", "'103'", "'104'", "'105'", "'106'", "'107'",
        "x'313030'", "NULL" };
    std::string sql = "BEGIN;";
    for (const char* company : { "'C1'", "'C2'", "x'4331'", "NULL" }) {
        for (const char* year : { "'2023'", "'2024'" }) {
            for (const std::string& account : accounts) {
                // About three in four of the 80 combinations get a row, which leaves lines on a
                // known account without a match. Each combination is inserted at most once; a
                // second row would make the join in joinedForm() count lines double.
                if (random() % 4 != 0)
                    sql += "INSERT INTO Kolommenbalans (accID, CUSTOMmap1, companyIdent, fiscalYear) VALUES (" + account
                        + ", " + pick(codes) + ", " + company + ", " + year + ");";
            }
        }
    }
    const std::vector<std::string> lineAccounts { "'100'", "'101'", "'102'", "'103'", "'104'", "'105'", "'106'",
        "'107'", "'999'", "x'313030'", "NULL" };
    // An entry listed twice is drawn twice as often: 'C1' has 2 chances in 6. C3, like account 999
    // above, never occurs in the trial balance.
    const std::vector<std::string> companies { "'C1'", "'C1'", "'C2'", "'C3'", "x'4331'", "NULL" };
    const std::vector<std::string> years { "'2023'", "'2024'", "'2024'", "NULL" };
    const std::vector<std::string> journals { "'J1'", "'J2'", "'j1'", "' J1'", "'J1 '", "'10'", "'V-K 1/2.3'",
        "'V K 1 2 3'", "NULL", "''", "'  '", "x'4a31'", "x''" };
    const std::vector<std::string> odd { "NULL", "0", "0.0", "'abc'", "'12abc'", "x'3132'", "1e300" };
    const std::vector<std::string> sides { "'D'", "'C'", "'D'", "'C'", "'d'", "NULL", "'X'", "x'44'" };
    for (int i = 0; i < 600; ++i) {
        // Draws whole cents and divides, so 1234 becomes 12.340000 and amounts run from -500000 to
        // 500000. The longest text has 14 characters, well within the buffer. to_chars ignores the
        // locale, so the decimal sign is a point, and it writes no terminator, which is why the
        // string is built from its end pointer.
        const long cents = std::uniform_int_distribution<long>(-50'000'000, 50'000'000)(random);
        char digits[64];
        const auto written = std::to_chars(digits, digits + sizeof digits, cents / 100.0, std::chars_format::fixed, 6);
        const std::string amount = random() % 8 == 0 ? pick(odd) : std::string(digits, written.ptr);
        sql += "INSERT INTO Transactieregels (accID, companyIdent, fiscalYear, jrnID, amnt, amntTp) VALUES ("
            + pick(lineAccounts) + ", " + pick(companies) + ", " + pick(years) + ", " + pick(journals) + ", " + amount
            + ", " + pick(sides) + ");";
    }
    ASSERT_TRUE(db.exec(sql + "COMMIT").ok());
}

// Gives each test its own ledger and settings files in a temporary folder, so a test can add or
// delete rows without touching another.
class MappingFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.path() / "data.sqlite";
        ASSERT_TRUE(database::createWorkingDatabase(path, database::financialTables()).ok());
        auto db = tallyrin::testing::openWritable(path.string());
        ASSERT_TRUE(db->exec(readFile(std::string(TALLYRIN_FIXTURES_DIR) + "/analysis/mapping_ledger.sql")).ok());
        settings = dir.path() / "main.sqlite";
        // The settings file is created with kKey, so whoever opens it later has to pass the same
        // key.
        auto s = tallyrin::testing::openWritable(settings.string(), sqlite::OpenMode::ReadWriteCreate, kKey);
        ASSERT_TRUE(s.ok());
        // '2.1' also stands under another group with another description; 'Andere' would turn up
        // in the results if the group were not filtered on. Codes left out here, such as 9.9 and
        // 10.20.30, must come out as '[ONBEKEND]'.
        ASSERT_TRUE(s->exec("CREATE TABLE Mappings (Mappingnr TEXT, Omschrijving TEXT, Mappinggroep TEXT);"
                            "INSERT INTO Mappings VALUES ('10', 'Tien', 'CasewareWP'), "
                            "('10.20', 'Tien-twintig', 'CasewareWP'), ('2.1', 'Twee-een', 'CasewareWP'), "
                            "('2.1', 'Andere', 'Anders')")
                        .ok());
    }
    // Runs one analysis on a new engine. A failure is recorded with EXPECT, because ASSERT needs a
    // function that returns void, and an empty Dataset comes back so the caller can go on
    // comparing.
    Dataset run(std::int64_t type, std::int64_t level, EntityYearFilter filter = {})
    {
        ADFanalyse e;
        e.fDatabase = path;
        e.settingsLocation.file = settings;
        e.settingsLocation.key = kKey;
        e.iMappingLevel = level;
        e.filter = std::move(filter);
        auto result = e.DSanalyseMapping(type);
        EXPECT_TRUE(result.ok()) << result.error().message;
        return result.ok() ? *result->table : Dataset();
    }

    static constexpr std::string_view kKey = "test-key-of-18-ch!";
    TempDir dir;
    std::filesystem::path path;
    std::filesystem::path settings;
};

TEST_F(MappingFixture, TotalsPerMappingAtEachLevel)
{
    struct Case {
        std::int64_t level;
        Rows rows;
    };
    // These two keys do not depend on the level and sort last, so the same rows close each case.
    const Rows tail { { "[ONBEKEND]", "[ONBEKEND]", "1", "0.0", "7.0", "-7.0" },
        { "[ONGEMAPT]", "[ONGEMAPT]", "1", "3.0", "0.0", "3.0" } };
    // A deeper level splits the same lines: 10.20 has 3 lines with 110 debit and 40 credit, which
    // at level 5 become 2 lines with 100 and 40 plus 1 line with 10 and 0. The name is looked up
    // for the cut key itself, so 10.20.30 does not inherit the name of 10.20.
    std::vector<Case> cases {
        { 1,
            { { "10", "Tien", "3", "110.0", "40.0", "70.0" }, { "2", "[ONBEKEND]", "1", "5.0", "0.0", "5.0" },
                { "9", "[ONBEKEND]", "0", "0", "0", "0.0" } } },
        { 2,
            { { "10.20", "Tien-twintig", "3", "110.0", "40.0", "70.0" },
                { "2.1", "Twee-een", "1", "5.0", "0.0", "5.0" }, { "9.9", "[ONBEKEND]", "0", "0", "0", "0.0" } } },
        { 5,
            { { "10.20.30", "[ONBEKEND]", "2", "100.0", "40.0", "60.0" },
                { "10.20.40", "[ONBEKEND]", "1", "10.0", "0.0", "10.0" },
                { "2.1", "Twee-een", "1", "5.0", "0.0", "5.0" }, { "9.9", "[ONBEKEND]", "0", "0", "0", "0.0" } } },
    };
    for (Case& c : cases) {
        c.rows.insert(c.rows.end(), tail.begin(), tail.end());
        Dataset t = run(1, c.level);
        EXPECT_EQ(t.sHead(),
            (std::vector<std::string> { "Mapping", "MappingNaam", "LinesCount", "Debet", "Credit", "Saldo" }));
        EXPECT_EQ(typeLetters(t), "CSIRRR");
        EXPECT_EQ(rowsOf(t), c.rows) << "level " << c.level;
    }
}

TEST_F(MappingFixture, BalancesPerEntityAndPerJournal)
{
    Dataset entities = run(2, 2);
    EXPECT_EQ(entities.sHead(), (std::vector<std::string> { "Mapping", "MappingNaam", "C1", "C2", "Saldo" }));
    EXPECT_EQ(typeLetters(entities), "CSRRR");
    // Key 9.9 is absent here although the totals per mapping list it: these overviews show just
    // keys that have lines.
    EXPECT_EQ(rowsOf(entities),
        (Rows { { "10.20", "Tien-twintig", "70.0", "0.0", "70.0" }, { "2.1", "Twee-een", "0.0", "5.0", "5.0" },
            { "[ONBEKEND]", "[ONBEKEND]", "-7.0", "0.0", "-7.0" },
            { "[ONGEMAPT]", "[ONGEMAPT]", "3.0", "0.0", "3.0" } }));

    // "10" would be a syntax error as a bare alias; two journals clean to one name.
    Dataset journals = run(3, 2);
    EXPECT_EQ(journals.sHead(),
        (std::vector<std::string> { "Mapping", "MappingNaam", "10", "V_K_1_2_3", "V_K_1_2_3_2", "Saldo" }));
    EXPECT_EQ(typeLetters(journals), "CSRRRR");
    // The cells of a row need not add up to its total. For 10.20 they do, 110 + 0 - 40 = 70, but a
    // line outside the journal columns is seen in Saldo alone.
    EXPECT_EQ(rowsOf(journals),
        (Rows { { "10.20", "Tien-twintig", "110.0", "0.0", "-40.0", "70.0" },
            { "2.1", "Twee-een", "0.0", "5.0", "0.0", "5.0" },
            { "[ONBEKEND]", "[ONBEKEND]", "-7.0", "0.0", "0.0", "-7.0" },
            { "[ONGEMAPT]", "[ONGEMAPT]", "0.0", "0.0", "0.0", "3.0" } })); // a line without journal
}

TEST_F(MappingFixture, SchemeRowStoredTwiceCountsItsKeyOnce)
{
    // Holds the results before the duplicates are added, with type 1 at index 0.
    std::vector<Rows> once;
    for (std::int64_t type : { 1, 2, 3 })
        once.push_back(rowsOf(run(type, 2)));
    {
        // The braces end this connection before the engine opens the settings file again.
        auto s = tallyrin::testing::openWritable(settings.string(), sqlite::OpenMode::ReadWrite, kKey);
        ASSERT_TRUE(s->exec("INSERT INTO Mappings VALUES ('10.20', 'Tien-twintig', 'CasewareWP'), "
                            "('2.1', 'Twee-een', 'CasewareWP'), ('2.1', 'Twee-een', 'CasewareWP')")
                        .ok());
    }
    for (std::int64_t type : { 1, 2, 3 })
        EXPECT_EQ(rowsOf(run(type, 2)), once[static_cast<std::size_t>(type - 1)]) << "type " << type;
}

TEST_F(MappingFixture, FilterRestrictsTrialBalanceLinesAndColumns)
{
    EntityYearFilter c2;
    c2.companies = { "C2" };
    // Without a filter key 9.9 shows up even though it has no lines; that it is gone here shows
    // the filter reaches the trial balance and not just the lines.
    EXPECT_EQ(rowsOf(run(1, 2, c2)), (Rows { { "2.1", "Twee-een", "1", "5.0", "0.0", "5.0" } }));
    Dataset entities = run(2, 2, c2);
    EXPECT_EQ(entities.sHead(), (std::vector<std::string> { "Mapping", "MappingNaam", "C2", "Saldo" }));
    EXPECT_EQ(rowsOf(entities), (Rows { { "2.1", "Twee-een", "5.0", "5.0" } }));

    // A company that does not occur leaves no rows, yet the heads stay complete with the
    // placeholder column. GetHead counts from 1, so 3 is the column after MappingNaam.
    EntityYearFilter nobody;
    nobody.companies = { "C9" };
    Dataset empty = run(2, 2, nobody);
    EXPECT_EQ(empty.sHead(), (std::vector<std::string> { "Mapping", "MappingNaam", "GeenEntiteit", "Saldo" }));
    EXPECT_EQ(typeLetters(empty), "CSRR");
    EXPECT_EQ(empty.rowcount(), 0);
    EXPECT_EQ(run(3, 2, nobody).GetHead(3), "GeenDagboek");
}

TEST_F(MappingFixture, OnePassSumsEqualTheJoinedQueryOnAwkwardData)
{
    {
        auto db = tallyrin::testing::openWritable(path.string());
        ASSERT_TRUE(db->exec("DELETE FROM Kolommenbalans; DELETE FROM Transactieregels").ok());
        fillAwkwardLedger(*db);
        auto s = tallyrin::testing::openWritable(settings.string(), sqlite::OpenMode::ReadWrite, kKey);
        // Added to the fixture's scheme rows, this covers both kinds of double: 2.1 is now stored
        // twice with the same text and must count once, while 1.2 has two descriptions and gives
        // two rows.
        ASSERT_TRUE(s->exec("INSERT INTO Mappings VALUES ('1', 'Een', 'CasewareWP'), ('1.2', 'Een-twee', "
                            "'CasewareWP'), ('1.2', 'Ook een-twee', 'CasewareWP'), ('2.1', 'Twee-een', 'CasewareWP')")
                        .ok());
    }
    EntityYearFilter c1;
    c1.companies = { "C1" };
    EntityYearFilter year;
    year.years = { "2024" };
    EntityYearFilter both = c1;
    both.years = { "2024" };
    EntityYearFilter nobody;
    nobody.noCompany = true;
    struct Case {
        std::int64_t type;
        std::int64_t level;
        EntityYearFilter filter;
    };
    std::vector<Case> cases;
    // Three types with three levels unfiltered and four filters at level 2 make 21 cases.
    for (std::int64_t type : { 1, 2, 3 }) {
        for (std::int64_t level : { 1, 2, 5 })
            cases.push_back({ type, level, {} });
        for (const EntityYearFilter& f : { c1, year, both, nobody })
            cases.push_back({ type, 2, f });
    }
    for (const Case& c : cases) {
        ADFanalyse e;
        e.fDatabase = path;
        e.settingsLocation.file = settings;
        e.settingsLocation.key = kKey;
        e.iMappingLevel = c.level;
        e.filter = c.filter;
        auto expected = joinedForm(e, c.type);
        ASSERT_TRUE(expected.ok()) << expected.error().message;
        auto result = e.DSanalyseMapping(c.type);
        ASSERT_TRUE(result.ok()) << result.error().message;
        const Dataset& got = *result->table;
        const std::string what = "type " + std::to_string(c.type) + " level " + std::to_string(c.level) + " filter "
            + c.filter.displayText();
        // Two empty results would also be equal, so at least four rows are demanded; with
        // noCompany set, zero rows are accepted.
        EXPECT_GT(got.rowcount(), c.filter.noCompany ? -1 : 3) << what;
        EXPECT_EQ(got.colcount(), (*expected)->colcount()) << what;
        EXPECT_EQ(typeLetters(got), typeLetters(**expected)) << what;
        EXPECT_EQ(rowsOf(got), rowsOf(**expected)) << what;
        // Heads are compared for companies only. The analysis cleans journal names and numbers the
        // doubles, while joinedForm() uses the trimmed text as alias.
        if (c.type == 2) {
            EXPECT_EQ(got.sHead(), (*expected)->sHead()) << what;
        }
    }
}

TEST_F(MappingFixture, SettingsThatCannotBeReadEndWithAnError)
{
    ADFanalyse e;
    e.fDatabase = path;
    e.settingsLocation.file = settings;
    e.settingsLocation.key = "wrong-key";
    EXPECT_FALSE(e.DSanalyseMapping(1).ok());
    // With the right key back in place, the next error can come from the unknown type and not from
    // the settings file.
    e.settingsLocation.key = kKey;
    auto other = e.DSanalyseMapping(4);
    ASSERT_FALSE(other.ok());
    EXPECT_EQ(other.error().message, "Onbekende analyse: voor soort 4 is geen query");
}

} // namespace
} // namespace tallyrin::testing
