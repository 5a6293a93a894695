/*
 * Checks how stored settings become the menu's check marks, the export choice and the program's
 * static flags at startup, and how the program version and a swap code's family are written back.
 * The startup tests feed values from a map through a lookup function, so they need no database.
 * The recording tests work on a real settings database in a temporary folder, which must be
 * prepared and then made the current location before the functions under test are called.
 */
#include "app/main_window_settings.h"

#include "core/settings_store.h"
#include "core/shared_state.h"
#include "support/setting_text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace tallyrin;
using tallyrin::core::SettingsLocation;
using tallyrin::testing::TempDir;

namespace {

// Turns the list of marks into a map, so that tests compare by name and not by order. An item that
// startup leaves alone has no entry, which differs from an entry of false.
std::map<std::string, bool> checkMarks(const app::StartupChoices& choices)
{
    std::map<std::string, bool> marks;
    for (const auto& [name, checked] : choices.checkMarks)
        marks[std::string(name)] = checked;
    return marks;
}

// Runs the startup reading on the given tags. A tag that is not in the map reads as an empty
// string, so an absent setting and an empty one look the same to the code under test.
app::StartupChoices read(const std::map<std::string, std::string>& stored)
{
    return app::readStartupSettings([&](const std::string& tag) {
        const auto found = stored.find(tag);
        return found == stored.end() ? std::string() : found->second;
    });
}

} // namespace

TEST(StartupSettings, FirstStartGivesTheDefaults)
{
    const app::StartupChoices choices = read({});
    const std::map<std::string, bool> expected = {
        { "MIcheckRelaties", false },
        { "MuniekeCompanyID", false },
        { "MperiodeNummer", true },
        { "MIopeninbalanceADF", true },
        { "MIxlsx", true },
        { "MIDBcomprimeren", true },
        { "MIbijMultipleSortFiles", false },
        { "MICSVbestandSplitsen", false },
    };
    // The whole map is compared, so an extra mark fails too: MIods gets none on a first start.
    EXPECT_EQ(checkMarks(choices), expected);
    EXPECT_EQ(choices.exportButton, "");
    // These flags are static and outlive the call, so they are checked right after the read that
    // should have set them. The true bCheckRelaties goes with the unchecked MIcheckRelaties above.
    EXPECT_TRUE(DeclaratiesADF::bCheckRelaties);
    EXPECT_TRUE(DeclaratiesADF::bPeriode);
    EXPECT_TRUE(DeclaratiesADF::bOBonlyFirstxaf);
    EXPECT_TRUE(DECLenFUNCTIES::bComprimeren);
    EXPECT_FALSE(DeclaratiesADF::bUniekeCompanyID);
    EXPECT_FALSE(DeclaratiesADF::bODS);
    EXPECT_FALSE(DECLenFUNCTIES::bSortADFfiles);
}

TEST(StartupSettings, StoredValuesSetCheckMarksAndTheExportChoice)
{
    // Each case stores a single tag, and the others keep their defaults. The words true and false
    // count in any letter case. Other words matter as well: "nee" clears OnlyFirstOB, which is on
    // when nothing is stored, and "ja" switches ODS on.
    const struct {
        std::map<std::string, std::string> stored;
        std::string item;
        bool checked;
    } cases[] = {
        { { { "CheckRelations", "false" } }, "MIcheckRelaties", true }, // the mark shows the flag inverted
        { { { "CheckRelations", "TRUE" } }, "MIcheckRelaties", false },
        { { { "UniekeCompanyID", "True" } }, "MuniekeCompanyID", true },
        { { { "PrefixPeriode", "FALSE" } }, "MperiodeNummer", false },
        { { { "OnlyFirstOB", "nee" } }, "MIopeninbalanceADF", false },
        { { { "ODS", "true" } }, "MIods", true },
        { { { "ODS", "ja" } }, "MIods", true },
        { { { "DBcompress", "false" } }, "MIDBcomprimeren", false },
        { { { "SortADFfiles", "true" } }, "MIbijMultipleSortFiles", true },
        { { { "CSVsplit", "TRUE" } }, "MICSVbestandSplitsen", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        const auto marks = checkMarks(read(c.stored));
        // Asserted first because at() throws on a missing name; this way the failure names the
        // item.
        ASSERT_EQ(marks.count(c.item), 1u);
        EXPECT_EQ(marks.at(c.item), c.checked);
    }
    // With ODS chosen, the XLSX item is left unchecked.
    EXPECT_EQ(checkMarks(read({ { "ODS", "true" } })).count("MIxlsx"), 0u);

    const struct {
        std::string code;
        std::string button;
    } exports[] = { { "10", "RB1adf" }, { "20", "RBxaf2" }, { "31", "RBxaf31" }, { "32", "RBxaf32" },
        { "40", "RBxaf40" }, { "95", "RBods" }, { "97", "RBcsv" }, { "99", "RBdatabase" }, { "96", "" }, { "", "" } };
    // A code without a button of its own, such as "96", gives the same empty choice as no code at
    // all.
    for (const auto& e : exports)
        EXPECT_EQ(read({ { "LASTEXPORT", e.code } }).exportButton, e.button) << e.code;
}

TEST(StartupSettings, VersionRecordRunsTheUpgradeOnlyWhenTheVersionChanged)
{
    TempDir dir;
    const SettingsLocation location { dir.file("main.sqlite"), "test-key-0123456789abcdef" };
    ASSERT_TRUE(core::prepareSettingsDatabase(location).ok());
    // recordProgramVersion takes no location; it works on the one set here, while the checks below
    // read the same file through location.
    tallyrin::testing::useSettingsAt(location);

    std::vector<std::string> upgrades;
    // The list grows through the whole test: 2.15, 2.14 and 2.13 in the end. Later checks on its
    // size and last entry depend on the calls before them.
    const auto upgrade = [&](const std::string& from) { upgrades.push_back(from); };

    // First start: nothing stored, so the hook gets the running version.
    ASSERT_TRUE(app::recordProgramVersion("2.15", upgrade).ok());
    EXPECT_EQ(upgrades, std::vector<std::string> { "2.15" });
    EXPECT_EQ(tallyrin::testing::settingText(core::readSetting(location, "Progversion")), "2.15");

    // The same version again: no call, nothing written.
    ASSERT_TRUE(app::recordProgramVersion("2.15", upgrade).ok());
    EXPECT_EQ(upgrades.size(), 1u);

    // An older version: the hook gets it and the new one is stored.
    ASSERT_TRUE(core::writeSetting(location, "Progversion", "2.14").ok());
    ASSERT_TRUE(app::recordProgramVersion("2.15", upgrade).ok());
    EXPECT_EQ(upgrades.back(), "2.14");
    EXPECT_EQ(tallyrin::testing::settingText(core::readSetting(location, "Progversion")), "2.15");

    // A tag in other letter case counts; the last such row is the stored version.
    {
        auto db = tallyrin::testing::openSettingsAt(location);
        ASSERT_TRUE(db.ok());
        // The row written above has to go first, or its tag would be a third match beside the two
        // inserted here.
        ASSERT_TRUE(db->exec("DELETE FROM Algemeen").ok());
        ASSERT_TRUE(db->exec("INSERT INTO Algemeen VALUES ('PROGVERSION', '2.12')").ok());
        ASSERT_TRUE(db->exec("INSERT INTO Algemeen VALUES ('progversion', '2.13')").ok());
    }
    ASSERT_TRUE(app::recordProgramVersion("2.15", upgrade).ok());
    EXPECT_EQ(upgrades.back(), "2.13");

    // A settings database that cannot be opened is reported, and nothing runs.
    tallyrin::testing::useSettingsAt({ location.file, "another-key" });
    EXPECT_FALSE(app::recordProgramVersion("2.16", upgrade).ok());
    // Still the three calls from before: the failure came before the hook could run.
    EXPECT_EQ(upgrades.size(), 3u);
}

// The quote in the code "it's" would end an SQL text early if it were pasted into the statement as
// it is. The second row shows that only the restored code changes family.
TEST(StartupSettings, SwapFamilyIsRecordedForTheRestoredCode)
{
    TempDir dir;
    const SettingsLocation location { dir.file("main.sqlite"), "test-key-0123456789abcdef" };
    ASSERT_TRUE(core::prepareSettingsDatabase(location).ok());
    {
        auto db = tallyrin::testing::openSettingsAt(location);
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(db->exec("INSERT INTO Swap (Code, Soort) VALUES ('it''s', 'ONB'), ('other', 'ONB')").ok());
    }
    tallyrin::testing::useSettingsAt(location);
    ASSERT_TRUE(app::recordSwapFamily("it's", "SAL").ok());
    auto db = tallyrin::testing::openSettingsAt(location);
    ASSERT_TRUE(db.ok());
    auto kinds = db->prepare("SELECT Code, Soort FROM Swap ORDER BY Code");
    ASSERT_TRUE(kinds.ok());
    std::vector<std::string> rows;
    while (kinds->step())
        rows.push_back(kinds->text(0) + "=" + kinds->text(1));
    // Only the matching row went from ONB to SAL, and no row was added.
    EXPECT_EQ(rows, (std::vector<std::string> { "it's=SAL", "other=ONB" }));
}
