/*
 * Checks the conversions between texts, dates, amounts and base64, mostly with tables of input and
 * expected output. Input that can't be read doesn't raise an error: depending on the function it
 * gives a zero amount, an odd but fixed text or nullopt. The tables therefore also pin down
 * results that look strange, since a change in them would change converted data.
 */
#include "core/flat_values.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace tallyrin::flat;

TEST(FlatValues, DayFirstDatesBecomeIsoDates)
{
    // Parts are taken by position and not checked against the calendar. In 03152023 the day is 03
    // and the month 15, which gives 2023-15-03 and sets the flag. A two-digit year gets a century
    // in the dashed form (98 becomes 1998, 89 becomes 2089), but 010223 keeps its short year.
    const struct {
        std::string input;
        std::string expected;
        bool monthFirst;
    } cases[] = {
        { "15-03-2023", "2023-03-15", false }, { "5-3-2023", "2023-03-05", false },
        { "1-12-2023", "2023-12-01", false }, { "15-3-23", "2023-03-15", false }, { "05-03-98", "1998-03-05", false },
        { "05-03-89", "2089-03-05", false },
        { "15-13-2023", "2023-13-15", false }, // the dashed form never sets the flag
        { "15032023", "2023-03-15", false }, { "03152023", "2023-15-03", true }, { "010223", "23-02-01", false },
        { "2023-01-15", "2015-23-02", false }, // a year-first text is not recognised
        { "01/02/2023", "2/20-/0-01", false }, { "", "", false },
        { "1-", "201--0-01", false }, // missing characters read as empty
        { "1\xC3\xA9-3-2023", "2023-03-1\xC3\xA9", false }, // positions count characters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        // Starts as false for each case, so a flag set by an earlier input can't carry over.
        bool monthFirst = false;
        EXPECT_EQ(sADFdatum(c.input, monthFirst), c.expected);
        EXPECT_EQ(monthFirst, c.monthFirst);
    }
}

TEST(FlatValues, AmountsGetOneDecimalComma)
{
    // Digits without a separator count as cents: 123456 gives 1234,56 and 7 gives 0,07. With two
    // digits after the last separator, that one becomes the comma and the others go. The inputs
    // 12,5 and 1.234 don't fit that form and come back unchanged.
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        { "1.234,56", "1234,56" },
        { "1,234.56", "1234,56" },
        { "234.56", "234,56" },
        { "1.2.3,45", "123,45" },
        { "-234,56", "-234,56" },
        { "123456", "1234,56" },
        { "-345", "-3,45" },
        { "7", "0,07" },
        { "", "0,00" },
        { "12,5", "12,5" },
        { "1.234", "1.234" },
        { "abc", "0,00" },
        { "-0", "0,00" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(sADFbedrag(c.input), c.expected);
    }
}

TEST(FlatValues, NumbersAndAmountForms)
{
    EXPECT_EQ(leadingNumber("12.5abc"), 12.5);
    EXPECT_EQ(leadingNumber("  -3"), -3.0);
    EXPECT_EQ(leadingNumber("+.5"), 0.5);
    EXPECT_EQ(leadingNumber("abc"), 0.0);
    // A word that a general number parser may accept as infinity must read as 0.
    EXPECT_EQ(leadingNumber("inf"), 0.0);
    EXPECT_EQ(leadingNumber("."), 0.0);
    EXPECT_EQ(leadingNumber(""), 0.0);

    // At least two decimals and at most four, rounded: 74.5 is filled up to 74.50 and 1.23456
    // becomes 1.2346.
    EXPECT_EQ(amountWithUpToFourDecimals(74.5), "74.50");
    EXPECT_EQ(amountWithUpToFourDecimals(0), "0.00");
    EXPECT_EQ(amountWithUpToFourDecimals(1.23456), "1.2346");
    EXPECT_EQ(amountWithUpToFourDecimals(1.234), "1.234");

    EXPECT_EQ(amountWithComma(234.5), "234,50");
    EXPECT_EQ(amountWithComma(0), "0,00");
    // Rounds to zero, and then the minus sign has to go as well.
    EXPECT_EQ(amountWithComma(-0.001), "0,00");
    EXPECT_EQ(amountWithComma(-12.5), "-12,50");
    EXPECT_EQ(amountWithComma(1.1), "1,10");
    EXPECT_EQ(cents(1234.56), std::optional<std::int64_t>(123456));
    // -0.07 has no exact binary form, so the cents must be rounded, not cut off.
    EXPECT_EQ(cents(-0.07), std::optional<std::int64_t>(-7));
    // Far beyond the range of a 64-bit integer, so there is no value instead of an overflowing
    // conversion.
    EXPECT_EQ(cents(1e300), std::nullopt);
    // The whole part is 0 and can't carry the sign, so the minus has to be written separately.
    EXPECT_EQ(centsWithComma(-7), "-0,07");
    EXPECT_EQ(centsWithComma(100), "1,00");
}

TEST(FlatValues, StoredDatesReadAsCalendarDates)
{
    // The year comes first and single digits are padded. A time after the date is ignored, and a
    // day that doesn't exist, such as 29 February 2023, gives nullopt.
    const struct {
        std::string stored;
        std::optional<std::string> expected;
    } cases[] = {
        { "2023-01-05", "05-01-2023" },
        { "2023-7-1", "01-07-2023" },
        { "2024-02-29", "29-02-2024" },
        { "2023-02-29", std::nullopt },
        { "2023-13-01", std::nullopt },
        { "2023-12-31 10:00:00", "31-12-2023" },
        { "2021-1x-01", std::nullopt },
        { "abc", std::nullopt },
        { "05-01-2023", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(dayFirstDate(c.stored), c.expected);
    }
}

TEST(FlatValues, Base64WithoutLineBreaks)
{
    EXPECT_EQ(base64(""), "");
    EXPECT_EQ(base64("f"), "Zg==");
    EXPECT_EQ(base64("fo"), "Zm8=");
    EXPECT_EQ(base64("foo"), "Zm9v");
    // The length is passed along because the text starts with a NUL, which would otherwise end it.
    EXPECT_EQ(base64(std::string("\0\xFF", 2)), "AP8=");
    // 510 bytes are 170 groups of three, each giving 4 characters: 680, with no room for line
    // breaks.
    EXPECT_EQ(base64(std::string(510, '\0')).size(), 680u);
}
