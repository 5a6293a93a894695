/*
 * Turns a version choice into a reference file, loads that file's code table into a vector and
 * answers tree questions from it. The tree is not stored as links: it follows from row order and
 * levels alone, so the vector must stay in table order. Children are returned as row positions in
 * that same vector.
 */
#include "reference/rgs_codes.h"

#include "core/string_helpers.h"
#include "platform/sqlite.h"

#include <unordered_map>

namespace tallyrin::reference {

namespace {

// The first `count` characters of UTF-8 text.
std::string_view leadingCharacters(std::string_view text, std::size_t count)
{
    std::size_t end = 0;
    while (end < text.size() && count > 0) {
        // Steps over one lead byte, then over its continuation bytes (10xxxxxx), so the cut never
        // splits a character: one character of "é1" gives end = 2.
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
        --count;
    }
    return text.substr(0, end);
}

} // namespace

std::string rgsVersionDigits(std::string_view entry)
{
    for (const char* known : kRgsVersionEntries) {
        if (entry == known) {
            const std::string_view text(known);
            // The last three characters of "RGS 3.7" are "3.7", and without the point "37". This
            // relies on each entry ending in digit, point, digit.
            std::string digits(text.substr(text.size() - 3));
            digits.erase(digits.find('.'), 1);
            return digits;
        }
    }
    return {};
}

std::filesystem::path rgsReferenceFile(const std::filesystem::path& folder, std::string_view entry)
{
    const std::string digits = rgsVersionDigits(entry);
    if (digits.empty())
        return {};
    return folder / ("RGS" + digits + ".sqlite");
}

Result<std::vector<RgsCode>> readRgsCodes(const std::filesystem::path& file)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return Error::make(ErrorKind::Io, "Het RGS-bestand ontbreekt.", file.string());
    auto db = sqlite::Database::openReadOnly(file.string());
    if (!db)
        return db.error();
    // The rowid order is what rgsChildren relies on to find a parent's rows behind it.
    auto statement = db->prepare("SELECT Referentiecode, Nivo, Omschrijving FROM RGScodes ORDER BY rowid");
    if (!statement)
        return statement.error();
    std::vector<RgsCode> codes;
    while (statement->step())
        codes.push_back({ statement->text(0), static_cast<int>(statement->int64(1)), statement->text(2) });
    if (!statement->ok())
        return statement->error();
    return codes;
}

void describeAccountCodes(Dataset& accounts, const std::vector<RgsCode>& codes)
{
    // Keys and values are views into codes, which therefore has to stay unchanged while the map is
    // in use.
    std::unordered_map<std::string_view, std::string_view> descriptions;
    descriptions.reserve(codes.size());
    for (const RgsCode& code : codes)
        descriptions.emplace(code.code, code.description); // the first row of a code wins
    for (std::int64_t row = 1; row <= accounts.rowcount(); ++row) {
        const std::string_view code = trimmed(leadingCharacters(accounts.cellView(row, 4), 10));
        // An empty code is not looked up, so the account gets an empty description even if the
        // table holds a row without a code.
        const auto found = code.empty() ? descriptions.end() : descriptions.find(code);
        accounts.AddCell(found == descriptions.end() ? std::string_view() : found->second, row, 5);
    }
}

std::vector<std::size_t> rgsTopRows(const std::vector<RgsCode>& codes)
{
    std::vector<std::size_t> rows;
    for (std::size_t row = 0; row < codes.size(); ++row) {
        if (codes[row].level < 3)
            rows.push_back(row);
    }
    return rows;
}

std::vector<std::size_t> rgsChildren(const std::vector<RgsCode>& codes, std::size_t parent)
{
    std::vector<std::size_t> children;
    if (parent >= codes.size())
        return children;
    // For levels 2, 3, 4, 3, 2 and parent 0, childLevel is 3: rows 1 and 3 are taken, row 2 is
    // passed over and row 4 ends the walk.
    const int childLevel = codes[parent].level + 1;
    for (std::size_t row = parent + 1; row < codes.size(); ++row) {
        if (codes[row].level < childLevel)
            break;
        if (codes[row].level == childLevel)
            children.push_back(row);
    }
    return children;
}

} // namespace tallyrin::reference
