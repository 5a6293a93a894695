/*
 * Checks three text helpers on tables of literal cases: splitting a value at its bars, turning a
 * value into a column name, and ordering pivot values.
 */
#include "jobs/filter_query.h"
#include "jobs/query_values.h"

#include <gtest/gtest.h>

namespace tallyrin::jobs {
namespace {

using Texts = std::vector<std::string>;

TEST(QueryValues, SplitKeepsEveryPieceAsItIs)
{
    struct Case {
        const char* text;
        Texts parts;
    };
    // Every bar ends a piece, so n bars give n + 1 pieces: "A|B|" has two bars and gives three.
    // Empty text therefore gives one empty piece, not an empty list.
    const Case cases[] = {
        { "A|B|", { "A", "B", "" } },
        { "a||b", { "a", "", "b" } },
        { "|x", { "", "x" } },
        { "", { "" } },
        { " 8000 ", { " 8000 " } },
        { "O'Brien|'", { "O'Brien", "'" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(splitwaarde(c.text), c.parts);
    }
}

TEST(QueryValues, ColumnNameKeepsDigitsLettersAndBlanks)
{
    struct Case {
        const char* value;
        const char* name;
    };
    // Different values can end up with the same name, and a value of signs alone gives an empty
    // one.
    const Case cases[] = {
        { "3-B/C", "3BC" },
        { "2019-01-05", "20190105" },
        { " a b ", " a b " },
        { "Caf\xC3\xA9 1", "Caf 1" }, // the accented letter goes whole
        { "%%", "" },
        { "", "" },
        { "\"x'y\"\n", "xy" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(sColnaam(c.value), c.name);
    }
}

TEST(QueryValues, PivotValuesSortRightAlignedWithoutCase)
{
    struct Case {
        Texts values;
        Texts sorted;
    };
    // Right-aligned means a shorter value is compared as if blanks stood before it: " 2" comes
    // before "10", where plain text order would put "10" first.
    const Case cases[] = {
        { { "10", "2", "1" }, { "1", "2", "10" } },
        { { "B", "a", "C" }, { "a", "B", "C" } },
        { { "100", "9", "10" }, { "9", "10", "100" } },
        { { "2023-02-01", "2022-12-31", "" }, { "", "2022-12-31", "2023-02-01" } },
        { { "b", "A", "a", "B" }, { "A", "a", "b", "B" } }, // equal keys keep their order
        { { "\xC3\xA9", "ab" }, { "\xC3\xA9", "ab" } }, // one character before two
        { {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.values));
        EXPECT_EQ(sortedPivotValues(c.values), c.sorted);
    }
}

} // namespace
} // namespace tallyrin::jobs
