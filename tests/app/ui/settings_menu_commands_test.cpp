/*
 * Presses the settings items of a real main window and checks that the check mark, the
 * process-wide value and the stored setting change together. The fixture registers the commands
 * with services that keep stored values, messages and prompts in its own members, and the tests
 * read those back after each press. The flags and the row limit are shared by the whole process,
 * so a test first sets the marks or the limit that it starts from.
 */
#include "app/ui/main_window.h"
#include "app/ui/settings_menu_commands.h"
#include "core/shared_state.h"

#include <QAction>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::app;

namespace {

class SettingsCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MainWindowServices services;
        // The commands must be added before the services are moved into the window. The callbacks
        // reach the fixture through its pointer and read m_storeFails and m_answer at each call,
        // so a test can change both while the window exists.
        addSettingsMenuCommands(services.menuCommands, [this] {
            SettingsCommandServices s;
            s.store = [this](const std::string& key, const std::string& value) -> Status {
                // A failing store leaves m_stored as it was.
                if (m_storeFails)
                    return Error::make(ErrorKind::Database, "alleen lezen");
                m_stored[key] = value;
                return Status::success();
            };
            s.showMessage = [this](QWidget*, const QString& text) { m_messages.push_back(text.toStdString()); };
            s.askText = [this](QWidget*, const std::string& prompt, const std::string& initial) {
                m_prompts.push_back(prompt + "|" + initial);
                return m_answer;
            };
            return s;
        });
        m_window = std::make_unique<MainWindow>(std::move(services));
    }

    // The item is used without a null check, so the name must be that of an existing menu item.
    bool mark(const char* item) const { return m_window->menuItem(item)->isChecked(); }

    std::unique_ptr<MainWindow> m_window;
    std::map<std::string, std::string> m_stored;
    std::vector<std::string> m_messages;
    std::vector<std::string> m_prompts;
    std::string m_answer;
    bool m_storeFails = false;
};

} // namespace

TEST_F(SettingsCommandsTest, SwitchesFlipMarkFlagAndSettingTogether)
{
    struct Case {
        const char* item;
        const char* key;
        // Null where there is no flag to compare; then only the mark and the stored setting are
        // checked.
        std::atomic<bool>* flag;
        // True where the mark means the opposite of the setting: with MIcheckRelaties marked,
        // "CheckRelations" is stored as "false" and its flag is false.
        bool inverted;
    };
    const Case cases[] = {
        { "MIcheckRelaties", "CheckRelations", &DeclaratiesADF::bCheckRelaties, true },
        { "MIopeninbalanceADF", "OnlyFirstOB", &DeclaratiesADF::bOBonlyFirstxaf, false },
        { "MuniekeCompanyID", "UniekeCompanyID", &DeclaratiesADF::bUniekeCompanyID, false },
        { "MperiodeNummer", "PrefixPeriode", &DeclaratiesADF::bPeriode, false },
        { "MIbijMultipleSortFiles", "SortADFfiles", &DECLenFUNCTIES::bSortADFfiles, false },
        { "MIDBcomprimeren", "DBcompress", &DECLenFUNCTIES::bComprimeren, false },
        { "MICSVbestandSplitsen", "CSVsplit", nullptr, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // In Qt setChecked does not emit triggered, so this sets the starting mark without
        // pressing the item.
        m_window->menuItem(c.item)->setChecked(false);
        // The first press sets the mark and the second clears it. The failure check below relies
        // on the item ending unmarked.
        for (const bool expectedMark : { true, false }) {
            m_window->menuItem(c.item)->trigger();
            EXPECT_EQ(mark(c.item), expectedMark);
            const bool value = c.inverted ? !expectedMark : expectedMark;
            EXPECT_EQ(m_stored[c.key], value ? "true" : "false");
            if (c.flag) {
                EXPECT_EQ(c.flag->load(), value);
            }
        }
        // A setting that cannot be stored is told; mark and flag stay.
        m_storeFails = true;
        const bool flagBefore = c.flag ? c.flag->load() : false;
        m_window->menuItem(c.item)->trigger();
        m_storeFails = false;
        EXPECT_FALSE(mark(c.item));
        if (c.flag) {
            EXPECT_EQ(c.flag->load(), flagBefore);
        }
        EXPECT_EQ(m_messages.back(), "De instelling kon niet worden opgeslagen. Fout : alleen lezen");
    }
}

// A press on either item swaps the pair, also when that item already holds the mark: from xlsx,
// MIods gives ods and a second MIods gives xlsx again; MIxlsx then does the same.
TEST_F(SettingsCommandsTest, TheFormatPairHoldsOneMark)
{
    m_window->menuItem("MIxlsx")->setChecked(true);
    m_window->menuItem("MIods")->setChecked(false);
    struct Step {
        const char* item;
        bool ods;
    };
    for (const Step step :
        { Step { "MIods", true }, Step { "MIods", false }, Step { "MIxlsx", true }, Step { "MIxlsx", false } }) {
        m_window->menuItem(step.item)->trigger();
        EXPECT_EQ(mark("MIods"), step.ods) << step.item;
        EXPECT_EQ(mark("MIxlsx"), !step.ods) << step.item;
        EXPECT_EQ(DeclaratiesADF::bODS.load(), step.ods);
        EXPECT_EQ(m_stored["ODS"], step.ods ? "true" : "false");
    }
}

TEST_F(SettingsCommandsTest, RowLimitKeepsTheOldLimitForAnAnswerOutOfRange)
{
    DeclaratiesADF::ISplitSET.store(1000000);
    struct Case {
        std::string answer;
        std::int64_t limit;
        std::string message; // empty: none
    };
    // The rows build on each other, since each starts from the limit the previous one left. Dots
    // are dropped as thousands separators and the fraction is cut off, not rounded: "250.000,7"
    // gives 250000. Text that is no number keeps the limit and is told, while an empty answer
    // keeps it silently.
    const Case cases[] = {
        { "1.048.570", 1048570, "" },
        { "abc", 1048570,
            "Aantal regels moet minimaal 100.000 zijn en maximaal 1.048.570. Het aantal regels blijft nu op 1048570 "
            "staan." },
        { "", 1048570, "" },
        { "250.000,7", 250000, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        m_messages.clear();
        m_answer = c.answer;
        m_window->menuItem("MIsetExcelSplit")->trigger();
        EXPECT_EQ(DeclaratiesADF::ISplitSET.load(), c.limit);
        EXPECT_EQ(m_messages, c.message.empty() ? std::vector<std::string> {} : std::vector<std::string> { c.message });
    }
    EXPECT_EQ(m_stored["EXCELSPLIT"], "250000");
    // The first prompt offers the limit stored at the top of this test, before any answer changed
    // it.
    EXPECT_EQ(m_prompts.front(), std::string(kRowLimitPrompt) + "|1000000");
}
