#include "ledger_fixture.h"

#include <optional>

namespace tallyrin::testing {
namespace {

using Cut = std::optional<std::string>;

// The expression run through SQLite on one value.
Cut cut(const std::optional<std::string>& value, std::int64_t level)
{
    auto db = sqlite::Database::open(":memory:");
    auto stmt = db->prepare("SELECT " + ADFanalyse::BuildMapLevelExpr("k.CUSTOMmap1", ".", level)
        + " FROM (SELECT ? AS CUSTOMmap1) k");
    EXPECT_TRUE(stmt.ok());
    if (value)
        stmt->bind(1, *value);
    else
        stmt->bind(1, nullptr);
    EXPECT_TRUE(stmt->step());
    if (stmt->isNull(0))
        return std::nullopt;
    return stmt->text(0);
}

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

    const std::vector<std::size_t> lengths { 182, 604, 2276, 8964, 35716 };
    for (std::int64_t level = 1; level <= 5; ++level)
        EXPECT_EQ(ADFanalyse::BuildMapLevelExpr("k.CUSTOMmap1", ".", level).size(), lengths[level - 1]);
    EXPECT_EQ(ADFanalyse::BuildMapLevelExpr("c", ".", -3), ADFanalyse::BuildMapLevelExpr("c", ".", 1));
}

class MappingFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.path() / "data.sqlite";
        ASSERT_TRUE(database::createWorkingDatabase(path, database::financialTables()).ok());
        auto db = sqlite::Database::open(path.string());
        ASSERT_TRUE(db->exec(readFile(std::string(TALLYRIN_FIXTURES_DIR) + "/analysis/mapping_ledger.sql")).ok());
        settings = dir.path() / "main.sqlite";
        auto s = sqlite::Database::open(settings.string(), sqlite::OpenMode::ReadWriteCreate, kKey);
        ASSERT_TRUE(s.ok());
        ASSERT_TRUE(s->exec("CREATE TABLE Mappings (Mappingnr TEXT, Omschrijving TEXT, Mappinggroep TEXT);"
                            "INSERT INTO Mappings VALUES ('10', 'Tien', 'CasewareWP'), "
                            "('10.20', 'Tien-twintig', 'CasewareWP'), ('2.1', 'Twee-een', 'CasewareWP'), "
                            "('2.1', 'Andere', 'Anders')")
                        .ok());
    }
    Dataset run(std::int64_t type, std::int64_t level, EntityYearFilter filter = {})
    {
        ADFanalyse e;
        e.fDatabase = path;
        e.settingsFile = settings;
        e.settingsKey = kKey;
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
    const Rows tail { { "[ONBEKEND]", "[ONBEKEND]", "1", "0.0", "7.0", "-7.0" },
        { "[ONGEMAPT]", "[ONGEMAPT]", "1", "3.0", "0.0", "3.0" } };
    std::vector<Case> cases {
        { 1,
            { { "10", "Tien", "3", "110.0", "40.0", "70.0" }, { "2", "[ONBEKEND]", "1", "5.0", "0.0", "5.0" },
                { "9", "[ONBEKEND]", "0", "0", "0", "0.0" } } },
        { 2,
            { { "10.20", "Tien-twintig", "3", "110.0", "40.0", "70.0" }, { "2.1", "Twee-een", "1", "5.0", "0.0", "5.0" },
                { "9.9", "[ONBEKEND]", "0", "0", "0", "0.0" } } },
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
    EXPECT_EQ(rowsOf(entities),
        (Rows { { "10.20", "Tien-twintig", "70.0", "0.0", "70.0" }, { "2.1", "Twee-een", "0.0", "5.0", "5.0" },
            { "[ONBEKEND]", "[ONBEKEND]", "-7.0", "0.0", "-7.0" },
            { "[ONGEMAPT]", "[ONGEMAPT]", "3.0", "0.0", "3.0" } }));

    // "10" would be a syntax error as a bare alias; two journals clean to one name.
    Dataset journals = run(3, 2);
    EXPECT_EQ(journals.sHead(),
        (std::vector<std::string> { "Mapping", "MappingNaam", "10", "V_K_1_2_3", "V_K_1_2_3_2", "Saldo" }));
    EXPECT_EQ(typeLetters(journals), "CSRRRR");
    EXPECT_EQ(rowsOf(journals),
        (Rows { { "10.20", "Tien-twintig", "110.0", "0.0", "-40.0", "70.0" },
            { "2.1", "Twee-een", "0.0", "5.0", "0.0", "5.0" },
            { "[ONBEKEND]", "[ONBEKEND]", "-7.0", "0.0", "0.0", "-7.0" },
            { "[ONGEMAPT]", "[ONGEMAPT]", "0.0", "0.0", "0.0", "3.0" } })); // a line without journal
}

TEST_F(MappingFixture, FilterRestrictsTrialBalanceLinesAndColumns)
{
    EntityYearFilter c2;
    c2.companies = { "C2" };
    EXPECT_EQ(rowsOf(run(1, 2, c2)), (Rows { { "2.1", "Twee-een", "1", "5.0", "0.0", "5.0" } }));
    Dataset entities = run(2, 2, c2);
    EXPECT_EQ(entities.sHead(), (std::vector<std::string> { "Mapping", "MappingNaam", "C2", "Saldo" }));
    EXPECT_EQ(rowsOf(entities), (Rows { { "2.1", "Twee-een", "5.0", "5.0" } }));

    EntityYearFilter nobody;
    nobody.companies = { "C9" };
    Dataset empty = run(2, 2, nobody);
    EXPECT_EQ(empty.sHead(), (std::vector<std::string> { "Mapping", "MappingNaam", "GeenEntiteit", "Saldo" }));
    EXPECT_EQ(typeLetters(empty), "CSRR");
    EXPECT_EQ(empty.rowcount(), 0);
    EXPECT_EQ(run(3, 2, nobody).GetHead(3), "GeenDagboek");
}

TEST_F(MappingFixture, SettingsThatCannotBeReadEndWithAnError)
{
    ADFanalyse e;
    e.fDatabase = path;
    e.settingsFile = settings;
    e.settingsKey = "wrong-key";
    EXPECT_FALSE(e.DSanalyseMapping(1).ok());
    e.settingsKey = kKey;
    auto other = e.DSanalyseMapping(4);
    ASSERT_TRUE(other.ok());
    EXPECT_EQ(other->table->colcount(), 0);
}

} // namespace
} // namespace tallyrin::testing
