#include "views/choice_answers.h"

#include "core/string_helpers.h"
#include "core/utilities.h"
#include "views/result_rules.h"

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

double readDialogNumber(std::string_view text)
{
    return readNumber(manualNumberText(text)).value;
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

bool rangeKeyRefused(std::string_view text, std::int64_t selectionStart, char32_t key)
{
    if (key == 8)
        return false;
    if (key >= U'0' && key <= U'9')
        return false;
    if ((key == U'.' || key == U',') && text.find_first_of(".,") == std::string_view::npos)
        return false;
    if (key == U'-' && selectionStart == 0 && text.find('-') == std::string_view::npos)
        return false;
    return true;
}

} // namespace tallyrin::views
