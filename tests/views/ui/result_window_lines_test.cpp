// A result window on a table of lines while the working database changes
// under it.

#include "views/ui/result_window.h"

#include "analysis/analysis_engine.h"
#include "core/dataset.h"
#include "support/financial_import.h"
#include "support/temp_dir.h"
#include "support/working_database.h"
#include "support/writable_database.h"
#include "views/ui/result_table_model.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tallyrin::views {
namespace {

namespace fs = std::filesystem;

// The card of account 1000 of the database at `file`, as references to its lines.
std::shared_ptr<Dataset> cardOf(const fs::path& file)
{
    ADFanalyse engine;
    engine.fDatabase = file;
    engine.accID = "1000";
    auto card = engine.DSanalyse(5);
    EXPECT_TRUE(card.ok());
    EXPECT_TRUE(card->table->holdsLines());
    return card->table;
}

struct Shown {
    std::vector<QString> messages;
    ResultWindowServices make()
    {
        ResultWindowServices services;
        services.showMessage = [this](QWidget*, const QString& message) { messages.push_back(message); };
        return services;
    }
};

ResultWindowInput inputFor(std::shared_ptr<Dataset> table)
{
    ResultWindowInput input;
    input.table = std::move(table);
    input.instruct = "1";
    input.windowName = "Grootboekkaart";
    input.family = "FIN";
    return input;
}

} // namespace

// An index made leaves the window as it is; a database put in the file's
// place closes it with a message, and so do lines gone.
TEST(ResultWindowLines, ClosesWithAMessageWhenItsLinesLeaveTheDatabase)
{
    // The lines of a file read through its reader.
    tallyrin::testing::FinancialImport import;
    ASSERT_TRUE(
        import.read({ import.writeInput("e1.xaf", tallyrin::testing::fixtureText("xaf/awkward_e1_2023.xaf")) }, "30")
            .ok());
    const fs::path file = import.database();
    const tallyrin::testing::TempDir& dir = import.dir();
    {
        Shown shown;
        ADFWindowDetails window(inputFor(cardOf(file)), shown.make());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(window.TimerLines()->isActive());
        const QString first = window.model()->data(window.model()->index(0, 0)).toString();
        EXPECT_FALSE(first.isEmpty());
        {
            auto db = tallyrin::testing::openWritable(file.string());
            ASSERT_TRUE(db.ok());
            ASSERT_TRUE(db->exec("CREATE INDEX Transactieregels_docRef ON Transactieregels (docRef)").ok());
        }
        QTest::qWait(1500);
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(shown.messages.empty());

        // Another database in the file's place, as an import leaves it.
        const fs::path other = dir.path() / "other.sqlite";
        tallyrin::testing::createWorkingDatabase(other, tallyrin::testing::kOneTransaction);
        fs::rename(other, file);
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 4000);
        ASSERT_EQ(shown.messages.size(), 1u);
        EXPECT_EQ(shown.messages.front().toStdString(), kLinesChangedMessage);
    }
    // A table of copied cells needs no watch.
    auto copied = std::make_shared<Dataset>();
    copied->AddHead("accID", 4);
    copied->appendRow({ "1000" });
    Shown shown;
    ADFWindowDetails window(inputFor(copied), shown.make());
    EXPECT_FALSE(window.TimerLines()->isActive());
}

} // namespace tallyrin::views
