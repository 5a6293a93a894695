#pragma once

#include "core/entity_year_filter.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tallyrin::app {

// What the banner refresh found in the working database. A field without a
// value leaves the label or shared value it feeds as it was.
struct BannerReading {
    std::optional<std::string> familyCode; // "FIN", "SAL", "POS" or "RIT"
    std::optional<std::string> familyLine;
    std::optional<std::string> fileLine;
    std::optional<std::string> fiscalYear; // financial data only
    std::optional<std::string> companyIdent; // financial data only
    // Option lists of the entity and year filter; financial data only.
    std::optional<std::vector<FilterOption>> yearOptions;
    std::optional<std::vector<FilterOption>> entityOptions;
    // False when there is no working database or a query failed: the refresh
    // then stops without upgrading the database or fitting the export choice.
    bool goOn = true;
    // Why a working database that is there could not be opened; empty otherwise.
    std::string problem;
};

inline constexpr const char* kNoAuditfileText = "geen auditfile geopend";

// Reads the loaded administration from the working database: the family from
// the fact "Type", the family and file lines (without a working database an
// empty family line over "geen auditfile geopend"), and for financial data the
// first year and company (empty when Algemeen has no row) and the filter
// option lists.
BannerReading readBanner(const std::filesystem::path& workingDatabase);

// Puts the family, the first year and company and the option lists of a
// reading into the shared state.
void applyBannerToSharedState(const BannerReading& reading);

// The banner's filter line for a filter: empty when nothing is filtered, else
// "Filter actief: companyIdent('A' , 'B') | fiscalYear('2023')".
std::string filterLineText(const EntityYearFilter& filter);

// Enough of a file's identity to tell that the working database was replaced,
// changed or removed between two moments.
struct FileStamp {
    bool exists = false;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified {};
    bool operator==(const FileStamp&) const = default;
};
FileStamp fileStamp(const std::filesystem::path& file);

} // namespace tallyrin::app
