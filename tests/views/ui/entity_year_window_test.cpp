/*
 * Tests the window in which a user ticks the entities and years to work with and renames an entity
 * by double-click. The ticks live in process-wide option lists that the window edits directly,
 * while the filter used elsewhere is a separate shared value that changes on OK. A rename goes to
 * the database first and then has to reach the option list, the visible row, the filter and the
 * result cache. Each test starts from a fresh database and reset shared state.
 */
#include "views/ui/entity_year_window.h"

#include "core/shared_state.h"
#include "database/working_schema.h"
#include "platform/sqlite.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace tallyrin::views {
namespace {

// Two entities times two years give four administrations, so a rename has to touch two records in
// each table and a clash with the other entity can be provoked.
class EntityYearWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(database::createWorkingDatabase(file, database::financialTables()).ok());
        auto db = tallyrin::testing::openWritable(file.string());
        for (const char* ident : { "A1", "B2" })
            for (const char* year : { "2022", "2023" }) {
                ASSERT_TRUE(db->insertRecord("Algemeen",
                                  { { "companyIdent", ident }, { "companyName", "Naam" }, { "fiscalYear", year } })
                                .ok());
                ASSERT_TRUE(db->insertRecord("Grootboek",
                                  { { "companyIdent", ident }, { "fiscalYear", year }, { "accID", "1000" } })
                                .ok());
            }
        // The option lists and the filter outlive a test, so they are set again here each time.
        // The fields are the tick, the value and the display name.
        DECLenFUNCTIES::sFILTERoptionsENTITY = { { true, "A1", "Naam" }, { true, "B2", "Naam" } };
        DECLenFUNCTIES::sFILTERoptionsYEAR = { { true, "2022", "" }, { true, "2023", "" } };
        DeclaratiesADF::setEntityYearFilter({});
    }

    EntityYearWindowServices services()
    {
        EntityYearWindowServices s;
        s.workingDatabase = [this] { return file; };
        s.askText = [this](QWidget*, const std::string& prompt, const std::string& value) {
            // Prompt and proposed value are joined with "=", so one comparison checks both. An
            // empty answer stands for a cancelled input.
            prompts.push_back(prompt + "=" + value);
            return answer;
        };
        s.showMessage = [this](QWidget*, const QString& message) { messages.push_back(message.toStdString()); };
        s.dropResultCache = [this]() -> Result<bool> {
            ++drops;
            return true;
        };
        return s;
    }

    testing::TempDir dir;
    // Built from dir, so it has to be declared after it.
    std::filesystem::path file = dir.path() / "data.sqlite";
    std::string answer;
    std::vector<std::string> prompts;
    std::vector<std::string> messages;
    int drops = 0;
};

TEST_F(EntityYearWindow, TicksBecomeTheFilterOnOk)
{
    WindowMultipleFilter window(services());
    EXPECT_EQ(window.windowTitle().toStdString(), "Entiteit en jaarselectie");
    ASSERT_EQ(window.LBentity()->topLevelItemCount(), 2);
    EXPECT_EQ(window.LBentity()->headerItem()->text(2).toStdString(), "Bedrijfsnaam");
    EXPECT_FALSE(window.LBentity()->header()->sectionsClickable());

    window.LByear()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    // The tick is written to the option list at once, but closing without OK leaves the filter
    // empty. The next window therefore shows the year unticked although it was never applied.
    EXPECT_FALSE(DECLenFUNCTIES::sFILTERoptionsYEAR[0].chosen);
    window.close();
    EXPECT_TRUE(DeclaratiesADF::entityYearFilter().empty());

    WindowMultipleFilter again(services());
    EXPECT_EQ(again.LByear()->topLevelItem(0)->checkState(0), Qt::Unchecked);
    again.LBentity()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    again.LBentity()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    again.PBok()->click();
    const EntityYearFilter filter = DeclaratiesADF::entityYearFilter();
    // No ticked entity must select nothing, not everything, so the filter keeps a separate mark
    // for it. SQLite accepts the empty IN list in the clause below and matches no row.
    EXPECT_TRUE(filter.noCompany);
    EXPECT_EQ(filter.years, std::vector<std::string> { "2023" });
    EXPECT_EQ(filter.clause(EntityYearFilter::Clause::Entity).sql, "companyIdent IN ()");
}

TEST_F(EntityYearWindow, DoubleClickRenames)
{
    DeclaratiesADF::setEntityYearFilter({ { "A1" }, {} });
    WindowMultipleFilter window(services());

    // A collision changes nothing and is told.
    answer = "B2";
    // Row 0, column 1 is the identifier of A1. B2 already exists, so the rename is refused before
    // the option list or the cache is touched.
    window.LBentity_DoubleClick(0, 1);
    EXPECT_EQ(prompts.back(), "Geef waarde voor companyIdent veld :=A1");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Algemeen"), std::string::npos);
    EXPECT_EQ(DECLenFUNCTIES::sFILTERoptionsENTITY[0].value, "A1");
    EXPECT_EQ(drops, 0);

    answer = "C3";
    window.LBentity_DoubleClick(0, 1);
    EXPECT_EQ(DECLenFUNCTIES::sFILTERoptionsENTITY[0].value, "C3");
    EXPECT_TRUE(DECLenFUNCTIES::sFILTERoptionsENTITY[0].chosen);
    EXPECT_EQ(window.LBentity()->topLevelItem(0)->text(1).toStdString(), "C3");
    // The filter named A1 and has to follow the rename, or it would point to an entity that no
    // longer exists.
    EXPECT_EQ(DeclaratiesADF::entityYearFilter().companies, std::vector<std::string> { "C3" });
    EXPECT_EQ(drops, 1);

    answer = "Nieuw";
    // Column 2 changes the company name, which is stored per year, so both B2 records are expected
    // to change. The C3 records keep theirs.
    window.LBentity_DoubleClick(1, 2);
    EXPECT_EQ(DECLenFUNCTIES::sFILTERoptionsENTITY[1].name, "Nieuw");
    auto db = tallyrin::testing::openWritable(file.string());
    auto names = db->prepare("SELECT companyIdent || ':' || companyName FROM Algemeen ORDER BY 1");
    std::vector<std::string> rows;
    while (names->step())
        rows.push_back(names->text(0));
    EXPECT_EQ(rows, (std::vector<std::string> { "B2:Nieuw", "B2:Nieuw", "C3:Naam", "C3:Naam" }));

    // A cancelled input and the check-box column change nothing.
    const std::size_t asked = prompts.size();
    answer.clear();
    window.LBentity_DoubleClick(1, 1);
    window.LBentity_DoubleClick(1, 0);
    // One prompt for two calls: the identifier column asks and gets the empty answer, the
    // check-box column does not ask.
    EXPECT_EQ(prompts.size(), asked + 1);
    EXPECT_EQ(DECLenFUNCTIES::sFILTERoptionsENTITY[1].value, "B2");
}

} // namespace
} // namespace tallyrin::views
