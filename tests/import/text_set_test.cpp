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

// Texts whose stored words are alike: the same bytes but for zeros at the end,
// on either side of the size kept in a slot, and longer ones that differ only
// in their last byte. Each pair stays two texts while the table grows around
// them, and again after a clear.
TEST(TextSet, TellsApartTextsThatDifferOnlyInLengthOrLastByte)
{
    using namespace std::string_literals;
    const std::vector<std::pair<std::string, std::string>> pairs = {
        { "", "\0"s },
        { "a", "a\0"s },
        { "\0a"s, "\0a\0"s },
        { "1234567", "1234567\0"s },
        { "12345678", "12345678\0"s },
        { std::string(14, 'k'), std::string(14, 'k') + '\0' },
        { std::string(15, 'k'), std::string(15, 'k') + '\0' },
        { std::string(16, 'k'), std::string(16, 'k') + '\0' },
        { std::string(20, 'k') + 'a', std::string(20, 'k') + 'b' },
        { std::string(39, 'k') + '\0', std::string(39, 'k') + '\0' + '\0' },
    };
    TextSet set;
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<std::string> fillers;
        for (const auto& [first, second] : pairs) {
            SCOPED_TRACE(
                ::testing::Message() << "pass " << pass << ", sizes " << first.size() << " and " << second.size());
            EXPECT_TRUE(set.add(first));
            EXPECT_FALSE(set.contains(second));
            EXPECT_TRUE(set.add(second));
            // Fillers of every size around the pair's make the table grow.
            for (int i = 0; i < 300; ++i) {
                fillers.push_back(
                    std::string(i % 41, 'f') + std::to_string(i) + std::string(static_cast<std::size_t>(pass), '\0'));
                set.add(fillers.back());
            }
        }
        for (const auto& [first, second] : pairs) {
            SCOPED_TRACE(
                ::testing::Message() << "pass " << pass << ", sizes " << first.size() << " and " << second.size());
            EXPECT_FALSE(set.add(first));
            EXPECT_FALSE(set.add(second));
            EXPECT_TRUE(set.contains(first));
            EXPECT_TRUE(set.contains(second));
        }
        std::set<std::string> visited;
        set.forEach([&](std::string_view text) { visited.insert(std::string(text)); });
        for (const auto& [first, second] : pairs)
            EXPECT_TRUE(visited.contains(first) && visited.contains(second));
        EXPECT_EQ(visited.size(), set.size());
        EXPECT_EQ(set.size(), 2 * pairs.size() + std::set<std::string>(fillers.begin(), fillers.end()).size());
        set.clear();
        for (const auto& [first, second] : pairs)
            EXPECT_FALSE(set.contains(first) || set.contains(second));
    }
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
