/*
 * Builds the list of Dutch public holidays for a year as ISO date texts with names. Fixed days are
 * written directly, the Easter group is offset from a computed Easter Sunday, and Suikerfeest
 * comes from a small table. All date arithmetic goes through a day count, so month ends and leap
 * days need no handling of their own.
 */
#include "analysis/holiday_calendar.h"

#include <cstdio>

namespace tallyrin::analysis {

namespace {

// Days since 1970-01-01 of a civil date, and back (valid for any year that fits).
std::int64_t daysFromCivil(std::int64_t y, int m, int d)
{
    // Years are counted from March, which puts the leap day last: January and February belong to
    // the year before.
    y -= m <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted to round down: year -1 gives
    // era -1 and yoe 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

CalendarDay civilFromDays(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365; the last day of an era, 146096, gives 145999
    // / 365 = 399 and not 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return { yoe + era * 400 + (m <= 2 ? 1 : 0), m, d };
}

} // namespace

std::string CalendarDay::text() const
{
    // Room for the widest case: a 20-character year, two 11-character ints, two dashes and the
    // terminator take 45.
    char buffer[48];
    if (year >= 0 && year <= 9999)
        std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02d", static_cast<long long>(year), month, day);
    else
        std::snprintf(buffer, sizeof buffer, "%lld-%02d-%02d", static_cast<long long>(year), month, day);
    return buffer;
}

CalendarDay CalendarDay::plusDays(std::int64_t days) const
{
    return civilFromDays(daysFromCivil(year, month, day) + days);
}

CalendarDay BerekenPaaszondag(std::int64_t year)
{
    const std::int64_t a = year % 19;
    const std::int64_t b = year / 100;
    const std::int64_t c = year % 100;
    const std::int64_t d = b / 4;
    const std::int64_t e = b % 4;
    const std::int64_t f = (b + 8) / 25;
    const std::int64_t g = (b - f + 1) / 3;
    const std::int64_t h = (19 * a + b - d - g + 15) % 30;
    const std::int64_t i = c / 4;
    const std::int64_t k = c % 4;
    // The 32 keeps the sum from going negative for years from 0 on, as h is at most 29 and k at
    // most 3.
    const std::int64_t l = (32 + 2 * e + 2 * i - h - k) % 7;
    const std::int64_t m = (a + 11 * h + 22 * l) / 451;
    // Holds month and day in one number: 2024 gives h = 4, l = 5, m = 0, so n = 123, month 3 and
    // day 30 + 1, 31 March.
    const std::int64_t n = h + l - 7 * m + 114;
    // Through the day count, so that a month and day out of range (years far
    // outside use) still land on a real date.
    return civilFromDays(daysFromCivil(year, static_cast<int>(n / 31), static_cast<int>(n % 31) + 1));
}

std::map<std::int64_t, CalendarDay> SuikerfeestDatums()
{
    return {
        { 2020, { 2020, 5, 24 } },
        { 2021, { 2021, 5, 13 } },
        { 2022, { 2022, 5, 2 } },
        { 2023, { 2023, 4, 21 } },
        { 2024, { 2024, 4, 10 } },
        { 2025, { 2025, 3, 31 } },
        { 2026, { 2026, 3, 20 } },
        { 2027, { 2027, 3, 10 } },
    };
}

std::vector<Holiday> FeestdagenNL(std::int64_t year)
{
    std::vector<Holiday> holidays;
    holidays.reserve(11);
    const auto add = [&](const CalendarDay& day, const char* name) { holidays.push_back({ day.text(), name }); };
    add({ year, 1, 1 }, "Nieuwjaarsdag");
    add({ year, 4, 27 }, "Koningsdag");
    add({ year, 5, 5 }, "Bevrijdingsdag");
    add({ year, 12, 25 }, "Eerste Kerstdag");
    add({ year, 12, 26 }, "Tweede Kerstdag");
    const CalendarDay easter = BerekenPaaszondag(year);
    add(easter, "Pasen");
    add(easter.plusDays(1), "Tweede Paasdag");
    // Ascension is the fortieth day with Easter itself as the first, hence 39: 31 March 2024 gives
    // 9 May.
    add(easter.plusDays(39), "Hemelvaart");
    add(easter.plusDays(49), "Pinksteren");
    add(easter.plusDays(50), "Tweede Pinksterdag");
    const auto suikerfeest = SuikerfeestDatums();
    // A year missing from the table adds no entry, so the list then has ten holidays.
    if (const auto found = suikerfeest.find(year); found != suikerfeest.end())
        add(found->second, "Suikerfeest");
    return holidays;
}

} // namespace tallyrin::analysis
