// The identifier sets of an import against a plain set: every text is found
// once added, never before, whatever its length, whichever was met last and
// however often the table grew.

#include "import/text_set.h"
#include "import/xml_import_run.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace tallyrin::import;

namespace {

TEST(TextSet, AddsEachTextOnceAndFindsOnlyThoseAdded)
{
    std::mt19937 random(7);
    // Texts around the size kept in a slot (16), the empty one and prefixes of each other.
    std::vector<std::string> texts = { "", "1", "12", "123", std::string(15, 'a'), std::string(16, 'a'),
        std::string(17, 'a'), std::string(16, 'a') + "b", std::string(40, 'x'), std::string(1, '\0') };
    for (int i = 0; i < 5000; ++i)
        texts.push_back(
            std::string(random() % 3 == 0 ? "ACC-long-identifier-" : "R") + std::to_string(random() % 3000));
    TextSet set;
    std::set<std::string> plain;
    for (int round = 0; round < 20000; ++round) {
        const std::string& text = texts[random() % texts.size()];
        SCOPED_TRACE(::testing::Message() << "round " << round << ", text \"" << text << "\"");
        ASSERT_EQ(set.contains(text), plain.contains(text));
        ASSERT_EQ(set.add(text), plain.insert(text).second);
        ASSERT_TRUE(set.contains(text));
        ASSERT_FALSE(set.add(text));
    }
    EXPECT_EQ(set.size(), plain.size());
    std::set<std::string> visited;
    set.forEach([&](std::string_view text) { EXPECT_TRUE(visited.insert(std::string(text)).second); });
    EXPECT_EQ(visited, plain);
    set.clear();
    EXPECT_EQ(set.size(), 0u);
    for (const std::string& text : plain)
        EXPECT_FALSE(set.contains(text));
    EXPECT_TRUE(set.add("1"));
}

TEST(IdentifierSet, KeysAnIdentifierByItsCompanyAndYear)
{
    IdentifierSet set;
    std::set<std::tuple<std::string, std::string, std::string>> plain;
    std::mt19937 random(11);
    const std::vector<std::string> companies = { "", "C1", "C2" };
    const std::vector<std::string> years = { "2022", "2023" };
    for (int round = 0; round < 5000; ++round) {
        const std::string id = "J" + std::to_string(random() % 50);
        const std::string& company = companies[random() % companies.size()];
        const std::string& year = years[random() % years.size()];
        SCOPED_TRACE(::testing::Message() << "round " << round);
        ASSERT_EQ(set.contains(id, company, year), plain.contains({ id, company, year }));
        ASSERT_EQ(set.add(id, company, year), plain.insert({ id, company, year }).second);
        ASSERT_FALSE(set.add(id, company, year));
    }
    set.clear();
    EXPECT_FALSE(set.contains("J1", "C1", "2023"));
    EXPECT_TRUE(set.add("J1", "C1", "2023"));
}

} // namespace
