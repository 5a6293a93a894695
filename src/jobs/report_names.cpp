/*
 * Makes the file names of a report run fit for use and distinct within the run. Text from the data
 * goes through cleanNamePart, the caller joins the parts to a stem, and ReportNames::file cuts
 * that stem, numbers it when needed and checks the target. The names given are remembered in the
 * object, so one ReportNames has to serve the whole run.
 */
#include "jobs/report_names.h"

#include "core/string_helpers.h"

#include <utility>

namespace tallyrin::jobs {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kReserved = "/\\<>:\"|?*";

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// `text` cut to at most `limit` bytes without splitting a UTF-8 character.
std::string_view cutAt(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    // text[end] is the first byte left out; while it continues a character, the cut moves back to
    // where that character starts. With limit 100 and a two-byte character at bytes 99 and 100, 99
    // bytes are kept.
    while (end > 0 && isContinuation(static_cast<unsigned char>(text[end])))
        --end;
    return text.substr(0, end);
}

std::string_view withoutTrailingBlanks(std::string_view text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::string cleanNamePart(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F || kReserved.find(static_cast<char>(byte)) != std::string_view::npos) {
            out += '_';
        } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80
            && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            out += '_'; // a C1 control character
            // Both bytes become one "_"; without this skip the second would be left behind as a
            // lone continuation byte.
            ++i;
        } else {
            out += static_cast<char>(byte);
        }
    }
    std::string_view view = out;
    while (!view.empty() && view.front() == '.')
        view.remove_prefix(1);
    view = withoutTrailingBlanks(cutAt(withoutTrailingBlanks(view), kNamePartLimit));
    if (view.empty() && !text.empty())
        return "_";
    return std::string(view);
}

ReportNames::ReportNames(const fs::path& folder, ProtectedFiles protect)
    : m_folder(folder.lexically_normal())
    , m_protect(std::move(protect))
{
    // A trailing separator is dropped, so "/out/" becomes "/out"; otherwise the parent_path()
    // comparison in file() would refuse the names. A bare root has no relative path and stays as
    // it is.
    if (!m_folder.has_filename() && m_folder.has_relative_path())
        m_folder = m_folder.parent_path();
}

Result<fs::path> ReportNames::file(std::string_view stem, std::string_view extension)
{
    const std::string base(withoutTrailingBlanks(cutAt(stem, kNameStemLimit)));
    std::string name = base + std::string(extension);
    // The number is added after the cut, so it is not lost on a long stem. Once "Map_A.xlsx" is
    // given, "map_a.xlsx" becomes "map_a_2.xlsx".
    for (int n = 2; m_used.count(toLowerUtf8(name)) != 0; ++n)
        name = base + "_" + std::to_string(n) + std::string(extension);

    const fs::path leaf(name);
    const fs::path target = m_folder / leaf;
    if (name.empty() || name == "." || name == ".." || leaf.has_parent_path() || target.parent_path() != m_folder)
        return Error::make(ErrorKind::Invalid, "Ongeldige bestandsnaam: " + name, m_folder.string());
    if (Status allowed = checkExportTarget(target, m_protect); !allowed)
        return allowed.error();
    // Recorded after the checks, so a refused name is not taken.
    m_used.insert(toLowerUtf8(name));
    return target;
}

} // namespace tallyrin::jobs
