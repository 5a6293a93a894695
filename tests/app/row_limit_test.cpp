/*
 * Checks that typed answers become a row count and that only counts from 100000 up to 1048570 are
 * accepted, with both borders tried from either side.
 */
#include "app/row_limit.h"

#include <gtest/gtest.h>

#include <string>

using namespace tallyrin::app;

TEST(RowLimit, AnswersAsTheUserTypesThem)
{
    struct Case {
        std::string answer;
        std::int64_t rows;
        bool accepted;
    };
    // Points group thousands and a comma ends the number; unreadable or too large input gives 0,
    // which is refused.
    const Case cases[] = {
        { "1.048.570", 1048570, true },
        { "1.048.571", 1048571, false },
        { "100.000", 100000, true },
        { "100000", 100000, true },
        { "99.999", 99999, false },
        { "250.000,7", 250000, true },
        { "abc", 0, false },
        { "", 0, false },
        { " 500.000 regels", 500000, true },
        { "-200.000", -200000, false },
        { "99999999999999999999", 0, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseRowLimit(c.answer), c.rows) << c.answer;
        EXPECT_EQ(rowLimitAccepted(parseRowLimit(c.answer)), c.accepted) << c.answer;
    }
}
