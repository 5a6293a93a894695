#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tallyrin::core {

// The numeric value a text starts with, read as a decimal number (leading
// blanks skipped, optional sign, fraction and exponent); 0 when the text does
// not begin with a number.
inline double leadingNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    double value = 0;
    bool anyDigit = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i] - '0');
        anyDigit = true;
        ++i;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        double scale = 0.1;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            value += (text[i] - '0') * scale;
            scale /= 10;
            anyDigit = true;
            ++i;
        }
    }
    if (!anyDigit)
        return 0;
    if (i + 1 < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool expNegative = false;
        if (text[j] == '+' || text[j] == '-') {
            expNegative = text[j] == '-';
            ++j;
        }
        int exponent = 0;
        bool expDigit = false;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9' && exponent < 400) {
            exponent = exponent * 10 + (text[j] - '0');
            expDigit = true;
            ++j;
        }
        if (expDigit)
            value *= std::pow(10.0, expNegative ? -exponent : exponent);
    }
    return negative ? -value : value;
}

// leadingNumber truncated toward zero and kept inside the 64-bit range.
inline std::int64_t leadingWholeNumber(std::string_view text)
{
    const double value = std::trunc(leadingNumber(text));
    if (!(value == value))
        return 0;
    if (value >= 9.2e18)
        return INT64_MAX;
    if (value <= -9.2e18)
        return INT64_MIN;
    return static_cast<std::int64_t>(value);
}

} // namespace tallyrin::core
