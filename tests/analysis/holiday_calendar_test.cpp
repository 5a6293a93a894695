#include "analysis/holiday_calendar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallyrin::analysis {
namespace {

// Easter Sundays from the published tables (earliest and latest of the years in
// use included, and a century year divisible by 400).
TEST(HolidayCalendar, EasterSundayMatchesPublishedDates)
{
    const struct {
        std::int64_t year;
        const char* easter;
    } cases[] = {
        { 2000, "2000-04-23" },
        { 2005, "2005-03-27" },
        { 2008, "2008-03-23" },
        { 2016, "2016-03-27" },
        { 2019, "2019-04-21" },
        { 2021, "2021-04-04" },
        { 2024, "2024-03-31" },
        { 2025, "2025-04-20" },
        { 2028, "2028-04-16" },
        { 2038, "2038-04-25" },
        { 1900, "1900-04-15" },
        { 2100, "2100-03-28" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(BerekenPaaszondag(c.year).text(), c.easter) << c.year;
}

std::vector<std::string> lines(const std::vector<Holiday>& holidays)
{
    std::vector<std::string> out;
    for (const Holiday& h : holidays)
        out.push_back(h.date + " " + h.name);
    return out;
}

TEST(HolidayCalendar, YearWithSuikerfeestHasElevenEntriesInFixedOrder)
{
    const std::vector<std::string> expected = {
        "2024-01-01 Nieuwjaarsdag",
        "2024-04-27 Koningsdag",
        "2024-05-05 Bevrijdingsdag",
        "2024-12-25 Eerste Kerstdag",
        "2024-12-26 Tweede Kerstdag",
        "2024-03-31 Pasen",
        "2024-04-01 Tweede Paasdag",
        "2024-05-09 Hemelvaart",
        "2024-05-19 Pinksteren",
        "2024-05-20 Tweede Pinksterdag",
        "2024-04-10 Suikerfeest",
    };
    EXPECT_EQ(lines(FeestdagenNL(2024)), expected);
}

TEST(HolidayCalendar, EntriesPerYear)
{
    const struct {
        std::int64_t year;
        std::size_t count;
        std::size_t index; // an entry to check
        const char* entry;
    } cases[] = {
        // Koningsdag stays on a Sunday.
        { 2025, 11, 1, "2025-04-27 Koningsdag" },
        { 2025, 11, 10, "2025-03-31 Suikerfeest" },
        // Hemelvaart and Suikerfeest on one day: two entries.
        { 2021, 11, 7, "2021-05-13 Hemelvaart" },
        { 2021, 11, 10, "2021-05-13 Suikerfeest" },
        // Bevrijdingsdag every year, here on the day of Hemelvaart.
        { 2005, 10, 2, "2005-05-05 Bevrijdingsdag" },
        { 2005, 10, 7, "2005-05-05 Hemelvaart" },
        { 2016, 10, 7, "2016-05-05 Hemelvaart" },
        { 2019, 10, 9, "2019-06-10 Tweede Pinksterdag" },
        { 2028, 10, 5, "2028-04-16 Pasen" },
        // Latest Easter: Tweede Paasdag the day before Koningsdag.
        { 2038, 10, 6, "2038-04-26 Tweede Paasdag" },
        { 2020, 11, 10, "2020-05-24 Suikerfeest" },
        { 2027, 11, 10, "2027-03-10 Suikerfeest" },
        // Whitsun crosses into June.
        { 2038, 10, 9, "2038-06-14 Tweede Pinksterdag" },
    };
    for (const auto& c : cases) {
        const std::vector<std::string> got = lines(FeestdagenNL(c.year));
        ASSERT_EQ(got.size(), c.count) << c.year;
        EXPECT_EQ(got[c.index], c.entry) << c.year;
    }
}

} // namespace
} // namespace tallyrin::analysis
