/*
 * Carries account codes between the account table and a text file. Writing builds the whole text
 * in memory, puts it in a temporary file and moves that over the target only once it is complete
 * on disk. Reading loads the whole file before it touches the table, then finds the rows for each
 * line through a map from identifier to row numbers.
 */
#include "reference/rgs_mask.h"

#include "core/export_target.h"
#include "core/string_helpers.h"
#include "platform/file_sync.h"

#include <fstream>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tallyrin::reference {

namespace {

// Shared by writing and reading, so both sides agree on where the identifier and the code stand.
constexpr std::int64_t kIdColumn = 1;
constexpr std::int64_t kCodeColumn = 4;

Error maskError(const std::string& what, const std::filesystem::path& file)
{
    return Error::make(ErrorKind::Io, what, file.string());
}

} // namespace

Status writeRgsMask(const std::filesystem::path& file, const Dataset& accounts)
{
    // Comes before any file is created, so a refused target leaves nothing behind.
    if (Status allowed = checkExportTarget(file); !allowed)
        return allowed;
    std::string text;
    for (std::int64_t row = 1; row <= accounts.rowcount(); ++row) {
        const std::string_view code = accounts.cellView(row, kCodeColumn);
        if (code.empty())
            continue;
        text += accounts.cellView(row, kIdColumn);
        text += '|';
        text += code;
        text += "\r\n";
    }
    // The temporary file lies in the target's own folder because a rename cannot move a file
    // across file systems.
    std::filesystem::path temporary = file;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return maskError("Kan het bestand niet aanmaken.", file);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closed by hand because buffered bytes may only fail to reach the file at this point; the
        // destructor would hide that error.
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return maskError("Kan het bestand niet schrijven.", file);
        }
    }
    // Synced before the rename, so the final name does not come to stand for contents that are not
    // yet on disk.
    if (auto synced = files::syncFile(temporary); !synced) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return synced;
    }
    std::error_code ec;
    std::filesystem::rename(temporary, file, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return maskError("Kan het bestand niet vervangen: " + ec.message(), file);
    }
    (void)files::syncFolder(file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path());
    return Status::success();
}

Status readRgsMask(const std::filesystem::path& file, Dataset& accounts)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return maskError("Kan het bestand niet openen.", file);
    const std::string text { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    if (in.bad())
        return maskError("Kan het bestand niet lezen.", file);

    // Rows by lower-cased identifier, so each line finds its rows at once.
    std::unordered_map<std::string, std::vector<std::int64_t>> rowsById;
    // One identifier can stand on several rows, and all of them are kept. Both this key and the
    // one from the file are lower-cased, so "A10" finds "a10".
    for (std::int64_t row = 1; row <= accounts.rowcount(); ++row)
        rowsById[toLowerUtf8(accounts.cellView(row, kIdColumn))].push_back(row);

    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line(text.data() + start, end - start);
        // A line ends at CR LF, LF or CR.
        start = end + 1;
        // Takes CR LF as one ending: in "12|A\r\n" end is 4, start becomes 5 and then 6, past the
        // LF.
        if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
        const std::size_t bar = line.find('|');
        if (bar == std::string_view::npos || line.find('|', bar + 1) != std::string_view::npos)
            continue;
        auto found = rowsById.find(toLowerUtf8(trimmed(line.substr(0, bar))));
        if (found == rowsById.end())
            continue;
        // The code is stored untrimmed, and the line "12|" empties the code of account 12. A later
        // line for the same account overwrites an earlier one.
        for (std::int64_t row : found->second)
            accounts.AddCell(line.substr(bar + 1), row, kCodeColumn);
    }
    return Status::success();
}

} // namespace tallyrin::reference
