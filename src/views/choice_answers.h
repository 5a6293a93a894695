#pragma once

// The answers of the result window's two choice dialogs ("Top 10
// instellingen" and "Getalbereik filter") as the context menu reads them, and
// the rules behind those dialogs' fields.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallyrin::views {

// The answer of the top/bottom dialog: "1|0|10" (highest), "0|1|5", "1|1|3".
struct TopBottomChoice {
    bool highest = false;
    bool lowest = false;
    std::int64_t count = 0;
};
// Nothing for an empty answer; a count that is no number reads as 0.
std::optional<TopBottomChoice> parseTopBottom(std::string_view answer);

// The answer of the range dialog: code "<", ">", "t" or "n", then two values.
struct RangeChoice {
    std::string op; // "<", ">" or "tussen"
    double value1 = 0;
    double value2 = 0;
    bool negate = false;
};
// Nothing for an empty answer or an unknown code.
std::optional<RangeChoice> parseRange(std::string_view answer);
// A typed range value in the Dutch form the window shows: "." followed by
// exactly three digits groups the thousands ("1.000" is 1000, "1.000.000,5"
// is 1000000.5), "," is the decimal mark ("2,5"); a "." before other than
// three digits is a decimal point ("2.5"). The English form with both marks
// reads too ("1,000,000.5"), and several marks of one kind are group marks
// ("1,000,000"). Group marks stand between groups of three digits. A single
// "," before exactly three digits ("1,000") is ambiguous: a decimal comma or
// a thousands mark. Empty reads as 0.
struct DialogNumber {
    double value = 0;
    enum class Reading { Number, NoNumber, Ambiguous } reading = Reading::Number;
};
DialogNumber readDialogValue(std::string_view text);
// readDialogValue's number; 0 for a text that is none.
double readDialogNumber(std::string_view text);
// Why a range value field's text is refused, in the dialog's words after the
// field's name ("is geen getal: -", "is niet eenduidig: 1,000 (1 of 1000?)");
// empty when it reads.
std::string rangeValueProblem(std::string_view text);

// The count field after an arrow press: the text read as a whole number (empty
// as 0) one up or one down, never below 0 nor above 99999 (the field's five
// digits), written without grouping.
std::string steppedCount(std::string_view text, bool up);

// Whether a range value field refuses a typed key, given the field's whole
// text before the key, where its selection (or insertion point) starts and
// how many characters it selects. Let through: backspace (8); a digit; "."
// or "," where the marks of the text it makes are group marks of one kind,
// then at most one decimal mark of the other ("1.000.000,5", "1,000.5",
// "1.000.000"); "-" at position 0 while the text holds none. Everything
// else is refused.
bool rangeKeyRefused(
    std::string_view text, std::int64_t selectionStart, char32_t key, std::int64_t selectionLength = 0);

} // namespace tallyrin::views
