/*
 * Splits delimited lines into fields, stores them as rows of a text table, and separately formats
 * spreadsheet numbers. CsvFields::split records each field as an offset and length into one shared
 * text: the line itself, or m_text when the line holds double quotes.
 * ImportTableBuilder::appendRow widens the table if needed and hands that text with its pieces to
 * the Dataset in one call, so the split comes first and an unquoted line must still exist by then.
 */
#include "import/manual_import_table.h"

#include "core/string_helpers.h"
#include "core/utilities.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tallyrin::import {

std::string dataColumnName(std::int64_t position)
{
    char digits[24];
    std::snprintf(digits, sizeof digits, "%03lld", static_cast<long long>(position));
    return std::string("DATA") + digits;
}

Dataset newImportTable()
{
    Dataset table;
    table.AddHead("X", Dataset::Boolean);
    return table;
}

// Column 1 is "X", so a table of 4 columns has width 3. The width is counted once here and then
// changed only by widenTo; columns that other code adds meanwhile go unnoticed.
ImportTableBuilder::ImportTableBuilder(Dataset& table)
    : m_table(table)
    , m_width(std::max<std::int64_t>(0, table.colcount() - 1))
{
}

void ImportTableBuilder::widenTo(std::int64_t columns)
{
    if (columns <= m_width)
        return;
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(columns - m_width));
    for (std::int64_t k = m_width + 1; k <= columns; ++k)
        names.push_back(dataColumnName(k));
    (void)m_table.addColumns(names, Dataset::Text); // rows are always whole here
    m_width = columns;
}

bool ImportTableBuilder::isBlank(std::string_view cell)
{
    return trimmed(cell).empty();
}

void ImportTableBuilder::appendRow(const CsvFields& fields)
{
    widenTo(static_cast<std::int64_t>(fields.size()));
    bool blank = true;
    for (const std::string_view field : fields) {
        if (!isBlank(field)) {
            blank = false;
            break;
        }
    }
    // The last argument is the number of empty cells to add: 5 columns and 3 fields give 2. It
    // cannot drop below zero, as widenTo has already run.
    m_table.appendRow(blank ? "1" : "", fields.text(), fields.pieces(),
        static_cast<std::size_t>(m_width - static_cast<std::int64_t>(fields.size())));
}

namespace {

constexpr bool isSeparatorCandidate(char c)
{
    return c == ',' || c == ';' || c == '\t' || c == '|';
}

// The position of the first separator candidate in `line`, or its size.
std::size_t firstCandidate(std::string_view line)
{
    const char* data = line.data();
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i semicolon = _mm_set1_epi8(';');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i bar = _mm_set1_epi8('|');
    for (; i + 16 <= line.size(); i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i any = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, comma), _mm_cmpeq_epi8(block, semicolon)),
            _mm_or_si128(_mm_cmpeq_epi8(block, tab), _mm_cmpeq_epi8(block, bar)));
        if (const auto hits = static_cast<unsigned>(_mm_movemask_epi8(any)); hits != 0)
            return i + static_cast<std::size_t>(std::countr_zero(hits));
    }
#endif
    while (i < line.size() && !isSeparatorCandidate(data[i]))
        ++i;
    return i;
}

} // namespace

void CsvFields::grow(std::size_t count)
{
    // Entries from m_count on are spare room. Doubling keeps repeated adds cheap, and m_count +
    // count covers the empty vector, where doubling gives 0. Pointers from an earlier room() no
    // longer hold after this.
    m_pieces.resize(std::max(m_count + count, 2 * m_pieces.size()));
}

void CsvFields::split(std::string_view line, char separator, std::size_t limit)
{
    m_count = 0;
    m_limit = limit;
    m_cut = false;
    if (line.find('"') != std::string_view::npos) {
        splitQuoted(line, separator);
        return;
    }
    // Without quotes every field is a stretch of the line.
    m_view = line;
    std::size_t begin = 0;
    if (separator == 0) {
        begin = firstCandidate(line);
        if (begin == line.size()) {
            add({ 0, line.size() });
            return;
        }
        separator = line[begin];
        add({ 0, begin });
        ++begin;
    } else if (!isSeparatorCandidate(separator)) {
        add({ 0, line.size() });
        return;
    }
    const char* data = line.data();
    std::size_t i = begin;
#if defined(__SSE2__)
    // Sixteen bytes at a time: each byte equal to the separator ends a field.
    const __m128i wanted = _mm_set1_epi8(separator);
    for (; i + 16 <= line.size(); i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)));
        if (hits == 0)
            continue;
        // A block ends at most 16 fields, so room is made once and the limit is checked only after
        // the block.
        TextPiece* out = room(16);
        for (; hits != 0; hits &= hits - 1) {
            const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(hits));
            *out++ = { begin, at - begin };
            begin = at + 1;
        }
        m_count = static_cast<std::size_t>(out - m_pieces.data());
        // Reaching the limit exactly is a cut too, because the text after the last separator is
        // still one more field.
        if (m_count >= m_limit) {
            m_count = m_limit;
            m_cut = true;
            return;
        }
    }
#endif
    for (; i < line.size() && !m_cut; ++i) {
        if (data[i] == separator) {
            add({ begin, i - begin });
            begin = i + 1;
        }
    }
    // The rest is the last field, empty when the line ends in a separator: "a;b;" gives three
    // fields.
    add({ begin, line.size() - begin });
}

void CsvFields::splitQuoted(std::string_view line, char separator)
{
    // m_text collects the fields without quotes or separators, so only the pieces tell where one
    // ends: "a;b";c becomes a;bc with pieces {0, 3} and {3, 1}. m_view is set last, since
    // appending can move the characters.
    m_text.clear();
    std::size_t begin = 0;
    bool quoted = false;
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!isSeparatorCandidate(c) || (separator != 0 && c != separator) || quoted) {
            m_text.push_back(c);
            continue;
        }
        if (separator == 0)
            separator = c;
        add({ begin, m_text.size() - begin });
        begin = m_text.size();
    }
    add({ begin, m_text.size() - begin });
    m_view = m_text;
}

namespace {

bool sameAt15Digits(std::string_view fixed, double rounded)
{
    double back = 0;
    const auto [end, ec] = std::from_chars(fixed.data(), fixed.data() + fixed.size(), back);
    return ec == std::errc() && end == fixed.data() + fixed.size() && back == rounded;
}

} // namespace

std::string sheetNumberText(double value)
{
    if (!std::isfinite(value))
        return {};
    char buffer[400];
    // The number as 15 significant digits hold it.
    auto general = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    // Rounding hides binary noise: 0.1 + 0.2 is 0.30000000000000004, but rounded is 0.3, so two
    // decimals are enough below.
    double rounded = value;
    (void)std::from_chars(buffer, general.ptr, rounded);

    std::string text;
    // Takes the fewest decimals that read back as the rounded number: 0.004 fails as "0.00" and
    // passes as "0.004". At 20 decimals the text is taken whether it matches or not.
    for (int decimals = 2; decimals <= 20; ++decimals) {
        auto fixed = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
        if (fixed.ec != std::errc())
            break;
        const std::string_view candidate(buffer, static_cast<std::size_t>(fixed.ptr - buffer));
        if (sameAt15Digits(candidate, rounded) || decimals == 20) {
            text.assign(candidate);
            break;
        }
    }
    if (text.empty()) {
        auto fixed = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
        text.assign(buffer, fixed.ptr);
    }
    // Trailing zeros past the second decimal go.
    const std::size_t point = text.find('.');
    if (point != std::string::npos) {
        std::size_t keep = text.size();
        // Only text that ran on to 20 decimals has such zeros, for example a whole number of more
        // than 15 significant digits.
        while (keep > point + 3 && text[keep - 1] == '0')
            --keep;
        text.resize(keep);
        text[point] = ',';
    }
    if (text.size() >= 3 && text.compare(text.size() - 3, 3, ",00") == 0)
        text.resize(text.size() - 3);
    // A negative number too small for 20 decimals, or negative zero, has become "-0" by now.
    if (text == "-0")
        text = "0";
    return text;
}

} // namespace tallyrin::import
