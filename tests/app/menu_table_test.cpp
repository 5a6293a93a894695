#include "app/menu_table.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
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

TEST(MenuTable, AnalyseMenuCounts)
{
    std::map<MenuEntryKind, int> top;
    std::map<MenuEntryKind, int> nested;
    const auto entries = menuBuilderEntries(1);
    EXPECT_EQ(entries.size(), 89u);
    for (const MenuEntry& entry : entries) {
        if (entry.parent == "MIAnalyse")
            ++top[entry.kind];
        else if (!entry.parent.empty())
            ++nested[entry.kind];
    }
    EXPECT_EQ(top,
        (std::map<MenuEntryKind, int> {
            { MenuEntryKind::Command, 2 }, { MenuEntryKind::Submenu, 11 }, { MenuEntryKind::Separator, 2 } }));
    EXPECT_EQ(
        nested, (std::map<MenuEntryKind, int> { { MenuEntryKind::Command, 66 }, { MenuEntryKind::Separator, 7 } }));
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
