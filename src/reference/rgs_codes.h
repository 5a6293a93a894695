#pragma once

// The RGS reference data of the RGS code editor: the versions it offers, the
// code table of one version read from its reference database, the
// descriptions of the accounts' codes and the walk that finds a code's
// children in the table's tree order.

#include "core/dataset.h"
#include "platform/result.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::reference {

// The entries of the version choice, from the top; a new editor is on the last.
inline constexpr std::array<const char*, 11> kRgsVersionEntries { "RGS 1.0", "RGS 1.1", "RGS 2.0", "RGS 3.0", "RGS 3.1",
    "RGS 3.2", "RGS 3.3", "RGS 3.4", "RGS 3.5", "RGS 3.6", "RGS 3.7" };
inline constexpr int kOpeningRgsVersion = 10;

// The digits of an entry ("RGS 3.7" gives "37"); empty for any other text.
std::string rgsVersionDigits(std::string_view entry);
// The reference database of an entry: "RGS" + digits + ".sqlite" in the
// folder; empty for text that is no entry.
std::filesystem::path rgsReferenceFile(const std::filesystem::path& folder, std::string_view entry);

struct RgsCode {
    std::string code; // Referentiecode
    int level = 0; // Nivo
    std::string description; // Omschrijving
};

// Every row of RGScodes in table order, from a read-only connection.
Result<std::vector<RgsCode>> readRgsCodes(const std::filesystem::path& file);

// Column 5 of every account row becomes the description of the code formed by
// the first 10 characters of column 4, trimmed: the first such code of the
// table, or empty.
void describeAccountCodes(Dataset& accounts, const std::vector<RgsCode>& codes);

// The rows shown at once (levels below 3), in table order.
std::vector<std::size_t> rgsTopRows(const std::vector<RgsCode>& codes);
// The rows one level below `parent` that follow it before the first row of
// its level or above; deeper rows are passed over.
std::vector<std::size_t> rgsChildren(const std::vector<RgsCode>& codes, std::size_t parent);
// Rows of levels 1 to 3 open as folders; level 4 rows are leaves.
inline bool rgsIsFolder(int level)
{
    return level < 4;
}

} // namespace tallyrin::reference
