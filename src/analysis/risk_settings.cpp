/*
 * Writes the risk settings string and reads it back in two forms: the choices as typed, for
 * editing, and the numeric settings of a run. Both readers go through forEachPair, which cuts the
 * text at the bars and hands over key and value two by two. keyIndex then turns a key into its
 * position in the key tables, which doubles as the enum value and array index, so tables and enums
 * must keep the same order.
 */
#include "analysis/risk_settings.h"

#include "analysis/number_text.h"

#include <cmath>
#include <vector>

namespace tallyrin::analysis {

namespace {

// Folds only A to Z, so bytes outside ASCII must match exactly.
bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Empty parts are kept, since dropping one would shift every later key and value: "a||b" gives
// "a", "" and "b". The parts are views into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = text.find('|', start);
        if (bar == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
}

// Calls apply(key, value) for every whole pair; a final key alone is ignored.
template <typename F> void forEachPair(std::string_view text, F apply)
{
    if (text.empty())
        return;
    const auto parts = split(text);
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
        apply(parts[i], parts[i + 1]);
}

template <std::size_t N> int keyIndex(const std::array<std::string_view, N>& keys, std::string_view key)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (equalsNoCase(keys[i], key))
            return static_cast<int>(i);
    }
    return -1;
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

} // namespace

std::string buildRiskSettings(const RiskChoices& choices)
{
    std::string text;
    auto add = [&text](std::string_view key, std::string_view value) {
        if (!text.empty())
            text += '|';
        text += key;
        text += '|';
        text += value;
    };
    // Runs by enum position: a switch declared between Feestdag and Rare is written here, one
    // declared later needs its own line below.
    for (std::size_t i = Feestdag; i <= Rare; ++i)
        add(kRiskFlagKeys[i], choices.flags[i] ? "true" : "false");
    add("date", std::string(1, choices.date));
    add(kRiskFlagKeys[DagbTpM], choices.flags[DagbTpM] ? "true" : "false");
    add(kRiskFlagKeys[DagbTpZ], choices.flags[DagbTpZ] ? "true" : "false");
    for (std::size_t i = 0; i < NumberCount; ++i)
        add(kRiskNumberKeys[i], choices.numbers[i]);
    return text;
}

RiskChoices parseRiskChoices(std::string_view text, RiskChoices start)
{
    forEachPair(text, [&start](std::string_view key, std::string_view value) {
        if (equalsNoCase(key, "date")) {
            // The size is tested first because a value can be empty, as in "date|", and value[0]
            // would then not exist.
            if (value.size() == 1 && (upper(value[0]) == 'T' || upper(value[0]) == 'E' || upper(value[0]) == 'B'))
                start.date = upper(value[0]);
        } else if (const int flag = keyIndex(kRiskFlagKeys, key); flag >= 0) {
            // Any value but "true" switches the flag off, "1" included.
            start.flags[static_cast<std::size_t>(flag)] = equalsNoCase(value, "true");
        } else if (const int number = keyIndex(kRiskNumberKeys, key); number >= 0) {
            start.numbers[static_cast<std::size_t>(number)] = std::string(value);
        }
    });
    return start;
}

RiskRunSettings parseRiskRunSettings(std::string_view text)
{
    RiskRunSettings settings;
    forEachPair(text, [&settings](std::string_view key, std::string_view value) {
        if (equalsNoCase(key, "date")) {
            // Two separate tests, so that "B" sets both dates.
            if (equalsNoCase(value, "T") || equalsNoCase(value, "B"))
                settings.trDt = true;
            if (equalsNoCase(value, "E") || equalsNoCase(value, "B"))
                settings.effDate = true;
        } else if (const int flag = keyIndex(kRiskFlagKeys, key); flag >= 0) {
            settings.flags[static_cast<std::size_t>(flag)] = equalsNoCase(value, "true");
        } else if (const int number = keyIndex(kRiskNumberKeys, key); number >= 0) {
            // A value without a leading number counts as 0 and still replaces an earlier one.
            const double read = leadingNumber(value).value_or(0.0);
            if (number == AmntSize) {
                // `weights` has no slot for AmntSize, the last number, so it must branch off
                // before the indexing below; it also keeps its fraction.
                settings.threshold = read;
            } else {
                // Weights are small; anything beyond 64 bits is clamped.
                const double whole = std::trunc(read);
                // Converting a double outside the 64-bit range is undefined, so the limits are
                // tested before the cast; 9.2e18 lies just below 2^63. In range, 2.9 becomes 2 and
                // -2.9 becomes -2.
                settings.weights[static_cast<std::size_t>(number)] = whole >= 9.2e18 ? INT64_MAX
                    : whole <= -9.2e18                                               ? INT64_MIN
                                                                                     : static_cast<std::int64_t>(whole);
            }
        }
    });
    return settings;
}

} // namespace tallyrin::analysis
