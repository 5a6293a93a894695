/*
 * Cells are filtered by first digit and tallied per rounded key in one pass, then the tally is
 * sorted into a table. The digit comes from the cell's own characters where possible and from the
 * parsed value only when there is an exponent, so both routes must agree on what counts as digit
 * 0. A map holds the counts, while a list of pointers to its keys remembers the order of first
 * meeting, which later breaks ties.
 */
#include "views/amount_frequency.h"

#include "analysis/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tallyrin::views {

namespace {

// The first significant digit of v >= 0, from its decimal text at fifteen
// significant digits (so 0.7 is 7, never 6.999…); 0 below 0.001.
char firstDigit(double v)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up as
    // '0'.
    if (!(v >= 0.001) || !std::isfinite(v))
        return '0';
    char text[32];
    // Precision 14 puts one digit before the point and fourteen after it, so the first character
    // is the answer: 0.7 becomes 7.00000000000000e-01.
    const auto [end, ec] = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific, 14);
    return ec == std::errc() && end != text ? text[0] : '0';
}

// The first significant digit of the number a cell begins with, read from its
// plain decimal text; '0' for no number and below 0.001. Nothing for a number
// with an exponent, which goes through its value instead.
std::optional<char> firstDigitOfText(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i < text.size() && text[i] == '+')
        ++i;
    if (i < text.size() && text[i] == '-')
        ++i;
    char first = '0';
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (first == '0' && text[i] != '0')
            first = text[i];
    if (i < text.size() && text[i] == '.') {
        ++i;
        // `place` numbers the decimals from 1: 0.005 gives '5' at place 3, while 0.0005 meets its
        // first nonzero digit at place 4 and comes out as '0'.
        for (int place = 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++place)
            if (first == '0' && text[i] != '0')
                first = place <= 3 ? text[i] : '\x01'; // below 0.001
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
        return std::nullopt;
    return first == '\x01' ? '0' : first;
}

struct Count {
    std::size_t first; // position of the key's first cell
    std::int64_t count;
};

} // namespace

std::shared_ptr<Dataset> amountFrequency(const Dataset& input, std::int64_t digit)
{
    auto table = std::make_shared<Dataset>();
    table->AddHead("amnt", Dataset::Text);
    table->AddHead("LinesCount", Dataset::Whole);
    // A digit outside 0 to 9 gives a table with its headings and no rows.
    if (digit < 0 || digit > 9)
        return table;
    const char wanted = static_cast<char>('0' + digit);

    std::unordered_map<std::string, Count> counts;
    // The pointers stay valid while the map grows, because a rehash does not move the nodes of an
    // unordered_map.
    std::vector<const std::string*> order; // keys as first met
    const std::int64_t cells = input.storedCells();
    char key[64];
    std::string lookup;
    for (std::int64_t i = 0; i < cells; ++i) {
        const std::string_view cell = input.storedCell(i);
        const std::optional<char> fromText = firstDigitOfText(cell);
        if (fromText && *fromText != wanted)
            continue;
        const double v = std::fabs(analysis::leadingNumber(cell).value_or(0.0));
        if (!fromText && firstDigit(v) != wanted)
            continue;
        // The digit was tested before this rounding, so 0.996 belongs to digit 9 although its key
        // is "1.00".
        const auto [end, ec] = std::to_chars(key, key + sizeof key, v, std::chars_format::fixed, 2);
        // A value whose text does not fit the 64 characters is left out of the counts.
        if (ec != std::errc())
            continue;
        lookup.assign(key, end);
        auto [it, added] = counts.try_emplace(lookup, Count { order.size(), 0 });
        if (added)
            order.push_back(&it->first);
        ++it->second.count;
    }

    std::vector<std::pair<const std::string*, Count>> rows;
    rows.reserve(order.size());
    for (const std::string* k : order)
        rows.emplace_back(k, counts.at(*k));
    // `first` differs for each key, so the order is fully determined even though std::sort is not
    // stable.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        if (a.second.count != b.second.count)
            return a.second.count > b.second.count;
        return a.second.first > b.second.first;
    });
    table->reserve(rows.size() * 2, rows.size() * 16);
    for (const auto& [k, c] : rows) {
        const std::string count = std::to_string(c.count);
        table->appendRow({ std::string_view(*k), std::string_view(count) });
    }
    return table;
}

} // namespace tallyrin::views
