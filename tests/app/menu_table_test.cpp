#include "app/menu_table.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using namespace tallyrin::app;

TEST(MenuTable, SixMenusWhoseEntriesFollowTheirParents)
{
    const std::vector<std::pair<std::string, std::string>> titles
        = { { "FileMenu", "&Bestand" }, { "MIAnalyse", "Analyse" }, { "MIAutomatiseren", "Automatiseren" },
              { "MENUberwerkingen", "Bewerk" }, { "SetupMenu", "&Instellingen" }, { "InfoMemu", "Info" } };
    std::map<std::string, std::set<int>> indexesByName;
    for (int builder = 0; builder < kMenuBuilderCount; ++builder) {
        const auto entries = menuBuilderEntries(builder);
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(std::string(entries[0].name), titles[builder].first);
        EXPECT_EQ(std::string(entries[0].caption), titles[builder].second);
        EXPECT_EQ(entries[0].kind, MenuEntryKind::Menu);
        EXPECT_TRUE(entries[0].parent.empty());

        std::set<std::string> menusSoFar;
        for (const MenuEntry& entry : entries) {
            SCOPED_TRACE(std::string(entry.name));
            if (&entry != &entries[0]) {
                EXPECT_EQ(menusSoFar.count(std::string(entry.parent)), 1u); // parent built before, in this menu
            }
            if (entry.kind == MenuEntryKind::Menu || entry.kind == MenuEntryKind::Submenu)
                menusSoFar.insert(std::string(entry.name));
            EXPECT_EQ(entry.kind == MenuEntryKind::Separator, entry.caption == "-");
            indexesByName[std::string(entry.name)].insert(entry.setIndex);
        }
    }
    EXPECT_TRUE(menuBuilderEntries(kMenuBuilderCount).empty());

    // Names are unique, except the numbered set MIstreep with members 1 and 0.
    std::map<std::string, std::set<int>> numberedSets;
    for (const auto& [name, indexes] : indexesByName) {
        if (indexes.size() > 1 || *indexes.begin() != kNoSetIndex)
            numberedSets[name] = indexes;
    }
    const std::map<std::string, std::set<int>> expected = {
        { "MexportDatabase", { 0 } },
        { "MimportDatabase", { 0 } },
        { "MIexportVisionplanner", { 1 } },
        { "MIstreep", { 0, 1 } },
        { "MIverloopGRBgrafisch", { 0 } },
        { "MIdayofweek", { 0 } },
        { "MIzoektermen", { 0 } },
        { "MixaaArtikelen", { 0 } },
        { "MixaaPerUur", { 1 } },
        { "MENUberwerkingen", { 1 } },
        { "MENUrelatiecodeTransactie", { 0 } },
        { "MIcentenNAAReuro", { 0 } },
        { "MIzoektermenSetup", { 1 } },
    };
    EXPECT_EQ(numberedSets, expected);
}

namespace {

std::vector<MenuEntry> allEntries()
{
    std::vector<MenuEntry> entries;
    for (int builder = 0; builder < kMenuBuilderCount; ++builder) {
        const auto built = menuBuilderEntries(builder);
        entries.insert(entries.end(), built.begin(), built.end());
    }
    return entries;
}

bool choosable(const MenuEntry& entry)
{
    return entry.kind == MenuEntryKind::Command || entry.kind == MenuEntryKind::Switch;
}

} // namespace

// Every command and switch hangs below a menu of the bar, and every menu and
// submenu holds at least one of them; the switches are the nine setting items.
TEST(MenuTable, EveryCommandIsReachableFromTheBarAndNoMenuIsEmpty)
{
    const std::vector<MenuEntry> entries = allEntries();
    std::map<std::string, const MenuEntry*> menus;
    for (const MenuEntry& entry : entries) {
        if (entry.kind == MenuEntryKind::Menu || entry.kind == MenuEntryKind::Submenu)
            menus[std::string(entry.name)] = &entry;
    }
    std::map<std::string, int> commandsBelow;
    std::set<std::string> switches;
    int commands = 0;
    for (const MenuEntry& entry : entries) {
        if (!choosable(entry))
            continue;
        ++commands;
        if (entry.kind == MenuEntryKind::Switch)
            switches.insert(std::string(entry.name));
        // Up the parents to the bar; a parent that is no menu breaks the way.
        std::string parent(entry.parent);
        for (int depth = 0; depth < 8 && !parent.empty(); ++depth) {
            const auto menu = menus.find(parent);
            ASSERT_NE(menu, menus.end()) << entry.name << " hangs below " << parent << ", which is no menu";
            ++commandsBelow[parent];
            parent = std::string(menu->second->parent);
        }
        EXPECT_TRUE(parent.empty()) << entry.name;
    }
    EXPECT_GT(commands, 100);
    for (const auto& [name, menu] : menus)
        EXPECT_GT(commandsBelow[name], 0) << name << " holds no command";
    EXPECT_EQ(switches,
        (std::set<std::string> { "MIcheckRelaties", "MIopeninbalanceADF", "MuniekeCompanyID", "MperiodeNummer",
            "MIbijMultipleSortFiles", "MIDBcomprimeren", "MIxlsx", "MIods", "MICSVbestandSplitsen" }));
}

// The family table in words: the financial family has every menu but the
// three analyses submenus of the other families and "XAS Bewerkingen"; the
// payroll family has, of the table's items, its analyses submenu and "XAS
// Bewerkingen"; the cash-register and trip families their own analyses
// submenu alone. Whatever the table does not name is enabled in every family.
TEST(MenuTable, EveryItemIsEnabledForTheFamiliesItServes)
{
    const std::map<MenuFamily, std::set<std::string>> onlyFor {
        { MenuFamily::SAL, { "MIxasLoonbasis", "MIxasBewerkingen" } },
        { MenuFamily::POS, { "MIxaaKassaBasis" } },
        { MenuFamily::RIT, { "MIxarBasis" } },
    };
    std::set<std::string> named;
    for (const FamilyMenuRow& row : familyMenuTable())
        named.insert(std::string(row.name));
    for (const MenuEntry& entry : allEntries()) {
        const std::string name(entry.name);
        SCOPED_TRACE(name);
        for (const MenuFamily family : { MenuFamily::FIN, MenuFamily::SAL, MenuFamily::POS, MenuFamily::RIT }) {
            bool expected = true;
            if (named.count(name) != 0) {
                bool ofAnother = false;
                for (const auto& [owner, items] : onlyFor)
                    ofAnother = ofAnother || items.count(name) != 0;
                expected = family == MenuFamily::FIN ? !ofAnother : onlyFor.at(family).count(name) != 0;
            }
            EXPECT_EQ(menuItemEnabled(name, family), expected) << static_cast<int>(family);
        }
    }
    // The table's items are submenu and menu titles and the financial
    // family's own commands of "Automatiseren" and "Bewerk".
    EXPECT_EQ(named.size(), familyMenuTable().size());
    for (const char* always : { "FileMenu", "MIAnalyse", "MENUberwerkingen", "MexportDatabase", "MimportDatabase",
             "MImanualImport", "MIexit", "MIadfINFO", "MIsmartFilter", "SetupMenu", "InfoMemu" })
        EXPECT_EQ(named.count(always), 0u) << always;
}

TEST(MenuTable, FamilyTableNamesBuiltItemsAndCodesMatchWithoutCase)
{
    std::set<std::string> built;
    for (int builder = 0; builder < kMenuBuilderCount; ++builder) {
        for (const MenuEntry& entry : menuBuilderEntries(builder)) {
            if (entry.kind != MenuEntryKind::Separator)
                built.insert(std::string(entry.name));
        }
    }
    EXPECT_EQ(familyMenuTable().size(), 21u);
    for (const FamilyMenuRow& row : familyMenuTable())
        EXPECT_EQ(built.count(std::string(row.name)), 1u) << row.name;

    EXPECT_EQ(menuFamilyFromCode("fin"), MenuFamily::FIN);
    EXPECT_EQ(menuFamilyFromCode("Sal"), MenuFamily::SAL);
    EXPECT_EQ(menuFamilyFromCode("POS"), MenuFamily::POS);
    EXPECT_EQ(menuFamilyFromCode("rit"), MenuFamily::RIT);
    EXPECT_EQ(menuFamilyFromCode(""), std::nullopt);
    EXPECT_EQ(menuFamilyFromCode("FINX"), std::nullopt);
    // Items the table does not name are enabled for every family.
    EXPECT_TRUE(menuItemEnabled("MIadfINFO", MenuFamily::RIT));
    EXPECT_FALSE(menuItemEnabled("MIAutomatiseren", MenuFamily::SAL));
}
