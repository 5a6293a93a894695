/*
 * Judges one transaction line at a time and turns it into flags of 0 or 1, a round-amount score
 * and a weighted risk total. LineClassifier::classify runs the tests that the settings switch on,
 * and riskScore then weighs the flags it returned. The statistics and journal types are found
 * through accountKey and journalKey, which also built the keys when those tables were filled, so
 * both sides must keep using them. The classifier reuses its key and match buffers between lines,
 * so one object cannot serve two threads at once.
 */
#include "analysis/risk_line_flags.h"

#include "analysis/holiday_calendar.h"
#include "analysis/risk_classification.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tallyrin::analysis {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// The result is a view into the caller's text and lives no longer than that text; a text of blanks
// only becomes empty.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Only the 26 ASCII letters change. The bytes of other UTF-8 letters stay as they are, so "é" and
// "É" remain different in a key.
char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}
char upperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

void appendFolded(std::string& out, std::string_view s, char (*fold)(char))
{
    for (char c : s)
        out += fold(c);
}

// There is no bounds check: the caller must know that from + count lies within the text, as
// exactDate does by testing the length first.
int digits(std::string_view s, std::size_t from, std::size_t count)
{
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return -1;
        value = value * 10 + (s[i] - '0');
    }
    return value;
}

// yyyymmdd of a text of exactly the form "yyyy-mm-dd"; -1 otherwise.
int exactDate(std::string_view s)
{
    if (s.size() != 10 || s[4] != '-' || s[7] != '-')
        return -1;
    const int y = digits(s, 0, 4), m = digits(s, 5, 2), d = digits(s, 8, 2);
    if (y < 0 || m < 0 || d < 0)
        return -1;
    // Month and day are not checked for range here: "2024-13-45" gives 20241345. Callers that need
    // a real date test it themselves.
    return y * 10000 + m * 100 + d;
}

// Saturday or Sunday, for a text that begins with a valid "yyyy-mm-dd".
bool isWeekendDay(std::string_view s)
{
    if (s.size() < 10)
        return false;
    // Only the first ten characters count, so a time may follow: "2024-03-09 10:00" is judged as 9
    // March 2024, a Saturday.
    const int date = exactDate(s.substr(0, 10));
    if (date < 0)
        return false;
    const std::chrono::year_month_day ymd { std::chrono::year(date / 10000),
        std::chrono::month(static_cast<unsigned>(date / 100 % 100)),
        std::chrono::day(static_cast<unsigned>(date % 100)) };
    // A day that does not exist, such as 30 February, has to stop here, as sys_days would shift it
    // to a day in March.
    if (!ymd.ok())
        return false;
    const unsigned weekday = std::chrono::weekday(std::chrono::sys_days(ymd)).c_encoding();
    // c_encoding numbers the days from Sunday as 0 to Saturday as 6.
    return weekday == 0 || weekday == 6;
}

int roundScore(double a)
{
    // Converting a double outside the range of int64 is undefined, so large values leave first;
    // 9.2e18 lies just below 2^63. A NaN fails the comparison too and scores 0.
    if (!(a < 9.2e18))
        return 0;
    const auto whole = static_cast<std::int64_t>(a);
    // The tests run from the largest unit down and the first hit decides. 15000 is no multiple of
    // 100000 or 10000 but is one of 5000, so it scores 2. The lower bounds keep out amounts below
    // the unit, whose whole part can be 0 and so divisible by anything.
    if (a >= 100000 && whole % 100000 == 0)
        return 4;
    if (a >= 10000 && whole % 10000 == 0)
        return 3;
    if (a >= 5000 && whole % 5000 == 0)
        return 2;
    if (a >= 1000 && whole % 1000 == 0)
        return 1;
    return 0;
}

} // namespace

// Account and company are trimmed and put in capitals, the year is only trimmed: " ab1 ", "nl" and
// "2023 " become "AB1|NL|2023". `out` is cleared but keeps its memory, which spares an allocation
// per line.
void accountKey(std::string& out, std::string_view acc, std::string_view company, std::string_view year)
{
    out.clear();
    appendFolded(out, trim(acc), upperAscii);
    out += '|';
    appendFolded(out, trim(company), upperAscii);
    out += '|';
    out += trim(year);
}

// This folds to lower case where accountKey folds to capitals, so the keys of the two functions
// cannot be mixed.
void journalKey(std::string& out, std::string_view a, std::string_view b, std::string_view c)
{
    out.clear();
    appendFolded(out, trim(a), lowerAscii);
    out += '|';
    appendFolded(out, trim(b), lowerAscii);
    out += '|';
    appendFolded(out, trim(c), lowerAscii);
}

// Gives the trimmed capital form that journalFlag compares with "M" and "Z"; a stored " m"
// therefore counts as "M".
std::string journalType(std::string_view jrnTp)
{
    std::string type;
    appendFolded(type, trim(jrnTp), upperAscii);
    return type;
}

std::unordered_set<int> holidayDates(const std::array<bool, 40>& seen)
{
    std::unordered_set<int> holidays;
    for (int year = 2000; year < 2040; ++year) {
        if (!seen[static_cast<std::size_t>(year - 2000)])
            continue;
        for (const Holiday& h : FeestdagenNL(year)) {
            // Leaving out unreadable dates also keeps -1 out of the set. dateFlags relies on that,
            // because exactDate returns -1 for every text that is no date.
            if (const int d = exactDate(h.date); d >= 0)
                holidays.insert(d);
        }
    }
    return holidays;
}

int holidayYear(std::string_view s)
{
    s = s.substr(0, s.find('\0'));
    // Only upper bounds are needed for the first digits of month and day, as exactDate then
    // refuses anything that is not a digit.
    if (s.size() != 10 || s[0] != '2' || s[1] != '0' || s[2] < '0' || s[2] > '3' || s[5] > '1' || s[8] > '3')
        return -1;
    const int date = exactDate(s);
    if (date < 0)
        return -1;
    const int month = date / 100 % 100, day = date % 100;
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return -1;
    return date / 10000;
}

std::string sKeycombination(std::string_view a, std::string_view b, std::string_view c)
{
    std::string key;
    journalKey(key, a, b, c);
    return key;
}

// The matcher is built from m_terms and not from the parameter, which the move has emptied.
// Members are initialised in the order of their declaration, so m_terms has to stay declared
// before m_matcher.
LineClassifier::LineClassifier(const RiskRunSettings& settings, std::vector<std::string> terms,
    const LineFigures& figures, const JournalTypes& journals)
    : m_settings(settings)
    , m_terms(std::move(terms))
    // A term means here what it means in the search-term overview and its
    // lines: "%" and "_" are wildcards, case ignored beyond ASCII too.
    , m_matcher(m_terms, TermMatcher::Mode::Like)
    , m_figures(figures)
    , m_journals(journals)
{
}

LineFlags LineClassifier::classify(const sqlite::Statement& line, double a, std::string& words)
{
    LineFlags flags;
    words.clear();
    if (m_settings.on(Amnt) && a >= m_settings.threshold)
        flags.flagAmnt = 1;
    if (m_settings.on(Round)) {
        flags.score = roundScore(a);
        flags.flagRound = flags.score > 0 ? 1 : 0;
    }
    if (m_settings.on(Z2))
        accountFlags(line, a, flags);
    if (m_settings.on(Dagb))
        journalFlag(line, flags);
    if (m_settings.on(Sign)) {
        const std::string_view sign = line.textView(4);
        // The text must be exactly one character, n or N; it is not trimmed.
        flags.flagSign = sign.size() == 1 && upperAscii(sign[0]) == 'N' ? 1 : 0;
    }
    if (m_settings.on(Zterm) && !m_terms.empty())
        termFlag(line, flags, words);
    if (m_settings.on(Weekend) || m_settings.on(Feestdag))
        dateFlags(line, flags);
    return flags;
}

std::int64_t LineClassifier::riskScore(const LineFlags& flags) const
{
    std::int64_t risk = 0;
    // The limits apply to z², so 25, 16 and 9 stand for a distance of 5, 4 and 3 deviations. Only
    // one of the three weights is added: a z² of 17.6 has w = 17 and takes FctZscore2.
    if (flags.flagZ2)
        risk += flags.w >= 25 ? m_settings.weight(FctZscore3)
            : flags.w >= 16   ? m_settings.weight(FctZscore2)
                              : m_settings.weight(FctZscore1);
    // The flags are 0 or 1, so each product is the full weight or nothing. A round amount counts
    // through its flag; the score of 1 to 4 does not enter the total.
    risk += m_settings.weight(FctRound) * flags.flagRound + m_settings.weight(FctDagb) * flags.flagJournal
        + m_settings.weight(FctSign) * flags.flagSign + m_settings.weight(FctZterm) * flags.flagWords
        + m_settings.weight(FctWeekend) * flags.flagWeekend + m_settings.weight(FctFeestdag) * flags.flagHoliday
        + m_settings.weight(FctAmnt) * flags.flagAmnt + m_settings.weight(FctRare) * flags.flagRare;
    return risk;
}

// Rare and z² against the statistics of the line's account.
void LineClassifier::accountFlags(const sqlite::Statement& line, double a, LineFlags& flags)
{
    accountKey(m_key, line.textView(1), line.textView(5), line.textView(6));
    const auto it = m_figures.stats.find(m_key);
    if (it == m_figures.stats.end())
        return;
    const AccountStats& s = it->second;
    // Below ten lines an account can only be rare and from ten on it can only have a z², so no
    // line gets both.
    if (s.n < 10 && m_settings.on(Rare))
        flags.flagRare = 1;
    if (s.n >= 10 && s.std > 0) {
        const double z = (a - s.mean) / s.std;
        flags.z2 = z * z;
        // The cast drops the fraction, so 8.99 stays under the limit of 9, and the guard avoids an
        // undefined conversion of huge values. With mean 100, deviation 20 and amount 170, z is
        // 3.5, z² is 12.25 and w is 12, which sets the flag.
        flags.w = flags.z2 < 9.2e18 ? static_cast<std::int64_t>(flags.z2) : INT64_MAX;
        flags.flagZ2 = flags.w >= 9 ? 1 : 0;
    }
}

// A memorial or sales journal, as the settings choose.
void LineClassifier::journalFlag(const sqlite::Statement& line, LineFlags& flags)
{
    journalKey(m_key, line.textView(3), line.textView(5), line.textView(6));
    if (auto it = m_journals.find(m_key); it != m_journals.end()) {
        if ((it->second == "M" && m_settings.on(DagbTpM)) || (it->second == "Z" && m_settings.on(DagbTpZ)))
            flags.flagJournal = 1;
    }
}

// The active search terms in Trdesc and desc.
void LineClassifier::termFlag(const sqlite::Statement& line, LineFlags& flags, std::string& words)
{
    m_found.clear();
    m_matcher.newSet();
    const auto hit = [this](std::size_t term) { m_found.push_back(term); };
    m_matcher.scan(line.textView(7), hit);
    m_matcher.scan(line.textView(8), hit);
    // In the order of the terms.
    std::sort(m_found.begin(), m_found.end());
    // The matches are joined with "|" and without one in front: "bonus" and "kas" give
    // "bonus|kas".
    for (std::size_t term : m_found) {
        if (!words.empty())
            words += '|';
        words += m_terms[term];
    }
    flags.flagWords = m_found.empty() ? 0 : 1;
}

// Weekend days and holidays in trDt and effDate, as the settings choose.
void LineClassifier::dateFlags(const sqlite::Statement& line, LineFlags& flags) const
{
    // One matching date is enough: the flags are only ever set here, so the second column cannot
    // undo the first.
    for (int column : { 9, 10 }) {
        if ((column == 9 && !m_settings.trDt) || (column == 10 && !m_settings.effDate))
            continue;
        const std::string_view date = line.textView(column);
        if (m_settings.on(Weekend) && isWeekendDay(date))
            flags.flagWeekend = 1;
        if (m_settings.on(Feestdag) && m_figures.holidays.contains(exactDate(date)))
            flags.flagHoliday = 1;
    }
}

} // namespace tallyrin::analysis
