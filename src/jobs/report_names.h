#pragma once

// File names of the report automation. Parts taken from the data (company,
// fiscal year, mapping code and name) are cleaned before they become part of
// a name, and every report file is made directly in the chosen folder.

#include "core/export_target.h"
#include "platform/result.h"

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace tallyrin::jobs {

// Bytes kept of one cleaned part, and of a whole name before its extension.
inline constexpr std::size_t kNamePartLimit = 100;
inline constexpr std::size_t kNameStemLimit = 200;

// One part of a file name made from data: path separators, control characters
// and the characters < > : " | ? * become "_"; leading dots and trailing blanks
// are dropped; at most kNamePartLimit bytes, cut on a character boundary. A
// part that ends up empty but was not becomes "_".
std::string cleanNamePart(std::string_view text);

// The names of one run: each name is given once. A name that was given before
// (letter case ignored) gets "_2", "_3" … before its extension.
class ReportNames {
public:
    // No name given is one of `protect`.
    explicit ReportNames(const std::filesystem::path& folder, ProtectedFiles protect = {});

    // The file `stem` + `extension` in the folder. The stem (already built from
    // cleaned parts) is cut to kNameStemLimit bytes; the result must be a plain
    // name lying directly in the folder and no protected file, else an error.
    Result<std::filesystem::path> file(std::string_view stem, std::string_view extension);

    const std::filesystem::path& folder() const { return m_folder; }

private:
    std::filesystem::path m_folder;
    ProtectedFiles m_protect;
    std::set<std::string> m_used; // lower-cased names given
};

} // namespace tallyrin::jobs
