/*
 * Answers of the dialogs arrive as text with fields separated by "|", and are split and read into
 * small structs. Typed range values go through readDialogText, which decides which mark is decimal
 * and which groups, then hands a plain text with a decimal point to readNumber. Its outcome serves
 * three callers: the value alone, the value with its reading, and the message for a refused text.
 * The key filter uses the looser marksInOrder, since a number still being typed need not have
 * complete groups yet.
 */
#include "views/choice_answers.h"

#include "core/string_helpers.h"
#include "core/utilities.h"
#include "views/result_rules.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tallyrin::views {

namespace {

// Gives at least one part, even for an empty text, and keeps empty parts: "1||5" gives "1", "" and
// "5". The parts are views into `text`, which must outlive them.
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
    // Missing fields read as false or 0, so a short answer such as "1" is still accepted.
    choice.highest = parts.size() > 0 && parts[0] == "1";
    choice.lowest = parts.size() > 1 && parts[1] == "1";
    choice.count = parts.size() > 2 ? static_cast<std::int64_t>(std::trunc(readStoredNumber(parts[2]))) : 0;
    return choice;
}

namespace {

// True for an empty text; callers that need at least one digit test for that themselves.
bool digitsOnly(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The integer part with its group marks taken out: groups of three digits
// after a first group of one to three that does not begin with 0; nothing
// when the marks stand elsewhere.
std::optional<std::string> ungrouped(std::string_view integer, char group)
{
    std::string digits;
    std::size_t start = 0;
    for (std::size_t part = 0;; ++part) {
        const std::size_t at = integer.find(group, start);
        const std::string_view piece = integer.substr(start, at == std::string_view::npos ? at : at - start);
        // The first group's length and leading digit matter only when a group mark follows it;
        // each later group must have exactly three digits. "1.000.000" becomes "1000000", and
        // "1.00.000" is refused.
        const bool fits = part == 0 ? !piece.empty() && piece.size() <= 3 && piece.front() != '0' : piece.size() == 3;
        if (!digitsOnly(piece) || (!fits && (part > 0 || at != std::string_view::npos)))
            return std::nullopt;
        digits += piece;
        if (at == std::string_view::npos)
            return digits;
        start = at + 1;
    }
}

// The sign is set aside, the marks are given their roles, and the integer and fraction are then
// joined again as plain text. "-1.000.000,5" has decimal ',' and group '.', so readNumber receives
// "-1000000.5".
DialogNumber readDialogText(std::string_view text)
{
    using Reading = DialogNumber::Reading;
    std::string_view body = trimmed(text);
    if (body.empty())
        return {};
    std::string plain;
    if (body.front() == '-') {
        plain = "-";
        body.remove_prefix(1);
    }
    const auto dots = std::count(body.begin(), body.end(), '.');
    const auto commas = std::count(body.begin(), body.end(), ',');
    // The decimal mark, if any, and the group mark.
    char decimal = 0;
    char group = 0;
    if (dots > 0 && commas > 0) {
        // With both kinds present the last mark is the decimal one, and it may occur only once.
        decimal = body.find_last_of(".,") == body.rfind('.') ? '.' : ',';
        group = decimal == '.' ? ',' : '.';
        if (std::count(body.begin(), body.end(), decimal) > 1 || body.find(group) > body.find(decimal))
            return { 0, Reading::NoNumber };
    } else if (dots + commas > 1) {
        group = dots > 0 ? '.' : ',';
    } else if (dots + commas == 1) {
        const char mark = dots > 0 ? '.' : ',';
        const std::size_t at = body.find(mark);
        // The test for a lone mark that could group thousands: one to three digits before it, not
        // starting with 0, and exactly three after. So "0.500" is one half, while "1.000" is a
        // thousand.
        const bool thousands = at >= 1 && at <= 3 && body.front() != '0' && body.size() - at - 1 == 3
            && digitsOnly(body.substr(0, at)) && digitsOnly(body.substr(at + 1));
        if (thousands && mark == ',')
            return { 0, Reading::Ambiguous };
        (thousands ? group : decimal) = mark;
    }
    const std::size_t point = decimal ? body.find(decimal) : std::string_view::npos;
    const std::string_view integer = body.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : body.substr(point + 1);
    std::optional<std::string> digits = group ? ungrouped(integer, group) : std::string(integer);
    // Either side of the decimal mark may be empty but not both: ",5" reads as 0.5 and "5," as 5,
    // while a lone "-" or "," is refused.
    if (!digits || !digitsOnly(*digits) || !digitsOnly(fraction) || (digits->empty() && fraction.empty()))
        return { 0, Reading::NoNumber };
    plain += (digits->empty() ? "0" : *digits) + (fraction.empty() ? "" : "." + std::string(fraction));
    const NumberReading read = readNumber(plain);
    if (!read.whole)
        return { 0, Reading::NoNumber };
    return { read.value, Reading::Number };
}

// Group marks of one kind, then at most one mark of the other kind.
bool marksInOrder(std::string_view text)
{
    // The first mark met is provisionally the group mark, even when it turns out to be the only
    // one; a mark of the other kind then becomes the decimal mark and closes the sequence.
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

DialogNumber readDialogValue(std::string_view text)
{
    return readDialogText(text);
}

double readDialogNumber(std::string_view text)
{
    return readDialogText(text).value;
}

std::string rangeValueProblem(std::string_view text)
{
    switch (readDialogText(text).reading) {
    case DialogNumber::Reading::Number:
        return {};
    case DialogNumber::Reading::NoNumber:
        return "is geen getal: " + std::string(text);
    case DialogNumber::Reading::Ambiguous:
        break;
    }
    // The two numbers it can be: with a decimal comma, and in thousands.
    const std::string typed(trimmed(text));
    std::string decimal = typed;
    // An ambiguous text contains a comma, which stops this loop before it can empty the string.
    // "1,500" becomes "1,5", and "1,000" becomes "1," and then "1" below.
    while (decimal.back() == '0')
        decimal.pop_back();
    if (decimal.back() == ',')
        decimal.pop_back();
    std::string thousands = typed;
    thousands.erase(thousands.find(','), 1);
    return "is niet eenduidig: " + std::string(text) + " (" + decimal + " of " + thousands + "?)";
}

std::optional<RangeChoice> parseRange(std::string_view answer)
{
    if (answer.empty())
        return std::nullopt;
    const auto parts = split(answer, '|');
    RangeChoice choice;
    // split returns at least one part, so the first may be read without a check.
    const std::string_view code = parts[0];
    if (code == "<" || code == ">")
        choice.op = std::string(code);
    else if (equalsNoCase(code, "t"))
        choice.op = "tussen";
    else if (equalsNoCase(code, "n")) {
        // "n" is the same range test as "t" with the outcome reversed.
        choice.op = "tussen";
        choice.negate = true;
    } else
        return std::nullopt;
    // A value that is ambiguous or no number comes through as 0 here; rangeValueProblem is what
    // tells such a text apart from a real zero.
    choice.value1 = parts.size() > 1 ? readDialogNumber(parts[1]) : 0;
    choice.value2 = parts.size() > 2 ? readDialogNumber(parts[2]) : 0;
    return choice;
}

std::string steppedCount(std::string_view text, bool up)
{
    const double read = std::trunc(readStoredNumber(text));
    const double next = read + (up ? 1 : -1);
    // The bounds are applied while the number is still a double, so a very large text does not
    // overflow the integer conversion.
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
        // Positions outside the text are pulled to its ends, and a negative selection length
        // counts as 0.
        const auto start = std::clamp<std::int64_t>(selectionStart, 0, size);
        const auto end = std::clamp<std::int64_t>(start + std::max<std::int64_t>(selectionLength, 0), start, size);
        // Builds the text as it would stand after the key, with the selected part replaced. Typing
        // "," over the selected "." of "1.5" is therefore judged as "1,5".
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
