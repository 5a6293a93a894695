/*
 * Lays out fixed-width text lines in which each field starts at a set character column. Columns
 * count characters, not bytes, so flatLine() works on a vector with one UTF-8 character per
 * element and joins it at the end; the header and transaction functions supply their column
 * positions to it.
 */
#include "support/flat_lines.h"

#include <algorithm>

namespace tallyrin::testing {

namespace {

// The UTF-8 characters of a text, one string each.
std::vector<std::string> characters(const std::string& text)
{
    std::vector<std::string> chars;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length: "é" starts with 0xC3, which is below 0xE0, so it takes
        // two bytes. The text must be valid UTF-8, since a stray continuation byte would also
        // count as a lead of two.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        chars.push_back(text.substr(i, length));
        i += length;
    }
    return chars;
}

} // namespace

std::string flatLine(const std::vector<FlatField>& fields, std::size_t length)
{
    std::vector<std::string> line(length, " ");
    for (const FlatField& field : fields) {
        const std::vector<std::string> chars = characters(field.text);
        // Three characters at position 13 fill indexes 12 to 14, so end is 15. Positions start at
        // 1; a 0 would wrap around.
        const std::size_t end = field.position - 1 + chars.size();
        if (line.size() < end)
            line.resize(end, " ");
        // Text is not cut at the next field's column: an overlong one runs on, and fields later in
        // the list overwrite it.
        std::copy(chars.begin(), chars.end(), line.begin() + static_cast<std::ptrdiff_t>(field.position - 1));
    }
    std::string text;
    for (const std::string& c : line)
        text += c;
    return text;
}

std::string flatHeader(const FlatHeader& h)
{
    return flatLine({ { 1, h.identification }, { 13, h.software }, { 63, h.company }, { 83, h.year }, { 98, h.taxId },
                        { 113, h.name }, { 163, h.street }, { 193, h.city }, { 223, h.count }, { 233, h.created } },
        242);
}

std::string flatTransaction(const FlatTransaction& t)
{
    return flatLine({ { 1, t.jrnID }, { 21, t.jrnDesc }, { 51, t.period }, { 56, t.trnr }, { 66, t.nr }, { 91, t.trDt },
                        { 101, t.accID }, { 116, t.accKind }, { 121, t.leadCode }, { 136, t.accDesc },
                        { 166, t.effDate }, { 176, t.docRef }, { 211, t.costID }, { 226, t.projID }, { 241, t.prodID },
                        { 256, t.desc }, { 286, t.debit }, { 302, t.credit }, { 318, t.vatID }, { 323, t.curCode },
                        { 333, t.rate }, { 346, t.custSupID }, { 361, t.relKind }, { 366, t.taxId }, { 382, t.relName },
                        { 412, t.street }, { 442, t.postalCode }, { 452, t.city }, { 482, t.country } },
        496);
}

} // namespace tallyrin::testing
