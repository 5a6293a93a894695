#include "views/choice_answers.h"

#include "core/string_helpers.h"
#include "core/utilities.h"
#include "views/result_rules.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tallyrin::views {

namespace {

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

} // namespace

std::optional<TopBottomChoice> parseTopBottom(std::string_view answer)
{
    if (answer.empty())
        return std::nullopt;
    const auto parts = split(answer, '|');
    TopBottomChoice choice;
    choice.highest = parts.size() > 0 && parts[0] == "1";
    choice.lowest = parts.size() > 1 && parts[1] == "1";
    choice.count = parts.size() > 2 ? static_cast<std::int64_t>(std::trunc(readStoredNumber(parts[2]))) : 0;
    return choice;
}

namespace {

NumberReading readDialogText(std::string_view text)
{
    const std::string_view trimmedText = trimmed(text);
    for (const auto& [mark, other] : { std::pair { '.', ',' }, std::pair { ',', '.' } }) {
        if (trimmedText.find(other) == std::string_view::npos
            && std::count(trimmedText.begin(), trimmedText.end(), mark) > 1) {
            std::string digits(trimmedText);
            digits.erase(std::remove(digits.begin(), digits.end(), mark), digits.end());
            return readNumber(digits);
        }
    }
    return readNumber(manualNumberText(text));
}

// Group marks of one kind, then at most one mark of the other kind.
bool marksInOrder(std::string_view text)
{
    char group = 0;
    char decimal = 0;
    for (char c : text) {
        if (c != '.' && c != ',')
            continue;
        if (decimal)
            return false; // nothing after the decimal mark
        if (!group || c == group)
            group = c;
        else
            decimal = c;
    }
    return true;
}

} // namespace

double readDialogNumber(std::string_view text)
{
    return readDialogText(text).value;
}

bool rangeValueReadable(std::string_view text)
{
    return trimmed(text).empty() || readDialogText(text).whole;
}

std::optional<RangeChoice> parseRange(std::string_view answer)
{
    if (answer.empty())
        return std::nullopt;
    const auto parts = split(answer, '|');
    RangeChoice choice;
    const std::string_view code = parts[0];
    if (code == "<" || code == ">")
        choice.op = std::string(code);
    else if (equalsNoCase(code, "t"))
        choice.op = "tussen";
    else if (equalsNoCase(code, "n")) {
        choice.op = "tussen";
        choice.negate = true;
    } else
        return std::nullopt;
    choice.value1 = parts.size() > 1 ? readDialogNumber(parts[1]) : 0;
    choice.value2 = parts.size() > 2 ? readDialogNumber(parts[2]) : 0;
    return choice;
}

std::string steppedCount(std::string_view text, bool up)
{
    const double read = std::trunc(readStoredNumber(text));
    const double next = read + (up ? 1 : -1);
    const double bounded = next < 0 ? 0 : next > 99'999 ? 99'999 : next;
    return std::to_string(static_cast<std::int64_t>(bounded));
}

bool rangeKeyRefused(std::string_view text, std::int64_t selectionStart, char32_t key, std::int64_t selectionLength)
{
    if (key == 8)
        return false;
    if (key >= U'0' && key <= U'9')
        return false;
    if (key == U'.' || key == U',') {
        const auto size = static_cast<std::int64_t>(text.size());
        const auto start = std::clamp<std::int64_t>(selectionStart, 0, size);
        const auto end = std::clamp<std::int64_t>(start + std::max<std::int64_t>(selectionLength, 0), start, size);
        std::string typed(text.substr(0, static_cast<std::size_t>(start)));
        typed += static_cast<char>(key);
        typed += text.substr(static_cast<std::size_t>(end));
        return !marksInOrder(typed);
    }
    if (key == U'-' && selectionStart == 0 && text.find('-') == std::string_view::npos)
        return false;
    return true;
}

} // namespace tallyrin::views
