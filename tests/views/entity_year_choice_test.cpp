/*
 * Checks against a small real database that ticks on entities and years turn into an SQL condition
 * reading exactly the expected lines, and that renaming an entity succeeds in full or leaves the
 * data alone. The fixture fills the file once per test; the helper queries then open read-only
 * connections of their own, so they see what was committed to the file. The identifier O'B carries
 * a quote, so a value pasted unescaped into SQL would break a query.
 */
#include "views/entity_year_choice.h"

#include "database/working_schema.h"
#include "platform/sqlite.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

namespace tallyrin::views {
namespace {

// A financial working database with the entities A1 and O'B, each with the
// fiscal years 2022 and 2023, and one transaction line per entity and year.
class TwoEntitiesTwoYears : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test runs on a
        // half-filled file.
        ASSERT_TRUE(database::createWorkingDatabase(file, database::financialTables()).ok());
        auto db = tallyrin::testing::openWritable(file.string());
        ASSERT_TRUE(db.ok());
        for (const char* ident : { "A1", "O'B" }) {
            for (const char* year : { "2022", "2023" }) {
                ASSERT_TRUE(db->insertRecord("Algemeen",
                                  { { "companyIdent", ident }, { "companyName", std::string("Naam ") + ident },
                                      { "fiscalYear", year } })
                                .ok());
                ASSERT_TRUE(db->insertRecord("Transactieregels",
                                  { { "companyIdent", ident }, { "fiscalYear", year }, { "accID", "1000" } })
                                .ok());
                ASSERT_TRUE(db->insertRecord("Grootboek",
                                  { { "companyIdent", ident }, { "fiscalYear", year }, { "accID", "1000" } })
                                .ok());
            }
        }
    }

    // The lines a real query with the filter's WHERE clause reads, as "ident/year".
    std::vector<std::string> lines(const EntityYearFilter& filter)
    {
        auto db = sqlite::Database::openReadOnly(file.string());
        const SqlFilter where = filter.clause(EntityYearFilter::Clause::Where, "Transactieregels");
        // The clause is appended right behind the table name, so its text has to start with a
        // space and be empty when nothing is narrowed. Sorting makes the result independent of the
        // order in which lines are stored.
        auto select
            = db->prepare("SELECT companyIdent || '/' || fiscalYear FROM Transactieregels" + where.sql + " ORDER BY 1");
        EXPECT_TRUE(select.ok()) << where.sql;
        // EXPECT only records the failure; without this return the failed statement would be
        // dereferenced.
        if (!select)
            return {};
        where.bind(*select, 1);
        std::vector<std::string> rows;
        while (select->step())
            rows.push_back(select->text(0));
        return rows;
    }

    std::vector<std::string> column(const std::string& sql)
    {
        auto db = sqlite::Database::openReadOnly(file.string());
        auto select = db->prepare(sql);
        std::vector<std::string> rows;
        while (select->step())
            rows.push_back(select->text(0));
        return rows;
    }

    // Members are initialised in order of declaration, so dir has to stay above file, whose path
    // is built from it.
    testing::TempDir dir;
    std::filesystem::path file = dir.path() / "data.sqlite";
};

std::vector<FilterOption> options(std::initializer_list<std::pair<bool, const char*>> rows)
{
    std::vector<FilterOption> out;
    for (const auto& [chosen, value] : rows)
        out.push_back({ chosen, value, {} });
    return out;
}

TEST_F(TwoEntitiesTwoYears, TicksNarrowARealQuery)
{
    struct Case {
        std::vector<FilterOption> entities;
        std::vector<FilterOption> years;
        std::vector<std::string> rows;
        std::string shown;
    };
    // With all options ticked nothing is narrowed and the text is empty; with none ticked no line
    // is read. The last case offers A1 alone: as it is ticked, the filter stays empty and the
    // lines of O'B are read too.
    const Case cases[] = {
        { options({ { true, "A1" }, { true, "O'B" } }), options({ { true, "2022" }, { true, "2023" } }),
            { "A1/2022", "A1/2023", "O'B/2022", "O'B/2023" }, "" },
        { options({ { false, "A1" }, { true, "O'B" } }), options({ { true, "2022" }, { true, "2023" } }),
            { "O'B/2022", "O'B/2023" }, "Entiteit: O'B" },
        { options({ { true, "A1" }, { true, "O'B" } }), options({ { false, "2022" }, { true, "2023" } }),
            { "A1/2023", "O'B/2023" }, "Boekjaar: 2023" },
        { options({ { false, "A1" }, { false, "O'B" } }), options({ { true, "2022" }, { false, "2023" } }), {},
            "Entiteit: <niets geselecteerd>; Boekjaar: 2022" },
        { options({ { true, "A1" }, { true, "O'B" } }), options({ { false, "2022" }, { false, "2023" } }), {},
            "Boekjaar: <niets geselecteerd>" },
        { {}, {}, { "A1/2022", "A1/2023", "O'B/2022", "O'B/2023" }, "" },
        { options({ { true, "A1" } }), {}, { "A1/2022", "A1/2023", "O'B/2022", "O'B/2023" }, "" },
    };
    for (const Case& c : cases) {
        const EntityYearFilter filter = filterFromOptions(c.entities, c.years);
        EXPECT_EQ(lines(filter), c.rows) << c.shown;
        EXPECT_EQ(filter.displayText(), c.shown);
        EXPECT_EQ(filter.empty(), c.shown.empty()) << c.shown;
    }
}

TEST_F(TwoEntitiesTwoYears, RenamesAnEntityEverywhereOrNowhere)
{
    // Another entity's identifier is refused, naming the table; nothing changes.
    Status taken = renameEntityIdent(file, "A1", "O'B");
    ASSERT_FALSE(taken.ok());
    EXPECT_NE(taken.error().message.find("Algemeen"), std::string::npos) << taken.error().message;
    EXPECT_EQ(column("SELECT DISTINCT companyIdent FROM Transactieregels ORDER BY 1"),
        (std::vector<std::string> { "A1", "O'B" }));

    // A unique key that would hold the same values twice is refused too.
    auto db = tallyrin::testing::openWritable(file.string());
    // Z9 exists in Grootboek only. Renaming A1 to it would make A1/2022/1000 equal to the row
    // Z9/2022/1000, so the refusal has to name Grootboek, not Algemeen.
    ASSERT_TRUE(
        db->insertRecord("Grootboek", { { "companyIdent", "Z9" }, { "fiscalYear", "2022" }, { "accID", "1000" } })
            .ok());
    Status clash = renameEntityIdent(file, "A1", "Z9");
    ASSERT_FALSE(clash.ok());
    EXPECT_NE(clash.error().message.find("Grootboek"), std::string::npos) << clash.error().message;
    // Both years of A1 are still in Algemeen, so a clash in Grootboek leaves no half rename
    // behind.
    EXPECT_EQ(column("SELECT companyIdent FROM Algemeen WHERE companyIdent = 'A1'").size(), 2u);

    ASSERT_TRUE(renameEntityIdent(file, "A1", "B2").ok());
    // One row per fiscal year was written for A1 in each table, hence 2.
    for (const char* table : { "Algemeen", "Transactieregels", "Grootboek" })
        EXPECT_EQ(column(std::string("SELECT COUNT(*) FROM ") + table + " WHERE companyIdent = 'B2'"),
            std::vector<std::string> { "2" })
            << table;
    EXPECT_EQ(
        column("SELECT COUNT(*) FROM Transactieregels WHERE companyIdent = 'O''B'"), std::vector<std::string> { "2" });

    ASSERT_TRUE(renameEntityName(file, "B2", "Nieuwe naam").ok());
    // B2 sorts before O'B, so the first two rows are the renamed entity's two years.
    EXPECT_EQ(column("SELECT companyName FROM Algemeen ORDER BY companyIdent, fiscalYear"),
        (std::vector<std::string> { "Nieuwe naam", "Nieuwe naam", "Naam O'B", "Naam O'B" }));
    EXPECT_FALSE(renameEntityName(dir.path() / "missing.sqlite", "B2", "x").ok());
}

} // namespace
} // namespace tallyrin::views
