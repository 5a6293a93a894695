// Without a working database the menus offer no item whose command looks for
// one: every item offered runs, through the program's own commands, without a
// message about the missing working database and without making one.
#include "app/menu_table.h"
#include "app/ui/main_menu_bar.h"
#include "app/ui/main_window.h"
#include "app/ui/startup_registrations.h"
#include "core/shared_state.h"
#include "support/temp_dir.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::app;

namespace {

// Closes every modal window a command opens, keeping the texts of message
// boxes.
class ModalCloser {
public:
    // The vector is kept by reference and must outlive this object; destroying the timer ends the
    // callbacks.
    explicit ModalCloser(std::vector<std::string>& texts)
    {
        m_timer.setInterval(10);
        // A command that opens a dialog with exec() blocks inside trigger(), but the dialog's own
        // event loop still delivers this timer, which is what lets the test go on.
        QObject::connect(&m_timer, &QTimer::timeout, [&texts] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(top);
                if (!dialog || !dialog->isVisible() || !dialog->isModal())
                    continue;
                if (const auto* box = qobject_cast<QMessageBox*>(dialog))
                    texts.push_back(box->text().toStdString());
                // Rejecting ends exec() as a cancel would, so the command continues along its
                // cancelled path.
                dialog->reject();
            }
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

// The names of an item and of the menus above it.
std::vector<std::string> itemAndMenusAbove(const MenuEntry& entry)
{
    // Maps each name to its parent over all builders, since a menu above the item may come from
    // another builder. For a repeated name emplace keeps the first parent.
    std::map<std::string, std::string> parentOf;
    for (int builder = 0; builder < kMenuBuilderCount; ++builder) {
        for (const MenuEntry& e : menuBuilderEntries(builder))
            parentOf.emplace(std::string(e.name), std::string(e.parent));
    }
    std::vector<std::string> names { std::string(entry.name) };
    // Climbs until a parent is empty. A name without an entry gets an empty string from
    // operator[], which ends the climb too.
    for (std::string up(entry.parent); !up.empty(); up = parentOf[up])
        names.push_back(up);
    return names;
}

bool namesTheWorkingDatabase(const std::string& text)
{
    // The first letter is left out so that both "Werkdatabase" and "werkdatabase" match; the
    // search is case-sensitive.
    return text.find("data.sqlite") != std::string::npos || text.find("erkdatabase") != std::string::npos;
}

} // namespace

TEST(MenuWithoutWorkingDatabase, NoItemOfferedLooksForTheWorkingDatabase)
{
    const std::unique_ptr<Registrations> registrations = registerStartupParts();
    tallyrin::testing::TempDir dir;
    std::vector<std::string> messages;
    MainWindowServices services = defaultMainWindowServices();
    // The folder is a fresh temporary one, so the window starts without data.sqlite, as the assert
    // below confirms.
    services.dataFolder = [&dir] { return Result<std::filesystem::path>(dir.path()); };
    services.settingsKey = [] { return Result<std::string>(std::string("test-key-0123456789abcdef")); };
    services.makerSite = [] { return std::string("http://127.0.0.1:9"); };
    services.showMessage = [&messages](MainWindow&, const QString& text) { messages.push_back(text.toStdString()); };
    // A yes carries a command past its question, on to the point where it might look for the
    // database.
    services.confirm = [](MainWindow&, const QString&) { return true; }; // every question answered yes
    DeclaratiesADF::sADFmainType.set("FIN");
    MainWindow window(services);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const std::filesystem::path working = dir.path() / "data.sqlite";
    ASSERT_FALSE(std::filesystem::exists(working));
    // Drops what starting the window reported, so that the checks below see only messages from the
    // items.
    messages.clear();

    // Declared after the messages and the window, so it is destroyed before them.
    ModalCloser closer(messages);
    std::set<std::string> offered;
    for (int builder = 0; builder < kMenuBuilderCount; ++builder) {
        for (const MenuEntry& entry : menuBuilderEntries(builder)) {
            if (entry.kind != MenuEntryKind::Command || entry.name == "MIexit")
                continue;
            const std::string name(entry.name);
            bool enabled = true;
            // An item counts as offered only when it and each menu above it are enabled: an
            // enabled item under a disabled menu is skipped.
            for (const std::string& level : itemAndMenusAbove(entry))
                enabled = enabled && window.menuItem(level)->isEnabled();
            if (!enabled)
                continue;
            SCOPED_TRACE(name);
            offered.insert(name);
            window.EnableMenuItems();
            // An entry with a set index is looked up by name and index together, the others by
            // name alone.
            QAction* item
                = entry.setIndex == kNoSetIndex ? window.menuItem(name) : window.menuItem(name, entry.setIndex);
            ASSERT_NE(item, nullptr);
            item->trigger();
            // Runs the event loop for 30 ms, about three ticks of the closer, so that dialogs and
            // messages that come after trigger() returns are caught under this item.
            QTest::qWait(30);
            for (const std::string& message : messages)
                EXPECT_FALSE(namesTheWorkingDatabase(message)) << message;
            messages.clear();
            EXPECT_FALSE(std::filesystem::exists(working));
            // Removing a file that isn't there does nothing. If an item did make one, the
            // expectation above has failed and this keeps the next items from failing for it as
            // well.
            std::filesystem::remove(working);
        }
    }
    // What stays offered: opening, importing, settings, the risk settings and
    // the window about the program.
    EXPECT_EQ(offered,
        (std::set<std::string> { "MimportDatabase", "MImanualImport", "MIRISKcalculation", "MIsetExcelSplit",
            "MIzoektermenSetup", "MImappingEDIT", "InfoM" }));
}
