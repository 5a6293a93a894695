#include "app/menu_table.h"
#include "app/ui/main_menu_bar.h"
#include "app/ui/main_window.h"
#include "app/ui/reference_editor_services.h"
#include "app/ui/risk_score_services.h"
#include "core/error_report.h"
#include "core/ui/menu_openers.h"
#include "import/ui/manual_import_flow.h"
#include "jobs/ui/report_window.h"
#include "reference/ui/editor_menu.h"
#include "reference/ui/reference_menu_openers.h"
#include "views/ui/smart_filter_menu.h"

#include <QAction>

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::app;

namespace {

// The menu-opener registrations that src/main.cpp makes at start-up.
void registerAreaMenuOpeners()
{
    reference::registerEditorMenuOpeners({});
    import::registerManualImportMenuOpeners({});
    jobs::registerReportMenuOpeners();
    reference::registerReferenceMenuOpeners(referenceEditorServices());
    analysis::registerRiskMenuOpeners(riskScoreServices());
    views::registerSmartFilterMenuOpeners();
}

// The items of the bar that reach no command yet: choosing one does nothing.
// Whoever binds an item takes it out of this table in the same commit (and adds
// its area's registration above when it binds through an opener).
const std::set<std::string> kUnbound = {};

// The items the main window binds itself.
std::set<std::string> builtInCommands()
{
    std::set<std::string> names = { "MIexit" };
    for (const auto& [name, command] : defaultMainWindowServices().menuCommands)
        names.insert(name);
    return names;
}

std::vector<MenuEntry> chosenItems()
{
    std::vector<MenuEntry> items;
    for (int builder = 0; builder < kMenuBuilderCount; ++builder) {
        for (const MenuEntry& entry : menuBuilderEntries(builder)) {
            if (entry.kind == MenuEntryKind::Command || entry.kind == MenuEntryKind::Switch)
                items.push_back(entry);
        }
    }
    return items;
}

class MenuDispatchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerAreaMenuOpeners(); }

    MainWindowServices services()
    {
        MainWindowServices s;
        s.showMessage = [this](MainWindow&, const QString& message) { m_messages.push_back(message.toStdString()); };
        return s;
    }

    std::vector<std::string> m_messages;
};

} // namespace

TEST_F(MenuDispatchTest, EveryItemHasExactlyOneWayToItsWork)
{
    const std::set<std::string> builtIn = builtInCommands();
    std::set<std::string> seen;
    for (const MenuEntry& entry : chosenItems()) {
        const std::string name(entry.name);
        SCOPED_TRACE(name);
        seen.insert(name);
        const int ways = int(builtIn.count(name)) + int(bool(menuOpener(name))) + int(kUnbound.count(name));
        EXPECT_EQ(ways, 1);
    }
    for (const std::string& name : kUnbound)
        EXPECT_EQ(seen.count(name), 1u) << name << " is no item of the bar";
}

TEST_F(MenuDispatchTest, UnboundItemsDoNothing)
{
    MainWindow window(services());
    const std::size_t rows = ErrorModule::rowCount();
    for (const std::string& name : kUnbound) {
        QAction* item = window.menuItem(name);
        ASSERT_NE(item, nullptr) << name;
        item->trigger();
    }
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(ErrorModule::rowCount(), rows);
}

TEST_F(MenuDispatchTest, ARegisteredOpenerGetsTheMainWindowUnlessTheItemHasACommand)
{
    MainWindow window(services());
    std::vector<std::pair<std::string, QWidget*>> opened;
    for (const char* name : { "MIusers", "MIperioden" })
        registerMenuOpener(name, [&opened, name](QWidget* parent) { opened.emplace_back(name, parent); });
    window.setMenuCommand("MIperioden", [&opened](int) { opened.emplace_back("command", nullptr); });

    window.menuItem("MIusers")->trigger();
    window.menuItem("MIperioden")->trigger();
    registerMenuOpener("MIusers", {});
    window.menuItem("MIusers")->trigger(); // removed again
    registerMenuOpener("MIperioden", {});

    EXPECT_EQ(opened,
        (std::vector<std::pair<std::string, QWidget*>> { { "MIusers", &window }, { "command", nullptr } }));
    EXPECT_FALSE(menuOpener("MIusers"));
}

TEST_F(MenuDispatchTest, AFailureInACommandOrOpenerBecomesAMessageAndAReportRow)
{
    MainWindow window(services());
    window.setMenuCommand("MIgrootboek", [](int) { throw std::runtime_error("tabel ontbreekt"); });
    registerMenuOpener("MIstatistiek", [](QWidget*) { throw 42; });
    ErrorModule::ResetERROR();
    const std::size_t rows = ErrorModule::rowCount();

    window.menuItem("MIgrootboek")->trigger();
    window.menuItem("MIstatistiek")->trigger();
    registerMenuOpener("MIstatistiek", {});

    EXPECT_EQ(m_messages,
        (std::vector<std::string> { "Er is een fout opgetreden bij \"MIgrootboek\". Fout : tabel ontbreekt",
            "Er is een fout opgetreden bij \"MIstatistiek\". Fout : onbekende fout" }));
    const std::vector<std::string> report = ErrorModule::sErrorData();
    ASSERT_EQ(report.size(), rows + 2);
    EXPECT_EQ(report[rows], "MENU : MIgrootboek : tabel ontbreekt");
    EXPECT_TRUE(ErrorModule::bIsError);
}
