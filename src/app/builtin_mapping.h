#pragma once

#include "core/settings_store.h"
#include "platform/result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace tallyrin::app {

inline constexpr std::string_view kBuiltInMappingGroup = "CasewareWP";
inline constexpr std::string_view kBuiltInMappingVersion = "1.00";
inline constexpr const char* kBuiltInMappingFile = "mappingCW.csv";

// One line of the mapping file, trimmed; level = number of "."-separated pieces.
struct MappingLine {
    std::string number;
    std::string description;
    std::string marker; // "B" or "R" (any text is kept)
    int level = 1;
};

// Splits a trimmed line "number;description;marker[;…]"; false when it has
// fewer than three fields or an empty number.
bool parseMappingLine(std::string_view line, MappingLine& out);

// In the settings database of the shared state:
// Imports the mapping file into Mappinggroep and Mappings when the group
// "CasewareWP" is not there yet. The group row and its lines are written in one
// transaction, so a failure leaves neither behind. The first line of the file is
// a heading; empty and malformed lines are skipped.
Status importBuiltInMappingIfNeeded(const std::filesystem::path& mappingFile);

// Replaces the group "CasewareWP" and its lines by the file's in one
// transaction; on any failure (the file missing, say) the stored group stays
// as it was.
Status refreshBuiltInMapping(const std::filesystem::path& mappingFile);

} // namespace tallyrin::app

namespace tallyrin::DECLenFUNCTIES {

// importBuiltInMappingIfNeeded with the settings database of the shared state
// and "mappingCW.csv" of the resources folder. The caller shows a failure's
// message and goes on.
Status ImportCasewareWPMappingIfNeeded(const std::filesystem::path& resourcesFolder);
// refreshBuiltInMapping with the same database and file.
Status RefreshCasewareWPMapping(const std::filesystem::path& resourcesFolder);

} // namespace tallyrin::DECLenFUNCTIES
