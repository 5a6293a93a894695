/*
 * Checks how choosing a menu item leads to work, either through a command set on the window or
 * through an opener registered under the item's name. The fixture does the startup registrations
 * first and collects messages in a vector instead of showing them. The tests then trigger the
 * items' actions in code and look at which function ran, with what parent, cursor and error rows.
 * Openers are registered apart from any window, so a test that adds one takes it out again by
 * registering an empty function.
 */
#include "app/menu_table.h"
#include "app/ui/main_menu_bar.h"
#include "app/ui/main_window.h"
#include "app/ui/startup_registrations.h"
#include "core/error_report.h"
#include "core/ui/menu_openers.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::app;

namespace {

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
    // Initialised before the test body runs, so the startup openers are there when a test asks for
    // one, and kept until the body and its window are gone.
    const std::unique_ptr<Registrations> m_registrations = registerStartupParts();

    MainWindowServices services()
    {
        MainWindowServices s;
        // The lambda holds the fixture, which outlives the window because each window is a local
        // of a test body.
        s.showMessage = [this](MainWindow&, const QString& message) { m_messages.push_back(message.toStdString()); };
        return s;
    }

    std::vector<std::string> m_messages;
};

} // namespace

TEST_F(MenuDispatchTest, EveryItemHasExactlyOneWayToItsWork)
{
    const std::set<std::string> builtIn = builtInCommands();
    for (const MenuEntry& entry : chosenItems()) {
        const std::string name(entry.name);
        SCOPED_TRACE(name);
        // Each term is 0 or 1: MIexit, for example, is in the set and must have no opener, so 1 +
        // 0. A sum of 0 is an item that does nothing, and 2 is an opener hidden behind a command.
        const int ways = int(builtIn.count(name)) + int(bool(menuOpener(name)));
        EXPECT_EQ(ways, 1);
    }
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
    // This opener refers to the local vector, so it must not stay registered after the test.
    registerMenuOpener("MIperioden", {});

    EXPECT_EQ(
        opened, (std::vector<std::pair<std::string, QWidget*>> { { "MIusers", &window }, { "command", nullptr } }));
    EXPECT_FALSE(menuOpener("MIusers"));
}

TEST_F(MenuDispatchTest, AFailureInACommandOrOpenerBecomesAMessageAndAReportRow)
{
    MainWindow window(services());
    window.setMenuCommand("MIgrootboek", [](int) { throw std::runtime_error("tabel ontbreekt"); });
    // An int is no std::exception and carries no text, which is why the second message ends in
    // "onbekende fout".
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
    // Rows are counted from the number present after the reset, so the two failures sit at rows
    // and rows + 1. The assert stops the test before an index past the end.
    ASSERT_EQ(report.size(), rows + 2);
    EXPECT_EQ(report[rows], "MENU : MIgrootboek : tabel ontbreekt");
    EXPECT_TRUE(ErrorModule::bIsError);
}

TEST_F(MenuDispatchTest, ACommandRunsWithItsMenuClosedAndTheWaitCursorUntilItShowsAWindow)
{
    MainWindow window(services());
    window.show();
    // The starting values differ from the expected ones, so a command that never ran fails the
    // checks. The last starts at -2 because -1 is the result expected there.
    struct Seen {
        bool popupOpen = true;
        int cursor = -1; // -1: no override cursor
        int cursorAfterShow = -2;
    } seen;
    const auto cursorShape = [] {
        const QCursor* cursor = QApplication::overrideCursor();
        return cursor ? static_cast<int>(cursor->shape()) : -1;
    };
    window.setMenuCommand("MIgrootboek", [&](int) {
        seen.popupOpen = QApplication::activePopupWidget() != nullptr;
        seen.cursor = cursorShape();
        QDialog shown(&window);
        shown.show();
        seen.cursorAfterShow = cursorShape();
    });
    QAction* item = window.menuItem("MIgrootboek");
    ASSERT_NE(item, nullptr);
    auto* menu = qobject_cast<QMenu*>(item->parent());
    ASSERT_NE(menu, nullptr);
    // popup() returns at once, unlike exec(), so the item can be triggered while its menu is still
    // open.
    menu->popup(window.mapToGlobal(QPoint(10, 10)));
    ASSERT_EQ(QApplication::activePopupWidget(), menu);

    item->trigger();
    EXPECT_FALSE(seen.popupOpen);
    EXPECT_EQ(seen.cursor, static_cast<int>(Qt::WaitCursor));
    EXPECT_EQ(seen.cursorAfterShow, -1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A command that shows nothing gets its cursor back when it ends.
    window.setMenuCommand("MIgrootboek", [&](int) { seen.cursor = cursorShape(); });
    item->trigger();
    EXPECT_EQ(seen.cursor, static_cast<int>(Qt::WaitCursor));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
