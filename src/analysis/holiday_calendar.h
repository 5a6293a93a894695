#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tallyrin::analysis {

// A day of the calendar (proleptic Gregorian).
struct CalendarDay {
    std::int64_t year = 0;
    int month = 0;
    int day = 0;

    // "yyyy-mm-dd"; a year outside 0..9999 is written with its own digits.
    std::string text() const;
    // The day `days` later (earlier for a negative count).
    CalendarDay plusDays(std::int64_t days) const;
    friend bool operator==(const CalendarDay&, const CalendarDay&) = default;
};

// One public holiday: its date as "yyyy-mm-dd" and its Dutch name.
struct Holiday {
    std::string date;
    std::string name;
    friend bool operator==(const Holiday&, const Holiday&) = default;
};

// Easter Sunday of a year by the anonymous Gregorian computus.
CalendarDay BerekenPaaszondag(std::int64_t year);

// The Suikerfeest dates of the years the calendar knows (2020 to 2027).
std::map<std::int64_t, CalendarDay> SuikerfeestDatums();

// The Dutch public holidays of a year in their fixed order: the five fixed
// days, the five days that follow Easter, then Suikerfeest where known. Two
// holidays on one day are two entries.
std::vector<Holiday> FeestdagenNL(std::int64_t year);

} // namespace tallyrin::analysis
